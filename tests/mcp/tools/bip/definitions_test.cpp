// What assistants are told about the BI Publisher tools: the five definitions with every text as
// written, their schemas and examples, and their place right after the data tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "mcp/listings.hpp"
#include "mcp/tools/bip/soap_call.hpp"
#include "mcp/tools/registry.hpp"

namespace qv::test {
namespace {

// Pins the BI Publisher tool definitions in the registry and the SOAP envelope that wraps their
// requests. The first test holds a table of expected texts and walks it in step with the registry,
// starting at the index equal to the number of data tools, so order and position are checked along
// with wording. Schemas and examples are compared as JSON text with sorted keys, which makes the
// order in which a definition adds its members irrelevant. The second test compares the envelope
// text exactly, whitespace included.
struct Expected {
    std::string_view name;
    std::string description;
    // Compact JSON with object keys sorted and no spaces, the form sorted_json writes. Arrays keep
    // their own order: the upload tool requires connection, path, object_type, which is not
    // alphabetical.
    std::string schema;
    // Sample arguments in the same sorted form, so `output_format` comes before `parameters` and
    // `report` whatever order the definition uses.
    std::string example;
};

// The comparison is exact to the character, including the backquotes, dashes and ellipses in the
// descriptions. Any rewording of a definition therefore needs the same edit in this table.
TEST(BipDefinitions, TheFiveToolsFollowTheDataToolsAsWritten) {
    // The row order is part of the expectation: row i must be the tool i places after the last
    // data tool. Adjacent string literals are joined by the compiler, so the space at the end of a
    // piece belongs to the text.
    const std::vector<Expected> expected = {
        {"bip_list_folder",
         "List one BI Publisher catalog folder on a connection exposed for `bip`: each entry's name, type (Folder, "
         "Report, DataModel, …) and absolute catalog path. Paths look like `/Custom/Financials/…` or "
         "`/~ana.petrel/Velisto` (the `~` form is the connection user's personal folder). Use it to find reports and "
         "data models before downloading or running them.",
         R"({"additionalProperties":false,"properties":{"connection":{"description":"Connection name from list_connections; must carry the `bip` role.","type":"string"},"folder":{"description":"Absolute catalog folder path, e.g. `/Custom` or `/~ana.petrel`.","type":"string"}},"required":["connection","folder"],"type":"object"})",
         R"({"connection":"DEV1","folder":"/Custom/Financials"})"},
        {"bip_download",
         "Download one catalog object — a report (.xdo, delivered as a .xdoz zip) or a data model (.xdm, as .xdmz) — "
         "and open it: the answer lists the files inside the zip with the text ones (the `_datamodel.xdm` XML holding "
         "the SQL, `_report.xdo`, layouts' XML) inline, so you can read a data model's queries and parameters without "
         "touching the filesystem. `save_to` writes the raw zip to a local path as well; large objects are only "
         "returned that way.",
         R"({"additionalProperties":false,"properties":{"connection":{"type":"string"},"path":{"description":"Absolute catalog path of the object, e.g. `/Custom/Financials/GL Balances.xdm`.","type":"string"},"save_to":{"description":"Optional local file path to write the zip to.","type":"string"}},"required":["connection","path"],"type":"object"})",
         R"({"connection":"DEV1","path":"/~ana.petrel/Velisto/VelistoDM.xdm"})"},
        {"bip_run_report",
         "Run a BI Publisher report by catalog path and get its output. `output_format` is one the report's layout "
         "supports — `xml` (the data, no layout needed), `csv`, `html`, `xlsx`, `pdf`, `rtf`. Parameters are the "
         "report's own (`P_…` names, from its data model — see bip_download), each a string or a list of strings. "
         "Text formats come back inline (capped); binary ones are base64 or written to `save_to`. A run costs a few "
         "seconds at least; reports over big data sets can take far longer.",
         R"({"additionalProperties":false,"properties":{"connection":{"type":"string"},"output_format":{"default":"xml","type":"string"},"parameters":{"additionalProperties":{"anyOf":[{"type":"string"},{"items":{"type":"string"},"type":"array"},{"type":"null"}]},"description":"Report parameters by name; a value is a string or an array of strings.","type":"object"},"report":{"description":"Absolute catalog path of the .xdo report.","type":"string"},"save_to":{"description":"Optional local file path for the output bytes.","type":"string"}},"required":["connection","report"],"type":"object"})",
         R"({"connection":"DEV1","output_format":"csv","parameters":{"P_PERIOD":"Aug-26"},"report":"/Custom/Financials/GL Balances.xdo"})"},
        {"bip_upload",
         "Upload a report (.xdoz zip → `object_type` `xdoz`) or data model (.xdmz zip → `xdmz`) into the catalog, "
         "from base64 content or a local file. There is no overwrite: an existing path must be deleted first. "
         "Restricted to the connection user's personal folder (`/~<username>/…`), and never the app's own "
         "`VelistoReport.xdo` / `VelistoDM.xdm`. Missing intermediate folders are created by the server.",
         R"({"additionalProperties":false,"properties":{"connection":{"type":"string"},"content_base64":{"description":"The zip, base64-encoded.","type":"string"},"local_path":{"description":"Or: a local .xdoz/.xdmz file to read.","type":"string"},"object_type":{"enum":["xdoz","xdmz"],"type":"string"},"path":{"description":"Target absolute catalog path ending in .xdo (report) or .xdm (data model).","type":"string"}},"required":["connection","path","object_type"],"type":"object"})",
         R"({"connection":"DEV1","local_path":"/home/user/work/Probe.xdmz","object_type":"xdmz","path":"/~ana.petrel/Sandbox/Probe.xdm"})"},
        {"bip_delete",
         "Delete one catalog object or folder by absolute path. Restricted to the connection user's personal folder "
         "(`/~<username>/…`), and never the app's own `VelistoReport.xdo` / `VelistoDM.xdm`. Irreversible.",
         R"({"additionalProperties":false,"properties":{"connection":{"type":"string"},"path":{"type":"string"}},"required":["connection","path"],"type":"object"})",
         R"({"connection":"DEV1","path":"/~ana.petrel/Sandbox/Probe.xdm"})"},
    };
    const auto& registry = mcp::tool_registry();
    // The offset is computed rather than written as a number, so adding or removing a data tool
    // doesn't break this test. With 12 data tools, for example, bip_list_folder would have to be
    // at index 12 and bip_delete at 16.
    const auto data_tools = mcp::data_tool_definitions().size();
    // Has to stop the test, since the loop indexes the registry without a bounds check. More tools
    // may follow these, so the registry is allowed to be larger.
    ASSERT_GE(registry.size(), data_tools + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& tool = registry[data_tools + i];
        // Adds the tool's name to any failure below, as the loop index alone would not say which
        // definition differs.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(tool.name, expected[i].name);
        EXPECT_EQ(tool.description, expected[i].description);
        // Sorting happens on the actual side only; the expected text must already be sorted, or
        // equal schemas would still compare as different.
        EXPECT_EQ(json::sorted_json(tool.input_schema), expected[i].schema);
        EXPECT_EQ(json::sorted_json(tool.example), expected[i].example);
        // Listed without annotations, like every tool but the REST ones.
        EXPECT_FALSE(mcp::tool_list_entry(tool).contains("annotations"));
    }
}

// An empty body shows the fixed frame by itself: the body's line remains, holding just its four
// spaces of indentation, and no newline follows the closing tag. The second check shows that a
// body is placed on that line unchanged, so whatever builds it has to escape its own values first,
// as the report parameter items do.
TEST(BipDefinitions, TheEnvelopeHasItsEightLines) {
    EXPECT_EQ(mcp::bip_envelope(""),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"\n"
              "               xmlns:pub=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">\n"
              "  <soap:Header/>\n"
              "  <soap:Body>\n"
              "    \n"
              "  </soap:Body>\n"
              "</soap:Envelope>");
    // The body goes in as it is: the builder escapes nothing.
    EXPECT_NE(mcp::bip_envelope("<pub:x>a & b</pub:x>").find("\n    <pub:x>a & b</pub:x>\n  </soap:Body>"),
              std::string::npos);
}

}  // namespace
}  // namespace qv::test
