/*
 * Reads an XML document held in one mutable buffer as a sequence of events: starts and ends of
 * elements, texts, then the end or an error. `next` looks at the bytes at `pos_` and hands over to
 * the method for that kind of markup, which moves `pos_` past what it read. `open_` holds the
 * place of each open element's name in the buffer, which end tags are compared with. Texts are
 * decoded in place, so the buffer changes as the reading goes on, but names are not overwritten.
 * Once `stopped_` is set, further calls give the same final event.
 */
#include "core/xml/pull_reader.hpp"

#include <array>
#include <cstring>
#include <limits>

#include "core/unicode/utf8.hpp"

namespace qv::xml {

namespace {

// Name characters, as loosely as the tree parser takes them: 1 may start a name, 2 may continue one.
// Bytes from 0x80 on belong to non-ASCII characters, which may do both.
constexpr std::array<std::uint8_t, 256> kNameChars = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = 3;
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = 3;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = 2;
    t['_'] = t[':'] = 3;
    t['-'] = t['.'] = 2;
    for (int c = 0x80; c < 0x100; ++c)
        t[c] = 3;
    return t;
}();

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool starts_with(const char* p, const char* end, std::string_view s) {
    return static_cast<std::size_t>(end - p) >= s.size() && std::memcmp(p, s.data(), s.size()) == 0;
}

// The first `s` at or after `p`, or null.
char* find(char* p, char* end, std::string_view s) {
    const std::string_view hay(p, static_cast<std::size_t>(end - p));
    const std::size_t at = hay.find(s);
    return at == std::string_view::npos ? nullptr : p + at;
}

char* find_byte(char* p, char* end, char c) {
    void* at = std::memchr(p, c, static_cast<std::size_t>(end - p));
    return at ? static_cast<char*>(at) : end;
}

// A character that an XML document may hold.
bool is_xml_char(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The reference after "&" at `p` (up to `end`): its character, and where it ends (after ";").
bool reference(const char* p, const char* end, char32_t& c, const char*& after) {
    // Example: for "&#x41;" the body is "#x41", the digits "41" give 65, and `c` becomes "A". On
    // failure `c` is left alone and `decode` keeps the "&" as written.
    const char* semi = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(end - p)));
    if (!semi) return false;
    const std::string_view body(p, static_cast<std::size_t>(semi - p));
    after = semi + 1;
    static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"apos", '\''}, {"quot", '"'}};
    for (const auto& [name, value] : kNamed)
        if (body == name) {
            c = value;
            return true;
        }
    if (body.size() < 2 || body[0] != '#') return false;
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight hexadecimal digits are the most that fit in 32 bits, so `value` can't wrap round.
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t value = 0;
    for (const char d : digits) {
        int v = -1;
        if (d >= '0' && d <= '9') v = d - '0';
        if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
        if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
        if (v < 0) return false;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
    }
    // Refuses 0, surrogates and numbers above 0x10FFFF, so `encode_utf8` gets a Unicode scalar
    // value.
    if (!is_xml_char(value)) return false;
    c = static_cast<char32_t>(value);
    return true;
}

}  // namespace

PullReader::PullReader(char* data, std::size_t size) : data_(data), pos_(data), end_(data + size) {
    // Offsets and lengths in `open_` are stored as 32-bit numbers, so places in a larger document
    // would be cut off.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        fail("document too large", data);
        return;
    }
    // A byte order mark is skipped; offsets in errors still count from the first byte of the
    // buffer.
    if (starts_with(pos_, end_, "\xEF\xBB\xBF")) pos_ += 3;
}

// Ends the reading for good: the message is never empty, and by that `next` tells a failure from a
// normal end.
PullReader::Event PullReader::fail(std::string_view what, const char* at) {
    stopped_ = true;
    error_ = std::string(what) + " at offset " + std::to_string(at - data_);
    return Event::Error;
}

bool PullReader::refuse(std::string_view what, const char* at) {
    fail(what, at);
    return false;
}

