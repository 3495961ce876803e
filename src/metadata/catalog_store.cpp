#include "metadata/catalog_store.hpp"

#include <algorithm>
#include <system_error>

#include "connections/operations.hpp"
#include "core/json/json.hpp"
#include "core/log/log.hpp"
#include "core/store/file_store.hpp"
#include "core/unicode/text.hpp"

namespace qv::metadata {

namespace {

using std::filesystem::path;

std::unique_ptr<CachedCatalog> cached(Catalog catalog) {
    auto entry = std::make_unique<CachedCatalog>();
    entry->index = CatalogIndex(catalog.tables);
    entry->catalog = std::move(catalog);
    return entry;
}

bool file_exists(const path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec);
}

void remove_quietly(const path& file) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
}

// The catalog in the key's file. Two keys can share a file name; a file loaded from another host is not
// this key's catalog.
Catalog read_catalog_file(const path& file, const std::string& key) {
    Catalog catalog = store::read_json_or_default<Catalog>(file);
    if (catalog.source && unicode::lower_case(catalog.source->host) != key_host(key)) {
        log::line("metadata", "{} holds the catalog of {}, not of {} \u2014 treating it as missing", file.string(),
                  catalog.source->host, key);
        return {};
    }
    return catalog;
}

// Writes a catalog file; its lock is held by the caller. A file this run has not written yet may hold
// what did not read: that is kept aside first, as for every store file.
Status write_catalog_file(MetadataCache& cache, const path& file, std::string_view bytes) {
    bool first_write = false;
    {
        std::lock_guard lock(cache.mutex);
        first_write = cache.files[file.string()].written == 0;
    }
    if (first_write) {
        if (auto old = store::read_stored_quietly<Catalog>(file); old.unreadable)
            store::keep_unreadable(file, old.bytes);
    }
    if (auto written = store::write_file_atomic(file, bytes); !written) return fail(written.error().text());
    return {};
}

// Writes a snapshot of a catalog file unless a later snapshot of it has been written already. The file's
// lock keeps the check and the write together.
Status write_snapshot(MetadataCache& cache, const path& file, std::string_view bytes, std::uint64_t generation) {
    auto file_lock = store::lock_store_file(file);
    {
        std::lock_guard lock(cache.mutex);
        if (cache.files[file.string()].written > generation) return {};
    }
    if (Status written = write_catalog_file(cache, file, bytes); !written) return written;
    std::lock_guard lock(cache.mutex);
    FileGenerations& g = cache.files[file.string()];
    g.written = std::max(g.written, generation);
    return {};
}

// Writes a whole catalog to the key's file, then makes it the key's entry; the file's lock is held by the
// caller across both. The entry's generation is issued as it goes in, so a snapshot taken of the entry it
// replaces is older and is never written after it.
Status publish(MetadataCache& cache, const std::string& key, const path& file, Catalog catalog) {
    const std::string bytes = json::to_json(catalog, json::Layout::Pretty);
    std::unique_ptr<CachedCatalog> entry = cached(std::move(catalog));
    if (Status written = write_catalog_file(cache, file, bytes); !written) return written;
    std::lock_guard lock(cache.mutex);
    std::swap(cache.catalogs[key], entry);  // the old entry is freed after the lock is released
    FileGenerations& g = cache.files[file.string()];
    g.written = ++g.issued;
    return {};
}

}  // namespace

Result<path> catalog_file_path(const store::DataDir& dir, std::string_view key) {
    return store::store_dir_path(dir, text::kFolder, file_safe_name(key) + ".json");
}

