// Fuzz target: a text read as a connection's base URL, as every request under it and every same-server
// check reads it.
//   - A refused text is refused for a reason it shows: a "\" only when it holds one.
//   - A text read is read again, from its rebuilt URL, the same way: the reading is a fixed point.
//   - The rebuilt URL is one line of visible ASCII.
//   - The HTTP client reads the rebuilt URL's scheme, host and port as the reading has them, and the URL
//     standard reads the text itself (white space around it trimmed) with the same origin: requests go where the checks
//     looked.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/http/client.hpp"
#include "core/unicode/text.hpp"
#include "core/url/base_url.hpp"
#include "core/url/url.hpp"
#include "fuzz/check.hpp"

namespace {

using qv::fuzz::check;
namespace url = qv::url;

bool is_visible_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = qv::fuzz::as_text(data, size);
    const auto read = url::read_base_url(text);
    if (!read) {
        check(read.error() != url::BaseUrlFault::Backslash || text.find('\\') != std::string_view::npos,
              "a backslash refusal names a backslash the text holds");
        check(!url::fault_reason(read.error()).empty(), "a refusal says why");
        return 0;
    }
    const std::string rebuilt = read->text();
    check(is_visible_ascii(rebuilt), "the rebuilt URL is visible ASCII");
    check(read->path.starts_with('/'), "the path begins with a slash");

    const auto again = url::read_base_url(rebuilt);
    check(again.has_value(), "the rebuilt URL is read again");
    check(again->text() == rebuilt && again->host == read->host && again->port == read->port,
          "the rebuilt URL reads as itself");

    const auto origin = url::parse_absolute_url(qv::unicode::trim_white_space(text));
    check(origin && origin->scheme == read->scheme && origin->host == read->host && origin->port == read->port,
          "the URL standard reads the text with the same origin");

    const auto client = qv::http::url_origin(rebuilt);
    const std::string port = read->port ? std::to_string(*read->port) : read->scheme == "https" ? "443" : "80";
    check(client && *client == qv::http::Origin{read->scheme, read->host, port},
          "the HTTP client reads the rebuilt URL with the same origin");
    return 0;
}
