// files/text_encodings.hpp — the encodings of the WHATWG Encoding Standard: their names and labels,
// their decoders (strict: the first malformed sequence fails the whole input, no byte-order-mark
// handling) and their encoders. Texts are UTF-8 on our side.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/unicode/utf8.hpp"

namespace qv::files {

// In the standard's order; the single-byte ones (Ibm866 to XMacCyrillic) in the order of their tables.
enum class Encoding : std::uint8_t {
    Utf8,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
    Utf16Be,
    Utf16Le,
    XUserDefined,
};

// Every encoding, in the order above.
std::span<const Encoding> all_encodings();

// The standard's name: "UTF-8", "Shift_JIS", "windows-1252", "x-mac-cyrillic", ...
std::string_view encoding_name(Encoding encoding);
// The encoding with exactly this name (case included).
std::optional<Encoding> encoding_for_name(std::string_view name);
// The standard's "get an encoding": leading and trailing ASCII white space ignored, ASCII letters
// matched without regard to case. "latin1" gives windows-1252; "utf-16" gives UTF-16LE.
std::optional<Encoding> encoding_for_label(std::string_view label);
// What the encoding writes as: UTF-8 for replacement, UTF-16BE and UTF-16LE; itself otherwise.
Encoding output_encoding(Encoding encoding);

// The standard's decoder without replacement: the text, or nothing at the first error.
std::optional<std::string> decode_bytes(Encoding encoding, std::string_view bytes);

// The standard's encoder (for UTF-16BE and UTF-16LE: the code units, without a mark): the bytes, or the
// first code point of `text` that the encoding cannot represent. Ill-formed UTF-8 in `text` counts as
// U+FFFD.
std::expected<std::string, char32_t> encode_text(Encoding encoding, std::string_view text);

// Helpers the decoders and encoders share.
namespace detail {
void append_utf8(std::string& out, char32_t cp);
using unicode::next_code_point;
}  // namespace detail

}  // namespace qv::files
