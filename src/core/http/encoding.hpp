// core/http/encoding.hpp — the text forms a request and an answer pass through: lossy UTF-8 for bodies,
// form encoding of query pairs, percent-encoding of one path segment, and the Basic credentials.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/unicode/utf8.hpp"

namespace qv::http {

// Answer bodies become text the way every other outside byte string does.
using unicode::lossy_utf8;

// application/x-www-form-urlencoded: "name=value" pairs joined by "&"; letters, digits and "*-._" stay,
// a space becomes "+", every other byte is written as %XX.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The bytes that "%XX" escapes stand for (and, with `plus_is_space`, "+" for a space, as forms write
// it); none when a "%" is not followed by two hexadecimal digits. The bytes are not checked as UTF-8.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_space);

// One path segment: unreserved characters stay, every other byte is written as %XX; "." and ".." are
// encoded whole, so a segment can never step out of its place in the path.
std::string percent_encode_segment(std::string_view segment);

// The value of an `Authorization` header for Basic authentication (RFC 7617): "Basic " and the
// base64 of "<user>:<password>".
std::string basic_authorization(std::string_view user, std::string_view password);

}  // namespace qv::http
