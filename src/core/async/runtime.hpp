// core/async/runtime.hpp — the program's one Asio io_context: the MCP server, its start and stop, and the
// background timers run on it. Its threads start on first use and it lives until the process ends, so a
// handler that outlives whatever started it never touches a destroyed context.
//
// Coroutines on it follow one rule for g++ 12, which destroys such temporaries twice: a co_await
// expression makes no lambda and no brace-initialised aggregate; name them on a line of their own.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace qv::async {

// The process-wide context, run by a few threads of its own for the life of the process.
boost::asio::io_context& process_io();

// The io_context behind an executor of one (a strand's included).
boost::asio::io_context& io_of(const boost::asio::any_io_executor& executor);

}  // namespace qv::async
