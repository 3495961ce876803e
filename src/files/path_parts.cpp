/*
 * Splits paths at their slashes and bases the comparisons and name lookups on that one split.
 * Links and ".." are not resolved, so "/a/../b" and "/b" count as different. Components and file
 * names are returned as views into the argument, which must outlive them.
 */
#include "files/path_parts.hpp"

#include <algorithm>

#include "core/fs/path_text.hpp"

namespace qv::files {

namespace text {
std::string not_a_folder(std::string_view path) {
    return fsio::shown_path(path) + " is not a folder";
}
}  // namespace text

bool holds_nul(std::string_view path) {
    return path.find('\0') != std::string_view::npos;
}

std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    // The root is a part of its own, so "/a" and "a" never compare equal.
    if (path.starts_with('/')) parts.push_back("/");
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, slash - at);
        if (!part.empty() && part != ".") parts.push_back(part);
        at = slash + 1;
    }
    return parts;
}

bool same_path(std::string_view a, std::string_view b) {
    return path_components(a) == path_components(b);
}

bool is_same_or_below(std::string_view inner, std::string_view outer) {
    const auto in = path_components(inner);
    const auto out = path_components(outer);
    // The size test must come first, as `equal` reads `out.size()` parts of `in`. Whole parts are
    // compared, so "/ab" is not below "/a".
    return in.size() >= out.size() && std::equal(out.begin(), out.end(), in.begin());
}

std::optional<std::string_view> file_name(std::string_view path) {
    const auto parts = path_components(path);
    if (parts.empty() || parts.back() == "/" || parts.back() == "..") return std::nullopt;
    return parts.back();
}

std::optional<ParentAndName> parent_and_name(std::string_view path) {
    const auto name = file_name(path);
    if (!name) return std::nullopt;
    // The name is the last component, so everything before it is the folder.
    std::string_view parent = path.substr(0, static_cast<std::size_t>(name->data() - path.data()));
    // "/a//b/" leaves "/a//" before the name, trimmed to "/a"; for "/b" the single slash stays as
    // the root.
    while (parent.size() > 1 && parent.back() == '/')
        parent.remove_suffix(1);
    if (parent.empty()) parent = ".";
    return ParentAndName{std::string(parent), std::string(*name)};
}

}  // namespace qv::files
