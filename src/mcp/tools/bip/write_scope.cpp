/*
 * Decides whether a catalog write may go ahead, from the path's text and the connection's username
 * alone, without asking the server. The path must first be plain, since the prefix comparison that
 * follows proves nothing about a path that could be resolved to another place. Only then are the
 * personal folder and the program's own object names checked. The first failed check gives the
 * error; no error means the write is allowed.
 */
#include "mcp/tools/bip/write_scope.hpp"

#include <array>
#include <string>

#include "mcp/tools/arguments.hpp"
#include "query/velisto_archives.hpp"

namespace qv::mcp {

namespace {

ToolError not_allowed(std::string message, std::optional<std::string> hint = std::nullopt) {
    return ToolError{"path_not_allowed", std::move(message), std::move(hint)};
}

// Looks at one byte, plus the next one when it is 0xC2, and checks the length first so that a path
// ending in 0xC2 is not read past its end. 0xC2 0x85 is a control character; 0xC2 0xA0 is not.
bool is_control(std::string_view path, std::size_t at) {
    const auto byte = static_cast<unsigned char>(path[at]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080 to U+009F, written 0xC2 0x80 to 0xC2 0x9F.
    return byte == 0xC2 && at + 1 < path.size() && static_cast<unsigned char>(path[at + 1]) <= 0x9F &&
           static_cast<unsigned char>(path[at + 1]) >= 0x80;
}

// A path whose text alone says where it leads: every segment named, none a dot segment, and nothing a
// server could read as a separator or a dot after decoding.
bool is_plain_path(std::string_view path) {
    for (std::size_t at = 0; at < path.size(); ++at)
        if (path[at] == '\\' || is_control(path, at)) return false;
    static constexpr std::array<std::string_view, 3> kEncoded = {"%2e", "%2f", "%5c"};
    // The bound is written as an addition because size() - 3 would wrap around for a path shorter
    // than three bytes.
    for (std::size_t at = 0; at + 3 <= path.size(); ++at)
        for (const auto encoded : kEncoded)
            if (equal_ignoring_ascii_case(path.substr(at, 3), encoded)) return false;
    // Needs a path that starts with "/"; on an empty one substr would throw. A trailing slash
    // leaves an empty last segment, so "/~ann/" is refused just as "/~ann//x" is.
    std::size_t start = 1;  // after the leading "/"
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::string_view segment =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

std::string_view last_segment(std::string_view path) {
    return path.substr(path.rfind('/') + 1);
}

std::string own_object_message(std::string_view segment) {
    return std::string(segment) +
           " is one of Quorvane's own objects; it is managed from the app, not through this "
           "server";
}

}  // namespace

bool is_own_report_path(std::string_view path) {
    return equal_ignoring_ascii_case(last_segment(path), query::kReportObjectName);
}

std::optional<ToolError> bip_write_scope_check(const connections::Connection& connection, std::string_view path,
                                               CatalogWrite write) {
    if (!is_plain_path(path)) return not_allowed(std::string(path) + " is not a plain catalog path");
    // Without this check an empty username would make the prefix "/~/".
    if (connection.username.empty())
        return not_allowed(
            "this connection has no username yet (SSO not logged in), so its personal folder is "
            "unknown");
    // The closing slash keeps user ann out of "/~anna/x", and it also puts the folder "/~ann"
    // itself outside the scope. The comparison is case-sensitive, unlike the object name checks
    // below.
    const std::string prefix = "/~" + connection.username + "/";
    if (!path.starts_with(prefix))
        return not_allowed(
            "writes through this server are limited to " + prefix + "\u2026; " + std::string(path) + " is outside it",
            "reads and report runs work anywhere; to change other folders the user does it in BI "
            "Publisher");
    const std::string_view segment = last_segment(path);
    // These names are refused in every folder and for both kinds of write. The folder check after
    // them compares the whole rest of the path, so it matches only directly under the personal
    // folder.
    if (equal_ignoring_ascii_case(segment, query::kReportObjectName) ||
        equal_ignoring_ascii_case(segment, query::kDatamodelObjectName))
        return not_allowed(own_object_message(segment));
    // The folder the program installs its objects in goes with them.
    if (write == CatalogWrite::Delete &&
        equal_ignoring_ascii_case(path.substr(prefix.size()), query::kVelistoFolderName))
        return not_allowed(own_object_message(segment));
    return std::nullopt;
}

}  // namespace qv::mcp
