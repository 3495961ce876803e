// core/store/file_store.hpp — the JSON file store: every record kept between runs is one JSON file in
// the data directory (0700). Writes go to "<name>.tmp" (0600 for store files), are synced, replace the
// target in one rename, and the folder is synced. Readers either fall back to the record's default with
// one "[store] " line, or return the error (connections.json); a read never writes. The save that would
// replace a store file that does not read as its record first keeps its bytes as "<name>.bad". One lock
// per file serialises load-change-save sequences.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "core/store/replacing_file.hpp"

namespace qv::store {

namespace text {
inline constexpr std::string_view kResolveFailed = "Failed to resolve app data dir: ";
inline constexpr std::string_view kCreateDataDirFailed = "Failed to create app data dir: ";
inline constexpr std::string_view kCreateFailed = "Failed to create ";
inline constexpr std::string_view kWriteFailed = "Failed to write ";
inline constexpr std::string_view kReplaceFailed = "Failed to replace ";
inline constexpr std::string_view kReadFailed = "Failed to read ";
inline constexpr std::string_view kParseFailed = "Failed to parse ";
inline constexpr std::string_view kUsingDefaults = " — using defaults";
}  // namespace text

using std::filesystem::path;

// The path of `name` in the data directory, which is created (0700) when missing.
Result<path> store_file_path(const DataDir& dir, std::string_view name);
// The path of `name` in `folder` of the data directory; the folder is created (0700) when missing.
Result<path> store_dir_path(const DataDir& dir, std::string_view folder, std::string_view name);
// Creates `folder` with its missing parents, each made here private to the user (0700); the system's
// wording of the failure.
Status make_private_dirs(const path& folder);

// Writes `bytes` to `target` through its temporary file. `written`, when given, gets the attributes of
// the file as written (a rename leaves them), taken before anyone else could change it.
WriteStatus write_file_atomic(const path& target, std::string_view bytes, FileMode mode = FileMode::Private,
                              struct stat* written = nullptr);

// Reading a store file: missing (nothing to read), failed (with the message), or its text.
struct StoreText {
    enum class State { Missing, Failed, Read } state = State::Missing;
    std::string text;        // the file's bytes when read (or when they were read but are not UTF-8)
    std::string message;     // "Failed to read <path>: <e>" when failed
    bool too_large = false;  // failed for holding more than the reader's cap: nothing of it was read
};
// At most `max_bytes` of it: a larger file is not read at all (its size is known before a byte is).
StoreText read_store_text(const path& file, std::uint64_t max_bytes = fsio::kNoCap);

// After a failed read or parse: the "[store] " line. Nothing is written.
void report_unreadable(const std::string& message);
// A value of `file` that a forgiving field took as absent: one "[store] " line.
void report_forgiven(const path& file, const std::string& note);

// Before a save replaces `file`, which did not read: its bytes go to "<name>.bad" (not rewritten while
// the copy holds the same bytes), with a "[store] " line. Nothing to keep when `bytes` is empty.
void keep_unreadable(const path& file, std::string_view bytes);
// The same for a file too large to read: it becomes "<name>.bad" itself, through a second link, so
// nothing is copied and `file` is never missing; the save's rename then takes only its first name.
void keep_too_large(const path& file);

// The lock of one store file, held from load to save.
std::unique_lock<std::mutex> lock_store_file(const path& file);

// A store file as a default reader found it.
template <class T>
struct StoredRecord {
    T record{};               // the stored record; its default when the file is missing or did not read
    bool unreadable = false;  // the file exists but did not read or parse (reported with one line)
    std::string bytes;        // then, what it held (empty when it could not be read at all)
    bool too_large = false;   // it was not read for holding more than the reader's cap
    // The values that forgiving fields took as absent, one note each (reported with one line each).
    std::vector<std::string> forgiven;
};

// Reads a store file without reporting anything; a file over `max_bytes` does not read.
template <class T>
StoredRecord<T> read_stored_quietly(const path& file, std::string* message = nullptr,
                                    std::uint64_t max_bytes = fsio::kNoCap) {
    StoreText stored = read_store_text(file, max_bytes);
    StoredRecord<T> out;
    if (stored.state == StoreText::State::Missing) return out;
    if (stored.state == StoreText::State::Read) {
        auto parsed = json::parse_text<T>(stored.text, &out.forgiven);
        if (parsed) {
            out.record = std::move(*parsed);
            return out;
        }
        if (message) *message = std::string(text::kParseFailed) + file.string() + ": " + parsed.error();
    } else if (message) {
        *message = std::move(stored.message);
    }
    out.unreadable = true;
    out.bytes = std::move(stored.text);
    out.too_large = stored.too_large;
    return out;
}

// The stored record; its default when the file is missing, or unreadable or malformed (one line).
template <class T>
StoredRecord<T> read_stored_or_default(const path& file, std::uint64_t max_bytes = fsio::kNoCap) {
    std::string message;
    StoredRecord<T> out = read_stored_quietly<T>(file, &message, max_bytes);
    if (out.unreadable) report_unreadable(message);
    for (const std::string& note : out.forgiven)
        report_forgiven(file, note);
    return out;
}

template <class T>
T read_json_or_default(const path& file) {
    return read_stored_or_default<T>(file).record;
}

// Writes the record's document. A store file (FileMode::Private) that is there but does not read as `T`
// is kept as "<name>.bad" first; a file the user chose is theirs to replace.
template <class T>
Status write_json_atomic(const path& target, const T& record, FileMode mode = FileMode::Private) {
    if (mode == FileMode::Private) {
        if (StoredRecord<T> old = read_stored_quietly<T>(target); old.unreadable) keep_unreadable(target, old.bytes);
    }
    if (WriteStatus written = write_file_atomic(target, json::to_json(record, json::Layout::Pretty), mode); !written) {
        return fail(written.error().text());
    }
    return {};
}

// The stored record, its default when the file is missing, or the read or parse error.
template <class T>
Result<T> read_json_strict(const path& file) {
    std::string message;
    StoredRecord<T> stored = read_stored_quietly<T>(file, &message);
    if (stored.unreadable) return fail(message);
    return std::move(stored.record);
}

// Load, change, save under the file's lock; gives the record as written. `change` returns a Status.
template <class T, class Change>
Result<T> update_json(const path& file, Change&& change) {
    auto guard = lock_store_file(file);
    StoredRecord<T> stored = read_stored_or_default<T>(file);
    if (Status changed = change(stored.record); !changed) return fail(changed.error());
    // The lock has kept the file as it was read, so what did not read is known without a second read.
    if (stored.unreadable) keep_unreadable(file, stored.bytes);
    const std::string document = json::to_json(stored.record, json::Layout::Pretty);
    if (WriteStatus written = write_file_atomic(file, document); !written) return fail(written.error().text());
    return std::move(stored.record);
}

}  // namespace qv::store
