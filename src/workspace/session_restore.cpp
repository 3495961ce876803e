#include "workspace/session_restore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/store/file_store.hpp"
#include "core/unicode/utf8.hpp"
#include "workspace/session_recovery.hpp"

namespace qv::workspace {

namespace fs = std::filesystem;

namespace {

// A buffer's text, when it reads as UTF-8 text; one over the restore's limit is not read at all.
struct Buffer {
    std::optional<std::string> text;
    bool too_large = false;
};

Buffer read_buffer(const fs::path& folder, std::string_view id) {
    auto file = tab_buffer_path(folder, id);
    if (!file) return {};
    auto bytes = fsio::read_regular_file(file->string(), kRestoreReadLimit);
    if (!bytes) return {std::nullopt, bytes.error().kind == fsio::ReadError::Kind::TooLarge};
    if (!unicode::is_valid_utf8(*bytes)) return {};
    return {std::move(*bytes)};
}

struct TabFile {
    std::optional<FileText> text;  // none when the file was not read
    std::optional<std::string> stamp;
    bool regular = false;    // a regular file is at its path (a FIFO, a device or a folder is no file of a tab)
    bool too_large = false;  // it was not read for its size
};

// The file's text only when it is wanted; its stamp always, for the editor's next save. The tab's path
// is stored as the page holds paths: carried. A file over the restore's limit is not read.
TabFile read_tab_file(const std::string& carried, bool wanted, const DecodeFile& decode) {
    const auto path = fsio::path_bytes(carried);
    if (!path) return {};
    TabFile file;
    if (wanted) {
        struct stat opened {};
        auto bytes = fsio::read_regular_file(*path, kRestoreReadLimit, fsio::Links::Follow, &opened);
        if (bytes) return {decode(*bytes), fsio::file_stamp(opened), true, false};
        file.too_large = bytes.error().kind == fsio::ReadError::Kind::TooLarge;
    }
    file.stamp = fsio::stamp_at(*path, &file.regular);
    return file;
}

struct Outcome {
    std::string sql;
    std::optional<std::string> encoding;
    bool dirty = false;
    bool detached = false;
    // Why a text of the tab was not read (its file's, or its own unsaved text); no version of its file
    // is then the tab's.
    std::optional<std::string> unread = std::nullopt;
};

// A tab stored as of a file gone keeps that mark, unless the file it names is back on disk: a regular
// file, not whatever else may have taken its name. An unread tab names no version of its file.
RestoredTab reopened(const SessionTab& stored, Outcome outcome, TabFile& file) {
    const bool file_there = file.regular;
    if (outcome.unread && file_there) file.stamp = std::string(fsio::kNoFileStamp);
    return {stored.id,
            stored.title,
            std::move(outcome.sql),
            outcome.dirty,
            stored.file_path,
            std::move(outcome.encoding),
            stored.params,
            stored.view_state,
            outcome.detached,
            std::move(file.stamp),
            stored.gone && !file_there,
            std::move(outcome.unread)};
}

// The version a dirty tab's text was made from, when stored: a file another program changed since, in
// this run or between two, is then not replaced unasked. A stamp that differs from the file's now only
// in the device's number (which a file system may be given anew at each mount) is the same version.
void keep_version_read(const SessionTab& stored, TabFile& file) {
    if (!stored.stamp) return;
    if (file.stamp && fsio::same_version_on_any_mount(*stored.stamp, *file.stamp)) return;
    file.stamp = stored.stamp;
}

// The restore rules: a dirty tab prefers its buffer, a clean tab its file. The file is read only when
// its text can win, or when it must tell the encoding a dirty tab's text is to be saved in. A buffer too
// large to read is set aside, never pruned, and its tab comes back empty, saying where it is.
std::optional<RestoredTab> restore_tab(const SessionTab& stored, const fs::path& folder, const DecodeFile& decode) {
    const Buffer buffer = read_buffer(folder, stored.id);
    const bool has_file = stored.file_path.has_value();
    const bool buffer_wins = stored.dirty && buffer.text;
    const bool buffer_unread = stored.dirty && buffer.too_large;
    TabFile file;
    if (has_file) {
        const bool file_wanted = !buffer_unread && (!buffer_wins || !stored.encoding);
        file = read_tab_file(*stored.file_path, file_wanted, decode);
    }
    const auto unread_buffer = [&] {
        return reopened(stored, {"", stored.encoding, false, false, set_unread_buffer_aside(folder, stored.id)}, file);
    };
    if (buffer_unread) return unread_buffer();
    if (buffer_wins) {
        // Without its stored encoding, the text is saved in the one its file is found in, as on open.
        std::optional<std::string> encoding = stored.encoding;
        if (!encoding && file.text) encoding = std::move(file.text->encoding);
        keep_version_read(stored, file);
        std::optional<std::string> unread;
        if (stored.unread && file.regular) unread = std::string(text::kUnreadTooLarge);
        return reopened(stored, {*buffer.text, std::move(encoding), true, false, std::move(unread)}, file);
    }
    // Too large to read: the tab comes back empty and marked, and no stale buffer passes for the file.
    if (file.too_large) {
        return reopened(stored, {"", stored.encoding, false, false, std::string(text::kUnreadTooLarge)}, file);
    }
    if (file.text) {
        return reopened(stored, {std::move(file.text->text), std::move(file.text->encoding), false, false}, file);
    }
    if (buffer.text) return reopened(stored, {*buffer.text, stored.encoding, has_file, has_file}, file);
    if (buffer.too_large) return unread_buffer();
    if (has_file) return std::nullopt;  // its file is gone and nothing else holds its text
    return reopened(stored, {"", stored.encoding, false, false}, file);
}

// "<id>.sql.tmp" left by a buffer write that never finished; no save runs while the session loads.
void remove_stale_temporary_files(const fs::path& folder) {
    auto names = fsio::folder_names(folder.string());
    if (!names) return;
    constexpr std::string_view kTemporary = ".sql.tmp";
    for (const std::string& name : *names) {
        if (name.ends_with(kTemporary) &&
            is_buffer_name(std::string_view(name).substr(0, name.size() - kTemporary.size()))) {
            ::unlink((folder / name).c_str());
        }
    }
}

}  // namespace

Result<RestoredSession> load_session(const store::DataDir& dir, const DecodeFile& decode) {
    auto folder = session_dir(dir);
    if (!folder) return fail(folder.error());
    auto file = store::store_file_path(dir, kSessionFile);
    if (!file) return fail(file.error());
    // Missing: the empty session. Unreadable or too large to read (reported, and kept as
    // "session.json.bad" by the save that replaces it): it tells nothing about which buffers are owned,
    // so each one comes back as a tab.
    store::StoredRecord<Session> stored = store::read_stored_or_default<Session>(*file, kRestoreReadLimit);
    if (stored.unreadable) {
        RestoredSession out = recover_session(*folder, stored.bytes, decode);
        remove_stale_temporary_files(*folder);
        return out;
    }

    RestoredSession out;
    out.layout = std::move(stored.record.layout);
    out.sidebar_open = stored.record.sidebar_open;
    std::set<std::string, std::less<>> kept;
    for (const auto& tab : stored.record.tabs) {
        std::optional<RestoredTab> restored;
        if (is_buffer_name(tab.id)) restored = restore_tab(tab, *folder, decode);
        if (!restored) {
            out.dropped.push_back(tab.title);
            continue;
        }
        kept.insert(restored->id);
        out.tabs.push_back(std::move(*restored));
    }
    if (stored.record.active_tab_id && kept.contains(*stored.record.active_tab_id)) {
        out.active_tab_id = stored.record.active_tab_id;
    }
    (void)prune_tab_buffers(*folder, kept);
    remove_stale_temporary_files(*folder);
    return out;
}

}  // namespace qv::workspace
