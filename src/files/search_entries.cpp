/*
 * Keeps a tree of folders and the items in them as flat arrays: records that name their folder by
 * number, and one text array they point into by offset. A folder's number is its position, and a
 * parent is numbered before its children; several loops here depend on that order. Batches are
 * filled apart from the main list with numbers that continue its own, then joined to it by
 * shifting text offsets. Removing items only marks their text as dead, and `tidy` later packs
 * everything and renumbers the folders, so numbers handed out before it no longer hold.
 */
#include "files/search_entries.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/unicode/byte_classes.hpp"
#include "core/unicode/text.hpp"

namespace qv::files {

namespace {

// Marks a free slot in the lookup, so no folder can have this number.
constexpr std::uint32_t kEmptySlot = std::numeric_limits<std::uint32_t>::max();

// Stays at 65535 for deeper folders instead of wrapping round to 0.
std::uint16_t deeper(std::uint16_t depth) {
    return depth == std::numeric_limits<std::uint16_t>::max() ? depth : static_cast<std::uint16_t>(depth + 1);
}

// Whether the search form could differ from the text: an ASCII capital, anything past ASCII, or the
// NUL of an escaped byte.
bool may_change_case(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || b == 0 || (b >= 'A' && b <= 'Z');
    });
}

// Appends the form of a carried name that queries are matched against: its full lower-case form, in
// which an escaped byte keeps its three places (NUL and two ASCII digits) but its digits become NULs,
// so that no query matches an escape's spelling ("ff" never finds "report\xff.sql").
void append_search_form(std::string& out, std::string_view text) {
    // Only what is appended here is rewritten; `out` may already hold other text.
    std::size_t at = out.size();
    unicode::append_lower_case(out, text);
    for (; at + 2 < out.size(); ++at) {
        if (out[at] != '\0') continue;
        out[at + 1] = out[at + 2] = '\0';
        // With the loop's own step this passes the whole escape; otherwise the NULs just written
        // would be taken for the start of another one.
        at += 2;
    }
}

}  // namespace

// ---- the lookup of folders by parent and name -----------------------------------------------------------

std::size_t EntryList::FolderLookup::hash(std::uint32_t parent, std::string_view name) {
    // The parent is mixed in so that a name common to many folders does not start at the same slot
    // for each of them.
    return std::hash<std::string_view>{}(name) ^ (std::size_t{parent} * 0x9E3779B97F4A7C15ull);
}

std::optional<std::uint32_t> EntryList::FolderLookup::find(const EntryList& list, std::uint32_t parent,
                                                           std::string_view name) const {
    if (slots_.empty()) return std::nullopt;
    // The mask works as a remainder only because the slot count is a power of two: 64, doubled as
    // needed.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(parent, name) & mask;; i = (i + 1) & mask) {
        const std::uint32_t number = slots_[i];
        // A free slot ends the search. `insert` leaves at least half of the slots free and folders
        // are not taken out singly, so the loop ends and no probe chain is broken.
        if (number == kEmptySlot) return std::nullopt;
        const IndexFolder& f = list.folder(number);
        if (f.parent == parent && number != 0 && list.name(f) == name) return number;
    }
}

void EntryList::FolderLookup::empty_slots(std::size_t count) {
    slots_.clear();
    slots_.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        slots_.push_back(kEmptySlot);
}

// The folder's record and name must already be in the list. Folders have to come in number order
// without gaps, since growing places 1 to `number` - 1 again. With 64 slots the 33rd folder makes
// the table grow to 128, and the nested calls then find room without growing.
void EntryList::FolderLookup::insert(const EntryList& list, std::uint32_t number) {
    if ((count_ + 1) * 2 > slots_.size()) {
        // Grow, then place every folder again (this one included).
        empty_slots(std::max<std::size_t>(64, slots_.size() * 2));
        count_ = 0;
        for (std::uint32_t n = 1; n < number; ++n)
            insert(list, n);
    }
    const IndexFolder& f = list.folder(number);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(f.parent, list.name(f)) & mask;
    while (slots_[i] != kEmptySlot)
        i = (i + 1) & mask;
    slots_[i] = number;
    ++count_;
}

void EntryList::FolderLookup::rebuild(const EntryList& list) {
    std::size_t size = 64;
    // At least two slots per folder, so that the inserts below never grow the table: 100 folders
    // get 256 slots.
    while (size < list.folder_count() * 2)
        size *= 2;
    empty_slots(size);
    count_ = 0;
    for (std::uint32_t n = 1; n < list.folder_count(); ++n)
        insert(list, n);
}

// ---- the list ---------------------------------------------------------------------------------------------

EntryList::EntryList() {
    // The root is folder 0 from the start, so the first folder added is number 1.
    folders_.push_back(IndexFolder{});
}

