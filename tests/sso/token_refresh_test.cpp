#include "sso/token_refresh.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "core/codec/base64.hpp"
#include "sign_in_fixture.hpp"
#include "sso/in_flight.hpp"
#include "sso/refresh_ticks.hpp"

namespace qv::test {
namespace {

constexpr std::uint64_t kNow = 1'700'000'000;

// The URL-safe form without padding, as a token carries its payload.
std::string base64url(std::string_view bytes) {
    std::string text = codec::base64_encode(bytes);
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}
std::string jwt_with_payload(std::string_view encoded_payload) {
    return "eyJhbGciOiJSUzI1NiJ9." + std::string(encoded_payload) + ".c2ln";
}
std::string jwt(std::string_view payload_json) {
    return jwt_with_payload(base64url(payload_json));
}
std::string expiring_at(std::uint64_t exp) {
    return jwt(R"({"sub":"ada","exp":)" + std::to_string(exp) + "}");
}

TEST(TokenNeedsRefresh, HoldsEachConditionInTurn) {
    // A payload whose URL-safe text holds "-" or "_": the bytes decode only with that alphabet.
    std::string safe;
    for (std::string pad; safe.find_first_of("-_") == std::string::npos; pad += "?")
        safe = base64url(R"({"exp":)" + std::to_string(kNow + 60) + R"(,"x":"?>?>)" + pad + "\"}");
    std::string standard = safe;
    for (char& c : standard)
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    // A payload whose length padding would fill.
    std::string unpadded;
    for (std::string spaces; unpadded.size() % 4 < 2; spaces += " ")
        unpadded = base64url(R"({"exp":)" + std::to_string(kNow + 60) + spaces + "}");
    // The same with a set bit beyond the last whole byte.
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string stray_bits = unpadded;
    stray_bits.back() = kAlphabet[kAlphabet.find(stray_bits.back()) | 1];

    connections::Connection due;
    due.id = "c1";
    due.auth_type = "sso";
    due.kind = "fusion";
    due.sso_token = expiring_at(kNow + 60);
    due.sso_fetched_at = 42;