Status migrate_legacy_catalog(const store::DataDir& dir, MetadataCache& cache) {
    // Nearly every call finds nothing to move: one look for the file, with no folder made for it.
    auto base = dir.resolve();
    if (!base) return fail(std::string(store::text::kResolveFailed) + base.error());
    if (!file_exists(*base / text::kLegacyFile)) return {};
    auto legacy = store::store_file_path(dir, text::kLegacyFile);
    if (!legacy) return fail(legacy.error());

    Catalog catalog = store::read_json_or_default<Catalog>(*legacy);
    std::optional<std::string> key;
    if (catalog.source) {
        if (auto connection = connections::get_connection(dir, catalog.source->connection_id))
            key = catalog_key(*connection);
    }
    if (!key || catalog.tables.empty()) {
        log::line("metadata", "discarding metadata.json \u2014 its connection is gone");
        remove_quietly(*legacy);
        return {};
    }

    auto file = catalog_file_path(dir, *key);
    if (!file) return fail(file.error());
    {
        // A key that has a file of its own has a catalog newer than the legacy one.
        auto file_lock = store::lock_store_file(*file);
        if (file_exists(*file)) {
            log::line("metadata", "discarding metadata.json \u2014 {} already has its own catalog", *key);
            remove_quietly(*legacy);
            return {};
        }
        log::line("metadata", "migrating metadata.json ({} tables) to {}", catalog.tables.size(), *key);
        if (Status moved = publish(cache, *key, *file, std::move(catalog)); !moved) return moved;
    }
    remove_quietly(*legacy);
    return {};
}

Status fill_cached_catalog(const store::DataDir& dir, MetadataCache& cache, const std::string& key) {
    const auto present = [&] {
        std::lock_guard lock(cache.mutex);
        return cache.catalogs.contains(key);
    };
    if (present()) return {};
    std::lock_guard fill(cache.fill_mutex);
    if (present()) return {};  // read by another thread meanwhile
    auto file = catalog_file_path(dir, key);
    if (!file) return fail(file.error());
    std::unique_ptr<CachedCatalog> entry = cached(read_catalog_file(*file, key));
    std::lock_guard lock(cache.mutex);
    cache.catalogs.try_emplace(key, std::move(entry));  // a store meanwhile has the newer catalog
    return {};
}

Status store_catalog(const store::DataDir& dir, MetadataCache& cache, const std::string& key, Catalog catalog) {
    // First, so that an older legacy catalog can never be moved over this one afterwards.
    if (Status migrated = migrate_legacy_catalog(dir, cache); !migrated) return migrated;
    auto file = catalog_file_path(dir, key);
    if (!file) return fail(file.error());
    auto file_lock = store::lock_store_file(*file);
    return publish(cache, key, *file, std::move(catalog));
}

TableColumns cached_columns_of(const Catalog& catalog, std::string_view table) {
    TableColumns out;
    if (auto found = catalog.columns.tables.find(std::string(table)); found != catalog.columns.tables.end())
        out.columns = found->second;
    const auto ascii_lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    out.listed = std::any_of(catalog.tables.begin(), catalog.tables.end(), [&](const TableMeta& t) {
        return std::equal(t.name.begin(), t.name.end(), table.begin(), table.end(),
                          [&](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
    });
    return out;
}

Result<TableColumns> cached_table_columns(const store::DataDir& dir, MetadataCache& cache, const std::string& key,
                                          std::string_view table) {
    if (Status migrated = migrate_legacy_catalog(dir, cache); !migrated) return fail(migrated.error());
    return cached_catalog(dir, cache, key,
                          [&](const CachedCatalog& entry) { return cached_columns_of(entry.catalog, table); });
}

Result<Status> store_table_columns(const store::DataDir& dir, MetadataCache& cache, const std::string& key,
                                   const std::string& table, std::vector<ColumnInfo> columns, const path& file) {
    if (Status migrated = migrate_legacy_catalog(dir, cache); !migrated) return fail(migrated.error());
    if (Status cached = fill_cached_catalog(dir, cache, key); !cached) return fail(cached.error());
    std::string bytes;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cache.mutex);
        Catalog& catalog = cache.catalogs.at(key)->catalog;
        catalog.columns.tables.insert_or_assign(table, std::move(columns));
        bytes = json::to_json(catalog, json::Layout::Pretty);
        generation = ++cache.files[file.string()].issued;
    }
    return write_snapshot(cache, file, bytes, generation);
}

}  // namespace qv::metadata
