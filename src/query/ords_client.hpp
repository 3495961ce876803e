// query/ords_client.hpp — one statement through an Autonomous Database's REST-enabled SQL service:
// an HTTPS POST with Basic authentication (always, whatever the connection's authType), the statement as
// "application/sql" or, with binds, as compact JSON; the answer read into an `OrdsAnswer`.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "query/ords_answer.hpp"
#include "query/records.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kBuildBodyFailed = "Failed to build the request body: ";
inline constexpr std::string_view kNotJson = "ORDS answered with something that isn't JSON: ";
// "ORDS call failed (<code>): " and at most 500 bytes of the body.
std::string ords_call_failed(std::uint16_t status, std::string_view body);
// "This ORDS endpoint refused the bind parameters (<code>). …"
std::string ords_binds_refused(std::uint16_t status);
}  // namespace text

// Sends the statement (closed with ";") and reads the answer. A statement the database refused is no
// failure of the call: the answer's `error` says why.
Result<OrdsAnswer> ords_execute(const connections::Connection& connection, std::string_view statement,
                                const std::vector<QueryParam>& params);
// The same call, for the assistant server's tools.
Result<OrdsAnswer> ords_run(const connections::Connection& connection, std::string_view statement,
                            const std::vector<QueryParam>& params);

// `count` rows of a pageable query from row `offset`, wrapped by `paged_sql`. When ORDS caps the rows
// it returns (hasMore with fewer rows than asked for), the next rows are asked for from where the
// answer stopped, until `count` rows are in or ORDS has no more.
Result<OrdsAnswer> ords_fetch_page(const connections::Connection& connection, std::string_view query,
                                   const std::vector<QueryParam>& params, std::int64_t offset, std::int64_t count);

}  // namespace qv::query
