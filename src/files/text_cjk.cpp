/*
 * Converts between UTF-8 and the legacy East Asian encodings: gb18030 and GBK, Big5, EUC-JP,
 * ISO-2022-JP, Shift_JIS and EUC-KR. A decoder walks the bytes, remembers the lead bytes of an
 * unfinished character, turns the complete code into a pointer (row times row length plus column)
 * and looks that up in a table. An encoder goes the other way through a PointerIndex, the same
 * table sorted by code point. Nothing is replaced by a placeholder: a decoder answers nullopt at
 * the first bad or cut-off code, an encoder returns the first code point it cannot write.
 */
#include "files/text_cjk.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "files/text_encodings.hpp"
#include "files/text_tables.hpp"

namespace qv::files::cjk {

namespace {

using detail::append_utf8;
using detail::next_code_point;

// Marks a code point without a pointer. Zero cannot do that, since 0 is a valid pointer: the first
// slot of a table.
constexpr std::uint32_t kNone = 0xFFFFFFFF;

bool in(unsigned value, unsigned low, unsigned high) {
    return value >= low && value <= high;
}

template <class T>
char32_t at(std::span<const T> index, std::uint32_t pointer) {
    // An empty slot and a pointer past the end both give 0, so callers need a single test for "no
    // such character".
    return pointer < index.size() ? static_cast<char32_t>(index[pointer]) : 0;
}

// Code point to pointer, sorted by code point; among equal code points the pointers ascend.
class PointerIndex {
public:
    // Empty slots are left out, and `keep` decides by pointer which codes an encoder may write.
    // Entries go in with ascending pointers and the sort is stable, so that order survives among
    // equal code points; first() and last() depend on it.
    template <class T>
    PointerIndex(std::span<const T> index, auto&& keep) {
        for (std::uint32_t p = 0; p < index.size(); ++p)
            if (index[p] != 0 && keep(p)) entries_.emplace_back(static_cast<char32_t>(index[p]), p);
        std::stable_sort(entries_.begin(), entries_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // The lowest pointer of a character that has several codes.
    std::uint32_t first(char32_t cp) const {
        auto [lo, hi] = range(cp);
        return lo == hi ? kNone : lo->second;
    }
    // The highest pointer; encode_big5 needs it for a few characters.
    std::uint32_t last(char32_t cp) const {
        auto [lo, hi] = range(cp);
        return lo == hi ? kNone : std::prev(hi)->second;
    }

private:
    using Entry = std::pair<char32_t, std::uint32_t>;
    using Iter = std::vector<Entry>::const_iterator;
    std::pair<Iter, Iter> range(char32_t cp) const {
        // The comparison looks at the code point alone, so the 0 in the probe entry has no
        // influence.
        return std::equal_range(entries_.begin(), entries_.end(), Entry{cp, 0},
                                [](const Entry& a, const Entry& b) { return a.first < b.first; });
    }
    std::vector<Entry> entries_;
};

// at() and PointerIndex deduce their element type from a span argument, which a plain array would
// not allow; hence these named spans.
const std::span<const std::uint16_t> kJis0208(tables::kJis0208);
const std::span<const std::uint16_t> kJis0212(tables::kJis0212);
const std::span<const std::uint16_t> kEucKr(tables::kEucKr);
const std::span<const std::uint32_t> kBig5(tables::kBig5);
const std::span<const std::uint16_t> kGb18030(tables::kGb18030);

// Like the other index functions below, this builds its index on the first call and keeps it for
// the rest of the run. Initialisation of a local static is thread-safe, and a program that only
// decodes never pays for the sorting.
const PointerIndex& jis0208_pointers() {
    static const PointerIndex index(kJis0208, [](std::uint32_t) { return true; });
    return index;
}

// Shift_JIS never writes the NEC-selected IBM extensions (rows 89 to 94); their characters have other codes.
const PointerIndex& shift_jis_pointers() {
    // Rows count from 1 and hold 94 cells: row 89 starts at 88 * 94 = 8272 and row 94 ends at 94 *
    // 94 - 1 = 8835. Pointers from 8836 on stay in.
    static const PointerIndex index(kJis0208, [](std::uint32_t p) { return p < 8272 || p > 8835; });
    return index;
}

const PointerIndex& euc_kr_pointers() {
    static const PointerIndex index(kEucKr, [](std::uint32_t) { return true; });
    return index;
}

// Big5 writes no Hong Kong extension below lead byte 0xA1.
const PointerIndex& big5_pointers() {
    // The bound is 32 * 157 = 5024. decode_big5 reads the whole table, so codes below it can be
    // read but are not written.
    static const PointerIndex index(kBig5, [](std::uint32_t p) { return p >= (0xA1 - 0x81) * 157; });
    return index;
}

const PointerIndex& gb18030_pointers() {
    static const PointerIndex index(kGb18030, [](std::uint32_t) { return true; });
    return index;
}

// The four-byte codes of gb18030 by ranges.
char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
    // Four-byte pointers form two blocks, one up to 39419 and one from 189000 to 1237575. Between
    // and beyond them there is no character, and 0 says so as in at().
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    // A single pair kept apart from the range arithmetic; gb18030_ranges_pointer has the same
    // pair, and the two must stay in step.
    if (pointer == 7457) return 0xE7C7;
    const auto ranges = std::span(tables::kGb18030Ranges);
    // Finds the first range that starts after the pointer, so the one before it is the range the
    // pointer belongs to. Within a range both sides count up together: five past its first pointer
    // is five past its first code point. The table must be sorted by pointer, and by code point as
    // well for the reverse search.
    auto after = std::upper_bound(ranges.begin(), ranges.end(), pointer,
                                  [](std::uint32_t p, const tables::RangeEntry& r) { return p < r.pointer; });
    if (after == ranges.begin()) return 0;
    const auto& range = *std::prev(after);
    return range.code_point + (pointer - range.pointer);
}

// The reverse of gb18030_ranges_code_point. A range records where it starts but not where it ends,
// so a code point in a gap after a range still gets a pointer here; the caller has to map the
// result back and compare.
std::uint32_t gb18030_ranges_pointer(char32_t cp) {
    if (cp == 0xE7C7) return 7457;
    const auto ranges = std::span(tables::kGb18030Ranges);
    auto after = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                  [](char32_t c, const tables::RangeEntry& r) { return c < r.code_point; });
    if (after == ranges.begin()) return kNone;
    const auto& range = *std::prev(after);
    return range.pointer + (cp - range.code_point);
}

void push(std::string& out, unsigned byte) {
    // The cast keeps the low eight bits, so callers must pass a value that already fits one byte.
    out.push_back(static_cast<char>(byte));
}

}  // namespace

// `first`, `second` and `third` hold the bytes of an unfinished code, with 0 for "not seen yet".
// That works because accepted values start at 0x81 or 0x30. The deepest state is tested first,
// since `first` stays set while the later ones fill up.
Decoded decode_gb18030(std::string_view bytes) {
    std::string out;
    // Two input bytes commonly become one three-byte UTF-8 character. This is a capacity hint, not
    // a limit.
    out.reserve(bytes.size() * 3 / 2);
    unsigned first = 0, second = 0, third = 0;
    for (unsigned char byte : bytes) {
        if (third != 0) {
            if (!in(byte, 0x30, 0x39)) return std::nullopt;
            // The four bytes are digits with 126, 10, 126 and 10 possible values. For 81 35 F4 37
            // that is 0 + 5 * 1260 + 115 * 10 + 7 = 7457, the pointer with its own case above.
            const std::uint32_t pointer =
                ((first - 0x81) * 10 * 126 * 10) + ((second - 0x30) * 10 * 126) + ((third - 0x81) * 10) + byte - 0x30;
            first = second = third = 0;
            const char32_t cp = gb18030_ranges_code_point(pointer);
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else if (second != 0) {
            if (!in(byte, 0x81, 0xFE)) return std::nullopt;
            third = byte;
        } else if (first != 0) {
            // A digit byte here announces a four-byte code. Two-byte codes have trail bytes from
            // 0x40 on, so the two forms cannot be confused.
            if (in(byte, 0x30, 0x39)) {
                second = byte;
                continue;
            }
            const unsigned lead = first;
            first = 0;
            if (!in(byte, 0x40, 0x7E) && !in(byte, 0x80, 0xFE)) return std::nullopt;
            // Trail byte 0x7F is not used, so bytes above it move down by one: 0x7E gives column
            // 62 and 0x80 gives 63, up to 189 for 0xFE.
            const unsigned offset = byte < 0x7F ? 0x40 : 0x41;
            const char32_t cp = at(kGb18030, (lead - 0x81) * 190 + (byte - offset));
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else if (byte < 0x80) {
            push(out, byte);
        } else if (byte == 0x80) {
            // The one-byte euro sign, which encode_gb18030 writes in its `gbk` mode.
            append_utf8(out, 0x20AC);
        } else if (byte != 0xFF) {
            first = byte;
        } else {
            return std::nullopt;
        }
    }
    // The input stopped in the middle of a code.
    if (first != 0 || second != 0 || third != 0) return std::nullopt;
    return out;
}

// The shortest form wins: ASCII, then the two-byte table, then the four-byte ranges. With `gbk`
// set the four-byte step is closed, and a character that would need it is returned as the error.
Encoded encode_gb18030(std::string_view text, bool gbk) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // next_code_point moves `i` past what it reads; the loop has no step of its own.
        const char32_t cp = next_code_point(text, i);
        if (cp < 0x80) {
            push(out, cp);
            continue;
        }
        // Refused in both modes, before any table is asked.
        if (cp == 0xE5E5) return std::unexpected(cp);
        if (gbk && cp == 0x20AC) {
            push(out, 0x80);
            continue;
        }
        if (const std::uint32_t pointer = gb18030_pointers().first(cp); pointer != kNone) {
            // Undoes the decoder's column arithmetic: columns 0 to 62 become 0x40 to 0x7E, and
            // from 63 on the offset grows by one to step over 0x7F.
            const unsigned trail = pointer % 190;
            push(out, pointer / 190 + 0x81);
            push(out, trail + (trail < 0x3F ? 0x40 : 0x41));
            continue;
        }
        if (gbk) return std::unexpected(cp);
        std::uint32_t pointer = gb18030_ranges_pointer(cp);
        // A code point the ranges do not cover (one that lost its two-byte code) has no four-byte code
        // either; writing the neighbouring range's code would store a different character.
        if (pointer == kNone || gb18030_ranges_code_point(pointer) != cp) return std::unexpected(cp);
        // Takes the pointer apart into the decoder's four digits. 189000 gives 15, 0, 0 and 0, so
        // the bytes are 90 30 81 30.
        const unsigned b1 = pointer / (10 * 126 * 10);
        pointer %= 10 * 126 * 10;
        const unsigned b2 = pointer / (10 * 126);
        pointer %= 10 * 126;
        push(out, b1 + 0x81);
        push(out, b2 + 0x30);
        push(out, pointer / 10 + 0x81);
        push(out, pointer % 10 + 0x30);
    }
    return out;
}

// A row has 157 columns: 63 trail bytes from 0x40 to 0x7E and 94 from 0xA1 to 0xFE. Subtracting
// 0x62 from the second group makes 0xA1 column 63, right after 0x7E.
Decoded decode_big5(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    unsigned lead = 0;
    for (unsigned char byte : bytes) {
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(byte, 0x40, 0x7E) && !in(byte, 0xA1, 0xFE)) return std::nullopt;
            const std::uint32_t pointer = (l - 0x81) * 157 + (byte - (byte < 0x7F ? 0x40 : 0x62));
            // Four codes stand for a letter with a combining mark.
            switch (pointer) {
                // 1133 is 7 * 157 + 34, the code 88 62. These pointers are answered before the
                // table, whose slots hold one code point each. encode_big5 works one code point at
                // a time and so never joins such a pair into one code again. Each `continue` goes
                // on to the next input byte.
                case 1133:
                    append_utf8(out, 0x00CA), append_utf8(out, 0x0304);
                    continue;
                case 1135:
                    append_utf8(out, 0x00CA), append_utf8(out, 0x030C);
                    continue;
                case 1164:
                    append_utf8(out, 0x00EA), append_utf8(out, 0x0304);
                    continue;
                case 1166:
                    append_utf8(out, 0x00EA), append_utf8(out, 0x030C);
                    continue;
                default:
                    break;
            }
            const char32_t cp = at(kBig5, pointer);
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else if (byte < 0x80) {
            push(out, byte);
        } else if (in(byte, 0x81, 0xFE)) {
            lead = byte;
        } else {
            return std::nullopt;
        }
    }
    if (lead != 0) return std::nullopt;
    return out;
}

