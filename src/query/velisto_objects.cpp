/*
 * Builds SOAP envelopes for the BI Publisher catalog, posts them with a connection's credentials
 * and turns each answer into a body, a yes or no, or one error text. The folder lookup and the
 * upload both build their envelope first and then go through the same post function, which alone
 * decides between success and failure. The lookup also reads that error text, since a missing
 * folder is recognised by its wording, and walks the XML of a good answer. Nothing is shared
 * between calls, so they need no set order.
 */
#include "query/velisto_objects.hpp"

#include <pugixml.hpp>

#include "core/codec/base64.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/log/log.hpp"
#include "core/unicode/text.hpp"
#include "core/xml/xml.hpp"
#include "query/bip_soap.hpp"
#include "query/runreport_request.hpp"

namespace qv::query {

namespace {

constexpr std::string_view kLog = "velisto_objects";

}  // namespace

// Only the values pass through xml_escape; the operation and the parameter names are written as
// they are, so callers must give valid XML names, with the pub: prefix included in each parameter
// name. An empty list gives an operation element with no children.
std::string catalog_envelope(std::string_view operation, const std::vector<CatalogParam>& params) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<soap:Envelope xmlns:soap=\"" + std::string(kSoap12Namespace) + "\"\n";
    out += "               xmlns:pub=\"" + std::string(kReportServiceNamespace) + "\">\n";
    out += "  <soap:Header/>\n  <soap:Body>\n";
    out += "    <pub:" + std::string(operation) + ">\n";
    for (const auto& [name, value] : params)
        out += "      <" + name + ">" + xml_escape(value) + "</" + name + ">\n";
    out += "    </pub:" + std::string(operation) + ">\n  </soap:Body>\n</soap:Envelope>";
    return out;
}

std::optional<std::string> catalog_fault_message(std::string_view body) {
    auto fault = soap_fault_text(body);
    if (!fault) return std::nullopt;
    // The match is case-sensitive and may lie anywhere in the fault; the fixed text then replaces
    // the whole fault, not just the matched words.
    if (fault->find("Security violation") != std::string::npos) return std::string(text::kPermissionDenied);
    return fault;
}

bool is_not_found_fault(std::string_view message) {
    // Lowering the message first lets the two lower-case phrases match any letter case, so "Folder
    // Does Not Exist" counts.
    const std::string lower = unicode::lower_case(message);
    return lower.find("doesn't exist") != std::string::npos || lower.find("does not exist") != std::string::npos;
}

Result<std::string> catalog_soap_post(const connections::Connection& connection, std::string envelope,
                                      std::string_view operation) {
    // This URL serves the log line and ends the call early when the base URL cannot be used; the
    // post itself is given the connection.
    auto url = report_service_url(connection.base_url);
    if (!url) return fail(url.error().text());
    log::line(kLog, "POST {} op={} connection={} auth_type={} user={}", *url, operation, connection.nickname,
              connection.auth_type, connection.username);

    auto response = bip_soap_post(connection, {kLog, "", std::move(envelope)});
    if (!response) return fail(bip_post_error_text(response.error(), text::kCatalogSsoNotLoggedIn));
    const std::uint16_t status = response->status;
    // Tested ahead of the status range so that a redirect is reported with its location instead of
    // as a general failed call.
    if (response->is_redirect()) {
        const auto location = response->header("location");
        log::line(kLog, "got redirected: status={} location={}", http::text::status_line(status),
                  http::text::header_option(location));
        return fail(http::text::redirected_with_location(status, location));
    }
    // The body is moved out of the response here, so later steps must use this string.
    std::string body = http::lossy_utf8(std::move(response->body));
    // The diagnostics show the answer: catalog answers carry no credentials, and the copy is cut.
    log::line(kLog, "response op={} status={} body_len={}", operation, http::text::status_line(status), body.size());
    log::line(kLog, "response body:\n{}", head_chars(body));
    if (status >= 200 && status <= 299) return body;

    auto fault = catalog_fault_message(body);
    if (fault) {
        // Quoted as the redirect text quotes a location.
        log::line(kLog, "extracted fault: {}", http::text::header_option(*fault));
        return fail(*fault);
    }
    log::line(kLog, "extracted fault: None");
    return fail(text::soap_call_failed(status, body));
}

Result<std::string> catalog_soap_call(const connections::Connection& connection, std::string_view operation,
                                      std::string envelope) {
    return catalog_soap_post(connection, std::move(envelope), operation);
}

Result<bool> catalog_folder_contents(const connections::Connection& connection, std::string_view path) {
    // Splits at the last slash: "/Custom/Velisto/VelistoDM.xdm" gives the folder "/Custom/Velisto"
    // and the object "VelistoDM.xdm".
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return fail(std::string(text::kMalformedCatalogPath) + std::string(path));
    const std::string folder(path.substr(0, slash));
    const std::string_view object = path.substr(slash + 1);

    auto answer = catalog_soap_post(
        connection, catalog_envelope("getFolderContents", {{"pub:folderAbsolutePath", folder}}), "getFolderContents");
    if (!answer) {
        // A missing folder means the object is missing too, so this one failure becomes a plain
        // false; other failures stay errors.
        if (is_not_found_fault(answer.error())) return false;
        return fail(answer.error());
    }
    return folder_lists_object(*answer, object);
}

Result<bool> folder_lists_object(std::string_view answer, std::string_view object) {
    pugi::xml_document doc;
    if (auto parsed = xml::parse(doc, answer); !parsed)
        return fail(std::string(text::kParseFolderContentsFailed) + parsed.error());
    // An explicit stack: a hostile answer's depth cannot exhaust the thread's stack.
    std::vector<pugi::xml_node> stack{doc};
    while (!stack.empty()) {
        const pugi::xml_node n = stack.back();
        stack.pop_back();
        // Comparing the local name accepts the element under any namespace prefix and at any
        // depth.
        if (n.type() == pugi::node_element && xml::local_name(n) == "fileName") {
            const auto value = xml::element_text(n);
            if (value && unicode::trim_white_space(*value) == object) return true;
        }
        // Children are pushed last to first, so the first child is popped next and the walk
        // follows document order.
        for (auto child = n.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    return false;
}

Status catalog_upload_object(const connections::Connection& connection, std::string_view path,
                             std::string_view object_type, std::string_view archive) {
    auto answer = catalog_soap_post(
        connection,
        catalog_envelope("uploadReportObject", {{"pub:reportObjectAbsolutePathURL", std::string(path)},
                                                {"pub:objectType", std::string(object_type)},
                                                {"pub:objectZippedData", codec::base64_encode(archive)}}),
        "uploadReportObject");
    if (!answer) return fail(answer.error());
    // This flag is only logged; the result rests on the post having succeeded.
    const bool has_return = answer->find("uploadReportObjectReturn") != std::string::npos;
    log::line(kLog, "uploadReportObject response has return field: {}", has_return);
    return {};
}

}  // namespace qv::query
