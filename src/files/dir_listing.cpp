#include "files/dir_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/fs/fs.hpp"
#include "core/os_error.hpp"
#include "core/unicode/text.hpp"
#include "core/unicode/utf8.hpp"
#include "files/path_parts.hpp"

namespace qv::files {

namespace {

// Appends the name's sort key to `keys`. ICU's mapping gives the same bytes for ASCII; most names are
// ASCII, and this path skips ICU for them.
void append_sort_key(std::string& keys, std::string_view name) {
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        keys += unicode::lower_case(name);
        return;
    }
    const std::size_t start = keys.size();
    keys += name;
    for (auto it = keys.begin() + static_cast<std::ptrdiff_t>(start); it != keys.end(); ++it)
        if (*it >= 'A' && *it <= 'Z') *it = static_cast<char>(*it - 'A' + 'a');
}

// One entry's place in the sort: where its key lies in the shared key buffer, with the key's first
// sixteen bytes packed big-endian (zero after its end), so most comparisons decide without the buffer.
struct SortSlot {
    std::uint64_t head[2] = {0, 0};
    std::size_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t index = 0;  // the place in the listing, which decides between equal keys
    bool is_dir = false;
};
constexpr std::size_t kHeadBytes = 16;

// The most entries room is made for before the listing is read.
constexpr std::size_t kMostReserved = 1 << 20;

void pack_head(std::string_view key, std::uint64_t (&head)[2]) {
    for (std::size_t i = 0; i < kHeadBytes; ++i)
        head[i / 8] = (head[i / 8] << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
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
    // The entries stay put while small slots are sorted; keys live in one buffer, not one string each.
    std::string keys;
    std::size_t name_bytes = 0;
    for (const auto& entry : entries)
        name_bytes += entry.name.size();
    keys.reserve(name_bytes + name_bytes / 4);  // lower-casing rarely makes a name longer
    std::vector<SortSlot> slots(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SortSlot& slot = slots[i];
        slot.offset = keys.size();
        append_sort_key(keys, entries[i].name);
        const std::string_view key = std::string_view(keys).substr(slot.offset);
        pack_head(key, slot.head);
        slot.length = static_cast<std::uint32_t>(key.size());
        slot.index = static_cast<std::uint32_t>(i);
        slot.is_dir = entries[i].is_dir;
    }
    // Keys hold no NUL, so equal heads mean the same first sixteen bytes and, for a shorter key, the
    // same key. std::string_view compares as unsigned bytes, a prefix first. Equal keys keep the
    // listing's order through the index, so the sort is stable without a merge buffer.
    const auto tail = [&keys](const SortSlot& s) {
        const std::size_t skip = std::min<std::size_t>(kHeadBytes, s.length);
        return std::string_view(keys).substr(s.offset + skip, s.length - skip);
    };
    std::sort(slots.begin(), slots.end(), [&](const SortSlot& a, const SortSlot& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        if (const int order = tail(a).compare(tail(b)); order != 0) return order < 0;
        return a.index < b.index;
    });
    // The order applied in place, one cycle of the permutation at a time: position i takes the entry
    // of slots[i].index.
    std::vector<bool> placed(entries.size());
    for (std::size_t start = 0; start < entries.size(); ++start) {
        if (placed[start]) continue;
        DirEntry held = std::move(entries[start]);
        std::size_t at = start;
        for (std::size_t from = slots[at].index; from != start; from = slots[at].index) {
            entries[at] = std::move(entries[from]);
            placed[at] = true;
            at = from;
        }
        entries[at] = std::move(held);
        placed[at] = true;
    }
}

Result<std::vector<DirEntry>> list_dir(const std::string& path) {
    if (holds_nul(path)) return fail(os_error_text(EINVAL));
    fsio::UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return fail(os_error_text(errno));
    const std::string folder_text = unicode::lossy_utf8(path);
    std::vector<DirEntry> entries;
    // Room for the entries up front, so a large folder's array is not moved as it grows. A folder's
    // size on disk is at least about eight bytes a name on the usual file systems; room beyond what is
    // used is never touched, so a guess too large costs nothing.
    if (struct stat st{}; ::fstat(folder.get(), &st) == 0 && st.st_size > 0) {
        entries.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) / 8, kMostReserved));
    }
    // A read that fails part-way ends the listing; what was read before it is shown.
    fsio::each_folder_entry(folder.get(), [&](std::string_view item, unsigned char type) {
        std::string name = unicode::lossy_utf8(std::string(item));
        std::string joined = join_path(folder_text, name);
        entries.push_back({std::move(name), std::move(joined), type == DT_DIR});
    });
    sort_entries(entries);
    return entries;
}

}  // namespace qv::files
