// The Integration Cloud tools, offered every tool call before the routing by name: a call naming one of
// the eleven is read (connection first, through the gate with the role "oic"), sent through the call
// pieces and answered; any other name is declined untouched.
#include <algorithm>

#include "core/json/writer.hpp"
#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/gate.hpp"
#include "mcp/tools/local_files.hpp"
#include "mcp/tools/oic/calls.hpp"
#include "mcp/tools/oic/versions.hpp"
#include "mcp/tools/routes.hpp"
#include "oic/flow/describe.hpp"
#include "oic/lookup_export.hpp"
#include "oic/paths.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

using Answer = boost::asio::awaitable<ToolOutcome>;
using OicBody = Answer (*)(const ToolContext& context, OicCaller caller, const js::object& arguments);

// Wraps a finished object as a successful outcome. It takes the object by value and moves it on,
// so callers hand over large definitions or lookups with std::move and no second copy is made.
ToolOutcome answer(js::object object) {
    return js::value(std::move(object));
}

// The three paged lists: what each walks, reads and answers under.
struct OicListTool {
    std::string_view name;
    std::string (*path)();
    // Called with a row offset to build the query of one page. The integrations entry uses a
    // different builder from the other two, the same one find_integration_versions uses.
    oic::QueryPairs (*page_query)(std::uint32_t offset);
    oic::RowKind kind;
    std::string_view rows_key;
    std::uint32_t default_limit;
    std::uint32_t max_limit;
    // When false, a `limit` argument is not read at all and default_limit stands, which is how the
    // lookups list always asks with 100.
    bool takes_limit;
};

// The wrappers list_integrations, list_connections and list_lookups pick their entry by position
// (0, 1, 2), so reordering the table means changing their indexes too. The two numbers are the
// default and the highest limit: integrations use 200 when none is given and may ask for up to
// 2000.
constexpr OicListTool kListTools[] = {
    {"oic_list_integrations", oic::oic_integrations_path, oic::oic_page_query_total, oic::RowKind::Integration,
     "integrations", 200, 2000, true},
    {"oic_list_connections", oic::oic_connections_path, oic::oic_page_query, oic::RowKind::AdapterConnection,
     "adapterConnections", 50, 200, true},
    {"oic_list_lookups", oic::oic_lookups_path, oic::oic_page_query, oic::RowKind::Lookup, "lookups", 100, 100, false},
};

// {"complete", "connection", "count", <rows_key>: rows}, members in byte order as every answer keeps them.
// The other members are put around the rows where they stand: the rows can be megabytes, and are not
// copied into a second text.
std::string list_answer_text(const OicListTool& tool, std::string_view connection, const OicListed& listed,
                             std::string rows) {
    json::Writer w;
    // "adapterConnections" sorts before the three others, "integrations" and "lookups" after them.
    const bool rows_first = tool.rows_key < std::string_view("complete");
    // Byte offset in the frame at which the rows array belongs; rows_member sets it on exactly one
    // of the two branches below.
    std::size_t rows_at = 0;
    const auto rows_member = [&] {
        w.key(tool.rows_key);
        // The empty raw text stands as the member's value, so the offset taken next lies right
        // after the key, where the array is to be put.
        w.raw("");
        rows_at = w.text().size();
    };
    w.begin_object();
    if (rows_first) rows_member();
    w.key("complete");
    w.boolean(listed.complete);
    w.key("connection");
    w.string(connection);
    w.key("count");
    w.unsigned_integer(listed.count);
    if (!rows_first) rows_member();
    w.end_object();
    const std::string& frame = w.text();
    // The frame is split at rows_at and its halves go around the rows. For lookups the first half
    // runs from the opening brace through the `lookups` key and the second is the closing brace;
    // for adapterConnections the first half is only the brace and that key, and the other members
    // follow the array.
    rows.insert(0, frame, 0, rows_at);
    rows.append(frame, rows_at);
    return rows;
}

