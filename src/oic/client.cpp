#include "oic/client.hpp"

#include "connections/oic_target.hpp"
#include "core/http/client.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/json/json.hpp"

namespace qv::oic {

namespace text {
std::string oic_call_failed(std::uint16_t status, std::string_view body) {
    return "OIC call failed (" + std::to_string(status) + "): " + http::text::body_snippet(body, 500);
}
}  // namespace text

namespace {

constexpr std::string_view kInstanceParameter = "integrationInstance";

// The headers after `Accept`, in the order the service sees them. Fails before anything is sent when the
// connection cannot be authenticated.
Status add_authentication(const connections::Connection& connection, const connections::OicTarget& target,
                          std::vector<http::Header>& headers) {
    if (connection.auth_type == connections::value::kSso) {
        if (!target.instance) return fail(text::kNeedsInstanceUrl);
        if (!connection.sso_token) return fail(text::kSsoNotSignedIn);
        headers.push_back({"Authorization", "session"});
        headers.push_back({"Cookie", std::string(connections::kOicSessionCookie) + "=" + *connection.sso_token});
        return {};
    }
    // RFC 7617 forbids control characters in the user-id; base64 would carry one through unseen.
    if (!http::is_valid_header_value(connection.username))
        return fail(http::text::request_failed(text::kUserNameControl));
    headers.push_back({"Authorization", http::basic_authorization(connection.username, connection.password)});
    return {};
}

}  // namespace

Result<std::string> send_oic_request(const connections::Connection& connection, OicRequest request) {
    const connections::OicTarget target = connections::derive_oic_target(connection);

    // Read again as any base URL: a text the target could not read is refused here, before anything is sent.
    auto base = http::base_for_request(target.base_url);
    if (!base) return fail(base.error().text());
    http::Request out;
    out.method = request.method == "POST" ? "POST" : "GET";
    out.url = base->under(request.path);
    if (target.instance) request.query.emplace_back(kInstanceParameter, *target.instance);
    if (!request.query.empty()) out.url += "?" + http::form_urlencode(request.query);
    out.verify_certificates = true;  // always, whatever the connection says

    out.headers.push_back({"Accept", std::string(request.accept)});
    if (auto auth = add_authentication(connection, target, out.headers); !auth) return fail(auth.error());
    if (request.body) {
        out.headers.push_back({"Content-Type", "application/json"});
        json::Writer writer(json::Layout::Compact);
        json::write_json(writer, *request.body);
        out.body = writer.take();
    }

    auto response = http::send(out);
    if (!response) return fail(response.error().text());
    if (response->is_redirect())
        return fail(http::text::redirected_with_location(response->status, response->header("location")));
    if (response->status >= 200 && response->status <= 299) return std::move(response->body);
    return fail(text::oic_call_failed(response->status, http::lossy_utf8(std::move(response->body))));
}

}  // namespace qv::oic
