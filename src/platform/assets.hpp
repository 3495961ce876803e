// platform/assets.hpp — the page's files, stored Brotli-compressed in the executable under their absolute
// paths ("/index.html"), looked up by path and decompressed on each request. The table itself is generated
// at build time by tools/embed_assets.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::platform {

struct Asset {
    std::string_view path;  // absolute, "/assets/index-abc.js"
    std::string_view mime;
    std::size_t size;                     // decompressed
    std::span<const unsigned char> data;  // Brotli stream
};

// Every stored file, sorted by path.
std::span<const Asset> embedded_assets();

// The file stored under exactly `path` (case-sensitive), or null.
const Asset* find_asset(std::string_view path);

// The file's bytes; an error when the stored stream is damaged or does not yield the stored size.
Result<std::string> decompress_asset(const Asset& asset);

}  // namespace qv::platform
