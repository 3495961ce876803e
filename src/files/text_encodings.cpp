/*
 * Converts between UTF-8 text and the bytes of each supported encoding, and resolves names and
 * labels to enum values. The numeric value of an Encoding ties the parts together: it indexes the
 * name table and, counted from Ibm866, the single-byte tables. decode_bytes and encode_text handle
 * the single-byte range first, then switch to the UTF-16, user-defined or CJK routines. Decoders
 * give up at the first bad sequence, while encoders hand back the code point they could not write.
 * The only state built at run time is the set of reverse maps for single-byte encoding, made on
 * first use and only read afterwards.
 */
#include "files/text_encodings.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/unicode/utf8.hpp"
#include "files/text_cjk.hpp"
#include "files/text_tables.hpp"

namespace qv::files {

namespace {

// Row position must equal the enum value, because encoding_name indexes this array directly. A new
// encoding goes into the enum and into this list at the same place.
constexpr std::array kNames = {
    std::pair{Encoding::Utf8, std::string_view("UTF-8")},
    std::pair{Encoding::Ibm866, std::string_view("IBM866")},
    std::pair{Encoding::Iso8859_2, std::string_view("ISO-8859-2")},
    std::pair{Encoding::Iso8859_3, std::string_view("ISO-8859-3")},
    std::pair{Encoding::Iso8859_4, std::string_view("ISO-8859-4")},
    std::pair{Encoding::Iso8859_5, std::string_view("ISO-8859-5")},
    std::pair{Encoding::Iso8859_6, std::string_view("ISO-8859-6")},
    std::pair{Encoding::Iso8859_7, std::string_view("ISO-8859-7")},
    std::pair{Encoding::Iso8859_8, std::string_view("ISO-8859-8")},
    std::pair{Encoding::Iso8859_8I, std::string_view("ISO-8859-8-I")},
    std::pair{Encoding::Iso8859_10, std::string_view("ISO-8859-10")},
    std::pair{Encoding::Iso8859_13, std::string_view("ISO-8859-13")},
    std::pair{Encoding::Iso8859_14, std::string_view("ISO-8859-14")},
    std::pair{Encoding::Iso8859_15, std::string_view("ISO-8859-15")},
    std::pair{Encoding::Iso8859_16, std::string_view("ISO-8859-16")},
    std::pair{Encoding::Koi8R, std::string_view("KOI8-R")},
    std::pair{Encoding::Koi8U, std::string_view("KOI8-U")},
    std::pair{Encoding::Macintosh, std::string_view("macintosh")},
    std::pair{Encoding::Windows874, std::string_view("windows-874")},
    std::pair{Encoding::Windows1250, std::string_view("windows-1250")},
    std::pair{Encoding::Windows1251, std::string_view("windows-1251")},
    std::pair{Encoding::Windows1252, std::string_view("windows-1252")},
    std::pair{Encoding::Windows1253, std::string_view("windows-1253")},
    std::pair{Encoding::Windows1254, std::string_view("windows-1254")},
    std::pair{Encoding::Windows1255, std::string_view("windows-1255")},
    std::pair{Encoding::Windows1256, std::string_view("windows-1256")},
    std::pair{Encoding::Windows1257, std::string_view("windows-1257")},
    std::pair{Encoding::Windows1258, std::string_view("windows-1258")},
    std::pair{Encoding::XMacCyrillic, std::string_view("x-mac-cyrillic")},
    std::pair{Encoding::Gbk, std::string_view("GBK")},
    std::pair{Encoding::Gb18030, std::string_view("gb18030")},
    std::pair{Encoding::Big5, std::string_view("Big5")},
    std::pair{Encoding::EucJp, std::string_view("EUC-JP")},
    std::pair{Encoding::Iso2022Jp, std::string_view("ISO-2022-JP")},
    std::pair{Encoding::ShiftJis, std::string_view("Shift_JIS")},
    std::pair{Encoding::EucKr, std::string_view("EUC-KR")},
    std::pair{Encoding::Replacement, std::string_view("replacement")},
    std::pair{Encoding::Utf16Be, std::string_view("UTF-16BE")},
    std::pair{Encoding::Utf16Le, std::string_view("UTF-16LE")},
    std::pair{Encoding::XUserDefined, std::string_view("x-user-defined")},
};

// Kept in static storage so that the span returned by all_encodings stays valid after the call.
constexpr auto kAll = [] {
    std::array<Encoding, kNames.size()> all{};
    for (std::size_t i = 0; i < kNames.size(); ++i)
        all[i] = kNames[i].first;
    return all;
}();

// Stops the build when a row is out of step with the enum, which would otherwise make
// encoding_name return a neighbour's name.
static_assert([] {
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (static_cast<std::size_t>(kNames[i].first) != i) return false;
    return true;
}());

// Relies on the single-byte encodings being contiguous in the enum. Adding one inside the range
// also needs a table at the matching position and a larger array in single_byte_map.
constexpr bool is_single_byte(Encoding e) {
    return e >= Encoding::Ibm866 && e <= Encoding::XMacCyrillic;
}

// Call only when is_single_byte holds: Utf8 would give 0 - 1, which wraps to a huge index.
// Iso8859_2 has the value 2, so it takes table 1.
const std::uint16_t* single_byte_table(Encoding e) {
    return tables::kSingleByte[static_cast<std::size_t>(e) - static_cast<std::size_t>(Encoding::Ibm866)];
}

std::optional<std::string> decode_single_byte(Encoding e, std::string_view bytes) {
    const std::uint16_t* table = single_byte_table(e);
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            continue;
        }
        const std::uint16_t cp = table[b - 0x80];
        // Zero marks a byte with no character. It cannot be confused with U+0000, which comes from
        // byte 00 and has already taken the ASCII path.
        if (cp == 0) return std::nullopt;
        detail::append_utf8(out, cp);
    }
    return out;
}

