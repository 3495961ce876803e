// Fuzz target: an answer's head as the transport hands it over, one line per call, and the texts built
// from it. The input is the head's lines as they came off the wire.
//   - Header names and values come without surrounding blanks.
//   - A header value rendered for the diagnostics is one line of ASCII (tabs kept, other bytes escaped);
//     the redirect text that quotes the location holds no control character but the tab.
#include <algorithm>
#include <cstdint>
#include <string>

#include "core/http/answer_head.hpp"
#include "core/http/remote_texts.hpp"
#include "fuzz/check.hpp"

namespace {

using qv::fuzz::check;

// Blanks as HTTP counts them around a field value: spaces and tabs.
bool has_surrounding_blank(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return !s.empty() && (blank(s.front()) || blank(s.back()));
}

// Visible ASCII, spaces and tabs: nothing that breaks or hides a line.
bool is_one_ascii_line(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input = qv::fuzz::as_text(data, size);
    qv::http::Response response;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
        const bool ended = qv::http::read_head_line(response, input.substr(0, length));
        input.remove_prefix(length);
        if (ended) break;
    }
    for (const auto& header : response.headers) {
        check(!has_surrounding_blank(header.name) && !has_surrounding_blank(header.value),
              "header names and values come without surrounding blanks");
        check(is_one_ascii_line(qv::http::text::header_option(header.value)),
              "a rendered header value is one line of ASCII");
    }
    const std::string redirect = qv::http::text::redirected_with_location(response.status, response.header("location"));
    check(std::none_of(redirect.begin(), redirect.end(),
                       [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7F; }),
          "a redirect text is one line without control characters");
    qv::http::text::status_line(response.status);
    qv::http::text::redirected(response.status);
    return 0;
}
