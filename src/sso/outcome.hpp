// sso/outcome.hpp — how a Fusion capture reaches the waiting sign-in: a channel that holds one message,
// whose only sender sits in a shared `OutcomeSlot`. A reporter takes the sender out and offers its message
// without waiting, so the first reporter wins and every later one finds the slot empty.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/result.hpp"
#include "platform/login_window.hpp"

namespace qv::sso {

struct CapturedToken {
    std::string token;
    std::string username;
};

// What a capture reports: the token and user name, or an error text.
using SignInOutcome = Result<CapturedToken>;

namespace detail {
struct ChannelState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<SignInOutcome> message;
    int senders = 0;
    bool receiving = true;
};
}  // namespace detail

// The sending end; dropping it without a message ends the channel once no other sender is left.
class OutcomeSender {
public:
    explicit OutcomeSender(std::shared_ptr<detail::ChannelState> state);
    OutcomeSender(OutcomeSender&& other) noexcept = default;
    OutcomeSender(const OutcomeSender&) = delete;
    OutcomeSender& operator=(const OutcomeSender&) = delete;
    OutcomeSender& operator=(OutcomeSender&&) = delete;
    ~OutcomeSender();

    // Puts the message in without waiting; lost when one is already there or no one receives any more.
    void offer(SignInOutcome outcome);

private:
    std::shared_ptr<detail::ChannelState> state_;
};

// The waiting side: the message, the end of the channel without one, or its own time limit.
class OutcomeReceiver {
public:
    explicit OutcomeReceiver(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {}
    OutcomeReceiver(OutcomeReceiver&&) noexcept = default;
    OutcomeReceiver(const OutcomeReceiver&) = delete;
    OutcomeReceiver& operator=(const OutcomeReceiver&) = delete;
    OutcomeReceiver& operator=(OutcomeReceiver&&) = delete;
    ~OutcomeReceiver();

    struct Received {
        enum class Kind { Message, Closed, TimedOut } kind = Kind::Closed;
        std::optional<SignInOutcome> message;
    };
    // Waits for the message; without a limit, until it comes or the channel ends.
    Received wait(std::optional<std::chrono::steady_clock::duration> limit);

private:
    std::shared_ptr<detail::ChannelState> state_;
};

// The slot that holds the channel's only sender.
struct OutcomeSlot {
    std::mutex mutex;
    std::optional<OutcomeSender> sender;
};

struct OutcomeChannel {
    std::shared_ptr<OutcomeSlot> slot;
    OutcomeReceiver receiver;
};

// A fresh channel for one sign-in, its sender in a new slot.
OutcomeChannel make_outcome_channel();

// Takes the sender out of the slot and, when it was there, offers `outcome` and drops it.
void report_outcome(OutcomeSlot& slot, SignInOutcome outcome);

// Waits for the capture's message, at most `limit` when one is given, then closes the window: the captured
// token, or the failure ("Silent refresh timed out" once the limit passed, "SSO login channel closed
// unexpectedly" when every sender went without a message, which leaves the window as it is).
SignInOutcome await_sign_in_outcome(OutcomeReceiver& receiver, std::optional<std::chrono::steady_clock::duration> limit,
                                    platform::LoginWindow& window);

// The window-event handler of a Fusion sign-in window, for its destruction: reports "Login window closed
// before completing" (nothing when the capture has reported already).
void login_window_event(OutcomeSlot& slot);

}  // namespace qv::sso
