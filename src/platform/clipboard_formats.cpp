/*
 * Translates between paths and the clipboard's list formats, on plain strings and without state.
 * offer_files fills every format in one pass and fails on the first path it cannot write. Reading
 * is lenient instead: lines_of cuts the data up, and append_paths skips each line that
 * local_path_of does not accept.
 */
#include "platform/clipboard_formats.hpp"

#include <glib.h>

#include <memory>

namespace qv::platform {

namespace {

// Strings allocated by GLib have to be released with g_free, not delete.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

// Lines split at LF, each without a trailing CR; a final empty line is no line.
std::vector<std::string_view> lines_of(std::string_view data) {
    // Some writers end the data with a NUL.
    while (!data.empty() && data.back() == '\0')
        data.remove_suffix(1);
    // The views point into the caller's data and must not outlive it. For "a\r\nb\n" the first
    // line ends at 2 and loses its CR, the second runs from 3 to 4, and at becomes 5, the size, so
    // no empty third line appears.
    std::vector<std::string_view> lines;
    std::size_t at = 0;
    while (at < data.size()) {
        std::size_t end = data.find('\n', at);
        if (end == std::string_view::npos) end = data.size();
        std::string_view line = data.substr(at, end - at);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        at = end + 1;
    }
    return lines;
}

void append_paths(std::vector<std::string>& paths, const std::vector<std::string_view>& uri_lines) {
    for (const auto line : uri_lines) {
        if (line.empty() || line.starts_with('#')) continue;
        if (auto path = local_path_of(line)) paths.push_back(std::move(*path));
    }
}

}  // namespace

std::optional<std::string> local_path_of(std::string_view uri) {
    const std::string text(uri);
    char* host = nullptr;
    GText path(g_filename_from_uri(text.c_str(), &host, nullptr));
    const GText host_text(host);
    if (!path) return std::nullopt;
    if (host_text && std::string_view(host_text.get()) != "localhost") return std::nullopt;
    return std::string(path.get());
}

Result<ClipboardOffer> offer_files(const std::vector<std::string>& paths, bool cut) {
    ClipboardOffer offer;
    offer.copied_files = cut ? "cut" : "copy";
    offer.kde_cut = cut ? "1" : "0";
    for (const auto& path : paths) {
        // The NUL test comes first because c_str() would be read only up to it, and a shortened
        // path would be offered.
        if (path.find('\0') != std::string::npos || !g_path_is_absolute(path.c_str())) {
            return fail(text::kCouldNotBuildFileList);
        }
        const GText uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        if (!uri) return fail(text::kCouldNotBuildFileList);
        offer.copied_files.append("\n").append(uri.get());
        offer.uri_list.append(uri.get()).append("\r\n");
        if (!offer.text.empty()) offer.text += '\n';
        offer.text += path;
    }
    return offer;
}

std::optional<ClipboardFileList> read_copied_files(std::string_view data) {
    const auto lines = lines_of(data);
    // Nothing here means another format, and the reader tries the URI list next; "copy" alone is a
    // valid, empty list.
    if (lines.empty() || (lines.front() != "copy" && lines.front() != "cut")) return std::nullopt;
    ClipboardFileList list;
    list.cut = lines.front() == "cut";
    append_paths(list.paths, {lines.begin() + 1, lines.end()});
    return list;
}

std::vector<std::string> read_uri_list(std::string_view data) {
    std::vector<std::string> paths;
    append_paths(paths, lines_of(data));
    return paths;
}

bool read_kde_cut(std::string_view data) {
    // Only the first byte counts, so a trailing NUL does no harm and empty data means copy.
    return data.starts_with('1');
}

}  // namespace qv::platform
