#include "sso/token_result.hpp"

#include "core/json/json.hpp"
#include "core/unicode/text.hpp"
#include "sso/texts.hpp"

namespace qv::sso {

namespace {

constexpr std::string_view kRedacted = "<redacted>";
constexpr std::string_view kTokenKey = "\"token\"";

bool is_jwt_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A run of base64url characters and dots with at least two dots between non-empty parts, long enough
// to be a token rather than a version number.
bool looks_like_jwt(std::string_view run) {
    const auto first = run.find('.');
    if (first == std::string_view::npos || first == 0) return false;
    const auto second = run.find('.', first + 1);
    return second != std::string_view::npos && second > first + 1 && run.size() >= 16;
}

// Replaces every JWT-shaped run.
std::string redact_jwts(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!is_jwt_char(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && is_jwt_char(text[end]))
            ++end;
        const std::string_view run = text.substr(i, end - i);
        out += looks_like_jwt(run) ? kRedacted : run;
        i = end;
    }
    return out;
}

// The end of the JSON string that opens at `open` (its closing quote included), or the end of the text.
std::size_t string_end(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

// Replaces the value after every "token" key: a string keeps its quotes around <redacted>; anything
// else is replaced up to the next "," or "}".
std::string redact_token_members(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    for (auto key = text.find(kTokenKey); key != std::string_view::npos; key = text.find(kTokenKey, i)) {
        std::size_t j = key + kTokenKey.size();
        while (j < text.size() && is_space(text[j]))
            ++j;
        if (j >= text.size() || text[j] != ':') {  // "token" as a value, not a key
            out += text.substr(i, j - i);
            i = j;
            continue;
        }
        ++j;
        while (j < text.size() && is_space(text[j]))
            ++j;
        out += text.substr(i, j - i);
        if (j < text.size() && text[j] == '"') {
            out += '"';
            out += kRedacted;
            out += '"';
            i = string_end(text, j);
        } else {
            out += kRedacted;
            i = std::min(text.find_first_of(",}", j), text.size());
        }
    }
    out += text.substr(i);
    return out;
}

}  // namespace

std::string redact_token_text(std::string_view text, std::size_t limit) {
    std::string redacted = redact_jwts(redact_token_members(text));
    // Cut on a character boundary.
    std::size_t at = 0;
    for (std::size_t chars = 0; at < redacted.size() && chars < limit; ++chars)
        at += unicode::code_point_length(redacted, at);
    if (at < redacted.size()) {
        redacted.resize(at);
        redacted += "…";
    }
    return redacted;
}

SignInOutcome parse_token_fetch_result(std::string_view json_text) {
    auto parsed = json::parse_text<JsTokenResult>(json_text);
    if (!parsed) {
        // The parser's message may quote a value, so it goes through the same redaction.
        return fail(std::string(text::kParseFailed) + redact_jwts(parsed.error()) + std::string(text::kRawOpen) +
                    redact_token_text(json_text) + ")");
    }
    if (!parsed->success) return fail(parsed->error.value_or(std::string(text::kUnknownError)));
    if (!parsed->token) return fail(text::kNoToken);
    return CapturedToken{std::move(*parsed->token), parsed->username.value_or("sso")};
}

}  // namespace qv::sso
