// sso/token_result.hpp — what the token-fetch script leaves in the sign-in page (`window.__ssoResult`), read
// strictly, and the failure texts made from it, which never carry a token.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/record.hpp"
#include "sso/outcome.hpp"

namespace qv::sso {

// A key given as null counts as absent; other keys are skipped.
struct JsTokenResult {
    bool success = false;
    std::optional<std::string> token;
    std::optional<std::string> username;
    std::optional<std::string> error;

    static constexpr std::string_view json_name = "JsTokenResult";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("success", &JsTokenResult::success),
            json::optional("token", &JsTokenResult::token),
            json::optional("username", &JsTokenResult::username),
            json::optional("error", &JsTokenResult::error),
        };
    }
};

// The token and user name ("sso" when none came), or the failure the result stands for.
SignInOutcome parse_token_fetch_result(std::string_view json_text);

// `text` with the value of every "token" member and everything shaped like a JWT replaced by <redacted>,
// cut to about `limit` characters: safe to show and to log.
std::string redact_token_text(std::string_view text, std::size_t limit = 200);

}  // namespace qv::sso
