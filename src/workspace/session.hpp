// workspace/session.hpp — the editor's open tabs between runs: session.json (every tab without its
// text, the selected tab, the page's panel layouts and side-panel state) and the `session` folder with
// one buffer file "<id>.sql" per tab holding its text. Restoring both is session_restore.hpp.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "workspace/session_values.hpp"
#include "workspace/stored_param.hpp"

namespace qv::workspace {

inline constexpr std::string_view kSessionFile = "session.json";
inline constexpr std::string_view kSessionFolder = "session";
// A text longer than this (in UTF-8 bytes) is kept only when the page marks it essential.
inline constexpr std::size_t kNonEssentialBufferLimit = 1'048'576;
// The most of any one file the restore reads (session.json, a buffer, a tab's file): a larger one
// would hold up or bring down every start. What is not read is never deleted.
inline constexpr std::uint64_t kRestoreReadLimit = std::uint64_t{64} << 20;
// The most of all buffers together that one start reads. The page gets them in one reply and holds each
// text again in its editor, so a start over several large buffers would take minutes and gigabytes:
// four buffers at the cap still fit, which no tab's text needs to outgrow.
inline constexpr std::uint64_t kRestoreBuffersBudget = std::uint64_t{256} << 20;

namespace text {
inline constexpr std::string_view kNoSessionDir = "Failed to resolve the session directory";
inline constexpr std::string_view kRefusingBuffer = "Refusing to write a buffer for ";
inline constexpr std::string_view kWriteFailed = "Failed to write ";
inline constexpr std::string_view kDeleteFailed = "Failed to delete ";
inline constexpr std::string_view kReadFailed = "Failed to read ";
inline constexpr std::string_view kRefusingUnreadBuffer = "Refusing to write over a buffer not read at start: ";
// "Not read at start: <reason>. It is kept in <path>." (", and it could not be set aside: it is in <path>.")
inline constexpr std::string_view kUnreadStart = "Not read at start: ";
inline constexpr std::string_view kUnreadKeptAside = ". It is kept in ";
inline constexpr std::string_view kUnreadKeptInPlace = ", and it could not be set aside: it is in ";
}  // namespace text

// Why a start did not read a tab's own text whole: the key stored in session.json and its words.
struct UnreadReason {
    std::string_view key;
    std::string_view words;
};
namespace unread {
inline constexpr UnreadReason kTooLarge{"tooLarge", "its unsaved text was larger than 64 MiB"};
inline constexpr UnreadReason kNotUtf8{"notUtf8", "its unsaved text was not UTF-8 (the tab shows it converted)"};
inline constexpr UnreadReason kOverBudget{
    "overBudget", "its unsaved text did not fit in the 256 MiB that a start reads of all tabs together"};
inline constexpr UnreadReason kReasons[] = {kTooLarge, kNotUtf8, kOverBudget};
}  // namespace unread

// A tab's own unsaved text that a start did not read whole, and where it is kept. Stored with the tab,
// so that the tab says so at every start until it is saved to a file or closed.
struct SetAside {
    std::string reason;  // an UnreadReason's key
    std::string path;    // as shown to the person
    // It could not be moved, so it is still the tab's buffer: nothing writes over it (see hold_unread_buffer).
    bool in_place = false;

    static constexpr std::string_view json_name = "SetAside";
    static constexpr auto json_fields() {
        return std::tuple{json::required("reason", &SetAside::reason), json::required("path", &SetAside::path),
                          json::defaulted("inPlace", &SetAside::in_place)};
    }
    bool operator==(const SetAside&) const = default;
};

// "Not read at start: <why>. It is kept in <path>." for each, one after the other.
std::string unread_notice(const std::vector<SetAside>& set_aside);

struct SessionTab {
    std::string id;
    std::string title;
    std::optional<std::string> file_path;  // null for a tab never saved to a file
    bool dirty = false;
    std::optional<std::string> encoding;  // as found when the file was read
    std::vector<StoredParam> params;
    OpaqueJson view_state;
    bool gone = false;  // its file was found gone from disk; until it is saved to a file again
    // Its file was not read when the tab was restored (too large): its text is not the file's.
    bool unread = false;
    // The version of its file the tab last read or wrote (core/fs's stamp): a dirty tab is saved over
    // that version only, in a later run too. None in files written before it was kept.
    std::optional<std::string> stamp;
    // Its own unsaved texts that a start set aside; none in files written before they were kept.
    std::vector<SetAside> set_aside;

