// mcp/tools/data/select_check.hpp — the read-only gate that every SQL tool puts a statement through before
// anything is sent: one SELECT or WITH … SELECT statement that declares no PL/SQL, locks no rows, reads
// no other database and names no package that can act outside the query. What passes leaves as one line:
// the cleaned text is what runs, never the text the assistant sent.
#pragma once
#include <cstdint>
#include <span>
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
inline constexpr std::string_view kDatabaseLink = "a database link (`@`) reads another database";
inline constexpr std::string_view kActsOutside = " can act outside the query";
inline constexpr std::string_view kParsesDoctype = " of a text holding <!DOCTYPE can act outside the query";
}  // namespace text

enum class NameMatch : std::uint8_t {
    Whole,   // the name itself
    Prefix,  // every name that begins with it: a family of packages
};
struct OutsideName {
    std::string_view name;
    NameMatch match = NameMatch::Whole;
};

// What a query can call that reaches outside the database session: the network (URI types, the cloud
// store, web services, mail, directories), server files, Java, locks, pipes, queues and jobs, or a
// statement given as text (which could hold any of these). Named anywhere outside a literal, as a word in
// any letter case or as a quoted name in upper case, with or without a schema, they refuse the statement.
inline constexpr OutsideName kOutsideNames[] = {
    // network and directories
    {"UTL_HTTP"},
    {"UTL_TCP"},
    {"UTL_SMTP"},
    {"UTL_INADDR"},
    {"DBMS_LDAP"},
    {"URITYPE"},
    {"HTTPURITYPE"},
    {"DBURITYPE"},
    {"XDBURITYPE"},
    {"URIFACTORY"},
    {"SYS_DBURIGEN"},
    {"DBMS_CLOUD", NameMatch::Prefix},
    {"APEX_", NameMatch::Prefix},
    // a statement given as text
    {"DBMS_SQL"},
    {"DBMS_XMLGEN"},
    {"DBMS_XMLQUERY"},
    {"DBMS_XMLSTORE"},
    {"DBMS_XMLSAVE"},
    {"DBMS_AW"},
    // Java, locks, pipes, queues and jobs
    {"DBMS_JAVA", NameMatch::Prefix},
    {"SQLJUTL", NameMatch::Prefix},
    {"DBMS_LOCK"},
    {"DBMS_PIPE"},
    {"DBMS_AQ", NameMatch::Prefix},
    {"DBMS_SCHEDULER"},
    {"DBMS_JOB"},
    // server files
    {"UTL_FILE"},
    {"BFILENAME"},
    {"DBMS_XSLPROCESSOR"},
    {"LOADFROMFILE"},  // DBMS_LOB's loads of a server file
    {"LOADBLOBFROMFILE"},
    {"LOADCLOBFROMFILE"},
};

// The XML parsers of a text. A document type declaration can name an outside URL the parser fetches, so
// a statement that names one of them is refused when its literals or binds hold "DOCTYPE", also when
// split over a concatenation of literals.
inline constexpr std::string_view kXmlParsers[] = {
    "XMLTYPE",  "EXTRACTVALUE", "XMLPARSE",       "EXISTSNODE",  "XMLQUERY",
    "XMLTABLE", "XMLEXISTS",    "DBMS_XMLPARSER", "DBMS_XMLDOM",
};

// The statement to run, or the refusal text. Comments are removed (a line comment up to its line break,
// a block comment becomes one space), white space is trimmed, one trailing ";" is dropped, and every line
// end (CR, LF, CRLF, NEL, LS or PS) becomes one space. Literals, q-quotes and quoted names are found by the
// program's SQL lexer and kept exactly as sent. `bind_values`: the texts the statement's binds will carry.
Result<std::string> check_select_sql(std::string_view sql, std::span<const std::string> bind_values = {});

}  // namespace qv::mcp
