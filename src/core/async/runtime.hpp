// core/async/runtime.hpp — the program's one Asio io_context: the MCP server, its start and stop, and the
// background timers run on it. Its threads start on first use and it lives until the process ends, so a
// handler that outlives whatever started it never touches a destroyed context.
//
// Coroutines on it follow two rules for g++ 12, which miscompiles these forms:
// - No co_await inside the condition of an if, while, for or switch, a declaration there included: await
//   into a named value on a line of its own, then test it. In a coroutine that declares no local variable,
//   g++ 12 keeps the value of such a condition ahead of the frame's header, so the resume and destroy
//   pointers and the promise sit 8 bytes past where the coroutine handle looks for them: every resume
//   after the first runs the body on a frame 8 bytes off (SIGILL at the resume switch's trap in a Debug
//   build, SIGSEGV at -O2). Whether a coroutine has a local changes with any edit, so the rule holds for all of them;
//   cmake/check_coroutine_conditions.cmake finds the form.
// - A co_await expression makes no lambda and no brace-initialised aggregate, as g++ 12 destroys such
//   temporaries twice: name them on a line of their own.
#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

namespace qv::async {

// The process-wide context, run by a few threads of its own for the life of the process.
boost::asio::io_context& process_io();

// The io_context behind an executor of one (a strand's included).
boost::asio::io_context& io_of(const boost::asio::any_io_executor& executor);

}  // namespace qv::async
