// files/dir_listing.hpp — the explorer's folder listing (`list_dir`): one entry per item of the folder,
// folders first, then by name without regard to case, each entry's path joined for the page.
#pragma once
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "core/result.hpp"

namespace qv::files {

struct DirEntry {
    std::string name;     // the item's name as shown: each byte that is not UTF-8 as U+FFFD
    std::string path;     // the folder as given, joined with the name, carried (core/fs/path_text.hpp)
    bool is_dir = false;  // a real folder only: a link to a folder is not one

    static constexpr std::string_view json_name = "DirEntry";
    static constexpr auto json_fields() {
        return std::tuple{json::required("name", &DirEntry::name), json::required("path", &DirEntry::path),
                          json::required("isDir", &DirEntry::is_dir)};
    }
    bool operator==(const DirEntry&) const = default;
};

// Every item of the folder at `path` (bytes), hidden ones and links included, sorted by `sort_entries`;
// the system error text when the folder cannot be listed.
Result<std::vector<DirEntry>> list_dir(const std::string& path);

// `folder` and `name` with one "/" between them, unless the folder already ends with one.
std::string join_path(std::string_view folder, std::string_view name);

// A stable sort: folders first, then by the name's full Unicode lower-case form compared byte by byte
// (a name that begins another comes first). Names that lower-case alike keep their order.
void sort_entries(std::vector<DirEntry>& entries);

}  // namespace qv::files
