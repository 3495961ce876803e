/*
 * Loads and saves the side-panel layout as one JSON file, each save replacing it whole.
 */
#include "workspace/layout.hpp"

#include "core/store/file_store.hpp"

namespace qv::workspace {

Result<ShellLayout> load_shell_layout(const store::DataDir& dir) {
    auto file = store::store_file_path(dir, kLayoutFile);
    if (!file) return fail(file.error());
    return store::read_json_or_default<ShellLayout>(*file);
}

Status set_shell_layout(const store::DataDir& dir, const ShellLayout& layout) {
    auto file = store::store_file_path(dir, kLayoutFile);
    if (!file) return fail(file.error());
    // Named so that it lives until the return, which keeps the lock held throughout the write.
    auto guard = store::lock_store_file(*file);
    return store::write_json_atomic(*file, layout);
}

}  // namespace qv::workspace
