/*
 * Wraps an operation's XML body in a SOAP envelope and sends it through the backend while
 * recording the call as an activity. The activity is opened before the request is made, and once
 * an answer arrives it is closed by either failed or finished, matching the error or the text
 * returned to the caller.
 */
#include "mcp/tools/bip/soap_call.hpp"

#include "mcp/tools/activity.hpp"
#include "query/runreport_request.hpp"

namespace qv::mcp {

std::string bip_envelope(std::string_view body) {
    std::string envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soap:Envelope xmlns:soap=\"";
    envelope += query::kSoap12Namespace;
    envelope += "\"\n               xmlns:pub=\"";
    envelope += query::kReportServiceNamespace;
    envelope += "\">\n  <soap:Header/>\n  <soap:Body>\n    ";
    envelope += body;
    envelope += "\n  </soap:Body>\n</soap:Envelope>";
    return envelope;
}

boost::asio::awaitable<ToolResult<std::string>> bip_call_with_activity(McpBackend& backend, std::string tool,
                                                                       const connections::Connection& connection,
                                                                       std::string operation, std::string label,
                                                                       std::string body) {
    ActivityCall activity(backend, std::move(tool), connection.nickname, std::move(label));
    std::string envelope = bip_envelope(body);
    // The envelope holds its own copy of the text, so the body is not needed while the call waits.
    body = {};
    // An abandoned call ends here, with no closing event.
    auto remote = await_remote(backend.catalog_soap_call(connection, std::move(operation), std::move(envelope)));
    auto answer = co_await std::move(remote);
    if (!answer) {
        // The failure text is used twice, here and in the returned error, so it is not moved.
        activity.failed(answer.error());
        co_return std::unexpected(ToolError{"bip_failed", answer.error(), std::nullopt});
    }
    activity.finished();
    co_return std::move(*answer);
}

}  // namespace qv::mcp
