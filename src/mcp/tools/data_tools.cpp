/*
 * Builds the definitions of the tools that manage saved connections and query them: a name, a
 * description, a schema of the arguments and a sample call for each. The prose stands in
 * constants, while object_schema assembles the schemas from short rows of Property, which gives
 * them one closed shape. data_tool_definitions joins the parts and runs no tool itself; a call
 * finds its tool by the names given here. The JSON fragments are parsed while the list is built,
 * so a malformed one throws then, not when the tool is called.
 */
#include "mcp/tools/registry.hpp"

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>
#include <initializer_list>
#include <string>

namespace qv::mcp {

namespace {

// The pod address the examples show.
constexpr std::string_view kExamplePod = "https://fa-abcd-dev1-saasfaprod1.fa.ocs.example.com";

// One argument of a tool, written as a row of four texts in this order. The rows are positional,
// so an argument without keywords still needs "" in the third place, or its description would be
// parsed as JSON.
struct Property {
    std::string_view name;
    std::string_view type;
    std::string_view keywords;     // the other keywords, as the members of a JSON object ("" for none)
    std::string_view description;  // "" for none
};

// {"type":"object","properties":{…},"required":[…],"additionalProperties":false}; "required" only when
// something is.
boost::json::value object_schema(std::initializer_list<Property> properties,
                                 std::initializer_list<std::string_view> required) {
    boost::json::object declared;
    for (const auto& property : properties) {
        boost::json::object schema;
        // The keywords are bare members and become an object only with the braces put round them:
        // "default":25,"minimum":1,"maximum":200 turns into an object of three members. The
        // assignment replaces the whole object, so it has to come before the type and the
        // description are set, or it would wipe them out.
        if (!property.keywords.empty())
            schema = boost::json::parse("{" + std::string(property.keywords) + "}").as_object();
        schema["type"] = property.type;
        if (!property.description.empty()) schema["description"] = property.description;
        // Keyed by name, so a second row with the same name would replace the first. `schema` is
        // moved from here and declared anew on the next round, which keeps one argument's keywords
        // out of the next.
        declared[property.name] = std::move(schema);
    }
    boost::json::object schema;
    schema["type"] = "object";
    schema["properties"] = std::move(declared);
    // With nothing required the member is left out instead of being an empty array:
    // list_connections gets only "type", "properties" (an empty object) and
    // "additionalProperties".
    if (required.size() > 0) {
        boost::json::array names;
        for (const auto name : required)
            names.emplace_back(name);
        schema["required"] = std::move(names);
    }
    // Closes the outer object alone: an argument that has no row is not part of the tool. An
    // "additionalProperties" among a row's keywords belongs to that argument's own schema, and the
    // two do not affect each other.
    schema["additionalProperties"] = false;
    return schema;
}

boost::json::value example(std::string_view json) {
    return boost::json::parse(json);
}

// The example of create_connection, whose instance is the example pod.
boost::json::value create_example() {
    // The password is a lone ellipsis, so the sample shows where the value goes without suggesting
    // one.
    auto arguments = example(
        R"({"name":"TRX2","kind":"fusion","auth":"basic","username":"velisto.svc","password":"\u2026","roles":["data","bip"]})");
    // Added after parsing, so the address needs no escaping into the raw literal. The description
    // of create_connection's `instance` spells the same address out by itself; a change of
    // kExamplePod has to be made there too.
    arguments.as_object()["instance"] = kExamplePod;
    return arguments;
}

// Shared by create_connection and update_connection, so both accept the same role names. They are
// the names in the gate's kRoleTools; a role added to one list needs its entry in the other.
constexpr std::string_view kRoles = R"("items":{"type":"string","enum":["data","bip","rest","oic","atp"]})";

// Adjacent literals are joined with nothing between them, so a piece that ends in the middle of a
// sentence carries its own space at the end. The status named here is the one
// resolve_tool_connection compares with, letter for letter.
constexpr std::string_view kListConnectionsDescription =
    "List the Oracle Fusion connections this Quorvane instance exposes, with the roles each allows (`data`: SQL "
    "via run_sql; `bip`: BI Publisher catalog operations; `rest`: Fusion REST reads and official setup exports; a "
    "`rest` connection may also list `rest_writes`, the methods the person allowed fusion_rest_post / "
    "fusion_rest_patch / fusion_rest_put / fusion_rest_delete to send) and its current status. Only connections "
    "whose status is `connected` accept calls; the others were not confirmed in the Quorvane window this session "
    "and cannot be confirmed from here. Call this first to learn the connection names used by every other tool.";
// The default of 200 and the maximum of 5000 rows stand here in prose and again in the keywords of
// `max_rows` below; change both together, or the caller reads two different limits.
constexpr std::string_view kRunSqlDescription =
    "Run one read-only SQL statement (SELECT or WITH ... SELECT) against an Oracle Fusion Cloud instance through a "
    "named connection, and get the rows back as JSON objects keyed by column name. Bind variables are written "
    "`:name` in the SQL and supplied as strings in `binds`. At most `max_rows` rows come back (default 200, "
    "maximum 5000); `has_more: true` means more rows exist beyond them and a `cursor` for fetch_rows is included. "
    "There is no total row count. Every value is a string (or null) \u2014 cast on your side, or do numeric and "
    "date work in the SQL. SYSDATE is the database's clock, which on Fusion pods is UTC. Write operators literally "
    "(`<`, `>`, `&`); entity-escaped SQL is refused. DML, DDL and PL/SQL blocks are refused before anything is "
    "sent. Each call costs a few seconds regardless of size, so ask for what you need in one go and use WHERE "
    "clauses rather than paging through everything.";
// The schema takes a cursor and nothing else, so this text has to say that the page size carries
// over: a caller who wants another size must start again with run_sql.
constexpr std::string_view kFetchRowsDescription =
    "Continue a run_sql answer that had `has_more: true`, returning the next page of the same query with the same "
    "page size. Cursors live in memory for 15 minutes from their last use and die when Quorvane closes. Offset "
    "paging is only stable when the SQL has an ORDER BY over a unique key.";
// Unlike run_sql's, this text names no limits for the size of the answer; they stand only in the
// keywords of `limit`, 25 by default and 200 at most.
constexpr std::string_view kSearchTablesDescription =
    "Find tables by name fragment in the data dictionary catalog Quorvane has loaded for one connection's instance "
    "\u2014 FND_TABLES on a Fusion pod, ALL_TABLES on an Autonomous Database \u2014 with name, owning application "
    "(or schema owner) and description. Prefix and `_WORD` matches rank first. Each instance has its own catalog, "
    "so name the connection you are going to run against: asking one connection about another's tables is how you "
    "get names that don't exist there. Use this before writing SQL rather than guessing names.";
// Points to search_tables because a table must be in the loaded catalog before its columns can be
// asked for; both tools therefore take the connection as a required argument and should be given
// the same one.
constexpr std::string_view kDescribeTableDescription =
    "Columns of one table (name, data type, description, position) on the named connection's instance \u2014 "
    "FND_COLUMNS on a Fusion pod, ALL_TAB_COLUMNS on an Autonomous Database. The first ask for a table fetches it "
    "from that instance and takes a few seconds; later asks are instant. The table must be in that connection's "
    "loaded catalog, so use search_tables on the same connection first.";
// `not_confirmed` is the code resolve_tool_connection answers with for a status other than
// "connected", so a caller can recognise the refusal announced here when it meets it.
constexpr std::string_view kCreateConnectionDescription =
    "Save a new Oracle connection on this Quorvane install, so that later calls can name it. The connection is "
    "stored but NOT usable: it lands with no status, and every run_sql / bip_* / oic_* / atp_* call against it is "
    "refused with `not_confirmed` until the person at the machine confirms it in the Quorvane window. Confirming "
    "cannot be done from here, and this tool cannot edit or delete a connection that already exists \u2014 only "
    "add one. Use it when the person has given you the details of an instance they want set up; then tell them to "
    "open Quorvane, Connections, and confirm it. `kind` decides what the rest means: `fusion` is a pod reached "
    "through the Velisto BI Publisher objects and its own REST API (roles `data`, `bip` and `rest`), `oic` an "
    "Integration Cloud instance (role `oic`), `atp` an Autonomous Database over ORDS (role `atp`, and `atp_schema` "
    "is required). Pick at least one role the connection is exposed for; a connection with none is invisible to "
    "every tool including list_connections.";
// The loss of the confirmation is spelled out because the fields sent do not suggest it: a call
// that only renames a connection also leaves it refused until the person confirms it again.
constexpr std::string_view kUpdateConnectionDescription =
    "Change a saved connection: any of its instance URL, credentials (password included), auth mode, kind, exposed "
    "roles or name. Only the fields given are changed; everything else keeps its stored value, so changing just a "
    "password means sending `name` and `password`. IMPORTANT: a successful update always switches off any REST "
    "writes the person allowed, and always drops the connection's confirmation, whatever was changed \u2014 the "
    "connection goes back to needing the person to confirm it in the Quorvane window before any call against it "
    "works again. That is deliberate: a confirmation belongs to the instance and account it was given for, so it "
    "cannot be carried over to a connection now pointing somewhere else. The connection must be one "
    "`list_connections` shows; connections the person has not exposed cannot be edited from here.";
// The schema has no field for a consent, so the request to ask the person first can only be made
// in this text.
constexpr std::string_view kDeleteConnectionDescription =
    "Remove a connection and the credentials stored with it. Irreversible from here \u2014 nothing on this server "
    "can restore it, and the person would have to type the details in again. Any open cursor for it is dropped. "
    "The connection must be one `list_connections` shows; connections the person has not exposed cannot be deleted "
    "from here. Ask the person before calling this unless they have just told you to remove it.";

}  // namespace

// Builds a new list on each call, parsing the fragments again. The names of run_sql, fetch_rows,
// search_tables and describe_table also stand in the gate's kDataTools, which compares them
// exactly; a tool renamed only here would drop out of the hints that tell a caller which tools a
// connection answers.
std::vector<ToolDefinition> data_tool_definitions() {
    std::vector<ToolDefinition> tools;
    // Two empty lists: no arguments and none required, with an empty object as the sample call.
    tools.push_back({"list_connections", kListConnectionsDescription, object_schema({}, {}), example(R"({})")});
    // `binds` has names the schema cannot know, so its keywords leave them open and fix only the
    // type of the values. In the sample the key "since" fills :since, and the SQL turns that
    // string into a date itself.
    tools.push_back(
        {"run_sql", kRunSqlDescription,
         object_schema({{"connection", "string", "", "Connection name exactly as returned by list_connections."},
                        {"sql", "string", "",
                         "A single SELECT statement. Oracle SQL dialect. A trailing semicolon is tolerated."},
                        {"binds", "object", R"("additionalProperties":{"type":"string"})",
                         "Values for the :name bind variables used in the SQL, all as strings. Dates should be handled "
                         "in the SQL with "
                         "TO_DATE(:d, 'YYYY-MM-DD')."},
                        {"max_rows", "integer", R"("default":200,"minimum":1,"maximum":5000)", ""}},
                       {"connection", "sql"}),
         example(
             R"({"connection":"TRX","sql":"select invoice_num, invoice_amount, invoice_date from ap_invoices_all where invoice_date >= to_date(:since, 'YYYY-MM-DD') order by invoice_date desc","binds":{"since":"2026-08-01"},"max_rows":50})")});
    // The cursor is cut short in the sample, as its real value comes from a run_sql answer and
    // cannot be made up by the caller.
    tools.push_back({"fetch_rows", kFetchRowsDescription, object_schema({{"cursor", "string", "", ""}}, {"cursor"}),
                     example(R"({"cursor":"cur_6f1c\u2026"})")});
    // The sample writes the fragment in lower case and the connection name with a space, to show
    // that the case of `query` does not matter and that the name goes in just as list_connections
    // gives it.
    tools.push_back(
        {"search_tables", kSearchTablesDescription,
         object_schema(
             {{"connection", "string", "",
               "Connection name exactly as returned by list_connections. Its instance's catalog is the one searched."},
              {"query", "string", "", "Fragment such as `AP_INVOICE` or `PER_ALL_PEOPLE`. Case-insensitive."},
              {"limit", "integer", R"("default":25,"minimum":1,"maximum":200)", ""}},
             {"connection", "query"}),
         example(R"({"connection":"TRX DEV1","query":"ap_invoice","limit":10})")});
    // Both arguments are required: a table name alone does not say which instance's columns are
    // meant.
    tools.push_back(
        {"describe_table", kDescribeTableDescription,
         object_schema({{"connection", "string", "",
                         "Connection name exactly as returned by list_connections. Its instance is the one described."},
                        {"table", "string", "", "Exact table name, e.g. AP_INVOICES_ALL. Case-insensitive."}},
                       {"connection", "table"}),
         example(R"({"connection":"TRX DEV1","table":"AP_INVOICES_ALL"})")});
    // Only `name` and `instance` are marked required. What depends on another field (username and
    // password with `basic`, `atp_schema` with `atp`) and the need for at least one role are told
    // in the descriptions, since the list of required names has no conditions.
    tools.push_back(
        {"create_connection", kCreateConnectionDescription,
         object_schema(
             {{"name", "string", "",
               "Nickname other tools will use, e.g. `TRX`. Must not match an existing connection."},
              {"instance", "string", "",
               "Base URL, including scheme, e.g. `https://fa-abcd-dev1-saasfaprod1.fa.ocs.example.com`."},
              {"kind", "string", R"("default":"fusion","enum":["fusion","oic","atp"])", ""},
              {"auth", "string", R"("default":"basic","enum":["basic","sso"])",
               "`basic` needs username and password. `sso` is for the kinds with an interactive sign-in \u2014 fusion "
               "and oic "
               "\u2014 and takes neither: the person logs in from the app afterwards, which is when the username "
               "becomes "
               "known. An atp connection is always `basic`."},
              {"username", "string", "", "Required for `basic`; must be omitted for `sso`."},
              {"password", "string", "", "Required for `basic`; must be omitted for `sso`."},
              {"roles", "array", kRoles,
               "Roles to expose: `data`, `bip` and `rest` for fusion, `oic` for oic, `atp` for atp. At least one."},
              {"atp_schema", "string", "",
               "ORDS schema, required when kind is `atp` \u2014 the `<schema>` in /ords/<schema>/_/sql."},
              {"allow_invalid_certs", "boolean", R"("default":false)",
               "Skip TLS certificate validation for this connection. Only for endpoints presenting a certificate this "
               "machine "
               "has no chain for."}},
             {"name", "instance"}),
         create_example()});
    // No keyword here is a default, unlike in create_connection: an omitted field keeps its stored
    // value, and a default of "fusion" for `kind` would tell the caller that leaving it out resets
    // it. `name` finds the connection and `new_name` renames it, so the two cannot be merged.
    tools.push_back(
        {"update_connection", kUpdateConnectionDescription,
         object_schema({{"name", "string", "", "The connection to change, as `list_connections` names it."},
                        {"new_name", "string", "", "Rename it. Must not match another connection."},
                        {"instance", "string", "", "Base URL, including scheme."},
                        {"kind", "string", R"("enum":["fusion","oic","atp"])", ""},
                        {"auth", "string", R"("enum":["basic","sso"])", ""},
                        {"username", "string", "", ""},
                        {"password", "string", "", "Replaces the stored password. Omit to keep it."},
                        {"roles", "array", kRoles, "Replaces the exposed roles entirely. Omit to keep them."},
                        {"atp_schema", "string", "", ""},
                        {"allow_invalid_certs", "boolean", "", ""}},
                       {"name"}),
         example(R"({"name":"TRX2","password":"\u2026"})")});
    // Takes the name alone; the sample uses the connection that the samples of create_connection
    // and update_connection also name.
    tools.push_back(
        {"delete_connection", kDeleteConnectionDescription,
         object_schema({{"name", "string", "", "The connection to remove, as `list_connections` names it."}}, {"name"}),
         example(R"({"name":"TRX2"})")});
    return tools;
}

}  // namespace qv::mcp
