/*
 * Carries one sign-in outcome from whichever thread reports first to the thread that waits for it.
 * Reporters compete for the sender in the slot; the winner stores the message in the shared state
 * and wakes the receiver. The state also counts senders, so a wait ends when the last one goes
 * without a message.
 */
#include "sso/outcome.hpp"

#include "sso/texts.hpp"

namespace qv::sso {

OutcomeSender::OutcomeSender(std::shared_ptr<detail::ChannelState> state) : state_(std::move(state)) {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
}

OutcomeSender::~OutcomeSender() {
    if (!state_) return;  // moved from
    std::lock_guard lock(state_->mutex);
    if (--state_->senders == 0) state_->changed.notify_all();
}

void OutcomeSender::offer(SignInOutcome outcome) {
    std::lock_guard lock(state_->mutex);
    if (state_->message || !state_->receiving) return;
    state_->message = std::move(outcome);
    state_->changed.notify_all();
}

OutcomeReceiver::~OutcomeReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiving = false;
}

OutcomeReceiver::Received OutcomeReceiver::wait(std::optional<std::chrono::steady_clock::duration> limit) {
    std::unique_lock lock(state_->mutex);
    auto ready = [this] { return state_->message.has_value() || state_->senders == 0; };
    if (limit) {
        // On timeout wait_for returns the predicate's value, so a message that arrives right at
        // the limit is still delivered.
        if (!state_->changed.wait_for(lock, *limit, ready)) return {Received::Kind::TimedOut, std::nullopt};
    } else {
        state_->changed.wait(lock, ready);
    }
    if (!state_->message) return {Received::Kind::Closed, std::nullopt};
    Received received{Received::Kind::Message, std::move(state_->message)};
    // Moving out of an optional leaves it engaged; without the reset a second wait would return an
    // emptied message.
    state_->message.reset();
    return received;
}

OutcomeChannel make_outcome_channel() {
    auto state = std::make_shared<detail::ChannelState>();
    auto slot = std::make_shared<OutcomeSlot>();
    slot->sender.emplace(state);
    return {std::move(slot), OutcomeReceiver(std::move(state))};
}

void report_outcome(OutcomeSlot& slot, SignInOutcome outcome) {
    std::optional<OutcomeSender> sender;
    {
        std::lock_guard lock(slot.mutex);
        if (slot.sender) {
            // The sender leaves the slot under its mutex, so two reporters cannot both get it; the
            // offer then runs without that lock.
            sender.emplace(std::move(*slot.sender));
            slot.sender.reset();
        }
    }
    // The message is stored before the sender's destructor lowers the count, so the waiter sees
    // the message and not a closed channel.
    if (sender) sender->offer(std::move(outcome));
}  // the sender goes here

SignInOutcome await_sign_in_outcome(OutcomeReceiver& receiver, std::optional<std::chrono::steady_clock::duration> limit,
                                    platform::LoginWindow& window) {
    OutcomeReceiver::Received received = receiver.wait(limit);
    switch (received.kind) {
        case OutcomeReceiver::Received::Kind::TimedOut:
            static_cast<void>(window.close());
            return fail(text::kSilentTimedOut);
        case OutcomeReceiver::Received::Kind::Closed:
            return fail(text::kChannelClosed);
        case OutcomeReceiver::Received::Kind::Message:
            break;
    }
    static_cast<void>(window.close());  // a window that is gone already needs no closing
    return std::move(*received.message);
}

void login_window_event(OutcomeSlot& slot) {
    report_outcome(slot, fail(text::kWindowClosed));
}

}  // namespace qv::sso
