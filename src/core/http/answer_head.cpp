#include "core/http/answer_head.hpp"

#include <charconv>

namespace qv::http {

namespace {

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

bool read_head_line(Response& response, std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new head (an interim 1xx answer comes first with its own).
        response.headers.clear();
        response.status = 0;
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            unsigned code = 0;
            const char* first = line.data() + space + 1;
            std::from_chars(first, line.data() + line.size(), code);
            response.status = static_cast<std::uint16_t>(code);
        }
        return false;
    }
    if (line.empty()) return response.status >= 200;
    if ((line.front() == ' ' || line.front() == '\t') && !response.headers.empty()) {
        // Obsolete line folding: one space between the parts, and none around an empty part, so a
        // value never begins or ends with a blank.
        auto& last = response.headers.back().value;
        const std::string_view more = trim_blanks(line);
        if (!more.empty() && !last.empty()) last += ' ';
        last += more;
        return false;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    response.headers.push_back(
        {std::string(trim_blanks(line.substr(0, colon))), std::string(trim_blanks(line.substr(colon + 1)))});
    return false;
}

}  // namespace qv::http
