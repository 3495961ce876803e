// The program's road for a blocking call of an MCP backend: the call runs on a worker of the program's
// own task runner and its result comes back on the tool's executor, as the application's backend does
// it. So its memory meets the allocator as the program's does (the worker's own arena for the reply and
// its parse, the server thread's for the answer written from it), not all on the server's thread.
#pragma once
#include <functional>
#include <utility>

#include "app/task_runner.hpp"
#include "core/async/blocking.hpp"
#include "mcp/backend.hpp"

namespace qv::bench {

class TaskWorkers {
public:
    template <class T>
    qv::mcp::Task<T> blocking(std::function<qv::Result<T>()> work) {
        return qv::async::run_blocking<T>([this](std::function<void()> job) { tasks_.post(std::move(job)); },
                                          std::move(work));
    }

private:
    qv::app::TaskRunner tasks_;
};

}  // namespace qv::bench
