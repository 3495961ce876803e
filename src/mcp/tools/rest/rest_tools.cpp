/*
 * Runs the REST tool calls: arguments are checked one after another, the first error ends the
 * call, and nothing is sent until all of them hold. The read and the write each build one request,
 * await it and shape the reply; the read can also stream its body into a local file through a
 * SavedBody it shares with the request. A write must first pass the connection's switch for its
 * method. The export sends nothing itself: it packs a job, a sender bound to the connection and a
 * clock, and leaves the sequence of requests to run_setup_export.
 */
#include "mcp/tools/rest/rest_tools.hpp"

#include <chrono>
#include <memory>

#include "mcp/router_state.hpp"
#include "mcp/tools/arguments.hpp"
#include "mcp/tools/gate.hpp"
#include "mcp/tools/local_files.hpp"
#include "mcp/tools/rest/answer.hpp"
#include "mcp/tools/rest/saved_body.hpp"

namespace qv::mcp {

namespace {

namespace js = boost::json;

constexpr std::string_view kReadPathHint =
    R"(example: /fscmRestApi/resources/11.13.18.05/setupTasks with query {"limit": "10"})";

// Whole milliseconds, cut off and not rounded: 1.9 ms gives 1. The steady clock keeps the figure
// unaffected when the system time is set during a call.
std::uint64_t ms_since(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

ToolResult<std::string> rest_path_arg(const js::object& arguments, std::optional<std::string_view> hint) {
    auto given = require_string_arg(arguments, "path");
    if (!given) return std::unexpected(std::move(given.error()));
    auto path = check_rest_path(*given);
    // Only a path that breaks the REST path rule becomes `path_not_allowed` with the caller's
    // hint; a missing `path` keeps the error of require_string_arg.
    if (!path)
        return std::unexpected(ToolError{"path_not_allowed", std::move(path.error()),
                                         hint ? std::optional<std::string>(*hint) : std::nullopt});
    return std::move(*path);
}

bool write_switched_on(const connections::Connection& connection, query::RestMethod method) {
    switch (method) {
        case query::RestMethod::Post:
            return connection.rest_writes.post;
        case query::RestMethod::Patch:
            return connection.rest_writes.patch;
        case query::RestMethod::Put:
            return connection.rest_writes.put;
        case query::RestMethod::Delete:
            return connection.rest_writes.del;
        // A read has no switch, so Get leaves the switch statement and counts as not enabled. With
        // no default label, compilers can warn when a new method is added to the enum without a
        // case here.
        case query::RestMethod::Get:
            break;
    }
    return false;
}

LocalFileRoots roots_of(const ToolContext& context) {
    return local_file_roots(context.backend->data_directory());
}

// The rule's refusal of a local path, before anything is sent; what the system says comes at the write.
ToolResult<void> refuse_disallowed(std::string_view argument, std::string_view path, const LocalFileRoots& roots) {
    // A failure without a refusal passes as allowed here; a caller must still handle errors when
    // it opens or writes the file.
    auto allowed = allowed_local_path(argument, path, roots);
    if (!allowed && allowed.error().refusal) return std::unexpected(std::move(*allowed.error().refusal));
    return {};
}

}  // namespace

boost::asio::awaitable<ToolOutcome> rest_get_tool(const ToolContext& context, const js::object& arguments) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) co_return std::unexpected(std::move(name.error()));
    auto connection = resolve_tool_connection(context, *name, "rest");
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    auto path = rest_path_arg(arguments, kReadPathHint);
    if (!path) co_return std::unexpected(std::move(path.error()));
    auto query = parse_rest_query(arguments);
    if (!query) co_return std::unexpected(std::move(query.error()));
    const auto framework_version = optional_string_arg(arguments, "rest_framework_version");
    // Without an `accept` argument the first entry of kRestAcceptValues is sent, so the order of
    // that list matters. A given value replaces it only after check_accept has passed it.
    std::string accept = std::string(kRestAcceptValues[0]);
    if (const auto given = optional_string_arg(arguments, "accept")) {
        auto allowed = check_accept(*given);
        if (!allowed) co_return std::unexpected(std::move(allowed.error()));
        accept = std::move(*allowed);
    }
    const auto save_to = optional_string_arg(arguments, "save_to");
    // The same roots serve this early check and the SavedBody below, so both judge the path
    // against one set of folders. Checking now means a refused path costs no request; the file
    // itself is opened only once a 2xx head arrives.
    const LocalFileRoots roots = roots_of(context);
    if (save_to)
        if (auto allowed = refuse_disallowed("save_to", *save_to, roots); !allowed)
            co_return std::unexpected(std::move(allowed.error()));

