// core/clock.hpp — wall-clock readings as the stored records keep them (0 before 1970).
#pragma once
#include <chrono>
#include <cstdint>

namespace qv::clock {

// A clock set before 1970 gives a negative count, which the unsigned cast alone would turn into a
// huge number.
inline std::uint64_t unix_millis() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

inline std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // The cast drops the fraction: 1,999 ms after the epoch reads as 1.
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace qv::clock