Encoded encode_big5(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        if (cp < 0x80) {
            push(out, cp);
            continue;
        }
        // These six have two codes; the standard writes the later one.
        const bool use_last =
            cp == 0x2550 || cp == 0x255E || cp == 0x2561 || cp == 0x256A || cp == 0x5341 || cp == 0x5345;
        // Any other character with several codes gets the one with the lowest pointer.
        const std::uint32_t pointer = use_last ? big5_pointers().last(cp) : big5_pointers().first(cp);
        if (pointer == kNone) return std::unexpected(cp);
        const unsigned trail = pointer % 157;
        push(out, pointer / 157 + 0x81);
        // The reverse of the decoder's columns: 62 becomes 0x7E and 63 becomes 0xA1.
        push(out, trail + (trail < 0x3F ? 0x40 : 0x62));
    }
    return out;
}

// The lead byte selects the form: 0x8E is followed by one half-width katakana byte, 0x8F by a
// two-byte JIS X 0212 code, and 0xA1 to 0xFE starts a two-byte JIS X 0208 code.
Decoded decode_euc_jp(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    unsigned lead = 0;
    bool jis0212 = false;
    for (unsigned char byte : bytes) {
        if (lead == 0x8E && in(byte, 0xA1, 0xDF)) {
            lead = 0;
            append_utf8(out, 0xFF61 - 0xA1 + byte);
        } else if (lead == 0x8F && in(byte, 0xA1, 0xFE)) {
            // The byte after 0x8F becomes the lead of an ordinary pair, and the flag remembers
            // which table that pair belongs to.
            jis0212 = true;
            lead = byte;
        } else if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            char32_t cp = 0;
            // A lead of 0x8E or 0x8F gets here when its next byte was out of range. It fails this
            // test, `cp` stays 0 and decoding ends with an error.
            if (in(l, 0xA1, 0xFE) && in(byte, 0xA1, 0xFE)) {
                const std::uint32_t pointer = (l - 0xA1) * 94 + byte - 0xA1;
                cp = jis0212 ? at(kJis0212, pointer) : at(kJis0208, pointer);
            }
            // Without this reset the next two-byte character would be looked up in the JIS X 0212
            // table.
            jis0212 = false;
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else if (byte < 0x80) {
            push(out, byte);
        } else if (byte == 0x8E || byte == 0x8F || in(byte, 0xA1, 0xFE)) {
            lead = byte;
        } else {
            return std::nullopt;
        }
    }
    if (lead != 0) return std::nullopt;
    return out;
}