    query::FusionRestRequest request;
    request.method = query::RestMethod::Get;
    // Copied, not moved: the answer still quotes the path after the request has been moved away.
    request.path = *path;
    request.query = std::move(*query);
    request.rest_framework_version = framework_version;
    request.accept = std::move(accept);
    request.content_type = "application/json";
    // A saved body goes to its file as it arrives; the answer then holds none of it.
    std::shared_ptr<SavedBody> saved;
    // Ownership is shared because the request is moved into the call. The pointer kept here is
    // what lets the code below ask for the failure, finish the file and read its size once the
    // call is over.
    if (save_to) request.body_sink = saved = std::make_shared<SavedBody>("save_to", *save_to, roots);
    const auto start = std::chrono::steady_clock::now();
    auto response =
        co_await rest_call_with_activity(*context.backend, "fusion_rest_get", *connection, std::move(request));
    // Taken before the file is finished, so durationMs covers the call but not the final sync and
    // rename.
    const std::uint64_t duration_ms = ms_since(start);
    if (!save_to) {
        if (!response) co_return std::unexpected(std::move(response.error()));
        co_return js::value(rest_answer(connection->nickname, *path, *response, duration_ms));
    }

    // What the file said comes first: a write that failed is why the transfer ended.
    std::expected<void, LocalFileFailure> written;
    // Three outcomes meet here. A failure recorded while streaming wins, a complete response
    // commits the file, and a call that failed by itself leaves `written` without an error, so the
    // response's error is returned further down. On a full disk, for example, write returns false
    // and the call may fail as well, yet the caller is told about the disk.
    if (saved->failure())
        written = std::unexpected(*saved->failure());
    else if (response)
        written = saved->finish();
    // After a successful finish the temporary file is already released, and this does nothing.
    saved->discard();  // a body that broke off: now, not whenever the last holder lets go
    if (!written) {
        // A refusal is already a complete ToolError and goes out as it stands; a system failure is
        // wrapped as `io_error` with the path.
        if (written.error().refusal) co_return std::unexpected(std::move(*written.error().refusal));
        co_return std::unexpected(
            ToolError{"io_error", "couldn't write " + *save_to + ": " + written.error().system_text(), std::nullopt});
    }
    if (!response) co_return std::unexpected(std::move(response.error()));
    // sizeBytes is the count kept by the sink, since the streamed bytes are not in the response.
    co_return js::value(js::object{{"connection", connection->nickname},
                                   {"contentType", response->content_type},
                                   {"durationMs", duration_ms},
                                   {"file", *save_to},
                                   {"path", *path},
                                   {"sizeBytes", saved->size()},
                                   {"status", response->status}});
}

