#include "query/bip_soap.hpp"

#include "core/http/encoding.hpp"
#include "core/log/log.hpp"
#include "query/runreport_request.hpp"

namespace qv::query {

bool bip_signed_in(const connections::Connection& connection) {
    return connection.auth_type != connections::value::kSso || connection.sso_token.has_value();
}

std::expected<http::Response, BipPostError> bip_soap_post(const connections::Connection& connection, BipPost post) {
    if (!bip_signed_in(connection)) return std::unexpected(NotSignedIn{});
    const bool sso = connection.auth_type == connections::value::kSso;

    http::Request request;
    request.method = "POST";
    request.url = report_service_url(connection.base_url);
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
    if (error.stage == http::SendStage::Send) log::line(post.log_area, "request failed: " + error.detail);
    if (error.stage == http::SendStage::ReadBody)
        log::line(post.log_area, "failed to read response body: " + error.detail);
    return std::unexpected(error);
}

std::string bip_post_error_text(const BipPostError& error, std::string_view not_signed_in) {
    if (const auto* sent = std::get_if<http::SendError>(&error)) return sent->text();
    return std::string(not_signed_in);
}

}  // namespace qv::query