// `tool` and `arguments` are references held across suspension: the first points into the static
// table, the second must outlive the awaited call. `caller` is taken by value, so this coroutine
// keeps its own.
Answer list_tool(const OicListTool& tool, OicCaller caller, const js::object& arguments) {
    OicListRequest list{tool.path(), tool.page_query, tool.kind, optional_string_arg(arguments, "filter"),
                        tool.default_limit};
    if (tool.takes_limit) {
        // The limit is checked before the first page is asked for, so a bad value costs no
        // request.
        auto limit = int_arg(arguments, "limit", tool.default_limit, tool.max_limit);
        if (!limit) co_return std::unexpected(limit.error());
        list.limit = *limit;
    }
    // The rows are written straight from each page's items as the pages come (a list can be thousands of
    // rows: no tree is built, sorted and written), then put in the answer with its other members.
    // Room for `limit` rows the size of the first is made once, so the text is not copied again and again
    // as it grows.
    json::Writer rows;
    rows.begin_array();
    // Copied out because `list` is moved into the call below, while the row callback still needs
    // the number on the first row.
    const std::uint32_t most_rows = list.limit;
    bool sized = false;
    // The callback captures by reference. That holds because this frame stays suspended, with
    // `rows` and `sized` alive, until the whole walk has finished.
    auto listed = co_await oic_list_all(caller, std::move(list), [&](const js::value& item) {
        oic::write_row(rows, tool.kind, item);
        // An estimate from the first row only: if the text stands at 300 bytes after it and the
        // limit is 200, room for 60,064 bytes is made. Later rows that are longer still fit, at
        // the price of the string growing again. An empty list never gets here.
        if (!sized) rows.reserve(rows.text().size() * most_rows + 64);
        sized = true;
    });
    // A failed walk drops the rows already written; a partial list is answered only when the walk
    // itself succeeds and reports `complete` as false.
    if (!listed) co_return std::unexpected(std::move(listed.error()));
    // The array must be closed before take() hands the text over, as list_answer_text inserts it
    // unchanged. With no rows the text is an empty array.
    rows.end_array();
    co_return ToolAnswer::written(list_answer_text(tool, caller.connection.nickname, *listed, rows.take()));
}

// The required `integration`: a code, or an id that also names the version.
ToolResult<IntegrationName> required_integration(const js::object& arguments) {
    auto text = require_string_arg(arguments, "integration");
    if (!text) return std::unexpected(std::move(text.error()));
    return read_integration_name(std::move(*text));
}

// Works in two steps, first settling the version from the instance's list, then fetching the
// definition of exactly that version. The answer is the version header with the definition added,
// so the reader sees which version was read and why.
Answer get_integration(const ToolContext&, OicCaller caller, const js::object& arguments) {
    auto name = required_integration(arguments);
    if (!name) co_return std::unexpected(name.error());
    // Contradicting versions are refused here, before any request goes out.
    auto requested = requested_version(*name, arguments);
    if (!requested) co_return std::unexpected(requested.error());
    const std::string& code = name->code;
    // The code is passed by value, so the `code` reference into `name` remains usable for the path
    // and id afterwards.
    auto choice = co_await find_integration_versions(caller, code, std::move(*requested));
    if (!choice) co_return std::unexpected(std::move(choice.error()));
    oic::OicRequest request;
    request.path = oic::oic_integration_path(code, choice->version);
    auto definition = co_await oic_get_json(caller, oic::oic_integration_id(code, choice->version), std::move(request));
    if (!definition) co_return std::unexpected(std::move(definition.error()));
    auto out = version_header(*choice, caller.connection, code);
    out["definition"] = std::move(*definition);
    co_return answer(std::move(out));
}

