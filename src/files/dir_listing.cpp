#include "files/dir_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "files/path_parts.hpp"

namespace qv::files {

namespace {

// ICU's mapping gives the same bytes for ASCII; most names are ASCII, and this path skips ICU for them.
std::string sort_key(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (static_cast<unsigned char>(c) >= 0x80) return unicode::lower_case(name);
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

void sort_entries(std::vector<DirEntry>& entries) {
    struct Keyed {
        std::string key;
        DirEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) {
        std::string key = sort_key(entry.name);
        keyed.push_back({std::move(key), std::move(entry)});
    }
    // std::string compares as unsigned bytes, a prefix first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.entry.is_dir != b.entry.is_dir) return a.entry.is_dir;
        return a.key < b.key;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        entries[i] = std::move(keyed[i].entry);
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    fsio::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(os_error_text(errno));
    std::vector<fsio::FolderEntry> items;
    // A read that fails part-way ends the listing; what was read before it is shown.
    fsio::list_folder(folder.get(), items);

    const std::string folder_text = unicode::lossy_utf8(path);
    std::vector<DirEntry> entries;
    entries.reserve(items.size());
    for (auto& item : items) {
        std::string name = unicode::lossy_utf8(std::move(item.name));
        std::string joined = join_path(folder_text, name);
        entries.push_back({std::move(name), std::move(joined), item.type == DT_DIR});
    }
    sort_entries(entries);
    return entries;
}

}  // namespace qv::files
