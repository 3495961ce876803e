#include "core/csv/csv.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/os_error.hpp"

namespace qv::csv {

namespace {

// Whether any byte of `word` is `byte`: the classic test for a zero byte, on the word xor the byte in
// every lane. It never misses, and never reports a byte that is not there.
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t has_byte(std::uint64_t word, unsigned char byte) {
    const std::uint64_t x = word ^ (kLowBits * byte);
    return (x - kLowBits) & ~x & kHighBits;
}

template <class Word>
Word load(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// Eight bytes at a time, and no byte loop at the end: this test runs over every byte of an export. The
// last word of a field overlaps the one before it; a field of fewer than eight bytes fills the word with
// its own bytes again, so no lane holds a byte that is not in the field.
bool needs_quotes(std::string_view field, char delimiter) {
    const auto d = static_cast<unsigned char>(delimiter);
    const auto special = [d](std::uint64_t word) {
        return (has_byte(word, '"') | has_byte(word, '\r') | has_byte(word, '\n') | has_byte(word, d)) != 0;
    };
    const char* p = field.data();
    const std::size_t n = field.size();
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (special(load<std::uint64_t>(p + i))) return true;
        return special(load<std::uint64_t>(p + n - 8));
    }
    if (n >= 4) {
        const auto low = load<std::uint32_t>(p);
        const auto high = load<std::uint32_t>(p + n - 4);
        return special(low | (std::uint64_t{high} << 32));
    }
    if (n == 0) return false;
    // One to three bytes: the first, the middle and the last cover them.
    const auto first = static_cast<unsigned char>(p[0]);
    const auto middle = static_cast<unsigned char>(p[n / 2]);
    const auto last = static_cast<unsigned char>(p[n - 1]);
    return special((kLowBits * first & ~std::uint64_t{0xFFFF00}) | std::uint64_t{middle} << 8 |
                   std::uint64_t{last} << 16);
}

// The most bytes a field takes written: every byte a doubled quote, and the two around it.
constexpr std::size_t field_room(std::string_view field) {
    return 2 * field.size() + 2;
}

// Writes the field at `out`, which has `field_room` bytes, and answers its end. A quoted field is copied
// in runs up to each quote, which is then doubled.
char* put_field(char* out, std::string_view field, char delimiter) {
    if (!needs_quotes(field, delimiter)) {
        if (!field.empty()) std::memcpy(out, field.data(), field.size());
        return out + field.size();
    }
    *out++ = '"';
    for (;;) {
        const std::size_t quote = field.find('"');
        const std::size_t run = quote == std::string_view::npos ? field.size() : quote + 1;
        std::memcpy(out, field.data(), run);
        out += run;
        if (quote == std::string_view::npos) break;
        *out++ = '"';
        field.remove_prefix(run);
    }
    *out++ = '"';
    return out;
}

constexpr std::string_view kLoneEmptyField = "\"\"\n";

std::size_t record_room(std::span<const Field> fields) {
    std::size_t room = kLoneEmptyField.size() + 1;  // the line end, or the whole of a lone empty field
    for (const auto& field : fields)
        room += 1 + (field ? field_room(*field) : 0);
    return room;
}

char* put_record(char* out, std::span<const Field> fields, char delimiter) {
    if (fields.size() == 1 && fields[0].value_or("").empty()) {
        std::memcpy(out, kLoneEmptyField.data(), kLoneEmptyField.size());
        return out + kLoneEmptyField.size();
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) *out++ = delimiter;
        if (fields[i]) out = put_field(out, *fields[i], delimiter);
    }
    *out++ = '\n';
    return out;
}

}  // namespace

// Both write into room made once at the end of `out`, then cut it to what was written: this runs for every
// field of an export.
void append_field(std::string& out, std::string_view field, char delimiter) {
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + field_room(field), [&](char* data, std::size_t) {
        return static_cast<std::size_t>(put_field(data + at, field, delimiter) - data);
    });
}

void append_record(std::string& out, std::span<const Field> fields, char delimiter) {
    const std::size_t at = out.size();
    out.resize_and_overwrite(at + record_room(fields), [&](char* data, std::size_t) {
        return static_cast<std::size_t>(put_record(data + at, fields, delimiter) - data);
    });
}

std::vector<std::vector<std::string>> read_records(std::string_view text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    bool in_record = false;  // something of the current line has been read
    std::size_t i = 0;
    const auto end_record = [&] {
        record.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record.clear();
        in_record = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
            if (in_record) end_record();  // an empty line is skipped
            continue;
        }
        in_record = true;
        if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            ++i;
        } else if (c == '"' && field.empty()) {
            // A quoted stretch: up to the closing quote, a doubled quote standing for one.
            ++i;
            while (i < text.size()) {
                if (text[i] != '"') {
                    field += text[i++];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            field += c;
            ++i;
        }
    }
    if (in_record) end_record();
    return records;
}

FileWriter::FileWriter(fsio::UniqueFd file, char delimiter) : file_(std::move(file)), delimiter_(delimiter) {
    buffer_.reserve(kBufferBytes);
}

FileWriter::~FileWriter() {
    if (file_) static_cast<void>(flush());
}

Status FileWriter::write_record(std::span<const Field> fields) {
    if (!width_) width_ = fields.size();
    if (fields.size() != *width_) {
        return fail("CSV record has " + std::to_string(fields.size()) + " fields where the first record had " +
                    std::to_string(*width_));
    }
    append_record(buffer_, fields, delimiter_);
    if (buffer_.size() >= kBufferBytes) return flush();
    return {};
}

Status FileWriter::flush() {
    const int error = fsio::write_all(file_.get(), buffer_);
    buffer_.clear();
    if (error != 0) return fail(os_error_text(error));
    return {};
}

Status FileWriter::finish() {
    Status flushed = flush();
    const int closed = file_.close();
    if (!flushed) return flushed;
    if (closed != 0) return fail(os_error_text(closed));
    return {};
}

}  // namespace qv::csv
