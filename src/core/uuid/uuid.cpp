/*
 * Makes random ids with the version and variant bits of UUID version 4 and writes them as text;
 * `hyphenated` cuts up the output of `simple`.
 */
#include "core/uuid/uuid.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "core/log/log.hpp"

namespace qv::uuid {

Bytes new_v4() {
    Bytes b{};
    std::size_t filled = 0;
    while (filled < b.size()) {
        // `getrandom` may give fewer bytes than asked for or be interrupted by a signal, so the
        // loop goes on from `filled`.
        const ssize_t n = ::getrandom(b.data() + filled, b.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without a secure random source no token or id may be made at all.
            log::line("uuid", "the system's random source failed");
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
    // Only the marker bits are replaced: 0xAB becomes 0x4B in byte 6, and 0xFF becomes 0xBF in
    // byte 8.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    return b;
}

std::string simple(const Bytes& id) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (auto byte : id) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

std::string hyphenated(const Bytes& id) {
    std::string s = simple(id);
    return s.substr(0, 8) + "-" + s.substr(8, 4) + "-" + s.substr(12, 4) + "-" + s.substr(16, 4) + "-" + s.substr(20);
}

}  // namespace qv::uuid
