// files/text_tables.hpp — the WHATWG Encoding Standard's labels and indexes, as generated data
// (text_tables.cpp, written by tools/gen_text_tables). A zero entry is a pointer without a code point.
#pragma once
#include <cstdint>

namespace qv::files::tables {

struct LabelEntry {
    const char* label;  // lower case, sorted in byte order
    const char* name;   // the encoding's name as the standard spells it
};

struct RangeEntry {
    std::uint32_t pointer;
    std::uint32_t code_point;
};

extern const LabelEntry kLabels[227];
// Bytes 0x80 to 0xFF of each single-byte encoding, in the order of `SingleByte` in text_encodings.cpp.
extern const std::uint16_t kSingleByte[28][128];
extern const std::uint16_t kJis0208[11280];
extern const std::uint16_t kJis0212[8836];
extern const std::uint16_t kEucKr[23940];
extern const std::uint32_t kBig5[19782];
extern const std::uint16_t kGb18030[23940];
extern const RangeEntry kGb18030Ranges[207];
// U+FF61 to U+FF9F as ISO-2022-JP's encoder writes them.
extern const std::uint16_t kIso2022JpKatakana[63];

}  // namespace qv::files::tables
