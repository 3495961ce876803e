/*
 * Describes the five BI Publisher tools to clients: a name, a text, an argument schema and an
 * example call for each. The list is built afresh on every call of `bip_tool_descriptors`. The
 * names must equal those in the route table of the handler, which finds the tool to run by them.
 * Nothing is enforced here: the handlers check the arguments themselves, so a changed limit,
 * default or rule has to be changed in both places.
 */
#include <string_view>

#include "mcp/tools/registry.hpp"
#include "mcp/tools/schema.hpp"

namespace qv::mcp {

namespace {

// Both path forms shown begin with a slash, as `require_catalog_path` demands.
constexpr std::string_view kListFolderDescription =
    "List one BI Publisher catalog folder on a connection exposed for `bip`: each entry's name, type (Folder, "
    "Report, DataModel, \u2026) and absolute catalog path. Paths look like `/Custom/Financials/\u2026` or "
    "`/~ana.petrel/Velisto` (the `~` form is the connection user's personal folder). Use it to find reports and "
    "data models before downloading or running them.";
// "Large" means more than `kInlineLimit` bytes, 2097152. With `save_to` the answer carries
// `saved_to` in place of the base64 content; the listing of the zip is added either way.
constexpr std::string_view kDownloadDescription =
    "Download one catalog object \u2014 a report (.xdo, delivered as a .xdoz zip) or a data model (.xdm, as "
    ".xdmz) \u2014 and open it: the answer lists the files inside the zip with the text ones (the "
    "`_datamodel.xdm` XML holding the SQL, `_report.xdo`, layouts' XML) inline, so you can read a data model's "
    "queries and parameters without touching the filesystem. `save_to` writes the raw zip to a local path as "
    "well; large objects are only returned that way.";
// The formats named are examples: `report_output_format` accepts any short plain word and leaves
// it to the service whether the layout supports it. The cap on inline text is `kTextLimit`, 204800
// bytes, and a cut answer is marked `truncated`.
constexpr std::string_view kRunReportDescription =
    "Run a BI Publisher report by catalog path and get its output. `output_format` is one the report's layout "
    "supports \u2014 `xml` (the data, no layout needed), `csv`, `html`, `xlsx`, `pdf`, `rtf`. Parameters are the "
    "report's own (`P_\u2026` names, from its data model \u2014 see bip_download), each a string or a list of "
    "strings. Text formats come back inline (capped); binary ones are base64 or written to `save_to`. A run "
    "costs a few seconds at least; reports over big data sets can take far longer.";
// The folder restriction is applied by `bip_write_scope_check` before any content is read. Content
// and local file are alternatives, so the schema requires neither; `upload_content` refuses a call
// that has neither, and prefers `content_base64` when both are there.
constexpr std::string_view kUploadDescription =
    "Upload a report (.xdoz zip \u2192 `object_type` `xdoz`) or data model (.xdmz zip \u2192 `xdmz`) into the "
    "catalog, from base64 content or a local file. There is no overwrite: an existing path must be deleted "
    "first. Restricted to the connection user's personal folder (`/~<username>/\u2026`), and never the app's own "
    "`VelistoReport.xdo` / `VelistoDM.xdm`. Missing intermediate folders are created by the server.";
// The same scope check guards this tool, called for a delete instead of an upload.
constexpr std::string_view kDeleteDescription =
    "Delete one catalog object or folder by absolute path. Restricted to the connection user's personal folder "
    "(`/~<username>/\u2026`), and never the app's own `VelistoReport.xdo` / `VelistoDM.xdm`. Irreversible.";

// A schema member without braces around it, to be placed inside the property's own schema, like
// the `default` and `enum` pieces below. Parameter names are left open because each report has its
// own; only the shape of a value is fixed.
constexpr std::string_view kParameterValues =
    R"("additionalProperties":{"anyOf":[{"type":"string"},{"type":"array","items":{"type":"string"}},{"type":"null"}]})";

}  // namespace

std::vector<ToolDefinition> bip_tool_descriptors() {
    std::vector<ToolDefinition> tools;
    // In each property row the third field is an extra piece of schema, empty when there is none,
    // and the fourth is the description. The closing list names the arguments the handler cannot
    // do without.
    tools.push_back(
        {"bip_list_folder", kListFolderDescription,
         object_schema(
             {{"connection", "string", "", "Connection name from list_connections; must carry the `bip` role."},
              {"folder", "string", "", "Absolute catalog folder path, e.g. `/Custom` or `/~ana.petrel`."}},
             {"connection", "folder"}),
         example_arguments(R"({"connection":"DEV1","folder":"/Custom/Financials"})")});
    // `save_to` stays out of the required list: without it the zip comes back inline, or as a note
    // when it is too large.
    tools.push_back({"bip_download", kDownloadDescription,
                     object_schema({{"connection", "string", "", ""},
                                    {"path", "string", "",
                                     "Absolute catalog path of the object, e.g. `/Custom/Financials/GL Balances.xdm`."},
                                    {"save_to", "string", "", "Optional local file path to write the zip to."}},
                                   {"connection", "path"}),
                     example_arguments(R"({"connection":"DEV1","path":"/~ana.petrel/Velisto/VelistoDM.xdm"})")});
    // Only the connection and the report are required. The default given for `output_format`
    // repeats what `report_output_format` returns when the argument is absent or null.
    tools.push_back(
        {"bip_run_report", kRunReportDescription,
         object_schema({{"connection", "string", "", ""},
                        {"report", "string", "", "Absolute catalog path of the .xdo report."},
                        {"output_format", "string", R"("default":"xml")", ""},
                        {"parameters", "object", kParameterValues,
                         "Report parameters by name; a value is a string or an array of strings."},
                        {"save_to", "string", "", "Optional local file path for the output bytes."}},
                       {"connection", "report"}),
         example_arguments(
             R"({"connection":"DEV1","report":"/Custom/Financials/GL Balances.xdo","output_format":"csv","parameters":{"P_PERIOD":"Aug-26"}})")});
    // The local_path example is an absolute path of this system: a relative one would be refused.
    tools.push_back(
        {"bip_upload", kUploadDescription,
         object_schema(
             {{"connection", "string", "", ""},
              {"path", "string", "", "Target absolute catalog path ending in .xdo (report) or .xdm (data model)."},
              {"object_type", "string", R"("enum":["xdoz","xdmz"])", ""},
              {"content_base64", "string", "", "The zip, base64-encoded."},
              {"local_path", "string", "", "Or: a local .xdoz/.xdmz file to read."}},
             {"connection", "path", "object_type"}),
         example_arguments(
             R"({"connection":"DEV1","path":"/~ana.petrel/Sandbox/Probe.xdm","object_type":"xdmz","local_path":"/home/user/work/Probe.xdmz"})")});
    // The tool takes a path and no object type, since the handler sends nothing but the path to
    // the service.
    tools.push_back(
        {"bip_delete", kDeleteDescription,
         object_schema({{"connection", "string", "", ""}, {"path", "string", "", ""}}, {"connection", "path"}),
         example_arguments(R"({"connection":"DEV1","path":"/~ana.petrel/Sandbox/Probe.xdm"})")});
    return tools;
}

}  // namespace qv::mcp
