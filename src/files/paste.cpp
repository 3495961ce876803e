#include "files/paste.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "core/unicode/utf8.hpp"
#include "files/dir_listing.hpp"
#include "files/file_ops.hpp"
#include "files/file_tree.hpp"
#include "files/path_parts.hpp"

namespace qv::files {

namespace text {
std::string original_not_removed(std::string_view error) {
    return "copied here, but the original couldn't be removed (" + std::string(error) + ")";
}
}  // namespace text

namespace {

constexpr int kLastNumber = 9999;

// Any entry takes a name, a dangling link too: the new item is never made over it.
bool taken(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::optional<std::string> free_target(const std::string& dest_dir, std::string_view name) {
    std::string target = join_path(dest_dir, name);
    for (int n = 2; taken(target); ++n) {
        if (n > kLastNumber) return std::nullopt;
        target = join_path(dest_dir, numbered_name(name, n));
    }
    return target;
}

// The canonical absolute form, or the path as it came when it cannot be resolved.
std::string resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// One item: the new item's path, or why there is none; nothing at all for an item cut from the folder
// it would be pasted into.
std::optional<Result<std::string>> paste_item(const std::string& item, bool cut, const std::string& dest_dir) {
    struct stat st {};
    if (::stat(item.c_str(), &st) != 0) return fail(text::kNoLongerExists);
    const auto name = file_name(item);
    if (!name) return fail(text::kHasNoFileName);
    if (cut && same_path(parent_and_name(item)->parent, dest_dir)) return std::nullopt;
    if (S_ISDIR(st.st_mode) && is_same_or_below(resolved(dest_dir), resolved(item))) return fail(text::kIntoItself);
    auto target = free_target(dest_dir, *name);
    if (!target) return fail(text::kNoFreeName);

    if (cut && rename_without_replacing(item, *target) == 0) return std::move(*target);
    // Copy mode, or a move the rename cannot make (another file system): copy, then remove the original.
    if (auto copied = copy_into_folder(item, *target); !copied) return fail(copied.error());
    if (cut) {
        if (auto removed = remove_item(item); !removed) return fail(text::original_not_removed(removed.error()));
    }
    return std::move(*target);
}

}  // namespace

std::string numbered_name(std::string_view name, int n) {
    // The extension follows the last dot, unless that dot is the name's first character (".gitignore").
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    std::string numbered = std::string(stem) + " (" + std::to_string(n) + ")";
    if (has_extension) numbered.append(name.substr(dot));
    return numbered;
}

PasteResult paste_items(const platform::ClipboardFileList& list, const std::string& dest_dir) {
    PasteResult result;
    for (const auto& item : list.paths) {
        auto pasted = paste_item(item, list.cut, dest_dir);
        if (!pasted) continue;
        if (*pasted) {
            result.created.push_back(unicode::lossy_utf8(std::move(**pasted)));
            continue;
        }
        const auto name = file_name(item);
        const std::string label = unicode::lossy_utf8(std::string(name ? *name : std::string_view(item)));
        result.failed.push_back(label + ": " + pasted->error());
    }
    return result;
}

void paste_with(PasteClipboard& clipboard, const Background& background, const std::string& dest_dir,
                Completion<PasteResult> done) {
    clipboard.read(Completion<platform::ClipboardFileList>(
        [&clipboard, background, dest_dir, done](Result<platform::ClipboardFileList> list) {
            if (!list) return done(fail(list.error()));
            if (list->paths.empty()) return done(fail(text::kNoFilesOnClipboard));
            struct stat st {};
            if (holds_nul(dest_dir) || ::stat(dest_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return done(fail(text::not_a_folder(dest_dir)));
            }
            background.post([&clipboard, list = std::move(*list), dest_dir, done] {
                PasteResult result = paste_items(list, dest_dir);
                if (!list.cut || result.created.empty()) return done(std::move(result));
                // A failure to clear is no failure of the paste.
                clipboard.clear(Completion<void>([done, result = std::move(result)](const Status&) { done(result); }));
            });
        }));
}

}  // namespace qv::files
