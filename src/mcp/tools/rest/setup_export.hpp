// mcp/tools/rest/setup_export.hpp — one setup-data export: the task looked up, the pod's export job started,
// polled every 5 seconds within the caller's budget (a timer wait, never a blocked thread), and its ZIP, or
// the process log of a job that failed, written to the local file the assistant named.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "mcp/tool_call.hpp"
#include "mcp/tools/local_files.hpp"
#include "mcp/tools/rest/export_steps.hpp"
#include "query/rest_records.hpp"

namespace qv::mcp {

inline constexpr std::chrono::seconds kExportPollInterval{5};

// One request to the pod, reported as activity: the 2xx answer or the tool error of the failure.
using RestSend = std::function<boost::asio::awaitable<std::expected<query::FusionRestResponse, ToolError>>(
    query::FusionRestRequest)>;

// The time the export counts its budget in, and its wait between polls. Tests put a clock of their own here,
// so a budget of minutes runs in no time.
struct ExportClock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<boost::asio::awaitable<void>(std::chrono::seconds)> sleep;
};
// The monotonic clock, and a wait on a timer of the running executor.
ExportClock steady_export_clock();

struct ExportJob {
    std::string nickname;  // the connection's, for messages and the answer
    ExportScope scope;
    std::string save_to;  // as given
    std::int64_t wait_seconds = 300;
};

// Runs the export from its first request to its answer; the budget counts from the call.
boost::asio::awaitable<ToolOutcome> run_setup_export(ExportJob job, RestSend send, ExportClock clock,
                                                     LocalFileRoots roots);

// Writes one of the export's files, making its folders: `write_failed` with "could not create <folder>: …"
// or "could not write <path>: …", or the local-file rule's refusal.
std::expected<void, ToolError> write_output_file(const std::string& path, std::string_view bytes,
                                                 const LocalFileRoots& roots);

}  // namespace qv::mcp
