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

// Eight bytes at a time: this test runs over every byte of an export.
bool needs_quotes(std::string_view field, char delimiter) {
    const auto d = static_cast<unsigned char>(delimiter);
    std::size_t i = 0;
    for (; i + 8 <= field.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, field.data() + i, sizeof word);
        if (has_byte(word, '"') | has_byte(word, '\r') | has_byte(word, '\n') | has_byte(word, d)) return true;
    }
    for (; i < field.size(); ++i) {
        const char c = field[i];
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
    }
    return false;
}

}  // namespace

void append_field(std::string& out, std::string_view field, char delimiter) {
    if (!needs_quotes(field, delimiter)) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

void append_record(std::string& out, std::span<const Field> fields, char delimiter) {
    if (fields.size() == 1 && fields[0].value_or("").empty()) {
        out.append("\"\"\n");
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out.push_back(delimiter);
        if (fields[i]) append_field(out, *fields[i], delimiter);
    }
    out.push_back('\n');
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
