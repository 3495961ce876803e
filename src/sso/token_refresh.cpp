#include "sso/token_refresh.hpp"

#include <algorithm>
#include <exception>

#include "connections/operations.hpp"
#include "core/codec/base64.hpp"
#include "core/json/json.hpp"
#include "core/json/writer.hpp"
#include "core/log/log.hpp"
#include "sso/in_flight.hpp"
#include "sso/refresh_ticks.hpp"
#include "sso/texts.hpp"

namespace qv::sso {

namespace {

// The "exp" of a JWT's payload: the second "."-separated part, base64url without its trailing "=", one
// JSON object whose "exp" is a whole number of seconds that fits 64 bits. None when any of it fails.
std::optional<std::uint64_t> token_expiry(std::string_view token) {
    const auto dot = token.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string_view payload = token.substr(dot + 1);
    payload = payload.substr(0, payload.find('.'));
    while (!payload.empty() && payload.back() == '=')
        payload.remove_suffix(1);
    auto bytes = codec::base64url_decode(payload);
    if (!bytes) return std::nullopt;
    auto claims = json::parse_value_text(*bytes);
    if (!claims || !claims->is_object()) return std::nullopt;
    const boost::json::value* exp = claims->as_object().if_contains("exp");
    if (!exp) return std::nullopt;
    if (exp->is_uint64()) return exp->get_uint64();
    if (exp->is_int64() && exp->get_int64() >= 0) return static_cast<std::uint64_t>(exp->get_int64());
    return std::nullopt;  // negative, fractional, written with an exponent, too large, or not a number
}

std::string json_string(std::string_view text) {
    std::string out;
    json::append_escaped(out, text);
    return out;
}

}  // namespace

bool token_needs_refresh(const connections::Connection& connection, bool connected, std::uint64_t now,
                         std::optional<std::uint64_t> failed_attempt) {
    if (!connected || connection.auth_type != connections::value::kSso ||
        connection.kind != connections::value::kFusion || !connection.sso_token) {
        return false;
    }
    const std::optional<std::uint64_t> expiry = token_expiry(*connection.sso_token);
    // An expired token is the page's to renew, with the person at hand.
    if (!expiry || *expiry <= now || *expiry - now > kRefreshWindow) return false;
    // A refresh that failed for this token waits until another sign-in stores a new one.
    return !failed_attempt || !connection.sso_fetched_at || *failed_attempt != *connection.sso_fetched_at;
}

void run_refresh_pass(const RefreshDeps& deps, RefreshAttempts& attempts) {
    auto all = connections::all_connections(deps.data_dir);
    if (!all) return;  // the next tick reads again
    const std::vector<std::string> confirmed = deps.confirmed_ids();
    const std::uint64_t now = deps.now_seconds();
    for (const connections::Connection& connection : *all) {
        const bool connected = std::ranges::find(confirmed, connection.id) != confirmed.end();
        std::optional<std::uint64_t> failed;
        if (auto found = attempts.find(connection.id); found != attempts.end()) failed = found->second;
        if (!token_needs_refresh(connection, connected, now, failed) || sign_in_running(connection.id)) continue;

        log::line(text::kRefreshArea, "{} expires soon, refreshing silently", connection.nickname);
        Result<std::string> signed_in = deps.sign_in(connection.id);
        if (signed_in) {
            attempts.erase(connection.id);
            static_cast<void>(deps.emit(kConnectionsChangedEvent, json_string(connection.id)));
        } else {
            log::line(text::kRefreshArea, "{}: {}", connection.nickname, signed_in.error());
            attempts[connection.id] = connection.sso_fetched_at.value_or(0);
        }
    }
}

void start_token_refresh(boost::asio::io_context& io, std::function<void(std::function<void()>)> post, RefreshDeps deps,
                         Duration period) {
    // The passes follow one another, so the record of failed attempts needs no lock.
    auto shared = std::make_shared<std::pair<RefreshDeps, RefreshAttempts>>(std::move(deps), RefreshAttempts{});
    RefreshTicks<std::chrono::steady_clock>::start(
        io, period, [shared, post = std::move(post)](std::function<void()> over) {
            post([shared, over = std::move(over)] {
                try {
                    run_refresh_pass(shared->first, shared->second);
                } catch (const std::exception& e) {
                    log::line(text::kRefreshArea, "a pass failed: {}", e.what());
                }
                over();  // the next tick comes whatever this pass did
            });
        });
}

}  // namespace qv::sso
