// mcp/tools/rest/answer.hpp — a Fusion REST answer as an assistant gets it inline: status, content type,
// size and the body (parsed where it is one JSON document, else text), cut at 256 KiB.
#pragma once
#include <boost/json/object.hpp>
#include <cstdint>
#include <string_view>

#include "query/rest_records.hpp"

namespace qv::mcp {

inline constexpr std::size_t kRestInlineLimit = 262144;

namespace text {
inline constexpr std::string_view kRestTruncatedHint = "narrow the request with `limit`, `fields` and `onlyData: true`";
}

boost::json::object rest_answer(std::string_view nickname, std::string_view path,
                                const query::FusionRestResponse& response, std::uint64_t duration_ms);

}  // namespace qv::mcp
