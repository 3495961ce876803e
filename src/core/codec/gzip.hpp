// core/codec/gzip.hpp — one gzip member (RFC 1952) in memory, through zlib.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::codec {

// The bytes as one gzip member, deflated at `level` (0-9), or zlib's error text.
Result<std::string> gzip_compress(std::string_view bytes, int level = 6);

// The inflated content of gzip data, refused when it would grow past `max_bytes`.
Result<std::string> gzip_decompress(std::string_view bytes, std::size_t max_bytes = std::size_t{1} << 30);

}  // namespace qv::codec
