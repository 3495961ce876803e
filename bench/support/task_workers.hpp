// The program's own task workers for a benchmark: work runs on a worker of the program's task runner, as
// the application's commands and an MCP backend's blocking calls do. So its memory meets the allocator as
// the program's does (a worker's own arena for a reply and its parse, the calling thread's for what is
// written from it), not all on one thread.
#pragma once
#include <functional>
#include <future>
#include <utility>

#include "app/task_runner.hpp"
#include "core/async/blocking.hpp"
#include "mcp/backend.hpp"

namespace qv::bench {

class TaskWorkers {
public:
    // A blocking call awaited by a tool: it runs on a worker and its result comes back on the tool's
    // executor.
    template <class T>
    qv::mcp::Task<T> blocking(std::function<qv::Result<T>()> work) {
        return qv::async::run_blocking<T>([this](std::function<void()> job) { tasks_.post(std::move(job)); },
                                          std::move(work));
    }

    // Runs `job` on a worker and returns once it is done.
    void run(const std::function<void()>& job) {
        std::promise<void> done;
        tasks_.post([&] {
            job();
            done.set_value();
        });
        done.get_future().wait();
    }

private:
    qv::app::TaskRunner tasks_;
};

}  // namespace qv::bench
