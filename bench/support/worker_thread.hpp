// A thread that runs what it is handed and waits for more, as the program's task workers do: work on
// it meets the allocator as the program's commands meet it (a thread's own arena, not the main one).
#pragma once
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::bench {

class WorkerThread {
public:
    WorkerThread() : thread_([this] { loop(); }) {}
    ~WorkerThread() {
        run({});
        thread_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `job` on the thread and returns when it is done; an empty job ends the thread.
    void run(std::function<void()> job) {
        std::unique_lock lock(mutex_);
        job_ = std::move(job);
        pending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !pending_; });
    }

private:
    void loop() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return pending_; });
            auto job = std::move(job_);
            lock.unlock();
            const bool last = !job;
            if (job) job();
            lock.lock();
            pending_ = false;
            changed_.notify_all();
            if (last) return;
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    bool pending_ = false;
    std::thread thread_;
};

}  // namespace qv::bench
