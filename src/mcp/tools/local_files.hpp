// mcp/tools/local_files.hpp — the one rule for local files that an assistant names in a tool argument
// (`body_file`, `save_to`, `local_path`): absolute paths only; never inside the program's own data folder,
// and never through a folder or at a file whose name starts with "." (`~/.bashrc`, `repo/.git/hooks/…`),
// judged on every name the path takes as given and as its links lead, and on every folder reached by its
// identity (so a link, or a folder swapped for one, cannot lead there); reads of regular files only, up to
// 256 MiB, a FIFO or device never opened; writes through a temporary file beside the target and one
// rename, without execute bits, so a failed write leaves an existing file as it was; a folder, a FIFO or
// device and an executable file are never targets. A regular file with more than one name (a hard link)
// is neither read nor replaced: its other names may lie where the rule keeps assistants out. The path is
// walked one folder at a time from the root without following a link by the system (see
// core/fs/path_walk.hpp), and the file is then opened, created and renamed relative to the folder the walk
// judged, never by its path again.
// A refusal is the tool error `path_not_allowed` naming the argument; what the system refused is handed
// back as its error number, for each tool to word in its own texts.
#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/fs/path_walk.hpp"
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

// The path that `given` leads to (links resolved as far as the path exists), or why not: the rule's
// refusal for a tool to give before it asks a remote side for what it would write.
std::expected<std::filesystem::path, LocalFileFailure> allowed_local_path(std::string_view argument,
                                                                          std::string_view given,
                                                                          const LocalFileRoots& roots);

// The whole regular file named by argument `argument`.
std::expected<std::string, LocalFileFailure> read_local_file(std::string_view argument, std::string_view given,
                                                             const LocalFileRoots& roots);

// A missing folder above the target: an error, or created with everything missing above it.
using MissingFolders = fsio::MissingFolders;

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