namespace {

// What EUC-JP, ISO-2022-JP and Shift_JIS write instead of the code point itself.
char32_t japanese_substitute(char32_t cp) {
    // The minus sign U+2212 is written as the full-width hyphen-minus, so reading the text back
    // gives U+FF0D.
    return cp == 0x2212 ? 0xFF0D : cp;
}

}  // namespace

// Writes one- and two-byte codes only. JIS X 0212 characters are read by the decoder but not
// written here, since the lookup uses the JIS X 0208 table.
Encoded encode_euc_jp(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = next_code_point(text, i);
        if (cp < 0x80) {
            push(out, cp);
        } else if (cp == 0x00A5) {
            // The yen sign and the overline share the bytes of backslash and tilde; decode_euc_jp
            // reads them back as those ASCII characters.
            push(out, 0x5C);
        } else if (cp == 0x203E) {
            push(out, 0x7E);
        } else if (in(cp, 0xFF61, 0xFF9F)) {
            push(out, 0x8E);
            push(out, cp - 0xFF61 + 0xA1);
        } else {
            const char32_t original = cp;
            cp = japanese_substitute(cp);
            const std::uint32_t pointer = jis0208_pointers().first(cp);
            // Two bytes from 0xA1 to 0xFE address 94 * 94 cells, and the table goes on beyond them
            // for Shift_JIS. The error names the character from the text, not its substitute.
            if (pointer == kNone || pointer >= 94 * 94) return std::unexpected(original);
            // Pointer 283 is row 3, column 1, which gives A4 A2.
            push(out, pointer / 94 + 0xA1);
            push(out, pointer % 94 + 0xA1);
        }
    }
    return out;
}

