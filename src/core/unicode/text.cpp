/*
 * Case-maps, trims, splits and measures UTF-8 text, and maps host names to ASCII. Walking through
 * text goes through two thin wrappers over ICU's macros, which move an offset and give a negative
 * value for ill-formed bytes. Each caller settles what that means: trimming and splitting keep
 * such bytes as ordinary content, counting counts them, and looking back gives none. Case mapping
 * handles pure ASCII itself and sends other text to ICU through a sink that appends to a string.
 * The views given back point into the caller's text, so they live no longer than it does.
 */
#include "core/unicode/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/idna.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qv::unicode {

namespace {

// ICU's UTF-8 macros cast in the C style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"

// The code point that ends at `end` and where it starts; a negative code point for an ill-formed byte.
UChar32 previous_code_point(std::string_view text, std::int32_t& end) {
    UChar32 c = 0;
    // U8_PREV reads the byte before `end` without testing for the start, so `end` must be above 0;
    // both callers see to that first.
    U8_PREV(reinterpret_cast<const std::uint8_t*>(text.data()), 0, end, c);
    return c;
}

// Decodes the code point at `at` and moves `at` past it. `at` must be below the text's size, as
// the macro reads the first byte unasked. It moves on by at least one byte even when ill-formed,
// which is what ends the loops below.
UChar32 next_code_point(std::string_view text, std::int32_t& at) {
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), c);
    return c;
}

#pragma GCC diagnostic pop

}  // namespace

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
    // Folding ASCII letters never changes a length, so texts of different sizes can't match.
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only `text` is folded: an upper-case letter in `lower` matches nothing, not even itself.
        // Bytes past ASCII must be equal as they stand.
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != lower[i]) return false;
    }
    return true;
}

std::string lower_case(std::string_view text) {
    std::string out;
    append_lower_case(out, text);
    return out;
}

void append_lower_case(std::string& out, std::string_view text) {
    // ASCII letters have one lower-case form each and no context, so ICU is only needed past ASCII.
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // `out` may already hold text, so only the part appended from here on is folded.
        const std::size_t at = out.size();
        out.append(text);
        for (std::size_t i = at; i < out.size(); ++i)
            if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
        return;
    }
    const std::size_t at = out.size();
    // A first guess only, since lower-casing can lengthen a text: "İ" takes two bytes, its
    // lower-case form three.
    out.reserve(at + text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                              nullptr, status);
    if (U_FAILURE(status)) {
        // The sink may have appended part of the result before the failure; that is cut off, and
        // the text goes in unchanged.
        out.resize(at);
        out.append(text);
    }
}

std::vector<std::string_view> split_at_white_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::int32_t at = 0;
    std::int32_t start = 0;
    const auto end = static_cast<std::int32_t>(text.size());
    while (at < end) {
        const std::int32_t before = at;
        const UChar32 c = next_code_point(text, at);
        // An ill-formed byte stays part of the piece around it.
        if (c < 0 || !u_isUWhiteSpace(c)) continue;
        // In "a  b" the first space ends the piece "a" and sets `start` to 2; the second finds
        // `before` at 2 as well, so no empty piece is added.
        if (before > start)
            pieces.push_back(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(before - start)));
        start = at;
    }
    // The last piece has no white space after it to close it, so it is added here.
    if (end > start) pieces.push_back(text.substr(static_cast<std::size_t>(start)));
    return pieces;
}

std::string upper_case(std::string_view text) {
    // ASCII maps to ASCII alone; most texts (Oracle names) take this road without ICU.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToUpper("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                              nullptr, status);
    // Whatever reached `out` is dropped, and the caller gets the text as it was.
    if (U_FAILURE(status)) return std::string(text);
    return out;
}

std::string_view trim_white_space(std::string_view text) {
    std::int32_t start = 0;
    while (start < static_cast<std::int32_t>(text.size())) {
        // The step is tried on a copy, so `start` stays on the first character that is kept.
        std::int32_t next = start;
        const UChar32 c = next_code_point(text, next);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = next;
    }
    std::int32_t end = static_cast<std::int32_t>(text.size());
    // Stopping at `start` makes a text of nothing but white space come out as an empty view.
    while (end > start) {
        std::int32_t before = end;
        const UChar32 c = previous_code_point(text, before);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = before;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::size_t code_point_count(std::string_view text) {
    std::size_t count = 0;
    std::int32_t at = 0;
    while (at < static_cast<std::int32_t>(text.size())) {
        next_code_point(text, at);
        ++count;
    }
    return count;
}

std::size_t code_point_length(std::string_view text, std::size_t at) {
    // A window of one character's worth keeps the offsets in ICU's 32-bit range on any text.
    const std::string_view window = text.substr(at, 4);
    std::int32_t next = 0;
    // `at` must lie on a byte of the text: at its end the window would be empty, with nothing to
    // decode.
    next_code_point(window, next);
    return static_cast<std::size_t>(next);
}

std::optional<char32_t> code_point_before(std::string_view text, std::size_t end) {
    if (end == 0) return std::nullopt;
    // Four bytes hold the longest UTF-8 character, and offsets count from the window's start: for
    // `end` 10, `from` is 6 and `before` starts at 4. The window may open inside an earlier
    // character, which does no harm as only the last one is decoded.
    const std::size_t from = end >= 4 ? end - 4 : 0;
    auto before = static_cast<std::int32_t>(end - from);
    const UChar32 c = previous_code_point(text.substr(from, end - from), before);
    if (c < 0) return std::nullopt;
    return static_cast<char32_t>(c);
}

bool is_letter_or_number(char32_t c) {
    // The macro gives a mask with the one bit of the character's category, so a single AND tests
    // all letter and number categories.
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool is_white_space(char32_t c) {
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    // One mapper for the process; ICU's IDNA objects are safe to share for these const calls.
    static const std::unique_ptr<icu::IDNA> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::IDNA> made(icu::IDNA::createUTS46Instance(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, status));
        // A failed set-up leaves a null pointer for the rest of the run, and each call then gives
        // none.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!idna) return std::nullopt;
    // The URL standard leaves these checks off (CheckHyphens and VerifyDnsLength false).
    constexpr std::uint32_t kIgnored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                       UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                       UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
    std::string out;
    icu::StringByteSink<std::string> sink(&out);
    icu::IDNAInfo info;
    UErrorCode status = U_ZERO_ERROR;
    idna->nameToASCII_UTF8(icu::StringPiece(domain.data(), static_cast<std::int32_t>(domain.size())), sink, info,
                           status);
    // `status` tells whether the call worked, `info` what is wrong with the domain. A name with a
    // trailing hyphen passes, as that bit is masked out. The empty test is needed since the
    // empty-label error is masked too: a domain that maps to nothing, such as a lone soft hyphen,
    // would otherwise pass.
    if (U_FAILURE(status) || (info.getErrors() & ~kIgnored) != 0 || out.empty()) return std::nullopt;
    return out;
}

}  // namespace qv::unicode
