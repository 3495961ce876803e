// files/text_detect.hpp — one guess of a text's encoding from its bytes (uchardet), named as the WHATWG
// Encoding Standard names it. The detector's own names are mapped here and nowhere else.
#pragma once
#include <optional>
#include <string_view>

#include "files/text_encodings.hpp"

namespace qv::files {

// The detector's guess for the whole input, fed as one final chunk; nothing when it has no guess or
// guesses something outside the standard (EUC-TW, VISCII, IBM852, ...).
std::optional<Encoding> guess_encoding(std::string_view bytes);

// A detector charset name ("SHIFT_JIS", "MAC-CYRILLIC", "ISO-8859-1") as a standard encoding.
std::optional<Encoding> encoding_for_detector_name(std::string_view name);

}  // namespace qv::files
