// core/store/file_store.hpp — the JSON file store: every record kept between runs is one JSON file in
// the data directory (0700). Writes go to "<name>.tmp" (0600 for store files), are synced, replace the
// target in one rename, and the folder is synced. Readers either fall back to the record's default with
// one "[store] " line (and keep the unreadable file as "<name>.bad" before anything can overwrite it),
// or return the error (connections.json). One lock per file serialises load-change-save sequences.
#pragma once
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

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
// "<target>.tmp" beside the target ("store.tmp" when the path has no file name).
path temp_file_path(const path& target);

// Who may read a written file: store files are private to the user; a file the user saves elsewhere
// keeps the mode of the file it replaces (or the usual mode for a new one), and is written through a
// temporary file of a fresh name ("<name>.tmp-<random>") so no file of the user's is touched.
enum class FileMode { Private, KeepOrDefault };

// Writes `bytes` to `target` through its temporary file.
Status write_file_atomic(const path& target, std::string_view bytes, FileMode mode = FileMode::Private);

// Reading a store file: missing (nothing to read), failed (with the message), or its text.
struct StoreText {
    enum class State { Missing, Failed, Read } state = State::Missing;
    std::string text;     // the file's bytes when read (or when they were read but are not UTF-8)
    std::string message;  // "Failed to read <path>: <e>" when failed
};
StoreText read_store_text(const path& file);

// After a failed read or parse: the "[store] " line, and a copy of the bad bytes as "<name>.bad".
void report_unreadable(const path& file, const std::string& message, std::string_view bytes);

// The lock of one store file, held from load to save.
std::unique_lock<std::mutex> lock_store_file(const path& file);

template <class T>
Status write_json_atomic(const path& target, const T& record, FileMode mode = FileMode::Private) {
    return write_file_atomic(target, json::to_json(record, json::Layout::Pretty), mode);
}

// The stored record; its default when the file is missing, unreadable or malformed.
template <class T>
T read_json_or_default(const path& file) {
    StoreText stored = read_store_text(file);
    if (stored.state == StoreText::State::Missing) return T{};
    if (stored.state == StoreText::State::Failed) {
        report_unreadable(file, stored.message, stored.text);
        return T{};
    }
    auto parsed = json::parse_text<T>(stored.text);
    if (!parsed) {
        report_unreadable(file, std::string(text::kParseFailed) + file.string() + ": " + parsed.error(), stored.text);
        return T{};
    }
    return std::move(*parsed);
}

// The stored record, its default when the file is missing, or the read or parse error.
template <class T>
Result<T> read_json_strict(const path& file) {
    StoreText stored = read_store_text(file);
    if (stored.state == StoreText::State::Missing) return T{};
    if (stored.state == StoreText::State::Failed) return fail(stored.message);
    auto parsed = json::parse_text<T>(stored.text);
    if (!parsed) return fail(std::string(text::kParseFailed) + file.string() + ": " + parsed.error());
    return parsed;
}

// Load, change, save under the file's lock; gives the record as written. `change` returns a Status.
template <class T, class Change>
Result<T> update_json(const path& file, Change&& change) {
    auto guard = lock_store_file(file);
    T record = read_json_or_default<T>(file);
    if (Status changed = change(record); !changed) return fail(changed.error());
    if (Status written = write_json_atomic(file, record); !written) return fail(written.error());
    return record;
}

}  // namespace qv::store
