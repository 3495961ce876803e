/*
 * Prepares the page's dialog and reveal arguments for the native side and words the refusal when
 * they don't fit. In `args_of`, a record that `read` accepted goes through `take_path_bytes`, so
 * services get paths as bytes, not in carried form. The other helpers derive glob patterns, start
 * folders, labels and message kinds; they keep no state, and only `save_start_folder` looks at the
 * disk.
 */
#include "platform/shell_args.hpp"

#include <filesystem>
#include <system_error>

#include "core/fs/path_text.hpp"

namespace qv::platform::shell_args {

std::string invalid_args(std::string_view command, std::string_view detail) {
    return "invalid args for command `" + std::string(command) + "`: " + std::string(detail);
}

Result<DialogArgs> take_path_bytes(std::string_view command, DialogArgs args) {
    // No path is valid here; only one that is present can be refused.
    if (!args.default_path) return args;
    auto bytes = fsio::path_bytes(*args.default_path);
    if (!bytes) return fail(invalid_args(command, fsio::text::kNotACarriedPath));
    args.default_path = std::move(*bytes);
    return args;
}

Result<PathArgs> take_path_bytes(std::string_view command, PathArgs args) {
    auto bytes = fsio::path_bytes(args.path);
    if (!bytes) return fail(invalid_args(command, fsio::text::kNotACarriedPath));
    args.path = std::move(*bytes);
    return args;
}

std::vector<std::string> filter_patterns(const FileFilter& filter) {
    std::vector<std::string> patterns;
    for (const auto& ext : filter.extensions) {
        // An empty extension would become "*.", matching just names that end in a dot.
        if (ext.empty()) continue;
        // Must come before the loop below, which would turn "*" into the literal "*.[*]".
        if (ext == "*") {
            patterns.emplace_back("*");
            continue;
        }
        std::string pattern = "*.";
        for (const char c : ext) {
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (letter) {
                // ASCII cases differ only in bit 0x20: 'V' (0x56) gives 'v' (0x76), and both
                // spellings end as "[vV]". Non-ASCII bytes skip this branch and match only as
                // written.
                const char lo = static_cast<char>(c | 0x20);
                pattern += '[';
                pattern += lo;
                pattern += static_cast<char>(lo - 'a' + 'A');
                pattern += ']';
            } else if (c == '*' || c == '?' || c == '[' || c == ']') {
                // Literal, not a wildcard of the glob.
                pattern += '[';
                // A "]" gives "[]]": directly after the opening bracket it counts as a member, not
                // as the end.
                pattern += c;
                pattern += ']';
            } else {
                pattern += c;
            }
        }
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

std::optional<std::string> start_folder(const std::optional<std::string>& default_path) {
    if (!default_path || !default_path->starts_with('/')) return std::nullopt;
    return default_path;
}

std::string save_start_folder(const std::optional<std::string>& default_path,
                              const std::optional<std::string>& last_saved_in, const std::string& home) {
    if (default_path) {
        const std::filesystem::path path(*default_path);
        // Works on the text alone: "/data/x.csv" gives "/data", whether or not that folder exists.
        if (path.is_absolute() && path.has_parent_path()) return path.parent_path().string();
    }
    std::error_code ec;
    // With `ec` a failed lookup gives false instead of throwing, so a removed folder falls through
    // to `home`.
    if (last_saved_in && std::filesystem::is_directory(*last_saved_in, ec)) return *last_saved_in;
    return home;
}

std::string plain_button_label(std::string_view label) {
    std::string out;
    for (const char c : label) {
        // Doubling makes GTK show one underscore: "a_b" becomes "a__b".
        if (c == '_') out += '_';
        out += c;
    }
    return out;
}

MessageKind message_kind(const std::optional<std::string>& kind) {
    // An empty optional equals no string, so a missing kind ends as Info, like an unknown one.
    if (kind == "warning") return MessageKind::Warning;
    if (kind == "error") return MessageKind::Error;
    return MessageKind::Info;
}

}  // namespace qv::platform::shell_args
