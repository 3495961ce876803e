/*
 * Answers questions about catalogs without running a query. The two commands that take a
 * connection id resolve it and hand over to `catalog_status` or `search_catalog`, which find the
 * key, migrate a legacy catalog and then read the entry in a callback given to `cached_catalog`.
 * `metadata_overview` goes round the cache and looks only at whether files exist.
 */
#include "metadata/lookups.hpp"

#include <algorithm>
#include <system_error>

#include "connections/operations.hpp"
#include "metadata/catalog_search.hpp"
#include "metadata/catalog_store.hpp"

namespace qv::metadata {

Result<MetadataStatus> catalog_status(const store::DataDir& dir, MetadataCache& cache,
                                      const connections::Connection& connection) {
    const std::optional<std::string> key = catalog_key(connection);
    // Having no key is an ordinary answer here, whereas `load_metadata` reports it as an error.
    if (!key) return MetadataStatus{};
    // Runs before the lookup, so that the lookup sees what the migration leaves behind.
    if (Status migrated = migrate_legacy_catalog(dir, cache); !migrated) return fail(migrated.error());
    return cached_catalog(dir, cache, *key,
                          [&](const CachedCatalog& entry) { return metadata_status_of(entry.catalog, *key); });
}

Result<std::vector<TableMeta>> search_catalog(const store::DataDir& dir, MetadataCache& cache,
                                              const connections::Connection& connection, std::string_view prefix,
                                              std::uint64_t limit) {
    const std::optional<std::string> key = catalog_key(connection);
    if (!key) return std::vector<TableMeta>{};
    if (Status migrated = migrate_legacy_catalog(dir, cache); !migrated) return fail(migrated.error());
    const std::string wanted = search_prefix(prefix);
    // Where `size_t` has 32 bits, a plain cast would wrap: a limit of 4,294,967,297 would become
    // 1.
    const std::size_t most = static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX));
    return cached_catalog(dir, cache, *key, [&](const CachedCatalog& entry) {
        const std::vector<TableMeta>& tables = entry.catalog.tables;
        if (wanted.empty()) {
            // The smaller of the two counts keeps the end iterator inside the vector: a limit of
            // 50 over 3 tables copies 3.
            return std::vector<TableMeta>(tables.begin(), tables.begin() + std::min(most, tables.size()));
        }
        std::vector<TableMeta> found;
        // The index gives positions in this same entry's `tables`, and their order is kept. The
        // tables are copied, so the result doesn't depend on the entry afterwards.
        for (const std::size_t t : entry.index.search(wanted, most))
            found.push_back(tables[t]);
        return found;
    });
}

Result<MetadataStatus> metadata_status(const store::DataDir& dir, MetadataCache& cache,
                                       const std::optional<std::string>& connection_id) {
    auto connection = command_connection(dir, connection_id);
    if (!connection) return fail(connection.error());
    return catalog_status(dir, cache, *connection);
}

Result<std::vector<TableMeta>> metadata_tables(const store::DataDir& dir, MetadataCache& cache,
                                               const std::optional<std::string>& connection_id,
                                               const std::string& prefix, std::optional<std::uint64_t> limit) {
    auto connection = command_connection(dir, connection_id);
    if (!connection) return fail(connection.error());
    // Only an absent limit becomes the default; an explicit 0 is passed on as 0.
    return search_catalog(dir, cache, *connection, prefix, limit.value_or(kDefaultTableLimit));
}

Result<std::vector<CatalogOverviewEntry>> metadata_overview(const store::DataDir& dir) {
    auto connections = connections::all_connections(dir);
    if (!connections) return fail(connections.error());
    std::vector<CatalogOverviewEntry> entries;
    for (const auto& connection : *connections) {
        CatalogOverviewEntry entry{.connection_id = connection.id, .key = catalog_key(connection)};
        // A connection without a key is still listed, just with no file looked up.
        if (entry.key) {
            auto file = catalog_file_path(dir, *entry.key);
            if (!file) return fail(file.error());
            std::error_code ec;
            // With the error code this overload doesn't throw: a file that can't be examined
            // counts as not loaded, and the other connections are still listed.
            entry.loaded = std::filesystem::exists(*file, ec);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace qv::metadata