// Downloads the same archive as export_integration but reads the flow out of it in memory; nothing
// is written to disk.
Answer describe_flow(const ToolContext&, OicCaller caller, const js::object& arguments) {
    auto name = required_integration(arguments);
    if (!name) co_return std::unexpected(name.error());
    auto requested = requested_version(*name, arguments);
    if (!requested) co_return std::unexpected(requested.error());
    auto archive = co_await download_integration_archive(caller, name->code, std::move(*requested));
    if (!archive) co_return std::unexpected(std::move(archive.error()));
    auto flow = oic::describe_iar_flow(archive->bytes);
    // The reader reports plain text, so it is wrapped here. The code is bad_response because the
    // arguments were fine and it was the instance's archive that could not be read.
    if (!flow) co_return std::unexpected(ToolError{"bad_response", std::move(flow.error()), std::nullopt});
    auto out = version_header(archive->choice, caller.connection, name->code);
    out["flow"] = std::move(*flow);
    co_return answer(std::move(out));
}

// Checks run from cheapest to dearest: arguments, then the target path, then the version list and
// the download, and the write last.
Answer export_integration(const ToolContext& context, OicCaller caller, const js::object& arguments) {
    auto name = required_integration(arguments);
    if (!name) co_return std::unexpected(name.error());
    auto save_to = require_string_arg(arguments, "save_to");
    if (!save_to) co_return std::unexpected(save_to.error());
    auto requested = requested_version(*name, arguments);
    if (!requested) co_return std::unexpected(requested.error());
    // One set of roots serves both the early check and the write, so the two judge the path by the
    // same rule.
    const auto roots = local_file_roots(context.backend->data_directory());
    // A path the rule refuses is refused before anything is fetched for it.
    if (auto allowed = allowed_local_path("save_to", *save_to, roots); !allowed && allowed.error().refusal)
        co_return std::unexpected(std::move(*allowed.error().refusal));
    auto archive = co_await download_integration_archive(caller, name->code, std::move(*requested));
    if (!archive) co_return std::unexpected(std::move(archive.error()));
    // Written whole beside the target and renamed over it: a failed write leaves no partial archive.
    if (auto written = write_local_file("save_to", *save_to, archive->bytes, roots); !written) {
        // A write error comes in two forms: a refusal already is a complete tool error and is
        // passed on as it stands, anything else is a system error and becomes write_failed with
        // its text.
        if (written.error().refusal) co_return std::unexpected(std::move(*written.error().refusal));
        co_return std::unexpected(
            ToolError{"write_failed", "could not write " + *save_to + ": " + written.error().system_text(), {}});
    }
    auto out = version_header(archive->choice, caller.connection, name->code);
    // The path is echoed as the caller gave it, not in a resolved form.
    out["file"] = *save_to;
    out["sizeBytes"] = archive->bytes.size();
    co_return answer(std::move(out));
}

// Joins two requests: the lookup resource gives the column names and the declared row count, the
// export archive gives the rows. The rows are then placed inside the resource, so the answer
// carries one `lookup` object.
Answer get_lookup(const ToolContext&, OicCaller caller, const js::object& arguments) {
    auto name = require_string_arg(arguments, "lookup");
    if (!name) co_return std::unexpected(name.error());
    oic::OicRequest request;
    request.path = oic::oic_lookup_path(*name);
    auto resource = co_await oic_get_json(caller, *name, std::move(request));
    if (!resource) co_return std::unexpected(std::move(resource.error()));
    // Stays empty when the resource is not an object or has no `columns` array; the export is then
    // parsed with no names to go by.
    std::vector<std::string> columns;
    if (const auto* object = resource->if_object())
        if (const auto* listed = object->if_contains("columns"); listed && listed->is_array())
            columns = oic::lookup_column_names(listed->get_array());
    oic::OicRequest export_request;
    export_request.path = oic::oic_lookup_archive_path(*name);
    export_request.accept = oic::kAcceptArchive;
    auto exported = co_await oic_call_with_activity(caller, *name, std::move(export_request));
    if (!exported) co_return std::unexpected(std::move(exported.error()));
    auto rows = oic::parse_lookup_export(*exported, columns);
    if (!rows) co_return std::unexpected(ToolError{"bad_response", std::move(rows.error()), std::nullopt});
    const auto declared = oic_whole_count(*resource, "rowCount");
    // Without a declared count there is nothing to compare, and the rows pass as complete. If 120
    // are declared and 118 were parsed, the 118 are still answered, with `complete` false.
    const bool complete = !declared || *declared == rows->size();
    if (auto* object = resource->if_object()) {
        js::array read;
        for (auto& row : *rows)
            read.emplace_back(std::move(row));
        (*object)["rows"] = std::move(read);
    }
    js::object out;
    out["complete"] = complete;
    out["connection"] = caller.connection.nickname;
    out["lookup"] = std::move(*resource);
    co_return answer(std::move(out));
}

