// mcp/http_types.hpp — one request as the server's handlers see it (made from the message the HTTP layer
// read), and the answer they give: the status, the headers they add, and a body with its content type
// (none for an empty answer).
#pragma once
#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/json/value.hpp>
#include <boost/system/error_code.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace qv::mcp {

using Headers = boost::beast::http::fields;

struct McpRequest {
    std::string method;  // as sent: "GET", "POST", …
    std::string path;    // the target up to "?", still percent-encoded
    std::string query;   // after "?", without it; empty when there is none
    Headers headers;
    std::string body;
};

struct McpAnswer {
    unsigned status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type;  // empty: no body
    std::string body;
};

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;

// A request read whole: the method, the target split at "?", the headers and the body, moved out.
McpRequest request_of(HttpRequest&& message);
// The head of a request whose body is still to come, as the checks see it: no body; the message stays.
McpRequest head_of(const HttpRequest& message);

// An answer without a body.
McpAnswer empty_answer(unsigned status);
// A JSON body ("application/json").
McpAnswer json_answer(unsigned status, std::string json);
// A short plain-text reason (the router's own refusals).
McpAnswer text_answer(unsigned status, std::string reason);

// The refusal for why a request could not be read (413 for a body over the limit, declared or sent;
// 431 for a head over its limit; 400 for what is not HTTP/1.1), or none when there is nobody to answer
// (the connection ended or timed out).
std::optional<McpAnswer> refusal_for_read_error(const boost::system::error_code& error);

// The first value of a header (names compared without regard to case).
std::optional<std::string_view> first_header(const Headers& headers, std::string_view name);

// Whether every byte is a tab or printable ASCII, as header values must be to count.
bool is_visible_ascii(std::string_view value);

// Leading and trailing spaces and tabs removed.
std::string_view trim_blanks(std::string_view text);

// The refusal for why a request could not be read (413 for a body over the limit, declared or sent;
// 431 for a head over its limit; 400 for what is not HTTP/1.1), or none when there is nobody to answer
// (the connection ended or timed out).
std::optional<McpAnswer> refusal_for_read_error(const boost::system::error_code& error);

// The first value of a header when it is there and readable (visible ASCII), trimmed; none otherwise.
std::optional<std::string_view> readable_header(const Headers& headers, std::string_view name);

// A request body as one JSON value; the fault ("… at line L column C") when it is not JSON text, bytes
// that are not UTF-8 included (at the first bad byte).
Result<boost::json::value> read_json_body(std::string_view body);

}  // namespace qv::mcp