    struct Case {
        std::string name;
        std::function<void(connections::Connection&)> change;
        bool connected = true;
        std::optional<std::uint64_t> failed = std::nullopt;
        bool needs = false;
    };
    auto token = [](std::string t) { return [t](connections::Connection& c) { c.sso_token = t; }; };
    const Case cases[] = {
        {"due", [](auto&) {}, true, std::nullopt, true},
        {"not connected", [](auto&) {}, false},
        {"basic", [](auto& c) { c.auth_type = "basic"; }},
        {"Sso", [](auto& c) { c.auth_type = "Sso"; }},
        {"oic", [](auto& c) { c.kind = "oic"; }},
        {"atp", [](auto& c) { c.kind = "atp"; }},
        {"no token", [](auto& c) { c.sso_token.reset(); }},
        {"no dot", token("abcdef")},
        {"empty payload", token("abc..sig")},
        {"two parts are enough", token("h." + base64url(R"({"exp":)" + std::to_string(kNow + 60) + "}")), true,
         std::nullopt, true},
        {"URL-safe characters", token(jwt_with_payload(safe)), true, std::nullopt, true},
        {"+ and /", token(jwt_with_payload(standard))},
        {"padded like unpadded", token(jwt_with_payload(unpadded + std::string(4 - unpadded.size() % 4, '='))), true,
         std::nullopt, true},
        {"= inside", token(jwt_with_payload(unpadded.substr(0, 4) + "=" + unpadded.substr(4)))},
        {"a length of 1 modulo 4", token(jwt_with_payload(unpadded + std::string(5 - unpadded.size() % 4, 'A')))},
        {"bits after the last byte", token(jwt_with_payload(stray_bits))},
        {"not JSON", token(jwt("exp"))},
        {"not an object", token(jwt("[1700000060]"))},
        {"white space around", token(jwt(" \n{\"exp\":" + std::to_string(kNow + 60) + "} ")), true, std::nullopt, true},
        {"no exp", token(jwt(R"({"iat":1})"))},
        {"fractional exp", token(jwt(R"({"exp":1700000060.0})"))},
        {"exp with exponent", token(jwt(R"({"exp":1.70000006e9})"))},
        {"string exp", token(jwt(R"({"exp":"1700000060"})"))},
        {"negative exp", token(jwt(R"({"exp":-1})"))},
        {"exp past 64 bits", token(jwt(R"({"exp":18446744073709551616})"))},
        {"expired", token(expiring_at(kNow - 1))},
        {"expiring now", token(expiring_at(kNow))},
        {"in 600 s", token(expiring_at(kNow + 600)), true, std::nullopt, true},
        {"in 601 s", token(expiring_at(kNow + 601))},
        {"failed for this token", [](auto&) {}, true, 42},
        {"failed for an earlier token", [](auto&) {}, true, 41, true},
        {"failed, no fetch time", [](auto& c) { c.sso_fetched_at.reset(); }, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        connections::Connection connection = due;
        c.change(connection);
        EXPECT_EQ(sso::token_needs_refresh(connection, c.connected, kNow, c.failed), c.needs);
    }
}

class RefreshPass : public SignInTest {
protected:
    sso::RefreshDeps deps() {
        return sso::RefreshDeps{
            dir(),
            [this] { return confirmed_; },
            [this](std::string_view name, std::string payload) -> Status {
                events_.push_back(std::string(name) + " " + payload);
                if (emit_fails_) return fail("no page");
                return {};
            },
            [this](const std::string& id) -> Result<std::string> {
                EXPECT_FALSE(std::exchange(signing_in_, true)) << "two sign-ins at once";
                signed_in_.push_back(id);
                signing_in_ = false;
                if (auto failure = failures_.find(id); failure != failures_.end()) return fail(failure->second);
                return "ada";
            },
            [] { return kNow; },
        };
    }
    // One pass; its lines.
    std::string pass() {
        ::testing::internal::CaptureStderr();
        sso::run_refresh_pass(deps(), attempts_);
        return ::testing::internal::GetCapturedStderr();
    }

