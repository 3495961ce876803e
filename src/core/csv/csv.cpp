#include "core/csv/csv.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>

#include "core/os_error.hpp"

namespace qv::csv {

namespace {

// The bytes that need quotes whatever the delimiter; a table keeps the test of each byte to two steps.
constexpr std::array<bool, 256> kAlwaysQuoted = [] {
    std::array<bool, 256> table{};
    table['"'] = table['\r'] = table['\n'] = true;
    return table;
}();

bool needs_quotes(std::string_view field, char delimiter) {
    for (const char c : field)
        if (kAlwaysQuoted[static_cast<unsigned char>(c)] || c == delimiter) return true;
    return false;
}

// Writes all of `bytes`; 0, or the error number of the failed write.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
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
    const int error = write_all(file_.get(), buffer_);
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
