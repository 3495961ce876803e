#include "files/dir_listing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
#include "core/os_error.hpp"
#include "core/unicode/text.hpp"
#include "files/path_parts.hpp"

namespace qv::files {

namespace {

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

unsigned char ascii_lower(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// One entry's place in the sort. The key is the name's full lower-case form: for an ASCII name, the name
// itself with its capitals folded as it is compared; for any other name, ICU's form in a shared buffer.
// The key's first sixteen bytes are packed big-endian (zero after its end), so most comparisons decide
// without looking further.
struct SortSlot {
    std::uint64_t head[2] = {0, 0};
    std::uint32_t index = 0;  // the place in the listing, which decides between equal keys
    std::uint32_t key_offset = 0;
    std::uint32_t key_length = 0;
    bool key_made = false;  // the key is in the buffer, not the name
    bool is_dir = false;
};
constexpr std::size_t kHeadBytes = 16;

// The most entries room is made for before the listing is read. The room stays below the size glibc
// always maps afresh (32 MiB), which would cost a page fault for every page the listing then fills;
// freed blocks below it are reused by the next listing.
constexpr std::size_t kMostReserved = 1 << 18;

// The listing's order, as slots: folders first, then by key; equal keys keep the listing's order.
class ListingOrder {
public:
    explicit ListingOrder(const std::vector<DirEntry>& entries) : entries_(entries), slots_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            SortSlot& slot = slots_[i];
            const std::string& name = entries[i].name;
            slot.index = static_cast<std::uint32_t>(i);
            slot.is_dir = entries[i].is_dir;
            slot.key_length = static_cast<std::uint32_t>(name.size());
            if (!is_ascii(name)) {
                slot.key_made = true;
                slot.key_offset = static_cast<std::uint32_t>(keys_.size());
                unicode::append_lower_case(keys_, name);
                slot.key_length = static_cast<std::uint32_t>(keys_.size() - slot.key_offset);
            }
        }
        // Heads once every key is made: the buffer no longer moves.
        for (SortSlot& slot : slots_) {
            const std::string_view k = key(slot);
            for (std::size_t i = 0; i < kHeadBytes; ++i)
                slot.head[i / 8] = (slot.head[i / 8] << 8) | (i < k.size() ? ascii_lower(k[i]) : 0U);
        }
        std::sort(slots_.begin(), slots_.end(), [this](const SortSlot& a, const SortSlot& b) { return before(a, b); });
    }

    // The index in the listing of the entry that goes to `position`.
    std::uint32_t source(std::size_t position) const { return slots_[position].index; }

private:
    std::string_view key(const SortSlot& slot) const {
        if (!slot.key_made) return entries_[slot.index].name;
        return std::string_view(keys_).substr(slot.key_offset, slot.key_length);
    }

    // Lower-case forms hold no ASCII capitals, so folding them again changes nothing: every key is
    // compared folded, as unsigned bytes. Keys hold no NUL, so equal heads mean the same first sixteen
    // bytes and, for a shorter key, the same key. A key that begins another comes first.
    bool before(const SortSlot& a, const SortSlot& b) const {
        if (a.is_dir != b.is_dir) return a.is_dir;
        if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
        if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
        if (a.key_length > kHeadBytes && b.key_length > kHeadBytes) {
            const std::string_view ka = key(a);
            const std::string_view kb = key(b);
            for (std::size_t i = kHeadBytes; i < ka.size() && i < kb.size(); ++i) {
                const unsigned char ca = ascii_lower(ka[i]);
                const unsigned char cb = ascii_lower(kb[i]);
                if (ca != cb) return ca < cb;
            }
        }
        if (a.key_length != b.key_length) return a.key_length < b.key_length;
        return a.index < b.index;
    }

    const std::vector<DirEntry>& entries_;
    std::string keys_;
    std::vector<SortSlot> slots_;
};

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
    const ListingOrder order(entries);
    // The order applied in place, one cycle of the permutation at a time: position i takes the entry
    // the order puts there.
    std::vector<bool> placed(entries.size());
    for (std::size_t start = 0; start < entries.size(); ++start) {
        if (placed[start]) continue;
        DirEntry held = std::move(entries[start]);
        std::size_t at = start;
        for (std::size_t from = order.source(at); from != start; from = order.source(at)) {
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
    std::vector<DirEntry> entries;
    // Room for the entries up front, so a large folder's array is not copied as it grows: a folder's
    // size on disk is a few tens of bytes a name on the usual file systems. Room never filled is never
    // touched; a guess too small costs a copy.
    if (struct stat st{}; ::fstat(folder.get(), &st) == 0 && st.st_size > 0) {
        entries.reserve(std::min<std::size_t>(static_cast<std::size_t>(st.st_size) / 32, kMostReserved));
    }
    // A read that fails part-way ends the listing; what was read before it is shown.
    // The name as shown; where its carried form differs, that waits in `path` until the paths are joined.
    fsio::each_folder_entry(folder.get(), [&entries](std::string_view item, unsigned char type) {
        std::string carried = fsio::path_text(item);
        if (!fsio::has_escapes(carried)) return entries.push_back({std::move(carried), {}, type == DT_DIR});
        entries.push_back({fsio::shown_text(carried), std::move(carried), type == DT_DIR});
    });
    sort_entries(entries);
    // Paths are joined in the final order, so they lie in memory in the order the reply reads them.
    const std::string folder_text = fsio::path_text(path);
    for (DirEntry& entry : entries)
        entry.path = join_path(folder_text, entry.path.empty() ? entry.name : entry.path);
    return entries;
}

}  // namespace qv::files