boost::asio::awaitable<ToolOutcome> rest_write_tool(const ToolContext& context, const js::object& arguments,
                                                    RestWriteTool write) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) co_return std::unexpected(std::move(name.error()));
    auto connection = resolve_tool_connection(context, *name, "rest");
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    const std::string method(query::rest_method_name(write.method));
    // Tested before the path and body are read, so a switched-off method gets this answer whatever
    // else is wrong with the arguments. The switch belongs to one method: allowing POST does not
    // allow PATCH.
    if (!write_switched_on(*connection, write.method))
        co_return std::unexpected(ToolError{
            "write_not_enabled",
            method + " is not switched on for connection " + connection->nickname + ", so " + std::string(write.tool) +
                " will not send anything",
            "only the person can allow writes, in Quorvane: Connections, Edit, under Use as REST API MCP; it cannot be "
            "done from here"});
    auto path = rest_path_arg(arguments, std::nullopt);
    if (!path) co_return std::unexpected(std::move(path.error()));

    query::FusionRestRequest request;
    request.method = write.method;
    request.path = *path;
    request.accept = "application/json";
    request.content_type = "application/json";
    // A DELETE goes out without a body; `body`, `body_file` and `content_type` are not read for
    // it.
    if (write.method != query::RestMethod::Delete) {
        const auto* body = arguments.if_contains("body");
        // An explicit null counts as not given. {"body": null, "body_file": "a.json"} therefore
        // reads the file, while a null alone ends in the "is required" error.
        if (body && body->is_null()) body = nullptr;
        const auto body_file = optional_string_arg(arguments, "body_file");
        if (body && body_file)
            co_return std::unexpected(invalid_arguments_error("give `body` or `body_file`, not both"));
        if (body) {
            // An array, string or number is refused here, before the call. The object is copied
            // because the arguments are const.
            if (!body->is_object()) co_return std::unexpected(invalid_arguments_error("`body` must be a JSON object"));
            request.body = *body;
        } else if (body_file) {
            auto document = read_body_file(*body_file, roots_of(context));
            if (!document) co_return std::unexpected(std::move(document.error()));
            request.body = std::move(*document);
        } else {
            co_return std::unexpected(invalid_arguments_error("`body` or `body_file` is required"));
        }
        if (const auto given = optional_string_arg(arguments, "content_type")) {
            // Replaces the application/json set above only once the check has passed.
            auto allowed = check_content_type(*given);
            if (!allowed) co_return std::unexpected(std::move(allowed.error()));
            request.content_type = std::move(*allowed);
        }
    }
    // Read outside the body block, so a DELETE can carry query parameters too.
    auto query = parse_rest_query(arguments);
    if (!query) co_return std::unexpected(std::move(query.error()));
    request.query = std::move(*query);

    const auto start = std::chrono::steady_clock::now();
    auto response = co_await rest_call_with_activity(*context.backend, write.tool, *connection, std::move(request));
    if (!response) co_return std::unexpected(std::move(response.error()));
    co_return js::value(rest_answer(connection->nickname, *path, *response, ms_since(start)));
}

boost::asio::awaitable<ToolOutcome> fusion_setup_export_tool(const ToolContext& context, const js::object& arguments,
                                                             ExportClock clock) {
    auto name = require_string_arg(arguments, "connection");
    if (!name) co_return std::unexpected(std::move(name.error()));
    auto connection = resolve_tool_connection(context, *name, "rest");
    if (!connection) co_return std::unexpected(std::move(connection.error()));
    // Read ahead of the scope because export_scope_of takes its value as an input.
    auto template_only = bool_arg(arguments, "template_only");
    if (!template_only) co_return std::unexpected(std::move(template_only.error()));
    auto scope = export_scope_of(arguments, *template_only);
    if (!scope) co_return std::unexpected(std::move(scope.error()));
    auto save_to = require_string_arg(arguments, "save_to");
    if (!save_to) co_return std::unexpected(std::move(save_to.error()));
    auto wait_seconds = int_arg(arguments, "wait_seconds", 300, 1800);
    if (!wait_seconds) co_return std::unexpected(std::move(wait_seconds.error()));

    // The connection is copied into the sender, which lives as long as the export.
    RestSend send = [backend = context.backend, connection = *connection](query::FusionRestRequest request)
        -> boost::asio::awaitable<std::expected<query::FusionRestResponse, ToolError>> {
        // The coroutine reaches `backend` and `connection` through the lambda object, so the
        // sender must outlive each call awaited on it. run_setup_export takes it by value and
        // keeps it for its whole run.
        co_return co_await rest_call_with_activity(*backend, "fusion_setup_export", connection, std::move(request));
    };
    // Named first: a temporary of a co_await's own expression is one the compiler has mishandled.
    ExportJob job{connection->nickname, std::move(*scope), std::move(*save_to), *wait_seconds};
    // Passed by value like the job, sender and clock: the export suspends many times and must not
    // depend on references to temporaries.
    LocalFileRoots roots = roots_of(context);
    auto outcome = co_await run_setup_export(std::move(job), std::move(send), std::move(clock), std::move(roots));
    co_return outcome;
}

}  // namespace qv::mcp
