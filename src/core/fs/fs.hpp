// core/fs/fs.hpp — the file-system pieces the stores and the file commands share: a file descriptor that
// closes itself, the whole of a regular file read up to a cap, the entries of a folder, and the stamp
// that tells one version of a file from another. FIFOs and
// devices are never opened: a FIFO would block the reader, and opening some devices has side effects.
// (Namespace `fsio`, since `fs` names std::filesystem in much of the code.)
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fsio {

// Owns one open descriptor and closes it when it goes, on every path.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() noexcept;
    // Closes now, for a writer that must know: 0, or the error number of a failed close (a lost write).
    int close() noexcept;

private:
    int fd_ = -1;
};

// Why a regular file was not read. A folder is a system error (EISDIR), as the system itself says.
struct ReadError {
    enum class Kind {
        System,      // the system refused: `error_number` says why
        NotRegular,  // a FIFO, a device or a socket: never opened
        TooLarge,    // more bytes than the cap
    };
    Kind kind = Kind::System;
    int error_number = 0;
};

inline constexpr std::uint64_t kNoCap = std::numeric_limits<std::uint64_t>::max();

// One version of a file, told without reading it: the file's identity (device and inode), its size and
// its modification time, as one opaque text. A write in place or a new file put in its place gives a new
// stamp; a rename keeps it.
std::string file_stamp(const struct stat& st);
// The stamp of "no file at that path".
inline constexpr std::string_view kNoFileStamp = "none";
// Whether two stamps name one version, the device's number aside: a file system may be given another
// number at each mount (btrfs, a logical volume), while its file keeps its inode, size and time.
bool same_version_on_any_mount(std::string_view a, std::string_view b);
// The stamp of what is at `path` now (links followed): kNoFileStamp when nothing is there; none when the
// system cannot tell (a folder on the way that cannot be searched, say). `regular`, when given, tells
// whether what is there is a regular file (not a folder, FIFO, device or socket).
std::optional<std::string> stamp_at(const std::string& path, bool* regular = nullptr);

// What a link at the path itself (not in the folders above it) is: followed to its target, or refused
// as not a regular file (a store file, whose content must never come from elsewhere).
enum class Links { Follow, Refuse };

// The whole content of the regular file at `path`, at most `max_bytes` of it. A file that grows past the
// cap while it is read is still too large. `opened`, when given, gets the file's attributes as they were
// before the first byte was read.
std::expected<std::string, ReadError> read_regular_file(const std::string& path, std::uint64_t max_bytes = kNoCap,
                                                        Links links = Links::Follow, struct stat* opened = nullptr);
// The same for the entry `name` of the folder open at `folder_fd` (AT_FDCWD: `name` is a path as above).
std::expected<std::string, ReadError> read_regular_file_at(int folder_fd, const std::string& name,
                                                           std::uint64_t max_bytes = kNoCap,
                                                           Links links = Links::Follow, struct stat* opened = nullptr);

// rename(2) that never replaces what is at `to` (RENAME_NOREPLACE); where the file system refuses the
// flag, a check that `to` is free and a plain rename. Gives 0 or the error number.
int rename_without_replacing(const std::string& from, const std::string& to);

// Writes all of `bytes` to `fd`; 0, or the error number of the write that failed. Interrupted writes retry.
int write_all(int fd, std::string_view bytes);

// Appends the rest of `fd` to `out`, stopping once more than `limit` bytes are in `out` (the caller sees
// the size go past its limit). Gives 0, or the error number of a failed read; interrupted reads retry.
int read_all(int fd, std::string& out, std::uint64_t limit = kNoCap);

// One entry of a folder: its name's bytes and its type as the listing gives it (DT_DIR, DT_REG, DT_LNK,
// ...). Where the file system does not say, the type comes from the entry itself, links not followed;
// DT_UNKNOWN only when that fails too.
struct FolderEntry {
    std::string name;
    unsigned char type = 0;
};

// Hands each entry of the folder open at `folder_fd` (which stays the caller's) to `take`: its name and
// its type as in FolderEntry, without "." and "..", in the order the system lists them. Gives 0, or the
// error number of a failed read; the entries handed before it stay handed.
int each_folder_entry(int folder_fd, const std::function<void(std::string_view, unsigned char)>& take);

// The same for a folder descriptor that nothing has read yet (fresh from open), read directly without the
// duplicate that `each_folder_entry` makes: a walk over many folders saves its calls. The descriptor is
// read to its end.
int each_entry_of_unread_folder(int folder_fd, const std::function<void(std::string_view, unsigned char)>& take);

// Appends the entries of the folder open at `folder_fd` (which stays the caller's) to `entries`, without
// "." and "..", in the order the system lists them. Gives 0, or the error number of a failed read; the
// entries read before it stay.
int list_folder(int folder_fd, std::vector<FolderEntry>& entries);

// The names in a folder, without "." and "..", in the order the system lists them; the error number
// when the folder cannot be listed.
std::expected<std::vector<std::string>, int> folder_names(const std::string& folder);

}  // namespace qv::fsio