// Code point to byte for one single-byte encoding, sorted by code point.
using ByteMap = std::vector<std::pair<char32_t, unsigned char>>;

// The first call inverts all 28 tables at once. Initialisation of a function-local static is
// thread-safe, and the returned reference stays valid until the program's static objects are
// destroyed.
const ByteMap& single_byte_map(Encoding e) {
    static const auto maps = [] {
        std::array<ByteMap, 28> all;
        for (std::size_t t = 0; t < all.size(); ++t) {
            for (unsigned b = 0x80; b <= 0xFF; ++b) {
                const std::uint16_t cp = tables::kSingleByte[t][b - 0x80];
                if (cp != 0) all[t].emplace_back(cp, static_cast<unsigned char>(b));
            }
            // Bytes were added in ascending order and the sort is stable, so if two bytes share a
            // code point the lower byte comes first and is the one lower_bound finds.
            std::stable_sort(all[t].begin(), all[t].end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        }
        return all;
    }();
    return maps[static_cast<std::size_t>(e) - static_cast<std::size_t>(Encoding::Ibm866)];
}

std::expected<std::string, char32_t> encode_single_byte(Encoding e, std::string_view text) {
    const ByteMap& map = single_byte_map(e);
    std::string out;
    out.reserve(text.size());
    // No step in the loop header: next_code_point moves i past what it read.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = detail::next_code_point(text, i);
        // The map holds only bytes 80 to FF, so ASCII has to be written here.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        auto found =
            std::lower_bound(map.begin(), map.end(), cp, [](const auto& entry, char32_t c) { return entry.first < c; });
        // lower_bound stops at the first entry not below cp, which may belong to a larger code
        // point, hence the equality test.
        if (found == map.end() || found->first != cp) return std::unexpected(cp);
        out.push_back(static_cast<char>(found->second));
    }
    return out;
}

std::optional<std::string> decode_utf16(std::string_view bytes, bool big_endian) {
    // Half a unit at the end is an error. The even length also keeps the i + 1 read in `unit`
    // within bounds.
    if (bytes.size() % 2 != 0) return std::nullopt;
    // Builds the unit whose first byte is at i: the bytes 3D D8 give D83D in little-endian order
    // and 3DD8 in big-endian.
    auto unit = [&](std::size_t i) -> char32_t {
        const auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t cp = unit(i);
        // Pairs are consumed whole below, so a low surrogate seen here has no high one before it.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 2 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            // Together with the loop's own step this skips both units of the pair.
            i += 2;
        }
        detail::append_utf8(out, cp);
    }
    return out;
}

std::string encode_utf16(std::string_view text, bool big_endian) {
    std::string out;
    // Enough for any input: one UTF-8 byte yields at most two output bytes, and a four-byte
    // character yields exactly four.
    out.reserve(text.size() * 2);
    auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out.push_back(big_endian ? hi : lo);
        out.push_back(big_endian ? lo : hi);
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = detail::next_code_point(text, i);
        if (cp >= 0x10000) {
            // Reverse of the arithmetic in decode_utf16: 1F600 - 10000 = F600, whose upper bits 3D
            // give D83D and whose lower ten bits 200 give DE00.
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string encode_utf8(std::string_view text) {
    // Valid text is copied untouched; anything else is rebuilt one code point at a time, so
    // ill-formed parts come out as U+FFFD.
    if (unicode::is_valid_utf8(text)) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();)
        detail::append_utf8(out, detail::next_code_point(text, i));
    return out;
}

// The user-defined half of x-user-defined sits at U+F780 to U+F7FF.
constexpr char32_t kUserDefinedBase = 0xF780;

// Cannot fail, since each byte has a code point: 80 becomes U+F780 and FF becomes U+F7FF. The
// optional only matches the other decoders.
std::optional<std::string> decode_user_defined(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char b : bytes) {
        if (b < 0x80)
            out.push_back(static_cast<char>(b));
        else
            detail::append_utf8(out, kUserDefinedBase + b - 0x80);
    }
    return out;
}

std::expected<std::string, char32_t> encode_user_defined(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = detail::next_code_point(text, i);
        // Two ranges are writable, ASCII and U+F780 to U+F7FF. U+F7A0, for example, goes back to
        // byte A0.
        if (cp < 0x80)
            out.push_back(static_cast<char>(cp));
        else if (cp >= kUserDefinedBase && cp <= kUserDefinedBase + 0x7F)
            out.push_back(static_cast<char>(cp - kUserDefinedBase + 0x80));
        else
            return std::unexpected(cp);
    }
    return out;
}

