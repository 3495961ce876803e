// A data directory with connections, a scripted window host and a hand-moved clock for the sign-in tests.
#pragma once
#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>
#include <future>
#include <memory>
#include <string>

#include "connections/connections_fixture.hpp"
#include "scripted_login_window.hpp"
#include "sso/sign_in.hpp"

namespace qv::test {

using namespace std::chrono_literals;

class SignInTest : public ConnectionsTest {
protected:
    sso::SignInEnv env() const {
        sso::SignInEnv env{dir(), host_, {}};
        env.timings.clock = clock_;
        env.timings.silent_limit = 300ms;  // a real wait: the capture reports from another thread
        env.timings.result_answer = 300ms;
        return env;
    }

    // The body on a thread of its own, as a task runs it.
    std::future<Result<std::string>> start(const std::string& id, bool silent) const {
        return std::async(std::launch::async, [env = env(), id, silent] { return sso::sso_sign_in(env, id, silent); });
    }
    Result<std::string> sign_in(const std::string& id, bool silent) const {
        return sso::sso_sign_in(env(), id, silent);
    }

    // One connection as connections.json holds it, with the token of an earlier sign-in.
    struct Planted {
        std::string id = "c1";
        std::string base_url = "https://pod.example.com";
        std::string kind = "fusion";
        std::string username = "alice";
        std::string nickname = "Pod";
        std::string auth_type = "sso";
        std::string token = "old.token";
        std::optional<std::uint64_t> fetched_at = 5;
    };
    void plant_connections(const std::vector<Planted>& list) const {
        std::string text = R"({"connections":[)";
        for (const Planted& c : list) {
            if (&c != &list.front()) text += ",";
            // The base URL as JSON writes it: some hold a "\".
            text += R"({"id":")" + c.id + R"(","nickname":")" + c.nickname + R"(","baseUrl":)" +
                    boost::json::serialize(boost::json::value(c.base_url)) + R"(,"username":")" + c.username +
                    R"(","password":"pw","authType":")" + c.auth_type + R"(","kind":")" + c.kind + R"(","ssoToken":")" +
                    c.token + "\"" + (c.fetched_at ? ",\"ssoFetchedAt\":" + std::to_string(*c.fetched_at) : "") + "}";
        }
        plant(text + "]}");
    }

    connections::Connection stored(const std::string& id) const {
        auto found = connections::get_connection(dir(), id);
        EXPECT_TRUE(found) << found.error();
        return found.value_or(connections::Connection{});
    }

    std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
    std::shared_ptr<ScriptedHost> host_ = std::make_shared<ScriptedHost>();
};

inline constexpr std::string_view kPodUi = "https://pod.example.com/fscmUI/faces/FuseWelcome";
inline constexpr std::string_view kIdpPage = "https://idcs-4f2a.identity.oraclecloud.com/ui/v1/signin";

// What the token-fetch script leaves behind on success.
inline std::string token_result(std::string_view token, std::string_view username) {
    return R"({"success":true,"token":")" + std::string(token) + R"(","username":")" + std::string(username) + "\"}";
}

}  // namespace qv::test
