// core/uuid/uuid.hpp — version-4 UUIDs from the operating system's secure random source, in simple
// (32 lower-case hex digits) and hyphenated form.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace qv::uuid {

using Bytes = std::array<std::uint8_t, 16>;

// 16 random bytes with the version (4) and variant (10xx) bits set.
Bytes new_v4();
std::string simple(const Bytes& id);
std::string hyphenated(const Bytes& id);

}  // namespace qv::uuid
