// fakes/oracle_sql.hpp — the Oracle-isms the stand-in rewrites before SQLite runs a statement:
// `offset … rows fetch {first|next} … rows only` becomes LIMIT/OFFSET and a bare '' literal becomes
// NULL (Oracle's empty string). `dual` is a table the stand-in creates; binds are SQLite's own ":name".
#pragma once
#include <string>
#include <string_view>

namespace qv::fakes {

std::string oracle_to_sqlite(std::string_view statement);

// "query", "dml", "ddl", "plsql" or "other", by the statement's first word.
std::string statement_type(std::string_view statement);

}  // namespace qv::fakes
