/*
 * Drives a setup export from the first check to the saved ZIP. The steps run strictly in turn,
 * because each depends on the one before: the task row decides whether the job may start, the POST
 * yields the ProcessId, and that id forms the paths for polling and download. JSON answers pass
 * through parse_json_answer, while the process log and the archive are taken from the sender as
 * raw bodies. The first failure ends the run as a ToolError. Time and sleeping come only from the
 * ExportClock, so the polling loop can run without real waiting.
 */
#include "mcp/tools/rest/setup_export.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json/array.hpp>

#include "core/json/json.hpp"
#include "core/unicode/text.hpp"
#include "mcp/http_types.hpp"

namespace qv::mcp {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using JsonAnswer = std::expected<boost::json::value, ToolError>;

constexpr std::string_view kNote =
    "Official FSM CSV export. Setup and Maintenance's Import from CSV File accepts this ZIP; importing it changes "
    "the target instance.";

ToolError error(std::string code, std::string message, std::optional<std::string> hint = std::nullopt) {
    return ToolError{std::move(code), std::move(message), std::move(hint)};
}

// Leaves the body unset; the one POST adds its own afterwards. The two enclosure downloads
// override `accept`, as they do not expect JSON.
query::FusionRestRequest request(query::RestMethod method, std::string path, Pairs query = {},
                                 std::string accept = "application/json") {
    query::FusionRestRequest out;
    out.method = method;
    out.path = std::move(path);
    out.query = std::move(query);
    out.accept = std::move(accept);
    out.content_type = "application/json";
    return out;
}

// The answer's body as one JSON document of any kind; its status and content type are not looked at.
boost::asio::awaitable<JsonAnswer> parse_json_answer(const RestSend& send, query::FusionRestRequest out) {
    auto answer = co_await send(std::move(out));
    // A sender's error passes through unchanged; only a body that does not parse becomes
    // `bad_response`.
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto parsed = read_json_body(answer->body);
    if (!parsed)
        co_return std::unexpected(
            error("bad_response", "Fusion answered with something that is not JSON: " + parsed.error()));
    co_return std::move(*parsed);
}

// Null both when the value is no object and when the key is absent, so callers can probe an answer
// of any shape without checking it first.
const boost::json::value* member(const boost::json::value& value, std::string_view key) {
    const auto* object = value.if_object();
    return object ? object->if_contains(key) : nullptr;
}

// The first element of `items`, when it is a non-empty array.
const boost::json::object* first_item(const boost::json::value& answer) {
    const auto* items = member(answer, "items");
    if (!items || !items->is_array() || items->get_array().empty()) return nullptr;
    // Also null when the first element is not an object: {"items": [5]} reads as no row. The
    // pointer leads into `answer` and is good only while that value lives.
    return items->get_array().front().if_object();
}

// The first result item's non-empty StatusCode; empty when none has one.
std::string status_of(const boost::json::value& results) {
    const auto* items = member(results, "items");
    if (!items || !items->is_array()) return {};
    // Items with a missing, null or empty code are passed over: [{"StatusCode": null},
    // {"StatusCode": "COMPLETED"}] gives "COMPLETED".
    for (const auto& item : items->get_array()) {
        const auto* status = member(item, "StatusCode");
        if (status && status->is_string() && !status->get_string().empty()) return std::string(status->get_string());
    }
    return {};
}

// Means the job has ended, not that it went well: errors and warnings count too, and
// run_setup_export separates them after the loop. The match is exact, so any other text leaves the
// decision to ProcessCompletedFlag.
bool finished(std::string_view status) {
    return status == "COMPLETED" || status == "COMPLETED_ERRORS" || status == "COMPLETED_WARNINGS";
}

std::uint64_t whole_ms(std::chrono::steady_clock::duration elapsed) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // A supplied clock may step backwards; the negative span becomes 0, where a plain cast to
    // unsigned would give a huge number.
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::expected<void, ToolError> refusal_only(std::string_view argument, const std::string& path,
                                            const LocalFileRoots& roots) {
    auto allowed = allowed_local_path(argument, path, roots);
    // Only a refusal stops the export here; any other failure is left for write_output_file to
    // report.
    if (!allowed && allowed.error().refusal) return std::unexpected(std::move(*allowed.error().refusal));
    return {};
}

}  // namespace