PullReader::Event PullReader::next() {
    if (stopped_) return error_.empty() ? Event::Done : Event::Error;
    // A self-closing tag yields two events, and the second comes from here with no input read. For
    // an element a that holds a self-closing b and then the text x, the calls give Start a, Start
    // b, End b, Text x, End a, Done.
    if (pending_end_) {
        pending_end_ = false;
        const Open top = open_.back();
        open_.pop_back();
        name_ = std::string_view(data_ + top.offset, top.length);
        return Event::End;
    }
    for (;;) {
        if (pos_ == end_) return finish();
        if (*pos_ != '<') return text_run();
        if (pos_ + 1 == end_) return fail("unexpected end of the document", pos_);
        const char after = pos_[1];
        if (after == '/') return end_tag();
        if (after == '!' || after == '?') {
            const Event e = markup();
            if (e != Event::Done) return e;  // a text (CDATA) or an error; Done: passed over
            continue;
        }
        return start_tag();
    }
}

// The end of the buffer is a success only if an element was seen and none is still open; an empty
// document is an error.
PullReader::Event PullReader::finish() {
    stopped_ = true;
    if (!open_.empty()) return fail("unexpected end of the document: an element is not closed", pos_);
    if (!root_seen_) return fail("no document element", pos_);
    return Event::Done;
}

// Moves `p` past a name, or leaves it where it is and returns false. "b1" is a name, "1b" is not,
// since a digit may only continue one.
bool PullReader::name_at(char*& p) const {
    if (p == end_ || !(kNameChars[static_cast<unsigned char>(*p)] & 1)) return false;
    ++p;
    while (p < end_ && kNameChars[static_cast<unsigned char>(*p)])
        ++p;
    return true;
}

PullReader::Event PullReader::start_tag() {
    char* p = pos_ + 1;
    const char* name = p;
    if (!name_at(p)) return fail("invalid start tag", pos_);
    name_ = std::string_view(name, static_cast<std::size_t>(p - name));
    pos_ = p;
    bool self_closing = false;
    if (pos_ < end_ && *pos_ == '>')
        ++pos_;  // no attributes, the common case
    else if (!skip_attributes(self_closing))
        return Event::Error;
    // Pushed only after the whole tag was read, so a failed tag leaves no open element behind.
    open_.push_back({static_cast<std::uint32_t>(name - data_), static_cast<std::uint32_t>(name_.size())});
    root_seen_ = true;
    pending_end_ = self_closing;
    return Event::Start;
}

bool PullReader::skip_attributes(bool& self_closing) {
    for (;;) {
        const char* before = pos_;
        while (pos_ < end_ && is_space(*pos_))
            ++pos_;
        if (pos_ == end_) return refuse("unexpected end of the document in a start tag", pos_);
        if (*pos_ == '>') {
            ++pos_;
            return true;
        }
        if (*pos_ == '/') {
            if (pos_ + 1 == end_ || pos_[1] != '>') return refuse("invalid start tag", pos_);
            pos_ += 2;
            self_closing = true;
            return true;
        }
        // No white space was skipped before this attribute, as when two attributes stand back to
        // back. The test follows those for ">" and "/", which need none before them.
        if (pos_ == before) return refuse("white space expected before an attribute", pos_);
        char* p = pos_;
        if (!name_at(p)) return refuse("invalid attribute name", pos_);
        while (p < end_ && is_space(*p))
            ++p;
        if (p == end_ || *p != '=') return refuse("\"=\" expected after an attribute name", p);
        ++p;
        while (p < end_ && is_space(*p))
            ++p;
        if (p == end_ || (*p != '"' && *p != '\'')) return refuse("quoted attribute value expected", p);
        // The search is for the same kind of quote that opened the value, so a ">" or the other
        // quote inside it does not end the tag.
        char* close = find_byte(p + 1, end_, *p);  // values are not kept
        if (close == end_) return refuse("unexpected end of the document in an attribute value", p);
        pos_ = close + 1;
    }
}

