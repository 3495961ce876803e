#include "platform/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace qv::platform {

// Defined by the generated source (see tools/embed_assets).
namespace generated {
extern const Asset kAssets[];
extern const std::size_t kAssetCount;
}  // namespace generated

std::span<const Asset> embedded_assets() {
    return {generated::kAssets, generated::kAssetCount};
}

const Asset* find_asset(std::string_view path) {
    const auto all = embedded_assets();
    const auto it =
        std::lower_bound(all.begin(), all.end(), path, [](const Asset& a, std::string_view p) { return a.path < p; });
    if (it == all.end() || it->path != path) return nullptr;
    return &*it;
}

Result<std::string> decompress_asset(const Asset& asset) {
    std::string out(asset.size, '\0');
    std::size_t decoded = out.size();
    // One-shot decoding into a buffer of the stored size: a stream that wants more fails here.
    const auto result = BrotliDecoderDecompress(asset.data.size(), asset.data.data(), &decoded,
                                                reinterpret_cast<std::uint8_t*>(out.data()));
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size)
        return fail("Damaged embedded file: " + std::string(asset.path));
    return out;
}

}  // namespace qv::platform