ExportClock steady_export_clock() {
    return {[] { return std::chrono::steady_clock::now(); },
            [](std::chrono::seconds wait) -> boost::asio::awaitable<void> {
                // The timer runs on the executor of the coroutine that awaits it and lives in this
                // coroutine's frame until the wait is over, so other work on that executor goes on
                // meanwhile.
                boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, wait);
                co_await timer.async_wait(boost::asio::use_awaitable);
            }};
}

std::expected<void, ToolError> write_output_file(const std::string& path, std::string_view bytes,
                                                 const LocalFileRoots& roots) {
    // Errors name `save_to` even when the process log is written, since its path is derived from
    // that argument.
    auto written = write_local_file("save_to", path, bytes, roots, MissingFolders::Create);
    if (written) return {};
    const LocalFileFailure& failure = written.error();
    if (failure.refusal) return std::unexpected(*failure.refusal);
    // A folder in the failure means creating it went wrong, so the message names the folder and
    // not the file.
    if (!failure.folder.empty())
        return std::unexpected(
            error("write_failed", "could not create " + failure.folder.string() + ": " + failure.system_text()));
    return std::unexpected(error("write_failed", "could not write " + path + ": " + failure.system_text()));
}

boost::asio::awaitable<ToolOutcome> run_setup_export(ExportJob job, RestSend send, ExportClock clock,
                                                     LocalFileRoots roots) {
    const auto start = clock.now();
    // Refers into `job`, which lives in the coroutine's frame; `job` must not be moved from while
    // the export runs.
    const ExportScope& scope = job.scope;
    // The log lies beside the archive: a save_to of "out/a.zip" gives "out/a.zip.process_log.txt".
    const std::string log_path = job.save_to + ".process_log.txt";
    // Both files are held to the local-file rule before the pod is asked for anything.
    for (const std::string& path : {job.save_to, log_path})
        if (auto allowed = refusal_only("save_to", path, roots); !allowed)
            co_return std::unexpected(std::move(allowed.error()));

    std::optional<boost::json::object> task_row;
    // Only a task has a row to look up. For an offering or functional area `task_row` stays empty
    // and taskName ends up null.
    if (scope.is_task) {
        auto look_up = request(query::RestMethod::Get, std::string(kSetupTasksPath),
                               {{"q", "TaskCode='" + scope.code + "'"},
                                {"onlyData", "true"},
                                {"fields", "TaskCode,TaskName,CSVExportImportSupportedFlag"},
                                {"limit", "1"}});
        auto found = co_await parse_json_answer(send, std::move(look_up));
        if (!found) co_return std::unexpected(std::move(found.error()));
        const auto* row = first_item(*found);
        if (!row)
            co_return std::unexpected(error(
                "unknown_task", "no setup task with code " + scope.code + " on " + job.nickname,
                "find the code with fusion_rest_get on /fscmRestApi/resources/11.13.18.05/setupTasks, q=TaskName LIKE "
                "'%\u2026%'"));
        // Asked before the POST, so a task without CSV support never starts a job on the instance.
        if (!truthy_flag(row->if_contains("CSVExportImportSupportedFlag")))
            co_return std::unexpected(error(
                "not_exportable",
                "setup task " + scope.code + " does not support CSV export (CSVExportImportSupportedFlag is not Y)",
                "export its offering or functional area instead, or read it with fusion_rest_get"));
        // Copied because `row` points into `found`, which ends with this block, while the name is
        // needed for the final answer.
        task_row = *row;
    }

    auto start_request = request(query::RestMethod::Post, export_collection_path(scope));
    start_request.body = export_request_body(scope);
    // Once this succeeds the job runs on the instance, and no later error return cancels it.
    auto started = co_await parse_json_answer(send, std::move(start_request));
    if (!started) co_return std::unexpected(std::move(started.error()));
    std::optional<std::string> given_id;
    // The first element with a usable ProcessId wins; those without one are skipped. A child that
    // is missing or no array leaves the id empty and ends in the error below.
    if (const auto* processes = member(*started, export_process_child(scope)); processes && processes->is_array())
        for (const auto& element : processes->get_array())
            if ((given_id = process_id_of(element))) break;
    if (!given_id)
        co_return std::unexpected(error("bad_response", "Fusion accepted the export but returned no ProcessId"));
    // Trimmed, so that white space the pod sends around it never reaches a path.
    const std::string pid(unicode::trim_white_space(*given_id));
    // The id becomes part of every later resource path, where a slash, quote or inner blank would
    // change what is addressed.
    if (!is_fsm_code(pid))
        co_return std::unexpected(error("bad_response", "Fusion returned a ProcessId that is not a number"));

    // Stays empty when the process flag reports completion before any result item has a
    // StatusCode; the download then goes ahead and the answer's status is null.
    std::string status;
    for (;;) {
        auto process_poll = request(query::RestMethod::Get, export_process_path(scope, pid), {{"onlyData", "true"}});
        auto process = co_await parse_json_answer(send, std::move(process_poll));
        if (!process) co_return std::unexpected(std::move(process.error()));
        // Both answers are read before the test below, so the status is up to date even when the
        // process flag is what ends the loop.
        auto result_poll =
            request(query::RestMethod::Get, export_result_path(scope, pid), {{"onlyData", "true"}, {"limit", "25"}});
        auto results = co_await parse_json_answer(send, std::move(result_poll));
        if (!results) co_return std::unexpected(std::move(results.error()));
        status = status_of(*results);
        if (truthy_flag(member(*process, "ProcessCompletedFlag")) || finished(status)) break;
        // Looks one sleep ahead and gives up when the next poll would start past the limit. With
        // an interval of, say, 10 s and a wait of 60 s, a check at 50 s sleeps once more (60 is
        // not over 60), while one at 51 s stops. The time runs from the start of the export, so
        // the look-up, the POST and the polls count as well. At least one poll is made however
        // short the wait.
        if (clock.now() - start + kExportPollInterval > std::chrono::seconds(job.wait_seconds))
            co_return std::unexpected(error("export_timeout",
                                            "export " + pid + " of " + scope.code + " was still running after " +
                                                std::to_string(job.wait_seconds) + " s",
                                            "the job keeps running on the instance; call again with a larger "
                                            "wait_seconds, or check it in Setup and "
                                            "Maintenance"));
        co_await clock.sleep(kExportPollInterval);
    }

    // Ends the export without downloading the archive; the saved log is its only file.
    // COMPLETED_WARNINGS does not come here and is downloaded like a plain success.
    if (status == "COMPLETED_ERRORS") {
        auto log_request = request(query::RestMethod::Get, export_enclosure_path(scope, pid, "ProcessLog"), {}, "*/*");
        auto log = co_await send(std::move(log_request));
        if (!log) co_return std::unexpected(std::move(log.error()));
        // Written byte for byte as received; only the archive goes through decode_enclosure.
        if (auto written = write_output_file(log_path, log->body, roots); !written)
            co_return std::unexpected(std::move(written.error()));
        co_return std::unexpected(error("export_failed", "export " + pid + " of " + scope.code + " finished with " +
                                                             status + "; its process log is at " + log_path));
    }
    auto download_request =
        request(query::RestMethod::Get, export_enclosure_path(scope, pid, "FileContent"), {}, "*/*");
    auto download = co_await send(std::move(download_request));
    if (!download) co_return std::unexpected(std::move(download.error()));
    const std::string archive = decode_enclosure(std::move(download->body));
    // Checked before writing, so an answer that is no archive never replaces a file already at
    // save_to.
    if (!looks_like_zip(archive))
        co_return std::unexpected(error("bad_response", "the export did not come back as a ZIP archive",
                                        "ProcessId " + pid + "; check the job in Setup and Maintenance"));
    if (auto written = write_output_file(job.save_to, archive, roots); !written)
        co_return std::unexpected(std::move(written.error()));

    boost::json::object answer;
    answer["code"] = scope.code;
    answer["connection"] = job.nickname;
    // Covers the whole run: look-up, polling, download and the write of the file.
    answer["durationMs"] = whole_ms(clock.now() - start);
    answer["file"] = job.save_to;
    // Values that may be lacking (functionalArea, status, taskName) are set to null and not left
    // out, so a successful answer has the same keys for each scope.
    answer["functionalArea"] = scope.functional_area ? boost::json::value(*scope.functional_area) : nullptr;
    answer["note"] = kNote;
    answer["processId"] = pid;
    answer["scope"] = scope.name();
    // The size after decoding, which is what the file holds; a base64 body was larger on the way.
    answer["sizeBytes"] = static_cast<std::uint64_t>(archive.size());
    answer["status"] = status.empty() ? boost::json::value(nullptr) : boost::json::value(status);
    const auto task_name = task_name_of(task_row ? &*task_row : nullptr);
    answer["taskName"] = task_name ? boost::json::value(*task_name) : boost::json::value(nullptr);
    answer["templateOnly"] = scope.template_only;
    co_return boost::json::value(std::move(answer));
}

}  // namespace qv::mcp
