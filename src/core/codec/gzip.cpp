/*
 * Compresses a byte string to gzip form and inflates it back, wholly in memory through zlib.
 * Compression makes room for the worst case and calls deflate once; decompression inflates chunk
 * by chunk onto a growing string until the stream ends, fails or passes the caller's limit. Every
 * return after a successful init ends the zlib stream first.
 */
#include "core/codec/gzip.hpp"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace qv::codec {

namespace {

std::string zlib_error(const z_stream& z, int code) {
    if (z.msg) return z.msg;
    return "zlib error " + std::to_string(code);
}

constexpr int kGzipWindow = 15 + 16;  // 32 KiB window, gzip wrapper

}  // namespace

Result<std::string> gzip_compress(std::string_view bytes, int level) {
    z_stream z{};
    int rc = deflateInit2(&z, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) return fail(zlib_error(z, rc));
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    rc = deflate(&z, Z_FINISH);
    const std::size_t produced = z.total_out;
    // Under Z_FINISH only Z_STREAM_END means the output is complete; even Z_OK counts as a failure
    // here.
    std::string error = rc == Z_STREAM_END ? std::string() : zlib_error(z, rc);
    deflateEnd(&z);
    if (!error.empty()) return fail(error);
    out.resize(produced);
    return out;
}

Result<std::string> gzip_decompress(std::string_view bytes, std::size_t max_bytes) {
    z_stream z{};
    int rc = inflateInit2(&z, kGzipWindow);
    if (rc != Z_OK) return fail(zlib_error(z, rc));
    std::string out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(bytes.size(), UINT_MAX));
    char chunk[16384];
    do {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            // Z_BUF_ERROR means no progress was possible; each round offers an empty chunk, so it
            // is the input that ran out.
            const std::string error = rc == Z_BUF_ERROR ? "unexpected end of gzip data" : zlib_error(z, rc);
            inflateEnd(&z);
            return fail(error);
        }
        out.append(chunk, sizeof chunk - z.avail_out);
        // Tested after each chunk, so the string passes the limit by at most 16384 bytes.
        if (out.size() > max_bytes) {
            inflateEnd(&z);
            return fail("inflated data too large");
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

}  // namespace qv::codec
