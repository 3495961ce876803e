// files/path_parts.hpp — paths taken apart as text, without asking the file system: the components, the
// item's own name, and the folder it sits in. "a//b/./c/" and "a/b/c" have the same parts.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::files {

namespace text {
// "<path> is not a folder", with the path (a paste's target, a search's root) as shown.
std::string not_a_folder(std::string_view path);
}  // namespace text

// A path holding a NUL would end there on its way to the system, naming another item: such a path is
// refused as the system refuses an invalid argument.
bool holds_nul(std::string_view path);

// The components, "." and empty ones left out; an absolute path starts with "/".
std::vector<std::string_view> path_components(std::string_view path);

// Whether the two paths name the same place component by component.
bool same_path(std::string_view a, std::string_view b);

// Whether `inner` is `outer` or lies below it, component by component.
bool is_same_or_below(std::string_view inner, std::string_view outer);

// The item's own name: the last component; none for a root, an empty path or one ending in "..".
std::optional<std::string_view> file_name(std::string_view path);

// The folder an item sits in and its name, for the calls that work relative to that folder: "/a/b/" is
// "/a" and "b", "b" is "." and "b". None where the path has no name of its own (see `file_name`).
struct ParentAndName {
    std::string parent;
    std::string name;
};
std::optional<ParentAndName> parent_and_name(std::string_view path);

}  // namespace qv::files
