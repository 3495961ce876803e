// sso/refresh_ticks.hpp — the refresh's interval timer on an Asio io_context: the first tick comes at once,
// then one every period. A tick hands its work elsewhere and says when it is over; the next deadline is
// set only then, so two never overlap. A tick that comes late because the work before it ran long is
// taken at once, and the ticks after it are counted from it: missed ticks are not made up in a burst.
// The clock is a parameter so tests can drive time by hand.
#pragma once
#include <boost/asio/basic_waitable_timer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace qv::sso {

// The deadline after a tick that was due at `due` and came at `fired`. A tick counts as late once it
// comes more than a few milliseconds after its deadline.
template <class TimePoint, class Duration>
TimePoint next_tick(TimePoint due, TimePoint fired, Duration period) {
    constexpr auto kLate = std::chrono::milliseconds(5);
    return (fired - due > kLate ? fired : due) + period;
}

template <class Clock, class WaitTraits = boost::asio::wait_traits<Clock>>
class RefreshTicks : public std::enable_shared_from_this<RefreshTicks<Clock, WaitTraits>> {
public:
    // Called with the function to call, from any thread, once the tick's work is over.
    using Tick = std::function<void(std::function<void()> over)>;

    // Starts the ticks on `io`; `tick` is called on a thread that runs `io`, one tick after the other.
    static void start(boost::asio::io_context& io, typename Clock::duration period, Tick tick) {
        auto ticks = std::shared_ptr<RefreshTicks>(new RefreshTicks(io, period, std::move(tick)));
        ticks->arm(Clock::now());
    }

private:
    RefreshTicks(boost::asio::io_context& io, typename Clock::duration period, Tick tick)
        : timer_(io), period_(period), tick_(std::move(tick)) {}

    void arm(typename Clock::time_point due) {
        timer_.expires_at(due);
        timer_.async_wait([self = this->shared_from_this(), due](const boost::system::error_code& error) {
            if (error) return;  // the io_context is going away
            const auto fired = Clock::now();
            self->tick_([self, due, fired] {
                boost::asio::post(self->timer_.get_executor(),
                                  [self, due, fired] { self->arm(next_tick(due, fired, self->period_)); });
            });
        });
    }

    boost::asio::basic_waitable_timer<Clock, WaitTraits> timer_;
    typename Clock::duration period_;
    Tick tick_;
};

}  // namespace qv::sso
