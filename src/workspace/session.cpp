/*
 * Keeps the session folder's buffer files and session.json in step with the open tabs. Ids are
 * checked before a path is built from them in `tab_buffer_path`, and both saving and deleting a
 * buffer go through it. A process-wide set of held paths is shared by the writing, deleting and
 * pruning code, which pass over or refuse a path found in it. Saving the session writes the record
 * first and prunes buffers second, so a failed write costs no buffer.
 */
#include "workspace/session.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/os_error.hpp"
#include "core/store/file_store.hpp"
#include "core/unicode/utf8.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::workspace {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBufferExtension = ".sql";
constexpr std::size_t kMaxBufferName = 64;

// The buffers held in this run (hold_unread_buffer), by path.
struct HeldBuffers {
    // Guards `paths`. It is not recursive, so code that holds it must not call `is_held`, which
    // locks it again.
    std::mutex mutex;
    // Paths are compared as text: a folder must be spelled the same when a buffer is held and when
    // it is asked about. Nothing here takes a path out again.
    std::set<std::string, std::less<>> paths;
};
// A function-local static, so it is built on first use and its initialization is thread-safe.
HeldBuffers& held_buffers() {
    static HeldBuffers held;
    return held;
}

bool is_held(const fs::path& file) {
    HeldBuffers& held = held_buffers();
    std::lock_guard lock(held.mutex);
    return held.paths.contains(file.string());
}

std::string_view reason_words(std::string_view key) {
    for (const UnreadReason& reason : unread::kReasons)
        if (reason.key == key) return reason.words;
    return "its unsaved text was not read";  // a reason a later version stored
}

}  // namespace

// Gives one sentence per entry, joined by a space, and an empty string when nothing was set aside.
std::string unread_notice(const std::vector<SetAside>& set_aside) {
    std::string out;
    for (const SetAside& aside : set_aside) {
        if (!out.empty()) out += ' ';
        out += text::kUnreadStart;
        out += reason_words(aside.reason);
        out += aside.in_place ? text::kUnreadKeptInPlace : text::kUnreadKeptAside;
        out += aside.path + ".";
    }
    return out;
}

// An id that names no buffer is ignored: save, delete and pruning refuse or skip such an id
// anyway.
void hold_unread_buffer(const fs::path& folder, std::string_view id) {
    auto file = tab_buffer_path(folder, id);
    if (!file) return;
    HeldBuffers& held = held_buffers();
    std::lock_guard lock(held.mutex);
    held.paths.insert(file->string());
}

// Asks the store for the path of a file in the folder and takes its parent. The name "probe"
// serves only to form that path; no file of that name is written here.
Result<fs::path> session_dir(const store::DataDir& dir) {
    auto probe = store::store_dir_path(dir, kSessionFolder, "probe");
    if (!probe) return fail(probe.error());
    if (!probe->has_parent_path()) return fail(text::kNoSessionDir);
    return probe->parent_path();
}

