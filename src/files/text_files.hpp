// files/text_files.hpp — the bodies of the editor's `read_text_file` and `write_text_file` commands:
// a whole file read and decoded, or text encoded and saved in the file's own encoding.
#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "files/text_codec.hpp"

namespace qv::files {

namespace text {
inline constexpr std::string_view kNotARegularFile = "Not a regular file";
}

// The file's text and the encoding it was found in; the system error text when it cannot be read.
Result<DecodedText> read_text_file(const std::string& path);

// Checks the encoding and every character before the file is touched, then saves. A plain file of the
// user's (one link, in a folder the user can write) is replaced through a temporary file beside it, its
// mode and group kept; any other file is overwritten in place. A symbolic link keeps pointing at the
// file it named.
std::expected<void, TextWriteError> write_text_file(const std::string& path, std::string_view contents,
                                                    std::string_view encoding);

// The whole content of a regular file; the system error text otherwise. FIFOs and devices are never read.
Result<std::string> read_file_bytes(const std::string& path);

}  // namespace qv::files