// Narrower than isspace: vertical tab is not in the set, and the locale has no influence.
bool is_ascii_white_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

namespace detail {

// Does not check cp: a surrogate would come out as three bytes of ill-formed UTF-8, which is why
// decode_utf16 rejects unpaired ones before calling this.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC takes this branch: 20AC >> 12 is 2, giving E2, and the two remaining groups of
        // six bits, 02 and 2C, give 82 and AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace detail

std::span<const Encoding> all_encodings() {
    return kAll;
}

// No range check, so the value must be one of the enumerators. The view refers to a string literal
// and never expires.
std::string_view encoding_name(Encoding encoding) {
    return kNames[static_cast<std::size_t>(encoding)].second;
}

std::optional<Encoding> encoding_for_name(std::string_view name) {
    for (const auto& [encoding, spelled] : kNames)
        if (spelled == name) return encoding;
    return std::nullopt;
}

std::optional<Encoding> encoding_for_label(std::string_view label) {
    // Emptiness is tested first because front and back are undefined on an empty view; a label of
    // nothing but white space ends up empty.
    while (!label.empty() && is_ascii_white_space(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && is_ascii_white_space(label.back()))
        label.remove_suffix(1);
    std::string lower(label);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto* begin = std::begin(tables::kLabels);
    const auto* end = std::end(tables::kLabels);
    // The binary search needs kLabels sorted by byte value and in lower case, because only the
    // asked label is lowered here.
    const auto* found = std::lower_bound(begin, end, lower, [](const tables::LabelEntry& entry, const std::string& l) {
        return std::string_view(entry.label) < l;
    });
    if (found == end || std::string_view(found->label) != lower) return std::nullopt;
    // The table gives a name, not an enum value, so its spelling must match kNames exactly or the
    // label resolves to nothing.
    return encoding_for_name(found->name);
}

// encode_text does not apply this itself and writes real UTF-16 when asked to. Callers wanting the
// standard's output rule, such as decode_strict, call this first.
Encoding output_encoding(Encoding encoding) {
    switch (encoding) {
        case Encoding::Replacement:
        case Encoding::Utf16Be:
        case Encoding::Utf16Le:
            return Encoding::Utf8;
        default:
            return encoding;
    }
}

std::optional<std::string> decode_bytes(Encoding encoding, std::string_view bytes) {
    // Taking the whole range here spares the switch 28 cases; encode_text does the same.
    if (is_single_byte(encoding)) return decode_single_byte(encoding, bytes);
    switch (encoding) {
        case Encoding::Utf8:
            if (!unicode::is_valid_utf8(bytes)) return std::nullopt;
            return std::string(bytes);
        case Encoding::Gbk:
        case Encoding::Gb18030:
            return cjk::decode_gb18030(bytes);
        case Encoding::Big5:
            return cjk::decode_big5(bytes);
        case Encoding::EucJp:
            return cjk::decode_euc_jp(bytes);
        case Encoding::Iso2022Jp:
            return cjk::decode_iso_2022_jp(bytes);
        case Encoding::ShiftJis:
            return cjk::decode_shift_jis(bytes);
        case Encoding::EucKr:
            return cjk::decode_euc_kr(bytes);
        case Encoding::Replacement:
            // Any input at all decodes to one replacement character: an error here.
            if (!bytes.empty()) return std::nullopt;
            return std::string();
        case Encoding::Utf16Be:
            return decode_utf16(bytes, true);
        case Encoding::Utf16Le:
            return decode_utf16(bytes, false);
        case Encoding::XUserDefined:
            return decode_user_defined(bytes);
        default:
            return std::nullopt;
    }
}

std::expected<std::string, char32_t> encode_text(Encoding encoding, std::string_view text) {
    if (is_single_byte(encoding)) return encode_single_byte(encoding, text);
    switch (encoding) {
        // GBK and gb18030 share a decoder but not an encoder mode, so the flag tells the common
        // routine which one is being written.
        case Encoding::Gbk:
            return cjk::encode_gb18030(text, true);
        case Encoding::Gb18030:
            return cjk::encode_gb18030(text, false);
        case Encoding::Big5:
            return cjk::encode_big5(text);
        case Encoding::EucJp:
            return cjk::encode_euc_jp(text);
        case Encoding::Iso2022Jp:
            return cjk::encode_iso_2022_jp(text);
        case Encoding::ShiftJis:
            return cjk::encode_shift_jis(text);
        case Encoding::EucKr:
            return cjk::encode_euc_kr(text);
        case Encoding::Utf16Be:
            return encode_utf16(text, true);
        case Encoding::Utf16Le:
            return encode_utf16(text, false);
        case Encoding::XUserDefined:
            return encode_user_defined(text);
        default:  // UTF-8, and replacement, which writes as UTF-8
            return encode_utf8(text);
    }
}

}  // namespace qv::files
