/*
 * Builds the whole line in memory, then hands it to standard error; formatted calls pass through
 * vline and end in the same plain line().
 */
#include "core/log/log.hpp"

#include <unistd.h>

#include <string>

namespace qv::log {

void line(std::string_view area, std::string_view text) {
    std::string out;
    out.reserve(area.size() + text.size() + 4);
    out += '[';
    out += area;
    out += "] ";
    out += text;
    out += '\n';
    const char* p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, left);
        if (n <= 0) return;  // nowhere to report a failed report
        // After a short write, the next round sends the rest.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void vline(std::string_view area, fmt::string_view format, fmt::format_args args) {
    line(area, fmt::vformat(format, args));
}

}  // namespace qv::log
