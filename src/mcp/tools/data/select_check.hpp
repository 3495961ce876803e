// mcp/tools/data/select_check.hpp — the read-only gate that every SQL tool puts a statement through before
// anything is sent: one SELECT or WITH … SELECT statement that declares no PL/SQL, locks no rows, reads
// no other database, server file or URL, moves no sequence, parses no XML it builds itself, names no
// package that can act outside the query and calls of the database's own packages only what only reads.
// What passes leaves as one line: the cleaned text is what runs, never the text the assistant sent.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "mcp/tools/data/outside_names.hpp"

namespace qv::mcp {

namespace text {  // the refusals assistants read; the tools wrap them as `not_read_only`
inline constexpr std::string_view kSqlEmpty = "the SQL is empty";
inline constexpr std::string_view kExtraSemicolon = "only one statement per call — remove the extra `;`";
inline constexpr std::string_view kSlashLine = "only one statement per call — remove the `/` line";
inline constexpr std::string_view kOnlySelect = "only SELECT (or WITH … SELECT) statements are allowed; ";
inline constexpr std::string_view kDeclaresPlsql = "a WITH clause may not declare PL/SQL";
inline constexpr std::string_view kLocksRows = "FOR UPDATE locks rows";
inline constexpr std::string_view kSpansLines = "a quoted text or name may not span lines — use CHR(10)";
inline constexpr std::string_view kDatabaseLink = "a database link (`@`) reads another database";
inline constexpr std::string_view kOtherDatabases = "(…) reads the tables of other databases (containers or shards)";
inline constexpr std::string_view kServerFiles = " reads the database server's files";
inline constexpr std::string_view kActsOutside = " can act outside the query";
inline constexpr std::string_view kParsesDoctype = " of a text holding <!DOCTYPE can act outside the query";
inline constexpr std::string_view kExternalTable =
    "an inline external table (`EXTERNAL (…)` or `EXTERNAL MODIFY`) reads server files or URLs";
inline constexpr std::string_view kNextval =
    "a sequence's NEXTVAL changes state that no rollback undoes (CURRVAL reads)";
inline constexpr std::string_view kSelectAi =
    "SELECT AI sends the prompt and the schema to an AI provider outside the database";

// "<parser> of a text built in the statement (<how>) can act outside the query": `how` names the join,
// function, escape or hex string that built it.
std::string parses_built_text(std::string_view parser, std::string_view how);
// "<parser> of a text that loads another document (<loader>) can act outside the query".
std::string loads_document(std::string_view parser, std::string_view loader);
// "<parser> of a text that writes markup or documents of its own (<writer>) can act outside the query".
std::string writes_markup(std::string_view parser, std::string_view writer);
// "<parser> of a text naming <name>() can act outside the query; …": XQuery's parse-xml, parse-xml-fragment or
// function-lookup, named anywhere in a text ("a text naming …" when the statement names no parser).
std::string names_text_parse(std::string_view parser, std::string_view name);
// "<processor> of a <program> built in the statement (<how>) can act outside the query": a stylesheet or
// XQuery query made by SQL/XML, a join or another expression.
std::string built_program(std::string_view processor, std::string_view program, std::string_view how);
// "<call> pastes its arguments into a statement it runs: …", for DBMS_XPLAN.DISPLAY and its kin.
std::string pastes_arguments(std::string_view call);
// "<name> is not on the list of the database's own functions that only read; …": a call into a supplied
// namespace whose member is not on it.
std::string not_read_only_member(std::string_view name);
}  // namespace text

// The statement to run, or the refusal text. Comments are removed (a line comment up to its line break,
// a block comment becomes one space), white space is trimmed, one trailing ";" is dropped, and every line
// end (CR, LF, CRLF, VT, FF, NEL, LS or PS) becomes one space. Literals, q-quotes and quoted names are
// found by the program's SQL lexer and kept exactly as sent. `bind_values`: the texts the statement's
// binds will carry.
Result<std::string> check_select_sql(std::string_view sql, std::span<const std::string> bind_values = {});

}  // namespace qv::mcp
