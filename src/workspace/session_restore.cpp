#include "workspace/session_restore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Why a buffer the read refused for its size was not read: the cap, or what the budget had left.
const UnreadReason& size_reason(const fs::path& file, const BufferBudget& budget) {
    if (budget.left >= kRestoreReadLimit) return unread::kTooLarge;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return !error && size <= kRestoreReadLimit ? unread::kOverBudget : unread::kTooLarge;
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
// file, not whatever else may have taken its name. An unread tab names no version of its file. The texts
// of the tab set aside, at this start or before, are named before any other reason.
RestoredTab reopened(const SessionTab& stored, Outcome outcome, TabFile& file, std::vector<SetAside> set_aside) {
    const bool file_there = file.regular;
    if (outcome.unread && file_there) file.stamp = std::string(fsio::kNoFileStamp);
    if (!set_aside.empty()) outcome.unread = unread_notice(set_aside);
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
            std::move(outcome.unread),
            std::move(set_aside)};
}

// The version a dirty tab's text was made from, when stored: a file another program changed since, in
// this run or between two, is then not replaced unasked. A stamp that differs from the file's now only
// in the device's number (which a file system may be given anew at each mount) is the same version.
void keep_version_read(const SessionTab& stored, TabFile& file) {
    if (!stored.stamp) return;
    if (file.stamp && fsio::same_version_on_any_mount(*stored.stamp, *file.stamp)) return;
    file.stamp = stored.stamp;
}

// The texts of the tab set aside before, and the one of this start when its buffer was read (`buffer`).
// A buffer once left in place is what was read again: only where it is now counts. One still in place,
// and one not looked at in this start, stay held.
std::vector<SetAside> set_aside_of(const SessionTab& stored, const fs::path& folder, const StartBuffer* buffer) {
    std::vector<SetAside> out = stored.set_aside;
    if (buffer) {
        std::erase_if(out, [](const SetAside& aside) { return aside.in_place; });
        if (buffer->aside && std::find(out.begin(), out.end(), *buffer->aside) == out.end()) {
            out.push_back(*buffer->aside);
        }
    }
    for (const SetAside& aside : out)
        if (aside.in_place) hold_unread_buffer(folder, stored.id);
    return out;
}

// The restore rules: a dirty tab prefers its buffer, a clean tab its file. The buffer is read only when
// its text can win, the file only when its text can win or when it must tell the encoding a dirty tab's
// text is to be saved in. A buffer not read whole is set aside, never pruned: its tab comes back without
// it (or with it converted, when it was not UTF-8), saying where it is.
std::optional<RestoredTab> restore_tab(const SessionTab& stored, const fs::path& folder, const DecodeFile& decode,
                                       BufferBudget& budget) {
    const bool has_file = stored.file_path.has_value();
    TabFile file;
    // The file's text; too large to read, the tab comes back empty and marked, and no stale buffer passes
    // for the file.
    const auto from_file = [&](std::vector<SetAside> set_aside) -> RestoredTab {
        if (file.too_large) {
            return reopened(stored, {"", stored.encoding, false, false, std::string(text::kUnreadTooLarge)}, file,
                            std::move(set_aside));
        }
        return reopened(stored, {std::move(file.text->text), std::move(file.text->encoding), false, false}, file,
                        std::move(set_aside));
    };
    if (has_file && !stored.dirty) {
        file = read_tab_file(*stored.file_path, true, decode);
        if (file.too_large || file.text) return from_file(set_aside_of(stored, folder, nullptr));
    }
    StartBuffer buffer = read_start_buffer(folder, stored.id, decode, budget);
    std::vector<SetAside> set_aside = set_aside_of(stored, folder, &buffer);
    // Not read whole and not shown: the tab comes back empty and clean, its text not its file's.
    const auto unread_buffer = [&] {
        return reopened(stored, {"", stored.encoding, false, false, unread_notice({*buffer.aside})}, file, set_aside);
    };
    if (stored.dirty) {
        if (has_file) {
            const bool file_wanted = buffer.text ? !stored.encoding : !buffer.aside;
            file = read_tab_file(*stored.file_path, file_wanted, decode);
        }
        if (buffer.text) {
            // Without its stored encoding, the text is saved in the one its file is found in, as on open.
            std::optional<std::string> encoding = stored.encoding;
            if (!encoding && file.text) encoding = std::move(file.text->encoding);
            keep_version_read(stored, file);
            // A tab marked unread for a text of its own set aside read its file, or names no version of it
            // through its stamp: only a mark without one is about its file.
            std::optional<std::string> unread;
            if (stored.unread && stored.set_aside.empty() && file.regular) unread = std::string(text::kUnreadTooLarge);
            return reopened(stored, {std::move(*buffer.text), std::move(encoding), true, false, std::move(unread)},
                            file, std::move(set_aside));
        }
        if (buffer.aside) return unread_buffer();
        if (file.too_large || file.text) return from_file(std::move(set_aside));
    }
    if (buffer.text) {
        return reopened(stored, {std::move(*buffer.text), stored.encoding, has_file, has_file}, file,
                        std::move(set_aside));
    }
    if (buffer.aside) return unread_buffer();
    if (has_file) return std::nullopt;  // its file is gone and nothing else holds its text
    return reopened(stored, {"", stored.encoding, false, false}, file, std::move(set_aside));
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

StartBuffer read_start_buffer(const fs::path& folder, std::string_view id, const DecodeFile& decode,
                              BufferBudget& budget) {
    auto file = tab_buffer_path(folder, id);
    if (!file) return {};
    auto bytes = fsio::read_regular_file(file->string(), std::min(kRestoreReadLimit, budget.left));
    if (!bytes) {
        if (bytes.error().kind != fsio::ReadError::Kind::TooLarge) return {};
        return {std::nullopt, set_unread_buffer_aside(folder, id, size_reason(*file, budget))};
    }
    budget.left -= bytes->size();
    if (unicode::is_valid_utf8(*bytes)) return {std::move(*bytes), std::nullopt};
    return {decode(*bytes).text, set_unread_buffer_aside(folder, id, unread::kNotUtf8)};
}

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
    BufferBudget budget;
    for (const auto& tab : stored.record.tabs) {
        std::optional<RestoredTab> restored;
        if (is_buffer_name(tab.id)) restored = restore_tab(tab, *folder, decode, budget);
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
