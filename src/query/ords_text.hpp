// query/ords_text.hpp — the text work around an ORDS REST-enabled SQL call: the endpoint URL, closing
// and paging a statement, whether a statement is a pageable query, typing bind parameters, mapping ORDS
// column metadata, the bind-refusal test, and plain Oracle names. All pure.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "query/records.hpp"

namespace qv::query {

// "<baseUrl without trailing slashes>/ords/<schema>/_/sql". The schema is trimmed, loses its leading
// and trailing slashes and is percent-encoded as one path segment.
std::string ords_sql_url(const connections::Connection& connection);

// The trimmed statement, with one ";" added when it does not end with one ("" gives ";"). After a closing
// line comment the ";" goes on a line of its own; a statement already closed before its trailing
// comment ("…; -- done") is left as it is.
std::string terminate_statement(std::string_view statement);

// "select * from (<statement>) offset <offset> rows fetch next <n> rows only", n = count or at least 1.
// Trailing comments, white space and semicolons of the statement are dropped first, so neither a
// closing line comment nor a ";" can swallow or break the wrapper.
std::string paged_sql(std::string_view statement, std::int64_t offset, std::int64_t count);

// Whether the statement is one query (SELECT or WITH) that may be wrapped by `paged_sql`: literals and
// comments aside, it holds no ";" but at its end and no FOR UPDATE clause in any form.
bool is_pageable_query(std::string_view statement);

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

// The trimmed, upper-cased name when it is made of ASCII letters, digits, "_", "$", "#" and "%" only.
Result<std::string> plain_oracle_name(std::string_view name);

}  // namespace qv::query
