// app/task_runner.hpp — runs the long commands off the main thread. A worker is added whenever all are
// busy, so a slow remote call never holds up another task behind it. A worker that has just finished a
// task waits awake for a moment before it sleeps: the next call of a run of them (the pages of a list)
// then starts at once.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::app {

class TaskRunner {
public:
    TaskRunner() = default;
    TaskRunner(const TaskRunner&) = delete;
    TaskRunner& operator=(const TaskRunner&) = delete;
    ~TaskRunner();

    void post(std::function<void()> task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    std::atomic<std::size_t> queued_ = 0;  // queue_.size(), read without the lock by a worker waiting awake
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace qv::app
