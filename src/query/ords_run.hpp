// query/ords_run.hpp — the ORDS engine: one statement through an Autonomous Database's REST-enabled SQL
// service. An HTTPS POST with Basic authentication (always, whatever the connection's authType) to the
// endpoint URL, the statement as "application/sql" or, with typed binds, as compact JSON; the answer read
// into an `OrdsAnswer`; the ORDS column metadata and the bind-refusal test. Statement text work (closing,
// paging) is query/sql_text's.
#pragma once
#include <boost/json/value.hpp>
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
inline constexpr std::string_view kReadOnlyNotRun = "ORDS did not run the statement inside a read-only transaction";
inline constexpr std::string_view kReadOnlyRefused = "the database refused the read-only transaction: ";
// "ORDS call failed (<code>): " and at most 500 bytes of the body.
std::string ords_call_failed(std::uint16_t status, std::string_view body);
// "This ORDS endpoint refused the bind parameters (<code>). …"
std::string ords_binds_refused(std::uint16_t status);
}  // namespace text

// Sends the statement (closed with ";") and reads the answer. A statement the database refused is no
// failure of the call: the answer's `error` says why.
Result<OrdsAnswer> ords_execute(const connections::Connection& connection, std::string_view statement,
                                const std::vector<QueryParam>& params);
// The same call for the assistant server's tools, inside a read-only transaction of its own: the script
// "set transaction read only;", the statement, "rollback;". The answer is the statement's; it fails when
// the service ran fewer statements or the database refused one of the two around it. `statement_count`
// counts what the statement itself held.
Result<OrdsAnswer> ords_run(const connections::Connection& connection, std::string_view statement,
                            const std::vector<QueryParam>& params);

// `count` rows of a pageable query from row `offset`, wrapped by `paged_sql`. When ORDS caps the rows
// it returns (hasMore with fewer rows than asked for), the next rows are asked for from where the
// answer stopped, until `count` rows are in or ORDS has no more.
Result<OrdsAnswer> ords_fetch_page(const connections::Connection& connection, std::string_view query,
                                   const std::vector<QueryParam>& params, std::int64_t offset, std::int64_t count);

// "/ords/<schema>/_/sql" under the base URL's one reading (http::base_for_request, whose text a refused
// base URL fails with). The schema is trimmed, loses its leading and trailing slashes and is
// percent-encoded as one path segment.
Result<std::string> ords_sql_url(const connections::Connection& connection);

// One ORDS bind: {"data_type","name","value"}. A NUMBER value goes as its JSON number text.
struct OrdsBind {
    std::string data_type;  // "VARCHAR2", "NUMBER" or "DATE"
    std::string name;
    std::string value;    // the number text, or the string
    bool number = false;  // `value` is a JSON number token
    bool operator==(const OrdsBind&) const = default;
};
OrdsBind atp_bind_object(const QueryParam& param);
std::vector<OrdsBind> ords_binds(const std::vector<QueryParam>& params);
// {"binds":[…],"statementText":"<terminated statement>"}, compact.
std::string ords_bind_request_body(std::string_view statement, const std::vector<QueryParam>& params);

// One `ColumnMeta` per ORDS metadata entry.
std::vector<ColumnMeta> column_meta_from_ords(const std::vector<boost::json::value>& metadata);

// Whether a failed answer to a call with binds means the endpoint does not take binds.
bool ords_refused_binds(std::uint16_t status, std::string_view body);

}  // namespace qv::query
