// core/codec/base64.hpp — standard base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line
// breaks on output). Decoding is strict about padding; white space inside is refused or skipped, as the
// caller asks.
#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::codec {

// `Skip` passes over every character of the Unicode White_Space set wherever it stands (the ASCII ones,
// and the others in their UTF-8 form: U+0085, U+00A0, U+2028, U+3000, …), as base64 from a service may
// come wrapped or padded with any of them.
enum class Base64Spaces { Refuse, Skip };

std::string base64_encode(std::string_view bytes);

// The decoded bytes, or why the text is not base64 ("invalid byte 0x2A at offset 17", …).
Result<std::string> base64_decode(std::string_view text, Base64Spaces spaces = Base64Spaces::Refuse);

// The URL-safe alphabet ("-" and "_") without padding (RFC 4648 §5), strictly: any other byte ("=" too),
// a length that leaves 1 over a multiple of 4, or set bits after the last whole byte fail.
Result<std::string> base64url_decode(std::string_view text);

// Decodes `buffer` onto itself (the output never overtakes the input) and shrinks it to the bytes.
// Saves a second buffer the size of a large answer. On failure the buffer's content is unspecified.
Result<void> base64_decode_in_place(std::string& buffer, Base64Spaces spaces = Base64Spaces::Refuse);
// The same for the text at [begin, end) of `buffer`: its bytes go to the start of the buffer, which
// then holds only them (error offsets count from `begin`).
Result<void> base64_decode_in_place(std::string& buffer, std::size_t begin, std::size_t end, Base64Spaces spaces);

}  // namespace qv::codec