// Makes a single request and does not page, so `count` is the number of instances in this answer
// and not a total on the instance.
Answer list_instances(const ToolContext&, OicCaller caller, const js::object& arguments) {
    const auto given = optional_string_arg(arguments, "integration");
    std::optional<IntegrationName> integration;
    if (given) {
        // A bare code filters on all its versions, while an id such as `QJ_INV_SYNC|01.02.00` also
        // filters on 01.02.00. No version is chosen by default here, unlike in the tools that work
        // on one integration.
        auto name = read_integration_name(*given);
        if (!name) co_return std::unexpected(name.error());
        integration = std::move(*name);
    }
    const auto status = optional_string_arg(arguments, "status");
    const auto primary_value = optional_string_arg(arguments, "primary_value");
    // Without a window only the last hour is asked for, so an empty list need not mean that there
    // were no runs earlier.
    const auto time_window = optional_string_arg(arguments, "time_window").value_or("1h");
    auto limit = int_arg(arguments, "limit", 50, 500);
    if (!limit) co_return std::unexpected(limit.error());
    oic::OicRequest request;
    request.path = oic::oic_instances_path();
    oic::InstanceFilter filter{integration ? std::optional(integration->code) : std::nullopt,
                               integration ? integration->version : std::nullopt, status, primary_value};
    request.query = oic::oic_instances_query(filter, time_window, *limit);
    // The label is the text as given, or `(all)` when no integration narrows the list.
    auto listed = co_await oic_get_json(caller, given.value_or("(all)"), std::move(request));
    if (!listed) co_return std::unexpected(std::move(listed.error()));
    js::array instances;
    for (auto& row : oic::read_instance_items(*listed))
        instances.emplace_back(std::move(row));
    js::object out;
    out["connection"] = caller.connection.nickname;
    // Must be read before the array is moved out on the next line.
    out["count"] = instances.size();
    out["instances"] = std::move(instances);
    co_return answer(std::move(out));
}

// One run, or its activity stream: the instance id names both the resource and the activity label.
Answer instance_resource(OicCaller caller, const js::object& arguments, bool activity) {
    auto id = require_string_arg(arguments, "instance");
    if (!id) co_return std::unexpected(id.error());
    oic::OicRequest request;
    request.path = activity ? oic::oic_activity_stream_path(*id) : oic::oic_instance_path(*id);
    auto resource = co_await oic_get_json(caller, *id, std::move(request));
    if (!resource) co_return std::unexpected(std::move(resource.error()));
    js::object out;
    out["connection"] = caller.connection.nickname;
    if (activity) {
        // Here `instance` holds the id, since the stream takes the `activity` member; in the other
        // branch `instance` holds the whole resource.
        out["activity"] = std::move(*resource);
        out["instance"] = *id;
    } else {
        out["instance"] = std::move(*resource);
    }
    co_return answer(std::move(out));
}

// Not a coroutine itself: it returns the inner awaitable, which starts only when awaited, after
// this function has returned. The inner coroutine must therefore hold `caller` by value, and
// `arguments` must belong to someone further up.
Answer get_instance(const ToolContext&, OicCaller caller, const js::object& arguments) {
    return instance_resource(caller, arguments, false);
}

