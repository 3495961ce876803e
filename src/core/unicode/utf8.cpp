/*
 * Checks, repairs, trims, decodes and encodes UTF-8 by hand, without ICU. Well-formedness is
 * tested in two ways that accept the same sequences: by building the code point and checking its
 * range, or by limiting the bytes allowed after each lead, which also tells how long a broken
 * prefix is. The repair uses the first as a quick pass and the second to rebuild the text.
 * Decoding one character at a time gives U+FFFD per broken byte, the repair one per broken prefix:
 * a cut-off E2 82 gives two marks in the one and one in the other.
 */
#include "core/unicode/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace qv::unicode {

bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Runs of ASCII are the common case: eight bytes at a time while none has its high bit set.
        std::uint64_t word = 0;
        // The copy allows any alignment, and the mask tests the top bit of all eight bytes, so
        // byte order doesn't matter.
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
            p += 8;
            continue;
        }
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        // The lead's high bits give the number of bytes that follow; `min` is the smallest code
        // point that needs this length.
        if ((*p & 0xE0) == 0xC0) {
            extra = 1;
            cp = *p & 0x1F;
            min = 0x80;
        } else if ((*p & 0xF0) == 0xE0) {
            extra = 2;
            cp = *p & 0x0F;
            min = 0x800;
        } else if ((*p & 0xF8) == 0xF0) {
            extra = 3;
            cp = *p & 0x07;
            min = 0x10000;
        } else {
            return false;
        }
        // The lead and its `extra` bytes must all lie before `end`, or the loop below would read
        // past the text.
        if (end - p <= extra) return false;
        for (int k = 1; k <= extra; ++k) {
            if ((p[k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[k] & 0x3F);
        }
        // Refuses overlong forms (C0 AF gives 0x2F, below the 0x80 of two bytes), values past the
        // Unicode range, and surrogates (ED A0 80 gives 0xD800).
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        p += extra + 1;
    }
    return true;
}

namespace {

// The Unicode White_Space set written out. Its members all lie below 0x10000, which lets the
// trimming skip four-byte characters.
bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// How many bytes of a well-formed sequence start at `p` (1 to 4), or the length of the maximal
// ill-formed prefix as a negative number (-1 to -3).
int sequence_length(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead < 0x80) return 1;
    int need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    // C0 and C1 are left out, as they could only begin overlong forms; F5 and above would pass
    // 0x10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        // The second byte's range is narrowed for some leads: after E0 anything below A0 would be
        // overlong, and after ED anything above 9F a surrogate.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        // Likewise, after F0 a byte below 90 would be overlong, and after F4 one above 8F would
        // pass 0x10FFFF.
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return -1;
    }
    int taken = 1;
    for (int k = 0; k < need; ++k) {
        if (p + taken >= end) return -taken;
        const unsigned char c = p[taken];
        // The byte that breaks the sequence isn't counted, so the caller looks at it again as a
        // possible start: E2 41 gives -1, and the "A" is kept.
        if (c < lo || c > hi) return -taken;
        // Only the second byte has a narrowed range; later ones take any continuation byte.
        lo = 0x80;
        hi = 0xBF;
        ++taken;
    }
    return taken;
}

}  // namespace

std::string_view trim_end_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back over one code point.
        std::size_t start = end - 1;
        // Continuation bytes are passed until the lead is reached. The decoding below takes the
        // sequence as well-formed: for C2 A0 it gives (2 << 6) | 0x20 = 0xA0, a no-break space,
        // which is trimmed.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data() + start);
        std::uint32_t cp = 0;
        const std::size_t len = end - start;
        if (len == 1)
            cp = p[0];
        else if (len == 2)
            cp = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        else if (len == 3)
            cp = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        else
            cp = 0x110000;  // four-byte code points hold no white space
        if (!is_white_space(cp)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::size_t well_formed_length(std::string_view text, std::size_t at) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    // `at` must be below the text's size, since the lead byte is read before any bound is tested.
    const int n = sequence_length(p + at, p + text.size());
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string lossy_utf8(std::string bytes) {
    // The parameter is the function's own, so a valid text is moved out, not copied.
    if (is_valid_utf8(bytes)) return bytes;
    std::string out;
    // A mark takes three bytes and may stand for a single one, so the text can grow; 16 more bytes
    // cover eight such cases before the string has to grow.
    out.reserve(bytes.size() + 16);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const int n = sequence_length(p, end);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            p += n;
        } else {
            out += "\uFFFD";
            p += -n;
        }
    }
    return out;
}

// `out` needs room for up to four bytes; the return value says how many were written, with no
// terminating zero. `c` should be a code point other than a surrogate, as nothing here tests it.
// U+20AC becomes E2 82 AC.
std::size_t encode_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void append_utf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, encode_utf8(c, bytes));
}

// `i` must be below the text's size. It moves on at every call, so a loop over the text ends. A
// U+FFFD really in the text gives the same value as an error, but moves `i` by three.
char32_t next_code_point(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (text.size() - i <= static_cast<std::size_t>(extra)) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is passed over, so a character that follows a broken sequence is still
            // decoded: E2 41 gives U+FFFD, then "A".
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

}  // namespace qv::unicode
