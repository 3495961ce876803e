#include "app/task_runner.hpp"

#include <chrono>

namespace qv::app {

namespace {

// How long a worker that has just finished stays awake for the next task before it sleeps. A remote call
// that follows another (the next page of a list, asked for as the last one comes in) usually comes within
// a fraction of a millisecond, and waking a thread that sleeps took 70-300 us a time on some machines. It
// yields while it waits, so a thread that shares its core (the one that posts the next task) runs first.
constexpr auto kAwakeFor = std::chrono::microseconds(300);

}  // namespace

TaskRunner::~TaskRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void TaskRunner::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        queued_.store(queue_.size(), std::memory_order_release);
        if (idle_ < queue_.size()) workers_.emplace_back([this] { work(); });
    }
    ready_.notify_one();
}

void TaskRunner::work() {
    std::unique_lock lock(mutex_);
    bool just_worked = false;
    for (;;) {
        ++idle_;
        if (just_worked && queue_.empty() && !stopping_) {
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kAwakeFor;
            while (queued_.load(std::memory_order_acquire) == 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            lock.lock();
        }
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty()) return;  // stopping, nothing left
        auto task = std::move(queue_.front());
        queue_.pop_front();
        queued_.store(queue_.size(), std::memory_order_release);
        just_worked = true;
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace qv::app
