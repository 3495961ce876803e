// metadata/lookups.hpp — the read-only questions about a connection's cached catalog: what it holds,
// which tables match a prefix, and which connections have a catalog file. None queries the instance.
// The page reaches them by command; the MCP server calls `catalog_status` and `search_catalog` itself.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "metadata/catalog.hpp"
#include "metadata/metadata_cache.hpp"

namespace qv::metadata {

// The limit of `metadata_tables` when none is given.
inline constexpr std::uint64_t kDefaultTableLimit = 50;

// A connection without a key: `source` none, 0 tables, `key` none.
Result<MetadataStatus> catalog_status(const store::DataDir& dir, MetadataCache& cache,
                                      const connections::Connection& connection);

// The tables whose names match `prefix`, best first, at most `limit` (copies). A blank prefix gives the
// first `limit` tables in catalog order; a connection without a key, none.
Result<std::vector<TableMeta>> search_catalog(const store::DataDir& dir, MetadataCache& cache,
                                              const connections::Connection& connection, std::string_view prefix,
                                              std::uint64_t limit);

// Commands. A connection id absent means the active connection.
Result<MetadataStatus> metadata_status(const store::DataDir& dir, MetadataCache& cache,
                                       const std::optional<std::string>& connection_id);
Result<std::vector<TableMeta>> metadata_tables(const store::DataDir& dir, MetadataCache& cache,
                                               const std::optional<std::string>& connection_id,
                                               const std::string& prefix, std::optional<std::uint64_t> limit);
// One entry per stored connection, in stored order: its key, and whether the key's file exists.
Result<std::vector<CatalogOverviewEntry>> metadata_overview(const store::DataDir& dir);

}  // namespace qv::metadata
