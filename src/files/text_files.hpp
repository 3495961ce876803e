// files/text_files.hpp — the bodies of the editor's `read_text_file` and `write_text_file` commands:
// a whole file read and decoded, or text encoded and saved in the file's own encoding.
#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "files/text_codec.hpp"

namespace qv::files {

namespace text {
inline constexpr std::string_view kNotARegularFile = "Not a regular file";
}

// A file as the editor opened it: its text, the encoding it was found in, and the stamp of the version
// read (core/fs), which the editor hands back when it saves.
struct OpenedText {
    std::string text;
    std::string encoding;
    std::string stamp;

    static constexpr std::string_view json_name = "OpenedText";
    static constexpr auto json_fields() {
        return std::tuple{json::required("text", &OpenedText::text), json::required("encoding", &OpenedText::encoding),
                          json::required("stamp", &OpenedText::stamp)};
    }
    bool operator==(const OpenedText&) const = default;
};

// The file's text and encoding; the system error text when it cannot be read.
Result<OpenedText> read_text_file(const std::string& path);

// Checks the encoding and every character before the file is touched, then saves. With `expected` (the
// stamp the editor last read or wrote) a file that is no longer that version, changed or gone, is left
// as it is and the save fails as "changed"; without it the file is saved whatever it holds. A plain file
// of the user's (one link, in a folder the user can write) is replaced through a temporary file beside
// it, its mode and group kept; any other file is overwritten in place. A symbolic link keeps pointing at
// the file it named. Gives the stamp of the file as written.
std::expected<std::string, TextWriteError> write_text_file(const std::string& path, std::string_view contents,
                                                           std::string_view encoding,
                                                           const std::optional<std::string>& expected);

}  // namespace qv::files