Answer get_instance_activity(const ToolContext&, OicCaller caller, const js::object& arguments) {
    return instance_resource(caller, arguments, true);
}

// The one tool here that sends a POST. Arguments and version are settled first, so an ambiguous
// version ends the call before a job is submitted.
Answer submit_integration(const ToolContext&, OicCaller caller, const js::object& arguments) {
    auto name = required_integration(arguments);
    if (!name) co_return std::unexpected(name.error());
    std::optional<js::object> parameters;
    // An explicit null counts as not given; any other value that is not an object is refused.
    if (const auto* given = arguments.if_contains("parameters"); given && !given->is_null()) {
        if (!given->is_object())
            co_return std::unexpected(invalid_arguments_error("`parameters` must be an object of name/value pairs"));
        parameters = given->get_object();
    }
    auto requested = requested_version(*name, arguments);
    if (!requested) co_return std::unexpected(requested.error());
    const std::string& code = name->code;
    auto choice = co_await find_integration_versions(caller, code, std::move(*requested));
    if (!choice) co_return std::unexpected(std::move(choice.error()));
    oic::OicRequest request;
    request.path = oic::oic_schedule_jobs_path(code, choice->version);
    // `parameters` is still an empty optional when none were given, which the body builder can
    // tell apart from an empty object.
    request.body = oic::submit_parameters_body(parameters);
    request.method = "POST";
    auto response = co_await oic_get_json(caller, oic::oic_integration_id(code, choice->version), std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error()));
    auto out = version_header(*choice, caller.connection, code);
    out["response"] = std::move(*response);
    // Reached only when the POST succeeded, so the member is never false; a failure is answered as
    // an error instead.
    out["submitted"] = true;
    co_return answer(std::move(out));
}

Answer list_integrations(const ToolContext&, OicCaller caller, const js::object& arguments) {
    return list_tool(kListTools[0], caller, arguments);
}
Answer list_connections(const ToolContext&, OicCaller caller, const js::object& arguments) {
    return list_tool(kListTools[1], caller, arguments);
}
Answer list_lookups(const ToolContext&, OicCaller caller, const js::object& arguments) {
    return list_tool(kListTools[2], caller, arguments);
}

struct OicTool {
    std::string_view name;
    OicBody body;
};

// The routing table: call_oic_tool searches it by exact name, so a tool missing from it is
// declined even if its function exists.
constexpr OicTool kTools[] = {
    {"oic_list_integrations", list_integrations},
    {"oic_get_integration", get_integration},
    {"oic_describe_flow", describe_flow},
    {"oic_export_integration", export_integration},
    {"oic_list_connections", list_connections},
    {"oic_list_lookups", list_lookups},
    {"oic_get_lookup", get_lookup},
    {"oic_list_instances", list_instances},
    {"oic_get_instance", get_instance},
    {"oic_get_instance_activity", get_instance_activity},
    {"oic_submit_integration", submit_integration},
};

}  // namespace

boost::asio::awaitable<FamilyOutcome> call_oic_tool(const ToolContext& context, std::string_view name,
                                                    const js::object& arguments) {
    const auto* tool = std::ranges::find(kTools, name, &OicTool::name);
    // An empty outcome means the name belongs to another family. Errors below are wrapped in
    // ToolOutcome because the call is then claimed, and a failure must not look like a declined
    // name.
    if (tool == std::end(kTools)) co_return std::nullopt;
    auto nickname = require_string_arg(arguments, "connection");
    if (!nickname) co_return ToolOutcome(std::unexpected(nickname.error()));
    auto connection = resolve_tool_connection(context, *nickname, "oic");
    if (!connection) co_return ToolOutcome(std::unexpected(connection.error()));
    // `connection` and `caller` live in this frame, which stays until the awaited body ends. The
    // name is taken from the static table and not from the argument view.
    const OicCaller caller{*context.backend, tool->name, *connection};
    co_return co_await tool->body(context, caller, arguments);
}

}  // namespace qv::mcp
