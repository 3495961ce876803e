/*
 * Builds the definitions of the six Fusion REST tools: the text an assistant reads, the argument
 * schema and one example call for each. rest_tool_definitions assembles them in order, the read
 * and the export first, then the writes, whose schemas come from write_tool_schema. No call is
 * checked here. The roots, content types and accept values spelled out in these texts and enums
 * are also held as arrays in rest/arguments.hpp, so a change on one side needs the same change on
 * the other.
 */
#include "mcp/tools/rest/definitions.hpp"

#include <boost/json/object.hpp>

#include "mcp/tools/registry.hpp"
#include "mcp/tools/schema.hpp"

namespace qv::mcp {

namespace {

// The 256 KB named here is kRestInlineLimit, 262144 bytes. A body one byte longer is cut and
// handed over as a string, even if it was valid JSON, so the text has to explain `truncated` and
// `save_to` beforehand. The four roots repeat kRestRoots, and the ban on a query string matches
// check_rest_path, which refuses a path with ? or # in it.
constexpr std::string_view kGetDescription =
    "Read from an Oracle Fusion Cloud instance's own REST API with one GET, through a named connection, "
    "and get the JSON back. Use it for what Fusion exposes as REST resources \u2014 setup tasks and "
    "offerings, lookups, value sets, profile options, business objects \u2014 e.g. "
    "`/fscmRestApi/resources/11.13.18.05/setupTasks`. `path` must start with /fscmRestApi/, "
    "/hcmRestApi/, /crmRestApi/ or /api/boss/ and carry no query string; put parameters in `query` "
    "instead (`q`, `limit`, `offset`, `fields`, `onlyData`, `finder`, `expand`, `totalResults`). Only "
    "GET is sent, so nothing on the instance changes. Ask for little: set `limit` and `fields`, and "
    "`onlyData: true` to drop the links; `<resource>/describe` lists a resource's real field names when "
    "unsure. A body over 256 KB comes back as truncated text with `truncated: true`; for an answer that "
    "big \u2014 an application's whole catalog (`/describe` with `metadataMode=list` or `minimal`, which "
    "also takes minutes) \u2014 give `save_to` and the complete body is written to that file instead, "
    "with nothing inline. A 401 or a redirect means the connection's session has expired and the person "
    "has to log in again in the Quorvane window.";
// The choice between `task_code` and `offering_code` is stated in words because the schema below
// lists the codes as plain optional strings; export_scope_of is what enforces it. The 300 s
// repeats the default of `wait_seconds` in that schema, so the two must change together.
constexpr std::string_view kExportDescription =
    "Download the official Functional Setup Manager CSV export of an Oracle Fusion setup task, "
    "functional area or offering \u2014 the same ZIP that Setup and Maintenance's Export to CSV File "
    "produces, which Import from CSV File accepts back \u2014 and write it to `save_to`. Give "
    "`task_code` (e.g. `AP_MANAGE_PAYMENT_TERMS`, from setupTasks) or `offering_code` (optionally with "
    "`functional_area_code`), not both. `template_only: true` exports the empty CSV layout instead of "
    "the current data. A task is checked first: one whose `CSVExportImportSupportedFlag` is not `Y` is "
    "refused. Fusion runs the export as a background job; this waits for it (default 300 s) and reports "
    "the ProcessId. Nothing on the instance changes \u2014 the one POST this sends creates the export "
    "job and touches no setup. If the job fails, its process log is written next to `save_to` instead. "
    "The answer reports the file path and size, never the bytes.";
// The action type named here must stay one of the enum values in write_tool_schema, or an
// assistant that follows this text would be refused by check_content_type. That function's hint
// repeats that batch requests are not accepted.
constexpr std::string_view kPostDescription =
    "WARNING: CHANGES DATA on an Oracle Fusion Cloud instance. Send one POST to the instance's own REST "
    "API through a named connection \u2014 create a row (e.g. a lookup code, a value set value) or "
    "invoke a custom action. Refused with `write_not_enabled` unless the person switched POST on for "
    "this connection in Quorvane; that cannot be done from here. Read first with fusion_rest_get "
    "(`<resource>/describe` lists the real field names), and tell the person what you are about to "
    "create before calling. `path` follows the fusion_rest_get rules. `body` is the JSON to send. "
    "`content_type` defaults to application/json; a custom action needs "
    "application/vnd.oracle.adf.action+json. Batch requests are not accepted. The answer carries the "
    "HTTP status and Fusion's JSON reply.";
// A PATCH leaves the fields it does not name as they are, which is why the text asks for the
// changed ones alone.
constexpr std::string_view kPatchDescription =
    "WARNING: CHANGES DATA on an Oracle Fusion Cloud instance. Send one PATCH to the instance's own REST "
    "API through a named connection \u2014 update fields of one existing row, addressed by its item "
    "path. Refused with `write_not_enabled` unless the person switched PATCH on for this connection in "
    "Quorvane; that cannot be done from here. Read the row first with fusion_rest_get, send only the "
    "fields that change, and tell the person what you are about to change before calling. `path` follows "
    "the fusion_rest_get rules. `body` is the JSON of the changed fields. `content_type` defaults to "
    "application/json. The answer carries the HTTP status and Fusion's JSON reply.";
// A PUT body stands for the whole row, so the text points to PATCH for partial changes and warns
// that omitted fields may be cleared. A caller who sent a PATCH body through this tool could lose
// data.
constexpr std::string_view kPutDescription =
    "WARNING: CHANGES DATA on an Oracle Fusion Cloud instance. Send one PUT to the instance's own REST "
    "API through a named connection \u2014 replace one existing row, addressed by its item path, with "
    "the body sent; fields left out may be cleared. Prefer fusion_rest_patch to change some fields of a "
    "row; use PUT only where a resource or a documented procedure calls for it. Refused with "
    "`write_not_enabled` unless the person switched PUT on for this connection in Quorvane; that cannot "
    "be done from here. Read the row first with fusion_rest_get and tell the person what you are about "
    "to replace before calling. `path` follows the fusion_rest_get rules. `body` (or `body_file`) is the "
    "JSON to send. The answer carries the HTTP status and Fusion's JSON reply.";
// The text names no request body, in line with write_tool_schema(false). An empty reply is a
// normal result here: rest_answer shows it as a null body beside the status.
constexpr std::string_view kDeleteDescription =
    "WARNING: DELETES DATA on an Oracle Fusion Cloud instance, and there is no undo. Send one DELETE to "
    "the instance's own REST API through a named connection, for one existing row addressed by its item "
    "path. Refused with `write_not_enabled` unless the person switched DELETE on for this connection in "
    "Quorvane; that cannot be done from here. Read the row first with fusion_rest_get and tell the "
    "person exactly what will be deleted before calling. `path` follows the fusion_rest_get rules. "
    "Fusion usually answers 204 with no body.";

// Shared by the read and the export, whose texts ask for the role alone; the write tools have
// their own wording in write_tool_schema, which also asks for the method's switch.
constexpr std::string_view kReadConnection = "Connection name from list_connections; must carry the `rest` role.";
// JSON members without outer braces, the form in which a property row carries its extra schema
// keywords. This one says that query values are strings, so a limit is written "25" and not 25.
constexpr std::string_view kQueryKeywords = R"("additionalProperties":{"type":"string"})";

}  // namespace

// POST, PATCH and PUT pass true, DELETE passes false. The first three properties are listed once
// for each form, so a change to them must be made in both lists.
boost::json::value write_tool_schema(bool with_body) {
    constexpr std::string_view kConnection =
        "Connection name from list_connections; must carry the `rest` role with this method's write switched "
        "on (see `rest_writes`).";
    // One text serves all four writes. In the examples POST addresses a collection, ending in
    // /child/lookupCodes, and the others one row in it, ending in /child/lookupCodes/M.
    constexpr std::string_view kPath =
        "Absolute REST path on the instance: a collection to create in, or one item's path to change or "
        "delete.";
    constexpr std::string_view kQuery = "Query parameters, name to string value.";
    if (!with_body)
        return object_schema({{"connection", "string", "", kConnection},
                              {"path", "string", "", kPath},
                              {"query", "object", kQueryKeywords, kQuery}},
                             {"connection", "path"});
    // Neither `body` nor `body_file` is in the required list, because a call gives one or the
    // other and a plain list of required names cannot express that. The enum of `content_type`
    // repeats kRestContentTypes in the same order, and its default is the first entry there.
    return object_schema(
        {{"connection", "string", "", kConnection},
         {"path", "string", "", kPath},
         {"query", "object", kQueryKeywords, kQuery},
         {"body", "object", "", "The JSON to send. Give this or `body_file`."},
         {"body_file", "string", "",
          "Local path of a file holding the JSON object to send, instead of `body` \u2014 for a body too big "
          "to pass inline, such as a setup CSV import whose ZIP travels base64-encoded in FileContent."},
         {"content_type", "string",
          R"("default":"application/json","enum":["application/json","application/vnd.oracle.adf.resourceitem+json","application/vnd.oracle.adf.action+json"])",
          ""}},
        {"connection", "path"});
}

// find_tool compares these names byte for byte, rest_tool_annotations repeats them, and
// kRestWriteTools ties the four writes to their methods. A tool renamed here alone would lose its
// annotations and, if it is a write, no longer match its method.
std::vector<ToolDefinition> rest_tool_definitions() {
    std::vector<ToolDefinition> tools;
    // The `accept` enum holds the same three values as kRestAcceptValues. In the example the query
    // values are strings even where they mean a number or a boolean, "10" and "true", as
    // kQueryKeywords demands.
    tools.push_back(
        {"fusion_rest_get", kGetDescription,
         object_schema(
             {{"connection", "string", "", kReadConnection},
              {"path", "string", "",
               "Absolute REST path on the instance, e.g. `/fscmRestApi/resources/11.13.18.05/standardLookups`."},
              {"query", "object", kQueryKeywords,
               "Query parameters, name to string value, e.g. {\"q\": \"LookupType='YES_NO'\", \"limit\": \"25\", "
               "\"onlyData\": \"true\"}."},
              {"rest_framework_version", "string", "",
               "Optional `REST-Framework-Version` header, e.g. `4`. Omit for the resource's default."},
              {"save_to", "string", "",
               "Optional local file path. The whole body is written there, uncapped, and the answer carries only "
               "status, size and the path."},
              {"accept", "string",
               R"("default":"application/json","enum":["application/json","application/octet-stream","*/*"])",
               "The `Accept` header. Leave it for JSON resources; a file behind an `\u2026/enclosure/\u2026` link "
               "(an import's ProcessLog, an attachment) refuses JSON with 406 and needs `*/*` or "
               "application/octet-stream \u2014 fetch those with `save_to`."}},
             {"connection", "path"}),
         example_arguments(
             R"({"connection":"TRX DEV1","path":"/fscmRestApi/resources/11.13.18.05/setupTasks","query":{"limit":"10","onlyData":"true","fields":"TaskCode,TaskName"}})")});
    // The save_to example is an absolute path of this system: a relative one would be refused.
    tools.push_back(
        {"fusion_setup_export", kExportDescription,
         object_schema(
             {{"connection", "string", "", kReadConnection},
              {"task_code", "string", "", "Setup task code, e.g. `AP_MANAGE_PAYMENT_TERMS`."},
              {"offering_code", "string", "",
               "Offering code, for a whole offering or (with functional_area_code) one functional area."},
              {"functional_area_code", "string", "",
               "Functional area code within offering_code, e.g. `FIN_PAYABLES_DEPLOYED`."},
              {"template_only", "boolean", R"("default":false)", "Export the CSV template (layout, no data)."},
              {"save_to", "string", "", "Local file path to write the ZIP to."},
              {"wait_seconds", "integer", R"("default":300,"minimum":1,"maximum":1800)", ""}},
             {"connection", "save_to"}),
         example_arguments(
             R"({"connection":"TRX DEV1","task_code":"AP_MANAGE_PAYMENT_TERMS","save_to":"/home/user/exports/DEV1_payment_terms.zip"})")});
    // The four write examples follow one row through its life: this one creates code M under the
    // lookup YES_NO, PATCH changes its Meaning to Perhaps, PUT replaces it and DELETE removes it.
    // The path ends at the collection here, since the new row has no path of its own yet.
    tools.push_back(
        {"fusion_rest_post", kPostDescription, write_tool_schema(true),
         example_arguments(
             R"({"connection":"TRX DEV1","path":"/fscmRestApi/resources/11.13.18.05/standardLookups/YES_NO/child/lookupCodes","body":{"LookupCode":"M","Meaning":"Maybe"}})")});
    // The path now ends in /M, the row made by the POST example. It already picks the row, so the
    // body carries no key, just the field that changes.
    tools.push_back(
        {"fusion_rest_patch", kPatchDescription, write_tool_schema(true),
         example_arguments(
             R"({"connection":"TRX DEV1","path":"/fscmRestApi/resources/11.13.18.05/standardLookups/YES_NO/child/lookupCodes/M","body":{"Meaning":"Perhaps"}})")});
    // LookupCode is in the body although the path ends in /M, because the body replaces the row as
    // a whole.
    tools.push_back(
        {"fusion_rest_put", kPutDescription, write_tool_schema(true),
         example_arguments(
             R"({"connection":"TRX DEV1","path":"/fscmRestApi/resources/11.13.18.05/standardLookups/YES_NO/child/lookupCodes/M","body":{"LookupCode":"M","Meaning":"Perhaps","EnabledFlag":"Y"}})")});
    // Passing false leaves `body`, `body_file` and `content_type` out of the schema, so the
    // example consists of the two required arguments.
    tools.push_back(
        {"fusion_rest_delete", kDeleteDescription, write_tool_schema(false),
         example_arguments(
             R"({"connection":"TRX DEV1","path":"/fscmRestApi/resources/11.13.18.05/standardLookups/YES_NO/child/lookupCodes/M"})")});
    return tools;
}

}  // namespace qv::mcp
