// mcp/tools/bip/zip_listing.hpp — a downloaded report or data model archive opened in memory: its
// members with the text of the readable ones inline, so an assistant reads a definition without a file.
#pragma once
#include <boost/json/object.hpp>
#include <cstddef>
#include <string_view>

namespace qv::mcp {

// The most of one text member shown, and the most text of all members in one answer.
inline constexpr std::size_t kArchiveTextLimit = 204800;
inline constexpr std::size_t kArchiveTextBudget = std::size_t{8} << 20;

// {"is_zip": false} when the bytes are no ZIP archive; else {"files": [{"name", "size", "text"?,
// "truncated"?}, …], "is_zip": true} in central-directory order, without folders and entries that do
// not open. A member past the text budget is listed with `truncated` and no text.
boost::json::object zip_listing(std::string_view bytes);

}  // namespace qv::mcp
