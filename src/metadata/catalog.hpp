// metadata/catalog.hpp — the catalog records (a data dictionary of one instance as the editor and the
// assistant tools need it), their JSON form, and the rules that tie a connection to its catalog: the
// catalog key, the host of a URL and the file name of a key.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "connections/records.hpp"
#include "core/json/record.hpp"
#include "core/json/text_reader.hpp"
#include "core/json/writer.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::metadata {

// Who loaded a catalog, and when.
struct MetadataSource {
    std::string connection_id;
    std::string nickname;
    std::string host;  // `url_host` of the loader's base URL, letter case as written there
    std::string username;
    std::uint64_t loaded_at = 0;  // whole Unix seconds

    static constexpr std::string_view json_name = "MetadataSource";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("connectionId", &MetadataSource::connection_id),
            json::defaulted("nickname", &MetadataSource::nickname),
            json::defaulted("host", &MetadataSource::host),
            json::defaulted("username", &MetadataSource::username),
            json::defaulted("loadedAt", &MetadataSource::loaded_at),
        };
    }
    bool operator==(const MetadataSource&) const = default;
};

struct TableMeta {
    std::string name;
    std::string application;  // the owning application's short name (the schema on a database)
    std::string description;

    static constexpr std::string_view json_name = "TableMeta";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("name", &TableMeta::name),
            json::defaulted("application", &TableMeta::application),
            json::defaulted("description", &TableMeta::description),
        };
    }
    bool operator==(const TableMeta&) const = default;
};

struct ColumnInfo {
    std::string name;
    std::string data_type;
    std::string description;
    std::int64_t sequence = 0;  // the column's position in its table

    static constexpr std::string_view json_name = "ColumnInfo";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("name", &ColumnInfo::name),
            json::defaulted("dataType", &ColumnInfo::data_type),
            json::defaulted("description", &ColumnInfo::description),
            json::defaulted("sequence", &ColumnInfo::sequence),
        };
    }
    bool operator==(const ColumnInfo&) const = default;
};

// The column lists fetched so far, by table name exactly as stored. A JSON object; a name given twice
// makes the file unreadable, as a key twice does in every stored record.
struct ColumnLists {
    std::map<std::string, std::vector<ColumnInfo>> tables;
    bool operator==(const ColumnLists&) const = default;
};
bool read_text(json::TextReader& r, ColumnLists& out);
void write_json(json::Writer& w, const ColumnLists& lists);

// The data dictionary of one catalog key. `source` none: no catalog was ever loaded for the key.
struct Catalog {
    std::optional<MetadataSource> source;
    std::vector<TableMeta> tables;  // in the loader's order (by name)
    ColumnLists columns;

    static constexpr std::string_view json_name = "Catalog";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("source", &Catalog::source),
            json::defaulted("tables", &Catalog::tables),
            json::defaulted("columns", &Catalog::columns),
        };
    }
    bool operator==(const Catalog&) const = default;
};

// What the catalog of a key holds: the reply of `load_metadata` and `metadata_status`, never null.
struct MetadataStatus {
    std::optional<MetadataSource> source;
    std::uint64_t table_count = 0;
    std::optional<std::string> key;  // none for a connection without a catalog key

    static constexpr std::string_view json_name = "MetadataStatus";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("source", &MetadataStatus::source),
            json::defaulted("tableCount", &MetadataStatus::table_count),
            json::defaulted("key", &MetadataStatus::key),
        };
    }
    bool operator==(const MetadataStatus&) const = default;
};

// One connection of `metadata_overview`: its key, and whether the key's catalog file exists.
struct CatalogOverviewEntry {
    std::string connection_id;
    std::optional<std::string> key;
    bool loaded = false;

    static constexpr std::string_view json_name = "CatalogOverviewEntry";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("connectionId", &CatalogOverviewEntry::connection_id),
            json::defaulted("key", &CatalogOverviewEntry::key),
            json::defaulted("loaded", &CatalogOverviewEntry::loaded),
        };
    }
    bool operator==(const CatalogOverviewEntry&) const = default;
};

// The host part of a URL, letter case as written: what follows the first "://" up to the next "://"
// (the whole text without one), then up to the first "/". A port, user information or a query not after
// a "/" stays; the host may be empty.
std::string url_host(std::string_view url);

// "fusion:<host>" (every kind but the two below), "atp:<host>/<SCHEMA>" for an Autonomous Database with a
// schema, none for Integration Cloud and for a blank schema. The host is lower case, the schema trimmed
// and upper case.
std::optional<std::string> catalog_key(const connections::Connection& connection);

// The host a key names ("fusion:h" and "atp:h/S" give "h").
std::string_view key_host(std::string_view key);

// Every character (Unicode scalar value) other than an ASCII letter, digit, "." or "-" as one "_". Two
// keys may share a name; existing files depend on the rule, so it stays.
std::string file_safe_name(std::string_view key);

// The connection a command names: the given id, else the active connection.
Result<connections::Connection> command_connection(const store::DataDir& dir,
                                                   const std::optional<std::string>& connection_id);

MetadataStatus metadata_status_of(const Catalog& catalog, const std::string& key);

}  // namespace qv::metadata
