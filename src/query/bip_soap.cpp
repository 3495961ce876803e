/*
 * Builds, sends and helps to read a SOAP call for one connection. bip_soap_post checks the
 * sign-in, forms the address and headers and hands the request to the HTTP client; an HTTP error
 * status still counts as a response there, so the caller has to judge it. soap_fault_text and
 * soap_call_failed then work on the body: the first looks for a fault in the XML, the second
 * quotes the raw beginning. Nothing is kept between calls.
 */
#include "query/bip_soap.hpp"

#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/log/log.hpp"
#include "core/xml/xml.hpp"
#include "query/runreport_request.hpp"

namespace qv::query {

namespace text {
std::string soap_call_failed(std::uint16_t status, std::string_view body) {
    return "SOAP call failed (" + http::text::status_line(status) + "). Response:\n" + std::string(head_chars(body));
}
}  // namespace text

namespace {

// Unlike std::isspace, this does not depend on the locale and takes bytes above 0x7F where char is
// signed.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Looks only at whether a token is there, not at its age, so an expired one still passes.
bool bip_signed_in(const connections::Connection& connection) {
    return connection.auth_type != connections::value::kSso || connection.sso_token.has_value();
}

std::expected<http::Response, BipPostError> bip_soap_post(const connections::Connection& connection, BipPost post) {
    // Must come first: the Authorization header below dereferences sso_token without testing it
    // again.
    if (!bip_signed_in(connection)) return std::unexpected(NotSignedIn{});
    const bool sso = connection.auth_type == connections::value::kSso;

    auto url = report_service_url(connection.base_url);
    if (!url) return std::unexpected(std::move(url.error()));
    http::Request request;
    request.method = "POST";
    request.url = std::move(*url);
    request.verify_certificates = true;  // BI Publisher calls never skip the certificate check
    request.headers.push_back({"Content-Type", std::string(kSoapContentType)});
    if (!post.soap_action.empty()) request.headers.push_back({"SOAPAction", std::string(post.soap_action)});
    request.headers.push_back(
        {"Authorization", sso ? "Bearer " + *connection.sso_token
                              : http::basic_authorization(connection.username, connection.password)});
    request.body = std::move(post.envelope);

    auto response = http::send(request);
    if (response) return std::move(*response);
    // The client's words only: they never hold the Authorization header.
    const http::SendError& error = response.error();
    if (error.stage == http::SendStage::Send) log::line(post.log_area, "request failed: {}", error.detail);
    if (error.stage == http::SendStage::ReadBody)
        log::line(post.log_area, "failed to read response body: {}", error.detail);
    return std::unexpected(error);
}

std::string bip_post_error_text(const BipPostError& error, std::string_view not_signed_in) {
    if (const auto* sent = std::get_if<http::SendError>(&error)) return sent->text();
    return std::string(not_signed_in);
}

std::optional<std::string> soap_fault_text(std::string_view text) {
    pugi::xml_document doc;
    if (!xml::parse(doc, text)) return std::nullopt;
    const auto found = xml::find_element(doc, "faultstring", "Reason");
    if (!found) return std::nullopt;
    std::optional<std::string_view> value;
    // Reason wraps its text in a child element while faultstring holds it directly, so the first
    // element child is tried before the element itself.
    const auto child = found.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; });
    if (child) value = xml::element_text(child);
    if (!value) value = xml::element_text(found);
    if (!value) return std::nullopt;
    return std::string(trim(*value));
}

std::string_view head_chars(std::string_view text) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes (10xxxxxx) are not counted, so a cut falls in front of a whole UTF-8
        // character. The 4001st character finds the count at 4000 and its index becomes the
        // length; a text of exactly 4000 comes back whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == 4000) return text.substr(0, i);
    }
    return text;
}

}  // namespace qv::query
