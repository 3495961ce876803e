// sso/sign_in.hpp — a single sign-on connection's sign-in: the commands `sso_login` (a window the person
// signs in with) and `sso_refresh` (a hidden window that reuses the connection's browser profile), and the
// body both run, which the background refresh runs too. One sign-in per connection at a time; the captured
// token or session cookie is stored with the connection, and nothing is written on any failure.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "platform/login_window.hpp"
#include "sso/timings.hpp"

namespace qv::sso {

// What a sign-in needs of the application: its data directory and its sign-in windows.
struct SignInEnv {
    store::DataDir data_dir;
    std::shared_ptr<platform::LoginWindowHost> windows;
    SignInTimings timings{};
};

// The reply of both commands.
struct SignInResult {
    std::string username;

    static constexpr std::string_view json_name = "SignInResult";
    static constexpr auto json_fields() { return std::tuple{json::required("username", &SignInResult::username)}; }
};

inline constexpr std::string_view kWindowLabelPrefix = "sso-login-";

// The body: the signed-in user name, or the error text the page sorts by its opening.
Result<std::string> sso_sign_in(const SignInEnv& env, const std::string& connection_id, bool silent);

Result<SignInResult> sso_login(const SignInEnv& env, const std::string& connection_id);
Result<SignInResult> sso_refresh(const SignInEnv& env, const std::string& connection_id);

}  // namespace qv::sso
