// files/search_entries.hpp — the entries of the file-name index, kept small: an item is its name and the
// folder it lies in, and a folder that holds items is its name and its parent, so the whole path of an
// item is built only when a search answers with it. Names (carried, core/fs/path_text.hpp) and the
// lower-case forms that queries are matched against (an escaped byte's digits blanked) sit in one arena
// of text, addressed by offset; the arrays are mapped memory (files/mapped_array.hpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/mapped_array.hpp"

namespace qv::files {

// A folder of the index's tree. Folder 0 is the root; a folder's parent always has a smaller number, so
// one pass in number order meets every parent before its children.
struct IndexFolder {
    std::uint32_t parent = 0;   // none for the root (it is its own)
    std::uint32_t text = 0;     // where its name lies in the arena, its lower-case form after it when stored
    std::uint32_t classes = 0;  // the byte classes of its lower-case name (core/unicode/byte_classes.hpp)
    std::uint16_t name_size = 0;
    std::uint16_t lower_size = 0;
    std::uint16_t depth = 0;  // the components of its path, saturating: the depth of the items in it
    bool lower_stored = false;
};

// One indexed item.
struct IndexEntry {
    std::uint32_t folder = 0;  // the folder it lies in
    std::uint32_t text = 0;
    std::uint32_t classes = 0;  // the byte classes of its lower-case name (core/unicode/byte_classes.hpp)
    std::uint16_t name_size = 0;
    std::uint16_t lower_size = 0;
    bool is_dir = false;
    bool lower_stored = false;  // the lower-case name differs from the name and follows it
};

// A folder to add items to: its number and the depth of its items.
struct FolderRef {
    std::uint32_t number = 0;
    std::uint16_t depth = 0;
};

// A name longer than this is neither indexed nor entered (its lower-case form must fit 16 bits); a
// folder listing gives at most 255 bytes.
inline constexpr std::size_t kMaxIndexedName = 16'384;

// The entries of an index (or of one builder batch) in the order they were added, and their folders.
class EntryList {
public:
    EntryList();  // holds the root folder only
    // A builder's batch: its folders continue the numbering of a list that holds `folders` folders, into
    // which it will be appended. It keeps no lookup of folders by name.
    static EntryList batch_after(std::size_t folders);
    // Empties a batch once it was appended: the next one's folders continue the numbering, and it reuses
    // this one's memory.
    void next_batch();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const IndexEntry& operator[](std::size_t i) const { return entries_[i]; }
    std::size_t folder_count() const { return first_folder_ + folders_.size(); }
    const IndexFolder& folder(std::uint32_t number) const { return folders_[number - first_folder_]; }

    std::string_view name(const IndexEntry& e) const { return {at(e.text), e.name_size}; }
    std::string_view lower_name(const IndexEntry& e) const {
        return {at(e.text) + (e.lower_stored ? e.name_size : 0), e.lower_size};
    }
    std::string_view name(const IndexFolder& f) const { return {at(f.text), f.name_size}; }
    std::string_view lower_name(const IndexFolder& f) const {
        return {at(f.text) + (f.lower_stored ? f.name_size : 0), f.lower_size};
    }
    std::uint16_t depth(const IndexEntry& e) const { return folder(e.folder).depth; }

    // An item's path relative to the root (components joined by "/"), or its lower-case form.
    std::string path(std::size_t i) const;
    std::string lower(std::size_t i) const;
    // Appends the path of item `e` below folder `base` (one of its folders): the components after `base`.
    void append_path_below(std::string& out, const IndexEntry& e, std::uint32_t base, bool lower) const;
    // Appends the path of folder `number` below folder `base` (one of its folders, or itself: nothing).
    void append_folder_below(std::string& out, std::uint32_t number, std::uint32_t base, bool lower) const;

    FolderRef root() const { return {0, 0}; }
    // The folder `name` (a text) in `parent`; none when no item was ever added below it.
    std::optional<FolderRef> find_folder(FolderRef parent, std::string_view name) const;
    // The folder that `names` lead to from the root; none as above.
    std::optional<FolderRef> find_folder(std::span<const std::string_view> names) const;
    // The folder `name` in `parent`, made when the list has none: one folder per path.
    FolderRef folder_in(FolderRef parent, std::string_view name);
    // A new folder `name` in `parent`, without looking first: a builder meets each folder once.
    FolderRef new_folder(FolderRef parent, std::string_view name);

    // Adds the item `name` (a text) in `folder`.
    void add(FolderRef folder, std::string_view name, bool is_dir);
    // Copies all of `batch`'s folders and entries to the end of this list, in order; the batch was made
    // by `batch_after` this list's folder count.
    void append(const EntryList& batch);
    // Keeps, in their order, the entries for which `keep(i)` holds (i: the position before the pass).
    // Texts stay where they are until `tidy`, so views into them stay valid.
    void retain(const std::function<bool(std::size_t)>& keep);
    // Once removed texts are most of the arena: drops the folders no item lies in any more and copies
    // the live texts out. Folders are numbered anew (their order kept). Views into texts end here, and
    // whenever a name is added (the arena may move).
    void tidy();
    void reserve(std::size_t entries) { entries_.reserve(entries); }

    // The bytes of the texts of the entries and folders present.
    std::size_t arena_bytes() const { return live_bytes_; }

private:
    // Folders by parent and name, open addressing over folder numbers.
    class FolderLookup {
    public:
        std::optional<std::uint32_t> find(const EntryList& list, std::uint32_t parent, std::string_view name) const;
        void insert(const EntryList& list, std::uint32_t number);
        void rebuild(const EntryList& list);

    private:
        static std::size_t hash(std::uint32_t parent, std::string_view name);
        void empty_slots(std::size_t count);
        MappedArray<std::uint32_t> slots_;
        std::size_t count_ = 0;
    };

    const char* at(std::uint32_t text) const { return text_.empty() ? "" : text_.data() + text; }
    // Writes `name` and, when it differs, its lower-case form into the arena. False for a name too long.
    bool store(std::string_view name, std::uint32_t& text, std::uint16_t& name_size, std::uint16_t& lower_size,
               bool& lower_stored);
    std::uint32_t copy_text(std::string_view bytes);
    // Appends the names of the folders from below `base` down to `number`; false when there are none.
    bool append_components(std::string& out, std::uint32_t number, std::uint32_t base, bool lower) const;

    MappedArray<IndexEntry> entries_;
    MappedArray<IndexFolder> folders_;
    std::uint32_t first_folder_ = 0;  // a batch's folders are numbered from here
    MappedArray<char> text_;
    FolderLookup lookup_;
    bool keeps_lookup_ = true;
    std::size_t live_bytes_ = 0;
    std::size_t dead_bytes_ = 0;  // texts of entries that were removed
    std::string scratch_;         // a lower-case name while it is made
};

}  // namespace qv::files
