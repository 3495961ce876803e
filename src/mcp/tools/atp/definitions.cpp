// The Autonomous Database tools as the assistant sees them: name, description, argument schema and one
// example each. Schemas are written as JSON text so they read as the assistant receives them.
#include <boost/json/parse.hpp>

#include "mcp/tools/registry.hpp"

namespace qv::mcp {

namespace {

// Two promises here rest on code elsewhere. The refusal before sending is check_select_sql in
// atp_run_sql_tool, and numbers stay numbers because write_row_value copies their tokens through
// untouched. Change either and this text must change with it.
constexpr std::string_view kRunSqlDescription =
    "Run one read-only SELECT against an Autonomous Database connection, over its ORDS endpoint. Rows come back as "
    "objects keyed by column name, with ORDS' own JSON types kept \u2014 a NUMBER column arrives as a number, not a "
    "string, unlike the Fusion run_sql tool. Anything that isn't a single SELECT is refused before it is sent. The "
    "connection is scoped to one ORDS schema, so unqualified names resolve there; qualify with an owner "
    "(`OTHER_SCHEMA.TABLE`) to read elsewhere, if the credentials allow it.";
// The line breaks fall between JSON tokens, where they count as white space; one inside a quoted
// description would make the text invalid JSON, so long descriptions stay on one line. The 200 and
// 5000 repeat kDefaultRows and kMostRows in sql_tools.cpp, and nothing ties the two together.
constexpr std::string_view kRunSqlSchema = R"({"type":"object","properties":{
  "connection":{"type":"string","description":"Connection name from list_connections; must carry the `atp` role."},
  "sql":{"type":"string","description":"One SELECT statement."},
  "max_rows":{"type":"integer","description":"Row cap (default 200, max 5000)."}},
  "required":["connection","sql"],"additionalProperties":false})";
constexpr std::string_view kRunSqlExample =
    R"({"connection":"TRX ATP","sql":"select order_id, status from orders where rownum <= 10"})";

// atp_search_tables_tool compares `owner` with "all" in any ASCII letter case, so `all` works as
// well as `ALL`.
constexpr std::string_view kSearchTablesDescription =
    "Find tables on an Autonomous Database connection by name pattern (SQL LIKE, so `%` is the wildcard and "
    "matching is case-sensitive upper-case). Returns owner, table name and the optimiser's row estimate. Searches "
    "the connection's own schema unless `owner` names another, or `ALL` for every schema the credentials can see.";
// The 100 and 500 must agree with kDefaultTables and kMostTables in sql_tools.cpp, which are the
// values applied.
constexpr std::string_view kSearchTablesSchema = R"({"type":"object","properties":{
  "connection":{"type":"string"},
  "pattern":{"type":"string","description":"e.g. `ORDER%` or `%INVOICE%`."},
  "owner":{"type":"string","description":"Schema to search, or `ALL`."},
  "limit":{"type":"integer","description":"Default 100, max 500."}},
  "required":["connection","pattern"],"additionalProperties":false})";
constexpr std::string_view kSearchTablesExample = R"({"connection":"TRX ATP","pattern":"%ORDER%"})";

constexpr std::string_view kDescribeTableDescription =
    "The columns of one table on an Autonomous Database connection: name, type, length and whether it is "
    "nullable, in column order. Use it before writing a query rather than selecting * to find out.";
// Only `connection` and `table` are required because atp_owner_arg falls back to the connection's
// schema when `owner` is absent.
constexpr std::string_view kDescribeTableSchema = R"({"type":"object","properties":{
  "connection":{"type":"string"},
  "table":{"type":"string"},
  "owner":{"type":"string","description":"Defaults to the connection's own schema."}},
  "required":["connection","table"],"additionalProperties":false})";
constexpr std::string_view kDescribeTableExample = R"({"connection":"TRX ATP","table":"ORDERS"})";

constexpr std::string_view kGetSourceDescription =
    "Read the PL/SQL source of one package, procedure, function, trigger or type on an Autonomous Database "
    "connection, together with its compile errors. This is how you find out why something is broken: `status` "
    "says whether the object is VALID or INVALID, and `errors` carries Oracle's own messages with the line and "
    "column they point at, which are line numbers in the text this same call returns. Source comes back a page at "
    "a time: `from_line` defaults to 1 so the text's line N is line N, and `next_line` is set when there is more. "
    "Views and tables have no source; use atp_describe_table for those.";
// The types listed under `type` must match kSourceTypes in source_tool.cpp, and the 500 and 5000
// must match kDefaultLines and kMostLines there. A type added here alone would be offered to the
// assistant and then refused by source_type_arg.
constexpr std::string_view kGetSourceSchema = R"({"type":"object","properties":{
  "connection":{"type":"string","description":"Connection name from list_connections; must carry the `atp` role."},
  "name":{"type":"string","description":"Object name, e.g. `RPV_AP_INVOICE_PKG`."},
  "owner":{"type":"string","description":"Defaults to the connection's own schema."},
  "type":{"type":"string","description":"PACKAGE (the spec), PACKAGE BODY, PROCEDURE, FUNCTION, TRIGGER, TYPE or TYPE BODY. Omit to get whichever single kind of source exists under that name; a package with both a spec and a body needs the choice made."},
  "from_line":{"type":"integer","description":"First line to return (default 1)."},
  "max_lines":{"type":"integer","description":"Lines per page (default 500, max 5000)."}},
  "required":["connection","name"],"additionalProperties":false})";
constexpr std::string_view kGetSourceExample =
    R"({"connection":"TRX ATP","name":"RPV_AP_INVOICE_PKG","type":"PACKAGE BODY"})";

// boost::json::parse throws on malformed text, so a slip in a schema or example compiles and shows
// up only when the list is built.
ToolDefinition definition(std::string_view name, std::string_view description, std::string_view schema,
                          std::string_view example) {
    return {name, description, boost::json::parse(schema), boost::json::parse(example)};
}

}  // namespace

// Builds the list afresh and parses all the JSON text on each call. The names must be spelled
// exactly as in atp_tool_routes, since the two tables are joined by nothing but these strings.
std::vector<ToolDefinition> atp_tool_definitions() {
    return {
        definition("atp_run_sql", kRunSqlDescription, kRunSqlSchema, kRunSqlExample),
        definition("atp_search_tables", kSearchTablesDescription, kSearchTablesSchema, kSearchTablesExample),
        definition("atp_describe_table", kDescribeTableDescription, kDescribeTableSchema, kDescribeTableExample),
        definition("atp_get_source", kGetSourceDescription, kGetSourceSchema, kGetSourceExample),
    };
}

}  // namespace qv::mcp
