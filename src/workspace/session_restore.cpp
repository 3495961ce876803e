#include "workspace/session_restore.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/store/file_store.hpp"
#include "core/unicode/utf8.hpp"

namespace qv::workspace {

namespace fs = std::filesystem;

namespace {

// A buffer counts only when it reads as UTF-8 text.
std::optional<std::string> read_buffer(const fs::path& folder, std::string_view id) {
    auto file = tab_buffer_path(folder, id);
    if (!file) return std::nullopt;
    auto bytes = fsio::read_regular_file(file->string());
    if (!bytes || !unicode::is_valid_utf8(*bytes)) return std::nullopt;
    return std::move(*bytes);
}

struct TabFile {
    std::optional<FileText> text;  // none when the file cannot be read
    std::optional<std::string> stamp;
    bool regular = false;  // a regular file is at its path (a FIFO, a device or a folder is no file of a tab)
};

// The file's text only when its text can win; its stamp always, for the editor's next save. The tab's
// path is stored as the page holds paths: carried.
TabFile read_tab_file(const std::string& carried, bool wanted, const DecodeFile& decode) {
    const auto path = fsio::path_bytes(carried);
    if (!path) return {};
    TabFile file;
    if (wanted) {
        struct stat opened {};
        if (auto bytes = fsio::read_regular_file(*path, fsio::kNoCap, fsio::Links::Follow, &opened)) {
            return {decode(*bytes), fsio::file_stamp(opened), true};
        }
    }
    file.stamp = fsio::stamp_at(*path, &file.regular);
    return file;
}

struct Outcome {
    std::string sql;
    std::optional<std::string> encoding;
    bool dirty = false;
    bool detached = false;
};

// A tab stored as of a file gone keeps that mark, unless the file it names is back on disk: a regular
// file, not whatever else may have taken its name.
RestoredTab reopened(const SessionTab& stored, Outcome outcome, TabFile& file) {
    const bool file_there = file.regular;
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
            stored.gone && !file_there};
}

// The restore rules: a dirty tab prefers its buffer, a clean tab its file. The file is read only when
// its text can win.
std::optional<RestoredTab> restore_tab(const SessionTab& stored, const fs::path& folder, const DecodeFile& decode) {
    const std::optional<std::string> buffer = read_buffer(folder, stored.id);
    const bool has_file = stored.file_path.has_value();
    const bool buffer_wins = stored.dirty && buffer;
    TabFile file;
    if (has_file) file = read_tab_file(*stored.file_path, !buffer_wins, decode);
    if (buffer_wins) return reopened(stored, {*buffer, stored.encoding, true, false}, file);
    if (file.text) {
        return reopened(stored, {std::move(file.text->text), std::move(file.text->encoding), false, false}, file);
    }
    if (buffer) return reopened(stored, {*buffer, stored.encoding, has_file, has_file}, file);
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
    // Missing or unreadable: the empty session (an unreadable one is reported, and kept as
    // "session.json.bad" by the save that replaces it).
    store::StoredRecord<Session> stored = store::read_stored_or_default<Session>(*file);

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
    // An unreadable session.json tells nothing about which buffers are owned: keep them all, so the
    // unsaved text of its tabs can still be recovered by hand.
    if (!stored.unreadable) (void)prune_tab_buffers(*folder, kept);
    remove_stale_temporary_files(*folder);
    return out;
}

}  // namespace qv::workspace