// After a list of 100 folders (0 to 99) the batch's first folder is number 100. It has no root
// record of its own and no lookup, so `find_folder` finds nothing in it by name.
EntryList EntryList::batch_after(std::size_t folders) {
    EntryList batch;
    batch.folders_.clear();
    batch.first_folder_ = static_cast<std::uint32_t>(folders);
    batch.keeps_lookup_ = false;
    return batch;
}

void EntryList::next_batch() {
    // Must be read before the folders are cleared, because the count includes them.
    first_folder_ = static_cast<std::uint32_t>(folder_count());
    entries_.clear();
    folders_.clear();
    text_.clear();
    live_bytes_ = dead_bytes_ = 0;
}

// Returns an offset and not a pointer, as the text may move when it grows.
std::uint32_t EntryList::copy_text(std::string_view bytes) {
    const auto text = static_cast<std::uint32_t>(text_.size());
    text_.append(bytes.data(), bytes.size());
    live_bytes_ += bytes.size();
    return text;
}

// Puts the name and, where it differs, its search form directly behind it as one run of text:
// "Report" is stored as "Reportreport" with both sizes 6, "report" only once. On false nothing has
// been added to the text.
bool EntryList::store(std::string_view name, std::uint32_t& text, std::uint16_t& name_size, std::uint16_t& lower_size,
                      bool& lower_stored) {
    if (name.size() > kMaxIndexedName) return false;  // the walks never hand one in (`is_indexed_name`)
    scratch_.assign(name);
    lower_stored = false;
    if (may_change_case(name)) {
        append_search_form(scratch_, name);
        const std::string_view lower = std::string_view(scratch_).substr(name.size());
        // Lower-casing can lengthen a name, so its size is checked separately from the name's.
        if (lower.size() > std::numeric_limits<std::uint16_t>::max()) return false;
        lower_stored = lower != name;
        if (!lower_stored) scratch_.resize(name.size());
    }
    name_size = static_cast<std::uint16_t>(name.size());
    lower_size = static_cast<std::uint16_t>(lower_stored ? scratch_.size() - name.size() : name.size());
    text = copy_text(scratch_);
    return true;
}

void EntryList::add(FolderRef folder, std::string_view name, bool is_dir) {
    IndexEntry e;
    e.folder = folder.number;
    e.is_dir = is_dir;
    if (!store(name, e.text, e.name_size, e.lower_size, e.lower_stored)) return;
    // Computed from the stored form, so this has to follow `store`.
    e.classes = unicode::byte_classes(lower_name(e));
    entries_.push_back(e);
}

FolderRef EntryList::new_folder(FolderRef parent, std::string_view name) {
    IndexFolder f;
    f.parent = parent.number;
    f.depth = deeper(parent.depth);
    // A folder whose name is refused still gets a record, with an empty name, so that the items
    // below it have a number to refer to.
    if (!store(name, f.text, f.name_size, f.lower_size, f.lower_stored))
        store({}, f.text, f.name_size, f.lower_size, f.lower_stored);
    f.classes = unicode::byte_classes(lower_name(f));
    const auto number = static_cast<std::uint32_t>(folder_count());
    folders_.push_back(f);
    // Only after the record is in place, because the lookup reads it back by number.
    if (keeps_lookup_) lookup_.insert(*this, number);
    return {number, f.depth};
}

std::optional<FolderRef> EntryList::find_folder(FolderRef parent, std::string_view name) const {
    const auto found = lookup_.find(*this, parent.number, name);
    if (!found) return std::nullopt;
    return FolderRef{*found, folder(*found).depth};
}

std::optional<FolderRef> EntryList::find_folder(std::span<const std::string_view> names) const {
    FolderRef at = root();
    for (const std::string_view name : names) {
        const auto next = find_folder(at, name);
        if (!next) return std::nullopt;
        at = *next;
    }
    return at;
}

FolderRef EntryList::folder_in(FolderRef parent, std::string_view name) {
    if (const auto found = find_folder(parent, name)) return *found;
    return new_folder(parent, name);
}

// Writes the names between `base` and `number`, `base` left out, and tells whether there were any.
// The climb also stops at the root if `base` is not on the way.
bool EntryList::append_components(std::string& out, std::uint32_t number, std::uint32_t base, bool lower) const {
    // The folders from `number` up to `base`, then their names from the top down.
    std::uint32_t near[32];
    std::vector<std::uint32_t> far;  // only for a chain longer than `near`
    std::size_t count = 0;
    for (std::uint32_t f = number; f != base && f != 0; f = folder(f).parent, ++count) {
        if (count < std::size(near)) {
            near[count] = f;
        } else {
            // The 33rd folder of a chain moves the first 32 over, so from then on `far` holds the
            // whole chain and `near` is no longer read.
            if (far.empty()) far.assign(std::begin(near), std::end(near));
            far.push_back(f);
        }
    }
    for (std::size_t i = count; i-- > 0;) {
        const IndexFolder& f = folder(far.empty() ? near[i] : far[i]);
        out.append(lower ? lower_name(f) : name(f));
        if (i > 0) out += '/';
    }
    return count > 0;
}

