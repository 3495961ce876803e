// core/async/blocking.hpp — a blocking call (the HTTP clients block their thread) awaited by a coroutine
// without holding the coroutine's thread: the call runs on a worker that the caller hands in, and its
// result comes back on the coroutine's executor. Cancelling the await raises the call's abort flag, so a
// remote call that nobody waits for any more ends within about a second.
#pragma once
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace qv::async {

// Runs a piece of work on a worker thread.
using PostFn = std::function<void(std::function<void()>)>;

// Not a coroutine itself: g++ 12 destroys a lambda made inside a co_await expression twice.
template <class T>
boost::asio::awaitable<Result<T>> run_blocking(PostFn post, std::function<Result<T>()> work) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(Result<T>)>(
        [post = std::move(post), work = std::move(work)](auto handler) mutable {
            using Handler = decltype(handler);
            auto abort = std::make_shared<http::AbortFlag>();
            auto slot = boost::asio::get_associated_cancellation_slot(handler);
            if (slot.is_connected()) slot.assign([abort](boost::asio::cancellation_type) { abort->raise(); });
            auto waiting = std::make_shared<Handler>(std::move(handler));
            post([waiting, abort, work = std::move(work)] {
                Result<T> result = [&]() -> Result<T> {
                    try {
                        http::AbortScope scope(abort);
                        return work();
                    } catch (const std::exception& e) {
                        return fail(std::string("unexpected failure: ") + e.what());
                    } catch (...) {
                        return fail("unexpected failure");
                    }
                }();
                auto executor = boost::asio::get_associated_executor(*waiting);
                boost::asio::post(executor, [waiting, result = std::move(result)]() mutable {
                    boost::asio::get_associated_cancellation_slot(*waiting).clear();
                    std::move (*waiting)(std::move(result));
                });
            });
        },
        boost::asio::use_awaitable);
}

}  // namespace qv::async
