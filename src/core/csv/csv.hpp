// core/csv/csv.hpp — CSV records written by hand: fields quoted only where they must be (the delimiter,
// a double quote, CR or LF inside), inner quotes doubled, records ended by LF. `FileWriter` streams records
// to an open file through one large buffer, so memory stays flat however many records pass. And a lenient
// reader of comma-separated text from outside.
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/result.hpp"

namespace qv::csv {

// A null field is written like an empty one.
using Field = std::optional<std::string_view>;

// Appends one field, in double quotes when it holds the delimiter, a quote, CR or LF.
void append_field(std::string& out, std::string_view field, char delimiter);

// Appends one record and its LF. A record of one empty field is written as `""`, so that it does not read
// back as a blank line (which readers skip).
void append_record(std::string& out, std::span<const Field> fields, char delimiter);

// Every record of comma-separated text: a field in double quotes may hold commas, line ends and doubled
// quotes; a quote elsewhere is an ordinary character; records end at LF, CRLF or CR; empty lines are
// skipped; records may differ in length and nothing is trimmed. Never fails: an unclosed quote runs to
// the end of the text.
std::vector<std::vector<std::string>> read_records(std::string_view text);

class FileWriter {
public:
    static constexpr std::size_t kBufferBytes = 1 << 20;

    // Takes the open file; writes go after whatever it already holds.
    FileWriter(fsio::UniqueFd file, char delimiter);
    FileWriter(FileWriter&&) = default;
    FileWriter& operator=(FileWriter&&) = delete;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;
    // Without `finish`: writes out what the buffer holds (errors ignored) and closes the file.
    ~FileWriter();

    // Every record has as many fields as the first. A failed write answers the system's error text.
    Status write_record(std::span<const Field> fields);
    // Writes out the buffer and closes the file; the system's error text when either fails.
    Status finish();

private:
    Status flush();

    fsio::UniqueFd file_;
    char delimiter_;
    std::optional<std::size_t> width_;  // the first record's field count
    std::string buffer_;
};

}  // namespace qv::csv
