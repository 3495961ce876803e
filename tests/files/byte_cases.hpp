// The byte strings the decoder tests feed every encoding: every single byte; for the multi-byte
// encodings every two-byte string that starts outside ASCII; and the longer forms of each.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "files/text_encodings.hpp"

namespace qv::test {

using files::Encoding;

// Builds one flat list of input strings for a given encoding and keeps no state between calls.
// cases_for starts with the 256 single bytes, adds two-byte strings for the encodings
// is_multi_byte accepts, and then switches on the encoding for longer or hand-picked forms. Bytes
// are written as unsigned numbers and narrowed one by one, so zero and values above 0x7F go in
// like the rest. The list holds inputs alone: what each string should decode to has to come from
// the caller.
inline std::string bytes_of(std::initializer_list<unsigned> values) {
    std::string out;
    for (unsigned v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// Iso2022Jp and the two UTF-16 forms answer false: beyond the single bytes, their strings come
// from the switch in cases_for.
inline bool is_multi_byte(Encoding e) {
    return e == Encoding::Gbk || e == Encoding::Gb18030 || e == Encoding::Big5 || e == Encoding::EucJp ||
           e == Encoding::ShiftJis || e == Encoding::EucKr || e == Encoding::Utf8;
}

inline std::vector<std::string> cases_for(Encoding e) {
    std::vector<std::string> cases;
    for (unsigned b = 0; b <= 0xFF; ++b)
        cases.push_back(bytes_of({b}));
    if (is_multi_byte(e)) {
        // The second byte takes all 256 values, so bad trail bytes are covered as well as good
        // ones: 128 × 256 = 32,768 strings.
        for (unsigned a = 0x80; a <= 0xFF; ++a)
            for (unsigned b = 0; b <= 0xFF; ++b)
                cases.push_back(bytes_of({a, b}));
    }
    switch (e) {
        case Encoding::Gb18030:
        case Encoding::Gbk:
            // In the four-byte form the second and fourth bytes are the digits 0x30 to 0x39, so
            // 0x2F and 0x3A step just outside on each side. The third byte goes by ones up to 0x90
            // and then by sevens to 0xF9, which keeps the list at 9 × 6 × 32 × 12 = 20,736
            // strings.
            for (unsigned a : {0x81u, 0x82u, 0x84u, 0x85u, 0x8Fu, 0x90u, 0xE3u, 0xE4u, 0xFEu})
                for (unsigned b : {0x2Fu, 0x30u, 0x31u, 0x35u, 0x39u, 0x3Au})
                    for (unsigned c = 0x80; c <= 0xFF; c += (c < 0x90 ? 1 : 7))
                        for (unsigned d = 0x2F; d <= 0x3A; ++d)
                            cases.push_back(bytes_of({a, b, c, d}));
            break;
        case Encoding::EucJp:
            // 0x8F announces a three-byte character whose other bytes run from 0xA1 to 0xFE; 0xA0
            // and 0xFF lie just outside.
            for (unsigned b = 0xA0; b <= 0xFF; ++b)
                for (unsigned c = 0xA0; c <= 0xFF; ++c)
                    cases.push_back(bytes_of({0x8F, b, c}));
            break;
        case Encoding::Iso2022Jp:
            for (unsigned a = 0x20; a <= 0x7F; ++a) {
                // ESC $ B switches to two-byte characters and ESC ( B back to ASCII, so each
                // string ends in the starting state.
                for (unsigned b = 0x20; b <= 0x7F; ++b)
                    cases.push_back(bytes_of({0x1B, 0x24, 0x42, a, b, 0x1B, 0x28, 0x42}));
                for (unsigned set : {0x42u, 0x49u, 0x4Au})
                    cases.push_back(bytes_of({0x1B, 0x28, set, a, 0x1B, 0x28, 0x42}));
            }
            // Escapes in a row, unknown and cut-off escapes, shifts, a lone lead byte, a ";" after "$@".
            for (std::string s : {"\x1B$B\x1B(B", "\x1B(B", "\x1B(J\x1B(B", "\x1B$@0!;", "\x1B$A", "\x1B(", "\x1B",
                                  "\x1B$B0", "a\x0E", "a\x0F", "\x1B(I\x60", "\x1B$B0!\x1B", "\x1B(Ja\x1B(Ib"})
                cases.push_back(s);
            break;
        case Encoding::Utf8:
            // In order: a valid three-byte character, an overlong form, an encoded surrogate, a
            // valid four-byte character, a value above U+10FFFF, a byte order mark before "a", and
            // a cut-off character. The "a" is a literal of its own because "\xBFa" would read as
            // one longer hex escape.
            for (std::string s :
                 {"\xE2\x82\xAC", "\xE0\x80\x80", "\xED\xA0\x80", "\xF0\x9F\x98\x80", "\xF4\x90\x80\x80",
                  "\xEF\xBB\xBF"
                  "a",
                  "\xE2\x82"})
                cases.push_back(s);
            break;
        case Encoding::Utf16Le:
        case Encoding::Utf16Be:
            // High bytes 0xD8 to 0xDF make lone surrogates here, such as D800 from 0xD8 and 0x00.
            for (unsigned hi = 0; hi <= 0xFF; ++hi)
                for (unsigned lo : {0x00u, 0x41u, 0xFFu})
                    cases.push_back(e == Encoding::Utf16Le ? bytes_of({lo, hi}) : bytes_of({hi, lo}));
            // Written low byte first: the pair D83D DE00, a high surrogate before "A", a pair in
            // the wrong order, and half a pair. The lengths are given because the zero bytes would
            // otherwise end the strings early.
            for (std::string pair : {std::string("\x3D\xD8\x00\xDE", 4), std::string("\x00\xD8\x41\x00", 4),
                                     std::string("\x00\xDC\x00\xD8", 4), std::string("\x3D\xD8", 2)}) {
                // Swapping each two bytes gives the same units high byte first: 3D D8 00 DE
                // becomes D8 3D DE 00.
                if (e == Encoding::Utf16Be)
                    for (std::size_t i = 0; i + 1 < pair.size(); i += 2)
                        std::swap(pair[i], pair[i + 1]);
                cases.push_back(pair);
            }
            break;
        default:
            break;
    }
    return cases;
}

}  // namespace qv::test
