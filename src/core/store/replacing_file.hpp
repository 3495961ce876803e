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
// A file an assistant saves does the same but never carries an execute bit (nor a set-id bit), so what
// came from elsewhere is never left ready to run.
enum class FileMode { Private, KeepOrDefault, KeepWithoutExecute };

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
    // The same for the entry `name` of the folder open at `folder`, which the file keeps open and renames
    // within, so it lands there whatever becomes of the folder's path; `shown` is the target's path for
    // the texts.
    static std::expected<ReplacingFile, WriteError> create_in(fsio::UniqueFd folder, const std::string& name,
                                                              const path& shown, FileMode mode);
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
    // Where the file goes: the folder, the target's and the temporary file's names in it, and the
    // paths the texts name.
    struct Place {
        fsio::UniqueFd folder;
        std::string target_name;
        std::string temp_base;  // the temporary file's name, before a fresh suffix
        path target;
        path folder_path;
    };
    static std::expected<ReplacingFile, WriteError> open_in(Place place, FileMode mode);
    ReplacingFile(Place place, std::string temp_name, fsio::UniqueFd fd, FileMode mode);
    WriteStatus failed(WriteError::Stage stage, int error_number);

    fsio::UniqueFd folder_;
    std::string target_name_;
    std::string temp_name_;  // empty once committed or removed
    path target_;
    path temp_;
    fsio::UniqueFd fd_;
    FileMode mode_;
};

}  // namespace qv::store
