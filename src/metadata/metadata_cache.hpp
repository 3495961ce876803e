// metadata/metadata_cache.hpp — `MetadataCache`, the shared state that holds every catalog read or loaded
// in this run, by catalog key, each with its names prepared for search. Entries are added on first use
// and replaced by stores, never removed. The operations on it are in metadata/catalog_store.hpp.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "metadata/catalog.hpp"
#include "metadata/catalog_search.hpp"

namespace qv::metadata {

struct CachedCatalog {
    Catalog catalog;
    CatalogIndex index;  // of `catalog.tables`; their names never change while the entry lives
};

// Writes of one catalog file, in the order their snapshots were taken: each write is issued a number
// under the cache lock, and a write whose number is below the one last written is dropped.
struct FileGenerations {
    std::uint64_t issued = 0;
    std::uint64_t written = 0;
};

struct MetadataCache {
    // Over `catalogs` and `files`. Held to look a catalog up, search it or change it; never while a file
    // is read or written (C++ locks do not poison, so there is no broken state to report).
    std::mutex mutex;
    std::unordered_map<std::string, std::unique_ptr<CachedCatalog>> catalogs;
    std::map<std::string, FileGenerations> files;  // by catalog file path

    // Held while a missing entry is read from its file, so each file is read once per run.
    std::mutex fill_mutex;
};

}  // namespace qv::metadata
