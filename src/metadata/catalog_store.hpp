// metadata/catalog_store.hpp — the catalog files and the cache over them: one file per catalog key in the
// folder "metadata" of the data directory, read once per run into `MetadataCache` and rewritten whole by
// every store of its key; and the move of the older single file "metadata.json" into its key's file.
// Files are read and written outside the cache lock; the writes of one file land in the order their
// snapshots were taken.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "metadata/catalog.hpp"
#include "metadata/metadata_cache.hpp"

namespace qv::metadata {

namespace text {
inline constexpr std::string_view kFolder = "metadata";
inline constexpr std::string_view kLegacyFile = "metadata.json";
}  // namespace text

// "<data dir>/metadata/<file_safe_name(key)>.json"; the folder is created when missing.
Result<std::filesystem::path> catalog_file_path(const store::DataDir& dir, std::string_view key);

// Moves "metadata.json" into the file and the cache entry of the key of the connection that loaded it,
// or throws it away (no source, the connection gone, no key, no tables, or the key already has a file),
// and deletes it. Nothing to do when there is no such file. Takes the cache lock itself.
Status migrate_legacy_catalog(const store::DataDir& dir, MetadataCache& cache);

// The key's entry, read from its file first when the cache has none (a missing, unreadable or foreign
// file gives the empty catalog). Then `fn(const CachedCatalog&)` runs under the cache lock, and its
// value is the result: it must copy out what it keeps.
Status fill_cached_catalog(const store::DataDir& dir, MetadataCache& cache, const std::string& key);
template <class Fn>
auto cached_catalog(const store::DataDir& dir, MetadataCache& cache, const std::string& key, Fn&& fn)
    -> Result<decltype(fn(std::declval<const CachedCatalog&>()))> {
    if (Status cached = fill_cached_catalog(dir, cache, key); !cached) return fail(cached.error());
    std::lock_guard lock(cache.mutex);
    return fn(*cache.catalogs.at(key));
}

// Runs the migration, writes the catalog to the key's file, then puts it in the cache in place of any
// earlier entry (a failed write leaves the cache as it was).
Status store_catalog(const store::DataDir& dir, MetadataCache& cache, const std::string& key, Catalog catalog);

struct TableColumns {
    std::optional<std::vector<ColumnInfo>> columns;  // the list stored under exactly that table name
    bool listed = false;  // the catalog lists the table (ASCII letters compared without regard to case)
};
TableColumns cached_columns_of(const Catalog& catalog, std::string_view table);
Result<TableColumns> cached_table_columns(const store::DataDir& dir, MetadataCache& cache, const std::string& key,
                                          std::string_view table);

// Puts the list under the table name in the key's cached catalog, then rewrites the catalog file at
// `file` after the lock is released. The outer error is the cache step's (migration, reading the file);
// the inner status is the write's.
Result<Status> store_table_columns(const store::DataDir& dir, MetadataCache& cache, const std::string& key,
                                   const std::string& table, std::vector<ColumnInfo> columns,
                                   const std::filesystem::path& file);

}  // namespace qv::metadata
