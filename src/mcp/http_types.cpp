/*
 * Converts between Beast's HTTP message and the plain McpRequest and McpAnswer values that
 * handlers work with, and reads headers and bodies for them. A request enters through `head_of`
 * while its body is still to come, or through `request_of` once it is whole; a failed read goes to
 * `refusal_for_read_error` instead. Nothing here keeps state between calls.
 */
#include "mcp/http_types.hpp"

#include <algorithm>
#include <boost/beast/http/error.hpp>

#include "core/json/errors.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::mcp {

namespace {

// JSON text is UTF-8: a body that is not is refused as the reader refuses a fault, at its first bad byte.
std::optional<std::string> utf8_fault(std::string_view body) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t length = unicode::well_formed_length(body, i);
        // Zero means no well-formed sequence starts here; returning at once also keeps the loop
        // from standing still, since `i` grows by `length`.
        if (length == 0) return json::Error{"invalid UTF-8", line, column}.text();
        if (body[i] == '\n') {
            ++line;
            column = 1;
        } else {
            column += length;
        }
        i += length;
    }
    return std::nullopt;
}

// The method and the target's path and query of a request.
McpRequest request_line(const HttpRequest& message) {
    McpRequest request;
    request.method = std::string(message.method_string());
    const std::string_view target(message.target().data(), message.target().size());
    const auto question = target.find('?');
    // The first "?" splits the target, so "/mcp?a=b?c" gives "/mcp" and "a=b?c"; without one,
    // `npos` makes `substr` take the whole target.
    request.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
    return request;
}

}  // namespace

McpRequest request_of(HttpRequest&& message) {
    // Must come before the headers are moved: Beast stores the target inside the fields object, so
    // moving that first would lose the path and query.
    McpRequest request = request_line(message);
    request.body = std::move(message.body());
    request.headers = std::move(static_cast<Headers&>(message));
    return request;
}

McpRequest head_of(const HttpRequest& message) {
    McpRequest request = request_line(message);
    request.headers = static_cast<const Headers&>(message);
    return request;
}

std::optional<McpAnswer> refusal_for_read_error(const boost::system::error_code& error) {
    namespace bhttp = boost::beast::http;
    if (error == bhttp::error::body_limit) return text_answer(413, "the request body is larger than 2 MiB");
    if (error == bhttp::error::header_limit) return text_answer(431, "the request head is too large");
    // `bad_target` only supplies Beast's HTTP error category. The two limits above belong to it
    // too and so are tested first; socket errors and timeouts have other categories and get no
    // answer.
    if (error.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
        error != bhttp::error::end_of_stream && error != bhttp::error::partial_message)
        return text_answer(400, "the request is not valid HTTP/1.1");
    return std::nullopt;
}

McpAnswer empty_answer(unsigned status) {
    return McpAnswer{status, {}, {}, {}};
}

McpAnswer json_answer(unsigned status, std::string json) {
    return McpAnswer{status, {}, "application/json", std::move(json)};
}

McpAnswer text_answer(unsigned status, std::string reason) {
    return McpAnswer{status, {}, "text/plain; charset=utf-8", std::move(reason)};
}

std::optional<std::string_view> first_header(const Headers& headers, std::string_view name) {
    auto found = headers.find(boost::beast::string_view(name.data(), name.size()));
    if (found == headers.end()) return std::nullopt;
    // The view points into `headers` and is valid only while that field stays there unchanged.
    return std::string_view(found->value().data(), found->value().size());
}

bool is_visible_ascii(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b == '\t' || (b >= 0x20 && b <= 0x7E);
    });
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> readable_header(const Headers& headers, std::string_view name) {
    auto value = first_header(headers, name);
    // An unreadable value counts as absent, but one made only of blanks comes back as an empty
    // view, not as none.
    if (!value || !is_visible_ascii(*value)) return std::nullopt;
    return trim_blanks(*value);
}

Result<boost::json::value> read_json_body(std::string_view body) {
    if (auto fault = utf8_fault(body)) return fail(std::move(*fault));
    return json::parse_value_text(body);
}

}  // namespace qv::mcp