// Escape sequences switch the character set, and the state says how the next byte is read. `lead`
// has two uses: the first byte of a character, or the first byte after ESC. They cannot collide,
// because an escape is accepted only between characters.
Decoded decode_iso_2022_jp(std::string_view bytes) {
    enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    State state = State::Ascii;
    unsigned lead = 0;
    bool output = false;  // set by an escape sequence, cleared by a character
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char byte : bytes) {
        switch (state) {
            case State::Ascii:
            case State::Roman:
                if (byte == 0x1B) {
                    state = State::EscapeStart;
                    break;
                }
                // Eight-bit bytes and the two shift codes 0x0E and 0x0F have no place in this
                // encoding.
                if (byte > 0x7F || byte == 0x0E || byte == 0x0F) return std::nullopt;
                output = false;
                // The Roman set differs from ASCII in two places: 0x5C is the yen sign and 0x7E
                // the overline.
                if (state == State::Roman && byte == 0x5C)
                    append_utf8(out, 0x00A5);
                else if (state == State::Roman && byte == 0x7E)
                    append_utf8(out, 0x203E);
                else
                    push(out, byte);
                break;
            case State::Katakana:
                if (byte == 0x1B) {
                    state = State::EscapeStart;
                    break;
                }
                if (!in(byte, 0x21, 0x5F)) return std::nullopt;
                output = false;
                // 0x21 to 0x5F map in order onto U+FF61 to U+FF9F.
                append_utf8(out, 0xFF61 - 0x21 + byte);
                break;
            case State::LeadByte:
                if (byte == 0x1B) {
                    state = State::EscapeStart;
                    break;
                }
                // Spaces and line breaks fail here as well: the text has to switch back to ASCII
                // or Roman before them.
                if (!in(byte, 0x21, 0x7E)) return std::nullopt;
                output = false;
                lead = byte;
                state = State::TrailByte;
                break;
            case State::TrailByte: {
                // ESC is out of this range, so an escape between the two bytes of a character is
                // an error.
                if (!in(byte, 0x21, 0x7E)) return std::nullopt;
                state = State::LeadByte;
                const char32_t cp = at(kJis0208, (lead - 0x21) * 94 + byte - 0x21);
                if (cp == 0) return std::nullopt;
                append_utf8(out, cp);
                break;
            }
            case State::EscapeStart:
                // The byte is '$' for a two-byte set or '(' for a one-byte set.
                if (byte != 0x24 && byte != 0x28) return std::nullopt;
                lead = byte;
                state = State::Escape;
                break;
            case State::Escape: {
                std::optional<State> next;
                if (lead == 0x28 && byte == 0x42)
                    next = State::Ascii;
                else if (lead == 0x28 && byte == 0x4A)
                    next = State::Roman;
                else if (lead == 0x28 && byte == 0x49)
                    next = State::Katakana;
                else if (lead == 0x24 && (byte == 0x40 || byte == 0x42))
                    next = State::LeadByte;
                if (!next) return std::nullopt;
                // Two escape sequences in a row, with nothing between them, are an error.
                if (output) return std::nullopt;
                state = *next;
                // Stays set until a character is read, so a second escape straight after this one
                // is refused.
                output = true;
                break;
            }
        }
    }
    // The end of the input is fine in a character set state, not inside a character or an escape.
    if (state == State::TrailByte || state == State::EscapeStart || state == State::Escape) return std::nullopt;
    return out;
}

