// What assistants are told about the Fusion REST tools: the six definitions as the descriptions read
// them, their schemas and examples written by hand, and their place at the end of the registry.
#include <gtest/gtest.h>

#include <boost/json/value.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "mcp/listings.hpp"
#include "mcp/tools/registry.hpp"
#include "mcp/tools/rest/definitions.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// Holds the registry's Fusion REST definitions against literals written out by hand: names and
// descriptions by position at the registry's end, then schemas, examples and annotations by tool
// name. The JSON comparisons go through sorted(), so the expected text lists object keys
// alphabetically, while arrays such as `enum` and `required` keep the order the definition gives
// them. tool() fetches the definition that the schema, example and annotation checks work on. No
// backend or connection is involved, so a failure here means that the wording or shape shown to
// assistants has changed.
std::string sorted(const js::value& value) {
    return json::sorted_json(value);
}

// Looks the tool up with find_tool and records a failure carrying the name when there is none, so
// that a misspelt or unregistered tool is named in the output. The result refers to the registered
// definition itself, not to a copy.
const mcp::ToolDefinition& tool(std::string_view name) {
    const auto* found = mcp::find_tool(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

// One row of the expected table. The name can be a view because the rows are built from string
// literals, which live as long as the program.
struct Described {
    std::string_view name;
    std::string description;
};

// Matches the six against the tail of the registry, so tools may be added before them without
// touching this test, while one registered after them, or a change in their order, fails it.
TEST(RestDefinitions, TheSixToolsCloseTheRegistryWithTheirDescriptions) {
    // The rows stand in registry order, since they are compared by position. Adjacent raw strings
    // are joined with nothing between them, so the space before a closing `)"` is part of the
    // description: dropping one when rewrapping the text runs two words together and fails the
    // comparison.
    const std::vector<Described> expected = {
        {"fusion_rest_get",
         R"(Read from an Oracle Fusion Cloud instance's own REST API with one GET, through a named connection, )"
         R"(and get the JSON back. Use it for what Fusion exposes as REST resources — setup tasks and )"
         R"(offerings, lookups, value sets, profile options, business objects — e.g. )"
         R"(`/fscmRestApi/resources/11.13.18.05/setupTasks`. `path` must start with /fscmRestApi/, )"
         R"(/hcmRestApi/, /crmRestApi/ or /api/boss/ and carry no query string; put parameters in `query` )"
         R"(instead (`q`, `limit`, `offset`, `fields`, `onlyData`, `finder`, `expand`, `totalResults`). Only )"
         R"(GET is sent, so nothing on the instance changes. Ask for little: set `limit` and `fields`, and )"
         R"(`onlyData: true` to drop the links; `<resource>/describe` lists a resource's real field names when )"
         R"(unsure. A body over 256 KB comes back as truncated text with `truncated: true`; for an answer that )"
         R"(big — an application's whole catalog (`/describe` with `metadataMode=list` or `minimal`, which also )"
         R"(takes minutes) — give `save_to` and the complete body is written to that file instead, with nothing )"
         R"(inline. A 401 or a redirect means the connection's session has expired and the person has to log in )"
         R"(again in the Quorvane window.)"},
        {"fusion_setup_export",
         R"(Download the official Functional Setup Manager CSV export of an Oracle Fusion setup task, )"
         R"(functional area or offering — the same ZIP that Setup and Maintenance's Export to CSV File )"
         R"(produces, which Import from CSV File accepts back — and write it to `save_to`. Give `task_code` )"
         R"((e.g. `AP_MANAGE_PAYMENT_TERMS`, from setupTasks) or `offering_code` (optionally with )"
         R"(`functional_area_code`), not both. `template_only: true` exports the empty CSV layout instead of )"
         R"(the current data. A task is checked first: one whose `CSVExportImportSupportedFlag` is not `Y` is )"
         R"(refused. Fusion runs the export as a background job; this waits for it (default 300 s) and reports )"
         R"(the ProcessId. Nothing on the instance changes — the one POST this sends creates the export job and )"
         R"(touches no setup. If the job fails, its process log is written next to `save_to` instead. The )"
         R"(answer reports the file path and size, never the bytes.)"},
        {"fusion_rest_post",
         R"(WARNING: CHANGES DATA on an Oracle Fusion Cloud instance. Send one POST to the instance's own REST )"
         R"(API through a named connection — create a row (e.g. a lookup code, a value set value) or invoke a )"
         R"(custom action. Refused with `write_not_enabled` unless the person switched POST on for this )"
         R"(connection in Quorvane; that cannot be done from here. Read first with fusion_rest_get )"
         R"((`<resource>/describe` lists the real field names), and tell the person what you are about to )"
         R"(create before calling. `path` follows the fusion_rest_get rules. `body` is the JSON to send. )"
         R"(`content_type` defaults to application/json; a custom action needs )"
         R"(application/vnd.oracle.adf.action+json. Batch requests are not accepted. The answer carries the )"
         R"(HTTP status and Fusion's JSON reply.)"},
        {"fusion_rest_patch",
         R"(WARNING: CHANGES DATA on an Oracle Fusion Cloud instance. Send one PATCH to the instance's own REST )"
         R"(API through a named connection — update fields of one existing row, addressed by its item path. )"
         R"(Refused with `write_not_enabled` unless the person switched PATCH on for this connection in )"
         R"(Quorvane; that cannot be done from here. Read the row first with fusion_rest_get, send only the )"
         R"(fields that change, and tell the person what you are about to change before calling. `path` follows )"
         R"(the fusion_rest_get rules. `body` is the JSON of the changed fields. `content_type` defaults to )"
         R"(application/json. The answer carries the HTTP status and Fusion's JSON reply.)"},
        {"fusion_rest_put",
         R"(WARNING: CHANGES DATA on an Oracle Fusion Cloud instance. Send one PUT to the instance's own REST )"
         R"(API through a named connection — replace one existing row, addressed by its item path, with the )"
         R"(body sent; fields left out may be cleared. Prefer fusion_rest_patch to change some fields of a row; )"
         R"(use PUT only where a resource or a documented procedure calls for it. Refused with )"
         R"(`write_not_enabled` unless the person switched PUT on for this connection in Quorvane; that cannot )"
         R"(be done from here. Read the row first with fusion_rest_get and tell the person what you are about )"
         R"(to replace before calling. `path` follows the fusion_rest_get rules. `body` (or `body_file`) is the )"
         R"(JSON to send. The answer carries the HTTP status and Fusion's JSON reply.)"},
        {"fusion_rest_delete",
         R"(WARNING: DELETES DATA on an Oracle Fusion Cloud instance, and there is no undo. Send one DELETE to )"
         R"(the instance's own REST API through a named connection, for one existing row addressed by its item )"
         R"(path. Refused with `write_not_enabled` unless the person switched DELETE on for this connection in )"
         R"(Quorvane; that cannot be done from here. Read the row first with fusion_rest_get and tell the )"
         R"(person exactly what will be deleted before calling. `path` follows the fusion_rest_get rules. )"
         R"(Fusion usually answers 204 with no body.)"},
    };
    const auto& registry = mcp::tool_registry();
    // Has to stop the test rather than just note the failure: the sizes are unsigned, so with
    // fewer than six tools the subtraction below would wrap round to a huge index.
    ASSERT_GE(registry.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Counts from the end: in a registry of 20 tools the six rows meet the indexes 14 to 19,
        // the first row at 20 - 6 + 0 = 14.
        const auto& definition = registry[registry.size() - expected.size() + i];
        EXPECT_EQ(definition.name, expected[i].name);
        // Prints the expected name with a mismatch, because the long descriptions of the write
        // tools begin alike and are hard to tell apart in the output.
        EXPECT_EQ(definition.description, expected[i].description) << expected[i].name;
    }
}

// Compares each schema as one whole string, so a new property, a changed default, a reworded
// description or a reordered enum fails here, and the literal has to be edited along with the
// definition.
TEST(RestDefinitions, SchemasAndExamplesAsWritten) {
    // Shared by the two reading tools; the write tools word their connection differently, pointing
    // to `rest_writes`. It has no comma at either end, so the literals around it supply them.
    const std::string read_connection =
        R"("connection":{"description":"Connection name from list_connections; must carry the `rest` role.","type":"string"})";
    // Adjacent literals are joined before `+` is applied, so read_connection lands between
    // `accept` and `path`, its alphabetical place. The commas belong to the neighbouring pieces:
    // one ends the `accept` text and one begins the `path` text.
    EXPECT_EQ(
        sorted(tool("fusion_rest_get").input_schema),
        R"({"additionalProperties":false,"properties":{)"
        R"("accept":{"default":"application/json","description":"The `Accept` header. Leave it for JSON resources; a file behind an `…/enclosure/…` link (an import's ProcessLog, an attachment) refuses JSON with 406 and needs `*/*` or application/octet-stream — fetch those with `save_to`.","enum":["application/json","application/octet-stream","*/*"],"type":"string"},)" +
            read_connection +
            R"(,"path":{"description":"Absolute REST path on the instance, e.g. `/fscmRestApi/resources/11.13.18.05/standardLookups`.","type":"string"},)"
            R"("query":{"additionalProperties":{"type":"string"},"description":"Query parameters, name to string value, e.g. {\"q\": \"LookupType='YES_NO'\", \"limit\": \"25\", \"onlyData\": \"true\"}.","type":"object"},)"
            R"("rest_framework_version":{"description":"Optional `REST-Framework-Version` header, e.g. `4`. Omit for the resource's default.","type":"string"},)"
            R"("save_to":{"description":"Optional local file path. The whole body is written there, uncapped, and the answer carries only status, size and the path.","type":"string"}},)"
            R"("required":["connection","path"],"type":"object"})");
    // The query values are strings even for a number and a flag ("10", "true"), as the schema's
    // `additionalProperties` of type string asks.
    EXPECT_EQ(
        sorted(tool("fusion_rest_get").example),
        R"({"connection":"TRX DEV1","path":"/fscmRestApi/resources/11.13.18.05/setupTasks","query":{"fields":"TaskCode,TaskName","limit":"10","onlyData":"true"}})");

    // Requires just `connection` and `save_to`. The choice between `task_code` and `offering_code`
    // is told in the description and not expressed in the schema. The wait runs from 1 to 1800
    // seconds, 300 when left out.
    EXPECT_EQ(
        sorted(tool("fusion_setup_export").input_schema),
        R"({"additionalProperties":false,"properties":{)" + read_connection +
            R"(,"functional_area_code":{"description":"Functional area code within offering_code, e.g. `FIN_PAYABLES_DEPLOYED`.","type":"string"},)"
            R"("offering_code":{"description":"Offering code, for a whole offering or (with functional_area_code) one functional area.","type":"string"},)"
            R"("save_to":{"description":"Local file path to write the ZIP to.","type":"string"},)"
            R"("task_code":{"description":"Setup task code, e.g. `AP_MANAGE_PAYMENT_TERMS`.","type":"string"},)"
            R"("template_only":{"default":false,"description":"Export the CSV template (layout, no data).","type":"boolean"},)"
            R"("wait_seconds":{"default":300,"maximum":1800,"minimum":1,"type":"integer"}},)"
            R"("required":["connection","save_to"],"type":"object"})");
    // An absolute path of this system, so that the example passes the local-file rule.
    EXPECT_EQ(
        sorted(tool("fusion_setup_export").example),
        R"({"connection":"TRX DEV1","save_to":"/home/user/exports/DEV1_payment_terms.zip","task_code":"AP_MANAGE_PAYMENT_TERMS"})");

    // The three properties that all four write tools share, in alphabetical order and without
    // outer commas. DELETE uses them as one run; the tools with a body need `content_type` between
    // `connection` and `path`, which is why the text is cut in two below.
    const std::string write_common =
        R"("connection":{"description":"Connection name from list_connections; must carry the `rest` role with this method's write switched on (see `rest_writes`).","type":"string"},)"
        R"("path":{"description":"Absolute REST path on the instance: a collection to create in, or one item's path to change or delete.","type":"string"},)"
        R"("query":{"additionalProperties":{"type":"string"},"description":"Query parameters, name to string value.","type":"object"})";
    // Builds the schema by cutting write_common at `"path"`. The quotes are part of the search, so
    // the bare word in a description would not match. The first half ends in the comma after
    // `connection`, the second starts at the `path` key, and the keys come out as body, body_file,
    // connection, content_type, path, query. Neither body property is in `required`, since either
    // one will do.
    const std::string with_body =
        R"({"additionalProperties":false,"properties":{"body":{"description":"The JSON to send. Give this or `body_file`.","type":"object"},)"
        R"("body_file":{"description":"Local path of a file holding the JSON object to send, instead of `body` — for a body too big to pass inline, such as a setup CSV import whose ZIP travels base64-encoded in FileContent.","type":"string"},)" +
        write_common.substr(0, write_common.find(R"("path")")) +
        R"("content_type":{"default":"application/json","enum":["application/json","application/vnd.oracle.adf.resourceitem+json","application/vnd.oracle.adf.action+json"],"type":"string"},)" +
        write_common.substr(write_common.find(R"("path")")) + R"(},"required":["connection","path"],"type":"object"})";
    // POST, PATCH and PUT share one schema to the letter, so a property meant for one of them
    // cannot be added without changing this loop.
    for (const auto name : {"fusion_rest_post", "fusion_rest_patch", "fusion_rest_put"})
        EXPECT_EQ(sorted(tool(name).input_schema), with_body) << name;
    // Checks the schema builder directly as well: asked with true, it gives the form that has the
    // body properties.
    EXPECT_EQ(sorted(mcp::write_tool_schema(true)), with_body);
    // DELETE has no `body`, `body_file` or `content_type`, and with `additionalProperties` false,
    // giving one of them breaks the schema.
    EXPECT_EQ(sorted(tool("fusion_rest_delete").input_schema),
              R"({"additionalProperties":false,"properties":{)" + write_common +
                  R"(},"required":["connection","path"],"type":"object"})");

    // The collection of lookup codes. POST creates in it and uses the path as it is; the other
    // three address one row by adding its code, as in `.../lookupCodes/M`.
    const std::string item = "/fscmRestApi/resources/11.13.18.05/standardLookups/YES_NO/child/lookupCodes";
    EXPECT_EQ(sorted(tool("fusion_rest_post").example),
              R"({"body":{"LookupCode":"M","Meaning":"Maybe"},"connection":"TRX DEV1","path":")" + item + R"("})");
    // Carries just the field that changes, as the PATCH description asks, whereas the PUT example
    // below sends the row's other fields too, because PUT may clear what is left out.
    EXPECT_EQ(sorted(tool("fusion_rest_patch").example),
              R"({"body":{"Meaning":"Perhaps"},"connection":"TRX DEV1","path":")" + item + R"(/M"})");
    EXPECT_EQ(sorted(tool("fusion_rest_put").example),
              R"({"body":{"EnabledFlag":"Y","LookupCode":"M","Meaning":"Perhaps"},"connection":"TRX DEV1","path":")" +
                  item + R"(/M"})");
    EXPECT_EQ(sorted(tool("fusion_rest_delete").example), R"({"connection":"TRX DEV1","path":")" + item + R"(/M"})");
}

// The reading tools carry a single hint and the writing ones all four. fusion_setup_export counts
// as read-only although it sends a POST, because that POST creates an export job and touches no
// setup.
TEST(RestDefinitions, ListEntriesCarryTheAnnotations) {
    EXPECT_EQ(sorted(mcp::tool_list_entry(tool("fusion_rest_get")).at("annotations")), R"({"readOnlyHint":true})");
    EXPECT_EQ(sorted(mcp::tool_list_entry(tool("fusion_setup_export")).at("annotations")), R"({"readOnlyHint":true})");
    EXPECT_EQ(sorted(mcp::tool_list_entry(tool("fusion_rest_post")).at("annotations")),
              R"({"destructiveHint":true,"idempotentHint":false,"openWorldHint":true,"readOnlyHint":false})");
    // Differs from POST in `idempotentHint` alone: deleting the same row twice leaves the same
    // state, while posting twice may create two rows.
    EXPECT_EQ(sorted(mcp::tool_list_entry(tool("fusion_rest_delete")).at("annotations")),
              R"({"destructiveHint":true,"idempotentHint":true,"openWorldHint":true,"readOnlyHint":false})");
}

}  // namespace
}  // namespace qv::test
