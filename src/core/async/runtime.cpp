#include "core/async/runtime.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <exception>
#include <thread>

#include "core/log/log.hpp"

namespace qv::async {

namespace {

// Blocking work never runs here (it goes to the task workers), so two threads keep up with a loopback
// server and the timers.
constexpr int kThreads = 2;

struct Runtime {
    boost::asio::io_context io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};

    Runtime() {
        for (int i = 0; i < kThreads; ++i)
            std::thread([this] { run(); }).detach();
    }

    // A handler that throws ends its own work, never the thread.
    void run() {
        for (;;) {
            try {
                io.run();
                return;
            } catch (const std::exception& e) {
                log::line("async", "a handler failed: {}", e.what());
            } catch (...) {
                log::line("async", "a handler failed");
            }
        }
    }
};

}  // namespace

boost::asio::io_context& process_io() {
    // Never destroyed: its threads run until the process ends.
    static Runtime* runtime = new Runtime();
    return runtime->io;
}

boost::asio::io_context& io_of(const boost::asio::any_io_executor& executor) {
    return static_cast<boost::asio::io_context&>(boost::asio::query(executor, boost::asio::execution::context));
}

}  // namespace qv::async
