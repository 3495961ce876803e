// core/read_all.hpp — reading what an open file holds, up to a limit, retrying interrupted reads.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <limits>
#include <string>

namespace qv {

// Appends the rest of `fd` to `out`, stopping once more than `limit` bytes were read (the caller sees
// the size go past its limit). Returns 0, or the error number of a failed read.
inline int read_all(int fd, std::string& out, std::size_t limit = std::numeric_limits<std::size_t>::max()) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > limit) return 0;
    }
}

}  // namespace qv
