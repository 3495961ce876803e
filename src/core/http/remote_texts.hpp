// core/http/remote_texts.hpp — the error texts every remote client shares, built here and nowhere else.
// The page sorts errors by these openings, so they are part of its interface.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::http::text {

inline constexpr std::string_view kBuildClientFailed = "Failed to build HTTP client: ";
inline constexpr std::string_view kRequestFailed = "Request failed: ";
inline constexpr std::string_view kReadBodyFailed = "Failed to read response body: ";

std::string build_client_failed(std::string_view detail);
std::string request_failed(std::string_view detail);
std::string read_body_failed(std::string_view detail);

// A status as every status text shows it: "302 Found", or "599 <unknown status code>" for a code with
// no standard reason phrase (core/http/reason_phrase.hpp holds the table).
std::string status_line(std::uint16_t status);

// "Server redirected (302 Found) instead of answering" (the ORDS client).
std::string redirected(std::uint16_t status);
// A header value as an option: None, or Some("<value>") where a double quote is written \" and each byte
// outside visible ASCII but the tab as \x and its value in lower-case hexadecimal ("\x7", "\xc3");
// every other byte, the backslash included, stands as it is.
std::string header_option(std::optional<std::string_view> value);
// The same followed by " — location: " and the location as a header option (the other clients).
std::string redirected_with_location(std::uint16_t status, std::optional<std::string_view> location);

// At most `budget` bytes of `text`, cut on a character boundary, with "…" appended when cut.
std::string body_snippet(std::string_view text, std::size_t budget);
// At most `limit` characters (code points) of `text`, with "…" appended when cut.
std::string char_snippet(std::string_view text, std::size_t limit);

}  // namespace qv::http::text
