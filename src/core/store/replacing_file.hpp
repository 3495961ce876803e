// core/store/replacing_file.hpp — a file written under a temporary name beside the file it replaces, which
// takes the target's place in one rename once it is whole: until then the target stays as it was, and a
// write that fails or is given up leaves no temporary file behind. The stores write through it, and so do
// the files the user saves elsewhere (a text file, an exchange file, an export).
#pragma once
#include <expected>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "core/fs/fs.hpp"

namespace qv::store {

using std::filesystem::path;

// "<target>.tmp" beside the target ("store.tmp" when the path has no file name).
path temp_file_path(const path& target);

// Who may read a written file: store files are private to the user; a file the user saves elsewhere
// keeps the mode and group of the file it replaces (or the usual mode for a new one), and is written
// through a temporary file of a fresh name ("<name>.tmp-<random>") so no file of the user's is touched.
enum class FileMode { Private, KeepOrDefault };

// Where a write failed, so a caller that words the failure its own way needs no text taken apart.
struct WriteError {
    enum class Stage {
        Write,    // creating, writing or syncing the temporary file; the target is untouched
        Replace,  // renaming it onto the target; the temporary file is gone, the target as it was
    };
    Stage stage = Stage::Write;
    path file;             // the temporary file (Write) or the target (Replace)
    int error_number = 0;  // what the system said

    // "Failed to write <temporary path>: <e>" or "Failed to replace <target>: <e>".
    std::string text() const;
    // <e> alone: "No such file or directory (os error 2)".
    std::string system_text() const;
};
using WriteStatus = std::expected<void, WriteError>;

class ReplacingFile {
public:
    // Creates the temporary file beside `target` (never through a link, never over another file but a
    // store's own stale "<name>.tmp"), private to the user until `commit` gives it the mode `mode` asks for.
    static std::expected<ReplacingFile, WriteError> create(const path& target, FileMode mode);
    ReplacingFile(ReplacingFile&& other) noexcept;
    ReplacingFile& operator=(ReplacingFile&&) = delete;
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // The open temporary file, for writing.
    int fd() const { return fd_.get(); }
    const path& temp_path() const { return temp_; }
    const path& target() const { return target_; }

    // Syncs and closes the file, renames it onto the target and syncs the folder. On failure the
    // temporary file is removed and the target is as it was. `written`, when given, gets the attributes of
    // the file as written (a rename leaves them), taken before anyone else could change it.
    WriteStatus commit(struct stat* written = nullptr);

private:
    ReplacingFile(path target, path temp, fsio::UniqueFd fd, FileMode mode);
    WriteStatus failed(WriteError::Stage stage, int error_number);

    path target_;
    path temp_;  // empty once committed or removed
    fsio::UniqueFd fd_;
    FileMode mode_;
};

}  // namespace qv::store