PullReader::Event PullReader::end_tag() {
    if (open_.empty()) return fail("end tag without a start tag", pos_);
    const Open top = open_.back();
    char* p = pos_ + 2;
    // The name can only be the open element's: compare it as it stands, then see that it ends there.
    const bool same = static_cast<std::size_t>(end_ - p) >= top.length &&
                      std::memcmp(p, data_ + top.offset, top.length) == 0 &&
                      (p + top.length == end_ || !kNameChars[static_cast<unsigned char>(p[top.length])]);
    if (!same) {
        if (!name_at(p)) return fail("invalid end tag", pos_);
        return fail("end tag does not match the start tag", pos_);
    }
    p += top.length;
    while (p < end_ && is_space(*p))
        ++p;
    if (p == end_ || *p != '>') return fail("invalid end tag", pos_);
    name_ = std::string_view(data_ + top.offset, top.length);
    pos_ = p + 1;
    open_.pop_back();
    return Event::End;
}

PullReader::Event PullReader::text_run() {
    char* begin = pos_;
    char* end = find_byte(pos_, end_, '<');
    const std::size_t length = decode(begin, end, true);
    // Goes on at the old end of the run, not after the decoded text: "a &amp; b" takes 9 bytes and
    // shrinks to 5, and the 4 bytes behind it are left over.
    pos_ = end;
    text_ = std::string_view(begin, length);
    return Event::Text;
}

PullReader::Event PullReader::markup() {
    char* p = pos_;
    if (p[1] == '?') {
        char* close = find(p + 2, end_, "?>");
        if (!close) return fail("unexpected end of the document in a processing instruction", p);
        pos_ = close + 2;
        return Event::Done;
    }
    if (starts_with(p, end_, "<!--")) {
        // Searching past the four opening characters keeps the dashes of the opening from counting
        // as part of the close.
        char* close = find(p + 4, end_, "-->");
        if (!close) return fail("unexpected end of the document in a comment", p);
        pos_ = close + 3;
        return Event::Done;
    }
    if (starts_with(p, end_, "<![CDATA[")) {
        char* begin = p + 9;
        char* close = find(begin, end_, "]]>");
        if (!close) return fail("unexpected end of the document in a CDATA section", p);
        // Inside CDATA an "&" is plain text, but line ends are still normalised.
        const std::size_t length = decode(begin, close, false);
        pos_ = close + 3;
        text_ = std::string_view(begin, length);
        return Event::Text;
    }
    if (starts_with(p, end_, "<!DOCTYPE")) {
        stopped_ = true;
        error_ = "document type declarations are not allowed";  // wherever it stands, as `parse` says it
        return Event::Error;
    }
    return fail("invalid markup", p);
}

// Rewrites the range in place and returns the new length. `out` never passes `in`, because each
// replacement is no longer than its source. Output is not read again: "&amp;lt;" gives "&lt;",
// which stays, and "&#13;" gives a carriage return that stays too. A carriage return written as
// such becomes a line feed, together with the line feed after it if there is one.
std::size_t PullReader::decode(char* begin, char* end, bool references) {
    // Most texts hold neither: then they stand as they are.
    char* amp = references ? find_byte(begin, end, '&') : end;
    char* cr = find_byte(begin, amp, '\r');
    char* first = cr < amp ? cr : amp;
    if (first == end) return static_cast<std::size_t>(end - begin);
    char* out = first;
    for (const char* in = first; in < end;) {
        char32_t c = 0;
        const char* after = nullptr;
        if (*in == '\r') {
            *out++ = '\n';
            in += in + 1 < end && in[1] == '\n' ? 2 : 1;
        } else if (*in == '&' && references && reference(in + 1, end, c, after)) {
            out += unicode::encode_utf8(c, out);  // never longer than the reference it replaces
            in = after;
        } else {
            *out++ = *in++;  // also an "&" that starts no reference: it stays as written
        }
    }
    return static_cast<std::size_t>(out - begin);
}

}  // namespace qv::xml
