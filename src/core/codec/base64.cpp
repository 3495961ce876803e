/*
 * Turns bytes into base64 text and back. Encoding takes the input three bytes at a time and pads a
 * short tail. The decoding functions all lead to one routine, which looks each byte up in a table
 * built at compile time, gathers 6-bit values into groups of four and writes three bytes per full
 * group. Its callers either give it a buffer with room to spare or let it write over its own
 * input, then cut the buffer to the count it returns.
 */
#include "core/codec/base64.hpp"

#include <array>
#include <cstdint>
#include <cstdio>

#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::codec {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// The three markers lie above 63, so they can never be mistaken for a 6-bit value, and one test
// against 64 catches them.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::uint8_t kSpace = 0xFE;
constexpr std::uint8_t kPad = 0xFD;

using Table = std::array<std::uint8_t, 256>;

constexpr Table make_table() {
    Table t{};
    for (auto& v : t)
        v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kAlphabet[i])] = i;
    // The ASCII part of Unicode White_Space; the rest is made of bytes above 0x7F, looked at apart.
    t[' '] = t['\t'] = t['\n'] = t['\v'] = t['\f'] = t['\r'] = kSpace;
    t['='] = kPad;
    return t;
}
constexpr auto kTable = make_table();

// The URL-safe alphabet alone: no padding, no white space.
constexpr Table make_url_table() {
    Table t{};
    for (auto& v : t)
        v = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(kUrlAlphabet[i])] = i;
    return t;
}
constexpr auto kUrlTable = make_url_table();

std::string invalid_at(unsigned char byte, std::size_t offset) {
    char text[64];
    std::snprintf(text, sizeof text, "invalid byte 0x%02X at offset %zu", byte, offset);
    return text;
}

// The standard form (padded, spaces as asked) or the URL-safe one (no padding, no spaces).
enum class Form { Standard, UrlUnpadded };

// The length of the white-space character (Unicode White_Space, UTF-8) that begins at `at` with a byte
// above 0x7F, or 0 when none does.
std::size_t wide_space_length(std::string_view text, std::size_t at) {
    const std::size_t length = unicode::well_formed_length(text, at);
    // One-byte white space is ASCII, which the table already marks.
    if (length < 2) return 0;
    std::size_t next = at;
    return unicode::is_white_space(unicode::next_code_point(text, next)) ? length : 0;
}

// Decodes `in` into `out` (which may be `in` itself: the write position never passes the read one) and
// returns the number of bytes written.
Result<std::size_t> decode(const char* in, std::size_t n, char* out, Base64Spaces spaces, Form form = Form::Standard) {
    const Table& table = form == Form::Standard ? kTable : kUrlTable;
    std::size_t written = 0;
    std::uint32_t group = 0;
    int filled = 0;   // sextets in the group
    int padding = 0;  // "=" seen
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        const std::uint8_t v = table[byte];
        if (v == kSpace && spaces == Base64Spaces::Skip) continue;
        if (byte > 0x7F && spaces == Base64Spaces::Skip)
            if (const std::size_t wide = wide_space_length(std::string_view(in, n), i)) {
                // The loop's own increment takes the last step: a 3-byte space at offset 10 sets i
                // to 12, and reading goes on at 13.
                i += wide - 1;
                continue;
            }
        if (v == kPad) {
            // One 6-bit value does not fill a byte, so padding may begin only after two or three
            // of them; "=" right after a full group fails here too.
            if (filled < 2) return fail(invalid_at(byte, i));
            ++padding;
            if (filled + padding > 4) return fail(invalid_at(byte, i));
            continue;
        }
        // Catches bytes outside the alphabet, white space under Refuse, and data after padding:
        // "TQ==TQ==" fails at offset 4.
        if (v >= 64 || padding > 0) return fail(invalid_at(byte, i));
        group = (group << 6) | v;
        // "TWFu" gives 19, 22, 5 and 46, which together make the bytes 77, 97 and 110. Three bytes
        // are written only after four were read, which is what lets input and output share a
        // buffer.
        if (++filled == 4) {
            out[written++] = static_cast<char>(group >> 16);
            out[written++] = static_cast<char>(group >> 8);
            out[written++] = static_cast<char>(group);
            group = 0;
            filled = 0;
        }
    }
    // The text ended on a group boundary; empty text also ends here, with 0 bytes.
    if (filled == 0 && padding == 0) return written;
    if (form == Form::UrlUnpadded) {
        // No padding: the last group simply ends short, but never after one character.
        if (filled == 1) return fail("invalid length " + std::to_string(n));
    } else if (filled + padding != 4) {
        return fail("missing padding at the end");
    }
    // Two values hold 12 bits, one byte and 4 spare: "TQ" makes 19 * 64 + 16 = 1232, and 1232 >> 4
    // is 77.
    if (filled == 2) {
        // Without this test "TR==" would decode to the same byte as "TQ==".
        if (group & 0xF) return fail("trailing bits are not zero");
        out[written++] = static_cast<char>(group >> 4);
    } else {  // 3 sextets
        // Three values hold 18 bits, two bytes and 2 spare.
        if (group & 0x3) return fail("trailing bits are not zero");
        out[written++] = static_cast<char>(group >> 10);
        out[written++] = static_cast<char>(group >> 2);
    }
    return written;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Read as unsigned, since a negative char would be sign-extended and set bits that belong to
    // its neighbours.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t g = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
        out += kAlphabet[g >> 18];
        out += kAlphabet[(g >> 12) & 63];
        out += kAlphabet[(g >> 6) & 63];
        out += kAlphabet[g & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t g = std::uint32_t{p[i]} << 16;
        out += kAlphabet[g >> 18];
        out += kAlphabet[(g >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t g = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8);
        out += kAlphabet[g >> 18];
        out += kAlphabet[(g >> 12) & 63];
        out += kAlphabet[(g >> 6) & 63];
        out += '=';
    }
    return out;
}

Result<std::string> base64_decode(std::string_view text, Base64Spaces spaces) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    auto n = decode(text.data(), text.size(), out.data(), spaces);
    if (!n) return fail(n.error());
    out.resize(*n);
    return out;
}

Result<std::string> base64url_decode(std::string_view text) {
    // The 3 extra bytes make room for a short last group: 7 characters get 7 / 4 * 3 + 3 = 6 bytes
    // of room and fill 5.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    auto n = decode(text.data(), text.size(), out.data(), Base64Spaces::Refuse, Form::UrlUnpadded);
    if (!n) return fail(n.error());
    out.resize(*n);
    return out;
}

Result<void> base64_decode_in_place(std::string& buffer, Base64Spaces spaces) {
    return base64_decode_in_place(buffer, 0, buffer.size(), spaces);
}

Result<void> base64_decode_in_place(std::string& buffer, std::size_t begin, std::size_t end, Base64Spaces spaces) {
    // Writing starts at the front of the buffer, at or before the first byte read, so it stays
    // behind the reading. The caller keeps begin <= end <= buffer.size().
    auto n = decode(buffer.data() + begin, end - begin, buffer.data(), spaces);
    if (!n) return fail(n.error());
    buffer.resize(*n);
    return {};
}

}  // namespace qv::codec
