// core/async/slot.hpp — one-shot slots between tasks: a value (or a bare signal) sent once, from any
// thread, and awaited by coroutines, with an optional deadline. A slot whose sender is dropped without
// sending closes: its receivers learn that no value will come. Receivers resume on their own executor.
#pragma once
#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qv::async {

using Deadline = std::chrono::steady_clock::time_point;

template <class T = std::monostate>
class Slot : public std::enable_shared_from_this<Slot<T>> {
public:
    static std::shared_ptr<Slot> make() { return std::shared_ptr<Slot>(new Slot()); }

    // Stores the value and wakes every receiver; a send after the first, or after a close, is ignored.
    void send(T value = T{}) { finish(std::move(value)); }
    // No value will come; receivers get none.
    void close() { finish(std::nullopt); }

    // The value; none when the slot closed without one, or when the deadline came first.
    boost::asio::awaitable<std::optional<T>> receive(std::optional<Deadline> deadline = std::nullopt) {
        // Not a coroutine itself: g++ 12 destroys a lambda made inside a co_await expression twice.
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(std::optional<T>)>(
            [self = this->shared_from_this(), deadline](auto handler) { self->wait(std::move(handler), deadline); },
            boost::asio::use_awaitable);
    }

    bool finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    using Handler = boost::asio::any_completion_handler<void(std::optional<T>)>;

    Slot() = default;

    template <class H>
    void wait(H handler, std::optional<Deadline> deadline) {
        auto executor = boost::asio::get_associated_executor(handler);
        std::unique_lock lock(mutex_);
        if (finished_) {
            std::optional<T> value = value_;
            lock.unlock();
            boost::asio::post(executor, [h = std::move(handler), value]() mutable { std::move(h)(value); });
            return;
        }
        const std::uint64_t id = next_id_++;
        waiters_.push_back({id, executor, Handler(std::move(handler))});
        lock.unlock();
        if (!deadline) return;
        auto timer = std::make_shared<boost::asio::steady_timer>(executor, *deadline);
        timer->async_wait(
            [self = this->shared_from_this(), timer, id](const boost::system::error_code&) { self->expire(id); });
    }

    void finish(std::optional<T> value) {
        std::vector<Waiter> woken;
        {
            std::lock_guard lock(mutex_);
            if (finished_) return;
            finished_ = true;
            value_ = value;
            woken.swap(waiters_);
        }
        for (auto& waiter : woken)
            complete(std::move(waiter), value);
    }

    // The deadline of one receiver came: it gets none, unless a value reached it first.
    void expire(std::uint64_t id) {
        std::optional<Waiter> waiter;
        {
            std::lock_guard lock(mutex_);
            for (auto it = waiters_.begin(); it != waiters_.end(); ++it) {
                if (it->id != id) continue;
                waiter.emplace(std::move(*it));
                waiters_.erase(it);
                break;
            }
        }
        if (waiter) complete(std::move(*waiter), std::nullopt);
    }

    struct Waiter {
        std::uint64_t id;
        boost::asio::any_io_executor executor;  // where the receiver resumes
        Handler handler;
    };

    static void complete(Waiter waiter, std::optional<T> value) {
        boost::asio::post(waiter.executor,
                          [h = std::move(waiter.handler), v = std::move(value)]() mutable { std::move(h)(v); });
    }

    mutable std::mutex mutex_;
    bool finished_ = false;
    std::optional<T> value_;
    std::vector<Waiter> waiters_;
    std::uint64_t next_id_ = 0;
};

// The sending side of a slot: sends once, and closes the slot when dropped without having sent.
template <class T = std::monostate>
class SlotSender {
public:
    explicit SlotSender(std::shared_ptr<Slot<T>> slot) : slot_(std::move(slot)) {}
    SlotSender(SlotSender&&) noexcept = default;
    SlotSender& operator=(SlotSender&& other) noexcept {
        if (this != &other) {
            release();
            slot_ = std::move(other.slot_);
        }
        return *this;
    }
    SlotSender(const SlotSender&) = delete;
    SlotSender& operator=(const SlotSender&) = delete;
    ~SlotSender() { release(); }

    void send(T value = T{}) {
        if (slot_) slot_->send(std::move(value));
        slot_.reset();
    }

    // The slot it sends on; none once it has sent.
    const std::shared_ptr<Slot<T>>& slot() const { return slot_; }

private:
    void release() {
        if (slot_) slot_->close();
        slot_.reset();
    }
    std::shared_ptr<Slot<T>> slot_;
};

}  // namespace qv::async
