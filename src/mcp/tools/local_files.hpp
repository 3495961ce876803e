// mcp/tools/local_files.hpp — the one rule for local files that an assistant names in a tool argument
// (`body_file`, `save_to`, `local_path`): absolute paths only; never inside the program's own data folder
// nor into an entry of the home folder whose name starts with "." (both judged on the path with its links
// resolved as far as it exists, so a link cannot lead there); reads of regular files only, up to
// 256 MiB, a FIFO or device never opened; writes through a temporary file beside the target and one
// rename, so a failed write leaves an existing file as it was; a folder is never a target.
// A refusal is the tool error `path_not_allowed` naming the argument; what the system refused is handed
// back as its error number, for each tool to word in its own texts.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/store/replacing_file.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

inline constexpr std::uint64_t kMaxLocalReadBytes = std::uint64_t{256} << 20;

// The places an assistant's path may not reach. None: that check is not made (no data folder can be
// told, so nothing of it exists).
struct LocalFileRoots {
    std::optional<std::filesystem::path> data_dir;
    std::optional<std::filesystem::path> home;
};

// The roots for the given data folder, with the home folder of this process ($HOME, else the user's
// entry in the password database).
LocalFileRoots local_file_roots(std::optional<std::filesystem::path> data_dir);

// Why a local file was not read or written: refused by the rule, or what the system said.
struct LocalFileFailure {
    std::optional<ToolError> refusal;  // `path_not_allowed`, to answer as it is
    std::filesystem::path folder;      // a folder that could not be created; empty when the file failed
    int error_number = 0;

    // "No such file or directory (os error 2)".
    std::string system_text() const;
};

// The path to use for `given` (links resolved as far as the path exists), or why not.
std::expected<std::filesystem::path, LocalFileFailure> allowed_local_path(std::string_view argument,
                                                                          std::string_view given,
                                                                          const LocalFileRoots& roots);

// The whole regular file named by argument `argument`.
std::expected<std::string, LocalFileFailure> read_local_file(std::string_view argument, std::string_view given,
                                                             const LocalFileRoots& roots);

// A missing folder above the target: an error, or created with everything missing above it.
enum class MissingFolders { Fail, Create };

// The temporary file beside the file named by argument `argument`, for bytes that come bit by bit: it
// takes the file's place at its `commit`, and dropped before that it leaves the file as it was.
std::expected<store::ReplacingFile, LocalFileFailure> begin_local_write(std::string_view argument,
                                                                        std::string_view given,
                                                                        const LocalFileRoots& roots,
                                                                        MissingFolders folders = MissingFolders::Fail);

// Writes `bytes` as the file named by argument `argument`, replacing what is there only once it is whole.
std::expected<void, LocalFileFailure> write_local_file(std::string_view argument, std::string_view given,
                                                       std::string_view bytes, const LocalFileRoots& roots,
                                                       MissingFolders folders = MissingFolders::Fail);

}  // namespace qv::mcp