// Starts and ends in ASCII and writes an escape only when the next character needs another set.
// Each switch is followed by a character, and the closing one comes after a character, so the
// output never has the two adjacent escapes that decode_iso_2022_jp rejects.
Encoded encode_iso_2022_jp(std::string_view text) {
    enum class State { Ascii, Roman, Jis0208 };
    State state = State::Ascii;
    std::string out;
    out.reserve(text.size());
    auto switch_to = [&](State next) {
        // "\x1B" takes in every hex digit that follows it; here '(' and '$' end it.
        static constexpr char kAscii[] = "\x1B(B", kRoman[] = "\x1B(J", kJis[] = "\x1B$B";
        out += next == State::Ascii ? kAscii : next == State::Roman ? kRoman : kJis;
        state = next;
    };
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = next_code_point(text, i);
        const char32_t original = cp;
        // Shift and escape bytes would change what the decoder reads.
        if (cp == 0x0E || cp == 0x0F || cp == 0x1B) return std::unexpected(cp);
        const bool ascii = cp < 0x80;
        if (state == State::Ascii && ascii) {
            push(out, cp);
            continue;
        }
        // Roman can write the rest of ASCII itself, so no switch is needed. Backslash and tilde
        // are left out because their bytes mean yen and overline in this set.
        if (state == State::Roman && ((ascii && cp != 0x5C && cp != 0x7E) || cp == 0x00A5 || cp == 0x203E)) {
            push(out, cp == 0x00A5 ? 0x5C : cp == 0x203E ? 0x7E : cp);
            continue;
        }
        // Reached from JIS X 0208, or from Roman for a backslash or tilde.
        if (ascii) {
            switch_to(State::Ascii);
            push(out, cp);
            continue;
        }
        // The Roman state has handled these two above, so the switch is never redundant.
        if (cp == 0x00A5 || cp == 0x203E) {
            switch_to(State::Roman);
            push(out, cp == 0x00A5 ? 0x5C : 0x7E);
            continue;
        }
        cp = japanese_substitute(cp);
        // There is no katakana state in this encoder, so half-width katakana are swapped through a
        // table for characters that are then looked up in JIS X 0208. The half-width form does not
        // come back on decoding.
        if (in(cp, 0xFF61, 0xFF9F)) cp = tables::kIso2022JpKatakana[cp - 0xFF61];
        const std::uint32_t pointer = jis0208_pointers().first(cp);
        if (pointer == kNone || pointer >= 94 * 94) return std::unexpected(original);
        if (state != State::Jis0208) switch_to(State::Jis0208);
        push(out, pointer / 94 + 0x21);
        push(out, pointer % 94 + 0x21);
    }
    // Returns to ASCII so that whatever follows the text is read correctly.
    if (state != State::Ascii) switch_to(State::Ascii);
    return out;
}

