// workspace/session_restore.hpp — `load_session`: the tabs of session.json reopened at start-up, each
// with the text of its buffer or of its file as the restore rules choose, the titles of the tabs that
// could not be reopened, and the pruning of buffers that no reopened tab owns.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "workspace/session.hpp"

namespace qv::workspace {

namespace text {
inline constexpr std::string_view kUnreadTooLarge =
    "Not read at start: the file was larger than 64 MiB. Open it from the explorer to read it.";
// The title of a tab recovered from a buffer that an unreadable session.json names no title for.
inline constexpr std::string_view kRecoveredTitle = "recovered-";
}  // namespace text

struct RestoredTab {
    std::string id;
    std::string title;
    std::string sql;
    bool dirty = false;
    std::optional<std::string> file_path;
    std::optional<std::string> encoding;  // the decoded file's when the text came from the file
    std::vector<StoredParam> params;
    OpaqueJson view_state;
    bool detached = false;  // stored clean, file gone, text from the buffer
    // The version of its file (core/fs's stamp) the editor hands back when it saves: the one a dirty tab
    // last read or wrote, as stored, else the one found now; none for a tab without a file, or when the
    // system cannot tell.
    std::optional<std::string> stamp;
    bool gone = false;  // stored as of a file gone, and its file (when it names one) is not back
    // Why a text was not read at start (kUnreadTooLarge for its file, or unread_notice of its own unsaved
    // texts set aside, at this start or an earlier one); when its text is not its file's, its stamp is
    // kNoFileStamp, so that a save asks before replacing a file it did not read.
    std::optional<std::string> unread;
    // Its own unsaved texts set aside, for the page to store with the tab until it is saved or closed.
    std::vector<SetAside> set_aside;

    static constexpr std::string_view json_name = "RestoredTab";
    static constexpr auto json_fields() {
        using T = RestoredTab;
        return std::tuple{
            json::defaulted("id", &T::id),
            json::defaulted("title", &T::title),
            json::defaulted("sql", &T::sql),
            json::defaulted("dirty", &T::dirty),
            json::defaulted("filePath", &T::file_path),
            json::defaulted("encoding", &T::encoding),
            json::defaulted("params", &T::params),
            json::defaulted("viewState", &T::view_state),
            json::defaulted("detached", &T::detached),
            json::defaulted("stamp", &T::stamp),
            json::defaulted("gone", &T::gone),
            json::defaulted("unread", &T::unread),
            json::defaulted("setAside", &T::set_aside),
        };
    }
    bool operator==(const RestoredTab&) const = default;
};

struct RestoredSession {
    std::vector<RestoredTab> tabs;
    std::optional<std::string> active_tab_id;
    PanelLayouts layout;
    std::optional<bool> sidebar_open;
    std::vector<std::string> dropped;  // titles of the stored tabs not reopened, in order
    // session.json did not read: the tabs are its buffers, each dirty and bound to no file.
    bool recovered = false;

    static constexpr std::string_view json_name = "RestoredSession";
    static constexpr auto json_fields() {
        using S = RestoredSession;
        return std::tuple{
            json::defaulted("tabs", &S::tabs),       json::defaulted("activeTabId", &S::active_tab_id),
            json::defaulted("layout", &S::layout),   json::defaulted("sidebarOpen", &S::sidebar_open),
            json::defaulted("dropped", &S::dropped), json::defaulted("recovered", &S::recovered),
        };
    }
};

// A tab file's text and the encoding it was found in.
struct FileText {
    std::string text;
    std::string encoding;
};
// Turns a tab file's bytes into text. The editor's decoder belongs to files/, which sits above the
// stores, so the app hands it in.
using DecodeFile = std::function<FileText(std::string_view bytes)>;

// How much more of the buffers a start may read (kRestoreBuffersBudget).
struct BufferBudget {
    std::uint64_t left = kRestoreBuffersBudget;
};

// A tab's buffer as a start takes it: its text, or why it was not read whole and where it is now.
struct StartBuffer {
    std::optional<std::string> text;  // as written, or converted when it was not UTF-8
    std::optional<SetAside> aside;    // over the cap, over what the budget has left, or not UTF-8
};
// A buffer not read whole is set aside (set_unread_buffer_aside); one that is not UTF-8 (which the
// program never writes: a hand edit, another program) is still shown, converted as a file is, while its
// bytes are kept as they were. A missing buffer gives neither.
StartBuffer read_start_buffer(const std::filesystem::path& folder, std::string_view id, const DecodeFile& decode,
                              BufferBudget& budget);

// Fails only when the session folder or the path of session.json cannot be resolved. A session.json
// that does not read prunes nothing: every buffer comes back as a tab (session_recovery.hpp).
Result<RestoredSession> load_session(const store::DataDir& dir, const DecodeFile& decode);

}  // namespace qv::workspace