void EntryList::append_folder_below(std::string& out, std::uint32_t number, std::uint32_t base, bool lower) const {
    append_components(out, number, base, lower);
}

void EntryList::append_path_below(std::string& out, const IndexEntry& e, std::uint32_t base, bool lower) const {
    // An item directly in `base` gives "x", one two folders down "a/b/x": the slash is written
    // only after a folder.
    if (append_components(out, e.folder, base, lower)) out += '/';
    out.append(lower ? lower_name(e) : name(e));
}

std::string EntryList::path(std::size_t i) const {
    std::string out;
    append_path_below(out, entries_[i], 0, false);
    return out;
}

std::string EntryList::lower(std::size_t i) const {
    std::string out;
    append_path_below(out, entries_[i], 0, true);
    return out;
}

// The batch must have been numbered from this list's present folder count, as its folder and
// parent numbers are taken over unchanged. Only text offsets move: with 1000 bytes here, a name at
// 20 in the batch ends up at 1020.
void EntryList::append(const EntryList& batch) {
    const auto base = static_cast<std::uint32_t>(text_.size());
    text_.append(batch.text_.data(), batch.text_.size());
    const auto first_new = static_cast<std::uint32_t>(folder_count());
    folders_.reserve(folders_.size() + batch.folders_.size());
    for (IndexFolder f : batch.folders_) {
        f.text += base;
        folders_.push_back(f);
    }
    if (keeps_lookup_) {
        for (std::uint32_t n = first_new; n < folder_count(); ++n)
            lookup_.insert(*this, n);
    }
    entries_.reserve(entries_.size() + batch.entries_.size());
    for (IndexEntry e : batch.entries_) {
        e.text += base;
        entries_.push_back(e);
    }
    live_bytes_ += batch.live_bytes_;
    dead_bytes_ += batch.dead_bytes_;
}

// Packs the kept items in place and in order. `kept` never passes `i`, so entry `i` is still
// untouched when `keep` is asked about it. Folders left empty stay until `tidy`.
void EntryList::retain(const std::function<bool(std::size_t)>& keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const IndexEntry& e = entries_[i];
        if (keep(i)) {
            entries_[kept++] = e;
        } else {
            const std::size_t bytes = e.name_size + (e.lower_stored ? e.lower_size : 0);
            dead_bytes_ += bytes;
            live_bytes_ -= bytes;
        }
    }
    entries_.truncate(kept);
}

void EntryList::tidy() {
    // Packing waits until more text is dead than live. A list whose folders do not start at 0 is
    // left alone, because the numbers below index `folders_` directly.
    if (dead_bytes_ <= live_bytes_ || first_folder_ != 0) return;
    // The folders still needed: those items lie in, and every folder above them.
    std::vector<std::uint8_t> needed(folders_.size(), 0);
    needed[0] = 1;
    for (const IndexEntry& e : entries_)
        needed[e.folder] = 1;
    // Going from the last folder to the first marks a whole chain in one pass, since each parent
    // has a lower number than its child.
    for (std::size_t f = folders_.size(); f-- > 1;)
        if (needed[f]) needed[folders_[f].parent] = 1;
    std::vector<std::uint32_t> renumbered(folders_.size(), 0);

    EntryList fresh;
    fresh.folders_.clear();
    const auto copy = [&](std::uint32_t text, std::size_t bytes) { return fresh.copy_text({at(text), bytes}); };
    for (std::size_t f = 0; f < folders_.size(); ++f) {
        if (!needed[f]) continue;
        IndexFolder folder_record = folders_[f];
        renumbered[f] = static_cast<std::uint32_t>(fresh.folders_.size());
        // The parent came earlier in this loop, so its new number is already known.
        folder_record.parent = renumbered[folder_record.parent];
        if (f != 0)
            folder_record.text =
                copy(folder_record.text,
                     folder_record.name_size + (folder_record.lower_stored ? folder_record.lower_size : 0));
        fresh.folders_.push_back(folder_record);
    }
    fresh.entries_.reserve(entries_.size());
    for (IndexEntry e : entries_) {
        e.folder = renumbered[e.folder];
        // Name and search form lie together, so one copy moves both and the sizes stay valid.
        e.text = copy(e.text, e.name_size + (e.lower_stored ? e.lower_size : 0));
        fresh.entries_.push_back(e);
    }
    // The folders were added without the lookup and under new numbers, so it is built from
    // scratch.
    fresh.lookup_.rebuild(fresh);
    *this = std::move(fresh);
}

}  // namespace qv::files