    static constexpr std::string_view json_name = "SessionTab";
    static constexpr auto json_fields() {
        using T = SessionTab;
        return std::tuple{
            // Its identity and caption must read; a value of another type in the rest (a hand edit, a
            // later or earlier version) costs only that value, not every tab. A `dirty` that does not
            // read counts as dirty, so that a buffer's unsaved text is never traded for its file's; an
            // `unread` that does not read counts as unread, so that a save asks before replacing the file.
            json::defaulted("id", &T::id),
            json::defaulted("title", &T::title),
            json::forgiving("filePath", &T::file_path),
            json::forgiving_as("dirty", &T::dirty, true),
            json::forgiving("encoding", &T::encoding),
            json::forgiving("params", &T::params),
            json::forgiving("viewState", &T::view_state),
            json::forgiving("gone", &T::gone),
            json::forgiving_as("unread", &T::unread, true),
            json::forgiving("stamp", &T::stamp),
            json::forgiving("setAside", &T::set_aside),
        };
    }
    bool operator==(const SessionTab&) const = default;
};

struct Session {
    std::vector<SessionTab> tabs;
    std::optional<std::string> active_tab_id;
    PanelLayouts layout;
    std::optional<bool> sidebar_open;  // null until the page first sets it

    static constexpr std::string_view json_name = "Session";
    static constexpr auto json_fields() {
        using S = Session;
        // The tabs must read (a session whose tabs do not is recovered from the buffers); the page's
        // own values are forgiven as a tab's are.
        return std::tuple{
            json::defaulted("tabs", &S::tabs),
            json::forgiving("activeTabId", &S::active_tab_id),
            json::forgiving("layout", &S::layout),
            json::forgiving("sidebarOpen", &S::sidebar_open),
        };
    }
    bool operator==(const Session&) const = default;
};

// The `session` folder of the data directory, created when missing.
Result<std::filesystem::path> session_dir(const store::DataDir& dir);

// Whether a tab id names a buffer file: 1 to 64 ASCII letters, digits, "-" or "_".
bool is_buffer_name(std::string_view id);
// "<folder>/<id>.sql", or nothing when the id breaks the rule (checked before any path is formed).
std::optional<std::filesystem::path> tab_buffer_path(const std::filesystem::path& folder, std::string_view id);

// Deletes every buffer file in `folder` whose id is not kept; other files are never touched.
Status prune_tab_buffers(const std::filesystem::path& folder, const std::set<std::string, std::less<>>& keep);

// A buffer a start did not read whole is renamed "<id>.unread.sql" (or "<id>.unread-<n>.sql", and past
// those a random name), a name no pruning or later write touches. One that cannot be moved is held.
SetAside set_unread_buffer_aside(const std::filesystem::path& folder, std::string_view id, const UnreadReason& why);

// A buffer left in place though a start did not read it whole: for the rest of the run no write, delete or
// pruning touches it, whatever the page asks. The page's own mark of it is the first witness; this is the
// second, so that one reading gone wrong cannot lose the text.
void hold_unread_buffer(const std::filesystem::path& folder, std::string_view id);

// Writes the tab's text, or drops its buffer when the text is not essential and over the limit.
Status save_tab_buffer(const store::DataDir& dir, std::string_view id, std::string_view text, bool essential);
Status delete_tab_buffer(const store::DataDir& dir, std::string_view id);
// Replaces session.json, then deletes the buffers of tabs that are not in it (none when the file it
// replaced did not read).
Status save_session(const store::DataDir& dir, const Session& session);

// `id` as a quoted literal: double quotes, backslash escapes for quotes, backslashes and controls.
std::string quoted_literal(std::string_view id);

}  // namespace qv::workspace
