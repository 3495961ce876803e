// core/unicode/text.hpp — Unicode text helpers through ICU: full lower- and upper-casing, White_Space trimming
// at both ends and splitting, code points and their categories, and the IDNA mapping of URL host names.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::unicode {

// Full Unicode lower-casing of the whole text (root locale: no Turkic or Lithuanian rules, final sigma
// by context). Ill-formed UTF-8 is copied through unchanged. ASCII text takes a fast path.
std::string lower_case(std::string_view text);
// The same, appended to `out`.
void append_lower_case(std::string& out, std::string_view text);
// Whether `text` equals `lower` (written in lower case) when its ASCII letters are lower-cased.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower);

// The pieces of `text` between runs of Unicode White_Space characters, empty pieces left out.
std::vector<std::string_view> split_at_white_space(std::string_view text);

// Full Unicode upper-casing of the whole text (root locale: "ß" becomes "SS"). Ill-formed UTF-8 is copied
// through unchanged.
std::string upper_case(std::string_view text);

// `text` without leading and trailing characters of the Unicode White_Space set.
std::string_view trim_white_space(std::string_view text);

// The number of code points (an ill-formed byte counts as one).
std::size_t code_point_count(std::string_view text);

// The length in bytes of the character that starts at `at` (an ill-formed sequence: the bytes up to where
// it breaks, at least one).
std::size_t code_point_length(std::string_view text, std::size_t at);

// The character that ends just before `end`; none at the start or when its bytes are ill-formed.
std::optional<char32_t> code_point_before(std::string_view text, std::size_t end);

// Whether the character is a letter or a number (general category L or N).
bool is_letter_or_number(char32_t c);

// Whether the character is in the Unicode White_Space set.
bool is_white_space(char32_t c);

// A URL host's domain to ASCII by UTS #46 as the WHATWG URL standard runs it: non-transitional,
// bidi and joiner checks on, hyphen and DNS length checks off. None when the domain is refused.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace qv::unicode