    std::vector<std::string> confirmed_;
    std::vector<std::string> events_, signed_in_;
    std::map<std::string, std::string> failures_;
    bool emit_fails_ = false, signing_in_ = false;
    sso::RefreshAttempts attempts_;
};

TEST_F(RefreshPass, RefreshesDueConnectedTokensInStoreOrderAndTellsThePage) {
    plant_connections({{.id = "b", .nickname = "Second", .token = expiring_at(kNow + 100)},
                       {.id = "a", .nickname = "First", .token = expiring_at(kNow + 200)},
                       {.id = "n", .nickname = "Later", .token = expiring_at(kNow + 6000)}});
    EXPECT_EQ(pass(), "");  // at start-up no status is reported yet
    EXPECT_TRUE(signed_in_.empty());

    confirmed_ = {"a", "n", "b"};
    emit_fails_ = true;  // ignored
    EXPECT_EQ(pass(),
              "[token_refresh] Second expires soon, refreshing silently\n"
              "[token_refresh] First expires soon, refreshing silently\n");
    EXPECT_EQ(signed_in_, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(events_, (std::vector<std::string>{"connections://changed \"b\"", "connections://changed \"a\""}));
    EXPECT_TRUE(attempts_.empty());
}

TEST_F(RefreshPass, AFailureIsPrintedAndHeldBackUntilANewTokenIsStored) {
    plant_connections({{.id = "a", .nickname = "Pod", .token = expiring_at(kNow + 100), .fetched_at = 42},
                       {.id = "z", .nickname = "Zed", .token = expiring_at(kNow + 100), .fetched_at = std::nullopt}});
    confirmed_ = {"a", "z"};
    failures_ = {{"a", "SSO session expired"}, {"z", "Silent refresh timed out"}};
    EXPECT_EQ(pass(),
              "[token_refresh] Pod expires soon, refreshing silently\n"
              "[token_refresh] Pod: SSO session expired\n"
              "[token_refresh] Zed expires soon, refreshing silently\n"
              "[token_refresh] Zed: Silent refresh timed out\n");
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(attempts_, (sso::RefreshAttempts{{"a", 42}, {"z", 0}}));

    // The same token is not tried again; the one without a fetch time is.
    signed_in_.clear();
    pass();
    EXPECT_EQ(signed_in_, std::vector<std::string>{"z"});

    // A new sign-in stored a new token: due again, and a success clears the record.
    plant_connections({{.id = "a", .nickname = "Pod", .token = expiring_at(kNow + 100), .fetched_at = 43}});
    failures_.clear();
    signed_in_.clear();
    EXPECT_EQ(pass(), "[token_refresh] Pod expires soon, refreshing silently\n");
    EXPECT_EQ(signed_in_, std::vector<std::string>{"a"});
    EXPECT_EQ(events_, std::vector<std::string>{"connections://changed \"a\""});
    EXPECT_FALSE(attempts_.contains("a"));
}

TEST_F(RefreshPass, SkipsRunningSignInsNearMissesAndAnUnreadableStore) {
    plant_connections({{.id = "a", .token = expiring_at(kNow + 100)}});
    confirmed_ = {"a"};
    {
        auto running = sso::begin_sign_in("a", env().timings);
        ASSERT_TRUE(running);
        EXPECT_EQ(pass(), "");
    }
    confirmed_ = {"A", " a"};  // ids compare exactly
    EXPECT_EQ(pass(), "");
    confirmed_ = {"a"};
    plant("{");
    EXPECT_EQ(pass(), "");
    EXPECT_TRUE(signed_in_.empty());
}

TEST(RefreshTicks, ALateTickIsTakenAtOnceWithoutABurst) {
    using namespace std::chrono;
    using Clock = steady_clock;
    const auto t = Clock::time_point{} + seconds(100);
    // On time (or nearly): counted from the deadline. Late: counted from when it came.
    EXPECT_EQ(sso::next_tick(t, t, seconds(60)), t + seconds(60));
    EXPECT_EQ(sso::next_tick(t, t + milliseconds(2), seconds(60)), t + seconds(60));
    EXPECT_EQ(sso::next_tick(t, t + seconds(150), seconds(60)), t + seconds(210));

    // A real clock: the period and the slow pass are long enough that a loaded machine's delays (a few
    // hundred milliseconds under the sanitizers at a load of 45 on 8 cores) stay inside the margins. Each
    // pass runs on a thread of its own, as the program's run on task workers, and says when it is over.
    const auto period = milliseconds(1000);
    const auto slow_pass = 3 * period;
    const auto early = period - milliseconds(5);
    boost::asio::io_context io;
    auto work = boost::asio::make_work_guard(io);  // the passes run elsewhere: the context waits for them
    std::vector<Clock::time_point> ticks;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    std::vector<std::thread> passes;
    const auto started = Clock::now();
    sso::RefreshTicks<Clock>::start(io, period, [&](std::function<void()> over) {
        ticks.push_back(Clock::now());
        const bool slow = ticks.size() == 2;
        if (ticks.size() == 5) {
            io.stop();
            return;
        }
        passes.emplace_back([&, slow, over] {
            if (++running > 1) overlapped = true;
            if (slow) std::this_thread::sleep_for(slow_pass);
            --running;
            over();
        });
    });
    io.run();
    for (auto& pass : passes)
        pass.join();
    EXPECT_FALSE(overlapped.load());
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_LT(ticks[0] - started, period / 2);  // the first tick comes at once
    EXPECT_GE(ticks[1] - ticks[0], early);
    EXPECT_GE(ticks[2] - ticks[1], slow_pass);
    EXPECT_LT(ticks[2] - ticks[1], slow_pass + period);  // the late tick is taken at once
    EXPECT_GE(ticks[3] - ticks[2], early);               // and the missed ones are not made up
    EXPECT_GE(ticks[4] - ticks[3], early);
}

}  // namespace
}  // namespace qv::test
