// oic/request.hpp — one Integration Cloud request as its callers describe it: the resource path, the query
// pairs, an optional JSON body, the method and the `Accept` value. A plain record: the MCP server's
// backend interface carries it to the client.
#pragma once
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::oic {

// Query pairs in the order they are sent.
using QueryPairs = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::string_view kAcceptJson = "application/json";
inline constexpr std::string_view kAcceptArchive = "application/octet-stream";

struct OicRequest {
    std::string path;  // from the host root, "/ic/api/integration/v1/…"; appended to the design base as it is
    QueryPairs query;
    std::optional<boost::json::value> body;  // sent as compact JSON when present
    // Exactly "POST" sends a POST; any other text a GET. Both are constants that outlive the call.
    std::string_view method = "GET";
    std::string_view accept = kAcceptJson;
};

}  // namespace qv::oic
