#include "files/paste.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "core/fs/fs.hpp"
#include "core/fs/path_text.hpp"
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

// What one item came to: the path of what now stands in the folder because of it, and why the item is
// not (wholly) pasted. Neither for an item cut from the folder it would be pasted into.
struct ItemOutcome {
    std::optional<std::string> created;
    std::optional<std::string> reason;
};

ItemOutcome not_pasted(std::string_view reason) {
    return {std::nullopt, std::string(reason)};
}

ItemOutcome paste_item(const std::string& item, bool cut, const std::string& dest_dir) {
    struct stat st {};
    if (::stat(item.c_str(), &st) != 0) return not_pasted(text::kNoLongerExists);
    const auto name = file_name(item);
    if (!name) return not_pasted(text::kHasNoFileName);
    if (cut && same_path(parent_and_name(item)->parent, dest_dir)) return {};
    if (S_ISDIR(st.st_mode) && is_same_or_below(resolved(dest_dir), resolved(item))) {
        return not_pasted(text::kIntoItself);
    }
    auto target = free_target(dest_dir, *name);
    if (!target) return not_pasted(text::kNoFreeName);

    if (cut && fsio::rename_without_replacing(item, *target) == 0) return {std::move(*target), std::nullopt};
    // Copy mode, or a move the rename cannot make (another file system): copy, then remove the original.
    // A failed copy removes what it made; should a part of it stay, that is reported as there.
    if (auto copied = copy_into_folder(item, *target); !copied) {
        const CopyFailure& failure = copied.error();
        return {failure.left_behind ? std::optional(std::move(*target)) : std::nullopt, failure.text};
    }
    if (cut) {
        if (auto removed = remove_item(item); !removed) {
            return {std::move(*target), text::original_not_removed(removed.error())};
        }
    }
    return {std::move(*target), std::nullopt};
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
        const ItemOutcome outcome = paste_item(item, list.cut, dest_dir);
        if (outcome.created) result.created.push_back(fsio::path_text(*outcome.created));
        if (!outcome.reason) continue;
        const auto name = file_name(item);
        result.failed.push_back(fsio::shown_path(name ? *name : std::string_view(item)) + ": " + *outcome.reason);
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
