/*
 * Ties a connection to its catalog and gives column lists their JSON form. A base URL is cut to
 * its host, the host (with the schema for a database) becomes the catalog key, and the key in turn
 * yields a file name or its host again. Connections that reduce to the same key share one catalog.
 */
#include "metadata/catalog.hpp"

#include "connections/operations.hpp"
#include "core/json/errors.hpp"
#include "core/json/record_text.hpp"
#include "core/json/record_write.hpp"
#include "core/unicode/text.hpp"

namespace qv::metadata {

bool read_text(json::TextReader& r, ColumnLists& out) {
    return json::read_map_text(r, out.tables);
}

void write_json(json::Writer& w, const ColumnLists& lists) {
    w.begin_object();
    for (const auto& [table, columns] : lists.tables) {
        w.key(table);
        json::write_json(w, columns);
    }
    w.end_object();
}

std::string url_host(std::string_view url) {
    constexpr std::string_view kSeparator = "://";
    std::string_view rest = url;
    if (const auto at = url.find(kSeparator); at != std::string_view::npos) {
        rest = url.substr(at + kSeparator.size());
        rest = rest.substr(0, rest.find(kSeparator));
    }
    return std::string(rest.substr(0, rest.find('/')));
}

std::optional<std::string> catalog_key(const connections::Connection& connection) {
    namespace kind = connections::value;
    // Lower-cased because url_host keeps the case as written, and the catalog store compares the
    // key's host with a lower-cased source host.
    const std::string host = unicode::lower_case(url_host(connection.base_url));
    if (connection.kind == kind::kOic) return std::nullopt;
    if (connection.kind == kind::kAtp) {
        const std::string schema = unicode::upper_case(unicode::trim_white_space(connection.atp_schema));
        if (schema.empty()) return std::nullopt;
        return "atp:" + host + "/" + schema;
    }
    return "fusion:" + host;
}

// The result is a view into `key`, so the key's text must outlive it; a key with neither prefix
// comes back whole.
std::string_view key_host(std::string_view key) {
    constexpr std::string_view kFusion = "fusion:";
    constexpr std::string_view kAtp = "atp:";
    if (key.starts_with(kFusion)) return key.substr(kFusion.size());
    if (key.starts_with(kAtp)) {
        key.remove_prefix(kAtp.size());
        return key.substr(0, key.find('/'));  // a host holds no "/"
    }
    return key;
}

std::string file_safe_name(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t at = 0; at < key.size();) {
        const char c = key[at];
        const bool kept =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        out += kept ? c : '_';
        // Steps over a whole code point, so a two-byte "é" gives one "_", not two; "atp:h/S"
        // becomes "atp_h_S".
        at += static_cast<unsigned char>(c) < 0x80 ? 1 : unicode::code_point_length(key, at);
    }
    return out;
}

Result<connections::Connection> command_connection(const store::DataDir& dir,
                                                   const std::optional<std::string>& connection_id) {
    std::optional<std::string_view> id;
    // Only a view is taken: the caller's string stays alive through the call below.
    if (connection_id) id = *connection_id;
    return connections::active_connection(dir, id);
}

MetadataStatus metadata_status_of(const Catalog& catalog, const std::string& key) {
    return {.source = catalog.source, .table_count = catalog.tables.size(), .key = key};
}

}  // namespace qv::metadata
