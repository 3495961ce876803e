// core/unicode/utf8.hpp — UTF-8 checks, encoding and decoding steps, the lossy conversion of outside bytes
// (answer bodies, file names), and the Unicode white-space trim the stores compare texts with.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::unicode {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8, each maximal ill-formed subsequence replaced by U+FFFD (as the Unicode standard
// recommends). Valid input comes back unchanged without a copy.
std::string lossy_utf8(std::string bytes);

// The length (1 to 4) of the well-formed UTF-8 sequence that begins at `at`, or 0 where none does.
std::size_t well_formed_length(std::string_view text, std::size_t at);

// Writes the UTF-8 form of a Unicode scalar value to `out` (room for four bytes); gives its length.
std::size_t encode_utf8(char32_t c, char* out);
void append_utf8(std::string& out, char32_t c);

// The code point at `i` (advancing it); U+FFFD for an ill-formed sequence, which is skipped byte by byte.
char32_t next_code_point(std::string_view text, std::size_t& i);

// `text` without trailing characters of the Unicode White_Space set (U+0009-U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000). `text` must be valid UTF-8.
std::string_view trim_end_white_space(std::string_view text);

}  // namespace qv::unicode