// One byte can be ASCII, 0x80 or half-width katakana; the remaining lead bytes start a two-byte
// code with 188 columns to a row.
Decoded decode_shift_jis(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    unsigned lead = 0;
    for (unsigned char byte : bytes) {
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            if (!in(byte, 0x40, 0x7E) && !in(byte, 0x80, 0xFC)) return std::nullopt;
            // Lead bytes come in two groups around the katakana: 0x81 to 0x9F are rows 0 to 30,
            // and 0xE0 continues with row 31. E0 40 is therefore 31 * 188 = 5828. The trail skips
            // 0x7F.
            const std::uint32_t pointer = (l - (l < 0xA0 ? 0x81 : 0xC1)) * 188 + byte - (byte < 0x7F ? 0x40 : 0x41);
            // The user-defined area maps onto the private use area.
            if (in(pointer, 8836, 10715)) {
                // F0 40 is pointer 47 * 188 = 8836 and becomes U+E000; the last one, 10715, is F9
                // FC and becomes U+E757.
                append_utf8(out, 0xE000 - 8836 + pointer);
                continue;
            }
            const char32_t cp = at(kJis0208, pointer);
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else if (byte <= 0x80) {
            // 0x80 passes through as U+0080, which takes two bytes in UTF-8, so push() would not
            // do here.
            append_utf8(out, byte);
        } else if (in(byte, 0xA1, 0xDF)) {
            append_utf8(out, 0xFF61 - 0xA1 + byte);
        } else if (in(byte, 0x81, 0x9F) || in(byte, 0xE0, 0xFC)) {
            lead = byte;
        } else {
            return std::nullopt;
        }
    }
    if (lead != 0) return std::nullopt;
    return out;
}

