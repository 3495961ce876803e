// platform/clipboard_formats.hpp — the desktop's clipboard file lists, written and read: the "copy" or
// "cut" list of GNOME's file manager (and MATE's), the URI list with KDE's cut mark, and plain text.
// Only local file: URIs are paths. No GTK here.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace qv::platform {

namespace text {
inline constexpr std::string_view kClipboardBusy = "The clipboard is being used by another program";
inline constexpr std::string_view kCouldNotBuildFileList = "Couldn't build the clipboard file list";
inline constexpr std::string_view kCouldNotPutFiles = "Couldn't put the files on the clipboard";
inline constexpr std::string_view kCouldNotClear = "Couldn't clear the clipboard";
}  // namespace text

// The files on the clipboard, as paths (the file system's bytes), and whether they were cut.
struct ClipboardFileList {
    std::vector<std::string> paths;
    bool cut = false;
    bool operator==(const ClipboardFileList&) const = default;
};

namespace clipboard_format {
inline constexpr std::string_view kGnomeFiles = "x-special/gnome-copied-files";
inline constexpr std::string_view kMateFiles = "x-special/mate-copied-files";
inline constexpr std::string_view kUriList = "text/uri-list";
inline constexpr std::string_view kKdeCut = "application/x-kde-cutselection";
}  // namespace clipboard_format

// One file list in each format it is offered in.
struct ClipboardOffer {
    std::string copied_files;  // GNOME's and MATE's: "copy" or "cut", then one URI a line
    std::string uri_list;      // one URI a line, each ending in CRLF
    std::string kde_cut;       // "1" for cut, "0" for copy
    std::string text;          // the paths, one a line
};

// Every path must be absolute (and hold no NUL); otherwise text::kCouldNotBuildFileList.
Result<ClipboardOffer> offer_files(const std::vector<std::string>& paths, bool cut);

// GNOME's list; none when its first line is neither "copy" nor "cut".
std::optional<ClipboardFileList> read_copied_files(std::string_view data);
// The local paths of a URI list; comment lines and other URIs are left out.
std::vector<std::string> read_uri_list(std::string_view data);
// KDE's mark: "1" is a cut.
bool read_kde_cut(std::string_view data);

// A local file: URI (no host, or "localhost") as a path; none for anything else.
std::optional<std::string> local_path_of(std::string_view uri);

}  // namespace qv::platform