// With dots and slashes refused, an id can neither leave the folder nor look like a set-aside
// name: "a.unread.sql" without its extension is "a.unread", which fails here, so pruning passes it
// by.
bool is_buffer_name(std::string_view id) {
    if (id.empty() || id.size() > kMaxBufferName) return false;
    for (char c : id) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<fs::path> tab_buffer_path(const fs::path& folder, std::string_view id) {
    if (!is_buffer_name(id)) return std::nullopt;
    return folder / (std::string(id) + std::string(kBufferExtension));
}

Status prune_tab_buffers(const fs::path& folder, const std::set<std::string, std::less<>>& keep) {
    auto names = fsio::folder_names(folder.string());
    if (!names) {
        // A folder that does not exist has nothing to prune, so this counts as success.
        if (names.error() == ENOENT) return {};
        return fail(std::string(text::kReadFailed) + folder.string() + ": " + os_error_text(names.error()));
    }
    for (const std::string& name : *names) {
        // Exactly "<id>.sql": a name with another dot, another extension or "SQL" is not a buffer.
        if (!name.ends_with(kBufferExtension)) continue;
        // A view into `name`, valid for this turn of the loop; the sets' transparent `std::less<>`
        // lets it be looked up without a copy.
        const std::string_view id = std::string_view(name).substr(0, name.size() - kBufferExtension.size());
        if (!is_buffer_name(id) || keep.contains(id) || is_held(folder / name)) continue;
        ::unlink((folder / name).c_str());  // a file that cannot go stays until the next pruning
    }
    return {};
}

// The id is not checked here, so the caller must have done so, as `read_start_buffer` does through
// `tab_buffer_path`.
SetAside set_unread_buffer_aside(const fs::path& folder, std::string_view id, const UnreadReason& why) {
    const fs::path buffer = folder / (std::string(id) + std::string(kBufferExtension));
    // Numbered names first, as a person would look for them; past those a random one, so that names
    // taken never leave the text in place.
    constexpr int kNames = 101;
    // For id "a" the names tried are "a.unread.sql", then "a.unread-2.sql" up to
    // "a.unread-100.sql", and at n = 101 one with a fresh UUID.
    for (int n = 1; n <= kNames; ++n) {
        const std::string suffix = n == 1        ? ".unread"
                                   : n == kNames ? ".unread-" + uuid::simple(uuid::new_v4())
                                                 : ".unread-" + std::to_string(n);
        const fs::path aside = folder / (std::string(id) + suffix + std::string(kBufferExtension));
        const int error_number = fsio::rename_without_replacing(buffer.string(), aside.string());
        if (error_number == 0) return {std::string(why.key), fsio::shown_path(aside.string()), false};
        // Only a taken name is worth another try; any other error ends the loop, and the buffer is
        // held where it is.
        if (error_number != EEXIST) break;
    }
    hold_unread_buffer(folder, id);
    return {std::string(why.key), fsio::shown_path(buffer.string()), true};
}

Status save_tab_buffer(const store::DataDir& dir, std::string_view id, std::string_view buffer_text, bool essential) {
    auto folder = session_dir(dir);
    if (!folder) return fail(folder.error());
    auto file = tab_buffer_path(*folder, id);
    if (!file) return fail(std::string(text::kRefusingBuffer) + quoted_literal(id));
    if (is_held(*file)) return fail(std::string(text::kRefusingUnreadBuffer) + fsio::shown_path(file->string()));
    // The limit itself still fits: 1,048,576 bytes are written, while 1,048,577 are only when
    // essential. Dropping the buffer also returns success, so the caller is not told that the text
    // was not kept.
    if (essential || buffer_text.size() <= kNonEssentialBufferLimit) {
        // Through a temporary file: a crash mid-write must not truncate the only copy of unsaved text.
        if (store::WriteStatus written = store::write_file_atomic(*file, buffer_text); !written) {
            return fail(std::string(text::kWriteFailed) + file->string() + ": " + written.error().system_text());
        }
        return {};
    }
    ::unlink(file->c_str());  // too large to keep and not essential: whatever was kept goes
    return {};
}

Status delete_tab_buffer(const store::DataDir& dir, std::string_view id) {
    auto folder = session_dir(dir);
    if (!folder) return fail(folder.error());
    auto file = tab_buffer_path(*folder, id);
    // Unlike a save, which fails on a bad id or a held buffer, a delete reports success and leaves
    // everything as it is.
    if (!file || is_held(*file)) return {};
    // A buffer already gone is what the caller wanted, so ENOENT is no failure.
    if (::unlink(file->c_str()) != 0 && errno != ENOENT) {
        return fail(std::string(text::kDeleteFailed) + file->string() + ": " + os_error_text(errno));
    }
    return {};
}

Status save_session(const store::DataDir& dir, const Session& session) {
    auto file = store::store_file_path(dir, kSessionFile);
    if (!file) return fail(file.error());
    bool replaced_unreadable = false;
    {
        // Held from reading the old file to writing the new one, so that what is kept aside is
        // what gets replaced, as far as other users of this lock go. It is released before
        // pruning.
        auto guard = store::lock_store_file(*file);
        store::StoredRecord<Session> old = store::read_stored_quietly<Session>(*file, nullptr, kRestoreReadLimit);
        replaced_unreadable = old.unreadable;
        if (old.too_large) {
            store::keep_too_large(*file);
        } else if (replaced_unreadable) {
            store::keep_unreadable(*file, old.bytes);
        }
        const std::string document = json::to_json(session, json::Layout::Pretty);
        if (store::WriteStatus written = store::write_file_atomic(*file, document); !written) {
            return fail(written.error().text());
        }
    }
    // The file replaced did not read, so which buffers it owned is not known: none goes with this save.
    if (replaced_unreadable) return {};
    // Reached only once the new session.json is in place. A failure from here on is returned
    // although the session itself was saved.
    auto folder = session_dir(dir);
    if (!folder) return fail(folder.error());
    std::set<std::string, std::less<>> keep;
    for (const auto& tab : session.tabs)
        keep.insert(tab.id);
    return prune_tab_buffers(*folder, keep);
}

std::string quoted_literal(std::string_view id) {
    std::string out = "\"";
    // No increment in the header: `next_code_point` moves `i` past what it read, and `start`
    // remembers where that began. Each `continue` in the switch goes on with this loop.
    for (std::size_t i = 0; i < id.size();) {
        const std::size_t start = i;
        const char32_t cp = unicode::next_code_point(id, i);
        switch (cp) {
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
            char escaped[16];
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", static_cast<unsigned>(cp));
            out += escaped;
        } else {
            // Copies the original bytes rather than encoding `cp` again, so a character of several
            // bytes goes through unchanged.
            out.append(id.substr(start, i - start));
        }
    }
    out += '"';
    return out;
}

}  // namespace qv::workspace