Encoded encode_shift_jis(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        if (cp <= 0x80) {
            push(out, cp);
        } else if (cp == 0x00A5) {
            push(out, 0x5C);
        } else if (cp == 0x203E) {
            push(out, 0x7E);
        } else if (in(cp, 0xFF61, 0xFF9F)) {
            push(out, cp - 0xFF61 + 0xA1);
        } else {
            // This index leaves out rows 89 to 94, so a character listed there too gets its other
            // code. No 94 * 94 limit applies: the wider lead range also reaches the rows behind
            // it.
            const std::uint32_t pointer = shift_jis_pointers().first(japanese_substitute(cp));
            if (pointer == kNone) return std::unexpected(cp);
            const unsigned l = pointer / 188;
            const unsigned trail = pointer % 188;
            // Rows 0 to 30 use leads 0x81 to 0x9F; row 31 jumps to 0xE0, past the katakana bytes.
            push(out, l + (l < 0x1F ? 0x81 : 0xC1));
            push(out, trail + (trail < 0x3F ? 0x40 : 0x41));
        }
    }
    return out;
}

Decoded decode_euc_kr(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    unsigned lead = 0;
    for (unsigned char byte : bytes) {
        if (lead != 0) {
            const unsigned l = lead;
            lead = 0;
            // The 190 trail values are taken as one unbroken run. Those without a character are
            // empty slots in the table and fail at the lookup.
            if (!in(byte, 0x41, 0xFE)) return std::nullopt;
            const char32_t cp = at(kEucKr, (l - 0x81) * 190 + byte - 0x41);
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else if (byte < 0x80) {
            push(out, byte);
        } else if (in(byte, 0x81, 0xFE)) {
            lead = byte;
        } else {
            return std::nullopt;
        }
    }
    if (lead != 0) return std::nullopt;
    return out;
}

Encoded encode_euc_kr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = next_code_point(text, i);
        if (cp < 0x80) {
            push(out, cp);
            continue;
        }
        const std::uint32_t pointer = euc_kr_pointers().first(cp);
        if (pointer == kNone) return std::unexpected(cp);
        // 9026 is 47 * 190 + 96, which gives B0 A1. The trail run has no gap, so one offset serves
        // all columns.
        push(out, pointer / 190 + 0x81);
        push(out, pointer % 190 + 0x41);
    }
    return out;
}

}  // namespace qv::files::cjk
