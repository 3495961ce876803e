// mcp/tools/data/select_check.hpp — the read-only gate that every SQL tool puts a statement through before
// anything is sent: one SELECT or WITH … SELECT statement that declares no PL/SQL, locks no rows and
// names no package that can act outside the query. What passes leaves as one line: the cleaned text is
// what runs, never the text the assistant sent.
#pragma once
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::mcp {

namespace text {  // the refusals assistants read; the tools wrap them as `not_read_only`
inline constexpr std::string_view kSqlEmpty = "the SQL is empty";
inline constexpr std::string_view kExtraSemicolon = "only one statement per call — remove the extra `;`";
inline constexpr std::string_view kSlashLine = "only one statement per call — remove the `/` line";
inline constexpr std::string_view kOnlySelect = "only SELECT (or WITH … SELECT) statements are allowed; ";
inline constexpr std::string_view kDeclaresPlsql = "a WITH clause may not declare PL/SQL";
inline constexpr std::string_view kLocksRows = "FOR UPDATE locks rows";
inline constexpr std::string_view kSpansLines = "a quoted text or name may not span lines — use CHR(10)";
}  // namespace text

// The packages whose calls reach outside the database session (network, files, jobs, pipes) or run other
// statements: named anywhere outside a literal, they refuse the statement.
inline constexpr std::string_view kSideEffectPackages[] = {
    "UTL_HTTP",  "UTL_TCP",   "UTL_SMTP",       "UTL_FILE", "UTL_INADDR", "HTTPURITYPE",
    "DBMS_PIPE", "DBMS_LDAP", "DBMS_SCHEDULER", "DBMS_JOB", "DBMS_SQL",
};

// The statement to run, or the refusal text. Comments are removed (a line comment up to its line break,
// a block comment becomes one space), white space is trimmed, one trailing ";" is dropped, and every line
// break (CR, LF or CRLF) becomes one space. Literals, q-quotes and quoted names are found by the program's
// SQL lexer and kept exactly as sent.
Result<std::string> check_select_sql(std::string_view sql);

}  // namespace qv::mcp
