/*
 * Turns a FusionRestRequest into one HTTP call, and its answer into a response or an error text.
 * fusion_rest_call builds the complete request first, then compares the origin of the finished URL
 * with that of the base, and sends only when the two agree. Afterwards a redirect is reported with
 * its location, another status outside 200 to 299 becomes an error quoting the body, and what
 * remains is returned.
 */
#include "query/fusion_rest.hpp"

#include "core/http/client.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/json/record_write.hpp"

namespace qv::query {

namespace text {
std::string fusion_rest_failed(std::uint16_t status, std::string_view body) {
    return "Fusion REST call failed (" + std::to_string(status) + "): " + http::text::char_snippet(body, 500);
}
}  // namespace text

namespace {

// One byte outside tab and printable ASCII drops the whole value, not just that byte. A missing
// header gives the same empty string, so the caller can't tell the two apart.
std::string visible_or_empty(std::optional<std::string_view> value) {
    if (!value) return {};
    for (const char c : *value) {
        const auto b = static_cast<unsigned char>(c);
        if (b != '\t' && (b < 0x20 || b > 0x7E)) return {};
    }
    return std::string(*value);
}

}  // namespace

std::string fusion_rest_url(const url::BaseUrl& base, const FusionRestRequest& request) {
    std::string url = base.under(request.path);
    if (request.query.empty()) return url;
    // The fragment is set aside and put back last, because pairs added after a "#" would belong to
    // it. With the pair a=1, a URL ending in "/x?b=2#f" comes to end in "/x?b=2&a=1#f".
    const std::size_t hash = url.find('#');
    std::string fragment;
    if (hash != std::string::npos) {
        fragment = url.substr(hash);
        url.resize(hash);
    }
    const std::size_t question = url.find('?');
    if (question == std::string::npos)
        url += '?';
    else if (question + 1 != url.size() && url.back() != '&')
        url += '&';
    return url + http::form_urlencode(request.query) + fragment;
}

Result<FusionRestResponse> fusion_rest_call(const connections::Connection& connection, FusionRestRequest request) {
    auto base = http::base_for_request(connection.base_url);
    if (!base) return fail(base.error().text());
    http::Request out;
    out.method = std::string(rest_method_name(request.method));
    out.url = fusion_rest_url(*base, request);
    out.verify_certificates = !connection.allow_invalid_certs;
    out.body_sink = std::move(request.body_sink);
    out.headers.push_back({"Accept", request.accept});
    if (request.rest_framework_version)
        out.headers.push_back({"REST-Framework-Version", *request.rest_framework_version});
    if (connection.auth_type == connections::value::kSso) {
        // The token is dereferenced on the next line, so its absence has to end the call here.
        if (!connection.sso_token) return fail(text::kNoToken);
        out.headers.push_back({"Authorization", "Bearer " + *connection.sso_token});
    } else {
        out.headers.push_back({"Authorization", http::basic_authorization(connection.username, connection.password)});
    }
    if (request.body) {
        out.headers.push_back({"Content-Type", request.content_type});
        // Members in byte order of their keys, as every JSON object the assistant server writes.
        json::Writer w(json::Layout::Compact);
        json::write_json_sorted(w, *request.body);
        out.body = w.take();
    }

    // The path may not lead anywhere but the connection's own scheme, host and port, as the transport
    // itself reads both.
    if (!request.path.starts_with('/')) return fail(http::text::request_failed("the path must begin with \"/\""));
    const auto home = http::url_origin(base->origin());
    if (!home) return fail(http::text::request_failed(home.error()));
    // Reads the very string that will be sent, so the path is judged by where it ends up and not
    // by its spelling.
    const auto target = http::url_origin(out.url);
    if (!target) return fail(http::text::request_failed(target.error()));
    if (*target != *home) return fail(http::text::request_failed("the path leads away from the connection's host"));

    auto response = http::send(out);
    if (!response) return fail(response.error().text());
    // Tested before the general status check, which would also catch a redirect but lose its
    // location.
    if (response->is_redirect())
        return fail(http::text::redirected_with_location(response->status, response->header("location")));
    if (response->status < 200 || response->status > 299)
        return fail(text::fusion_rest_failed(response->status, http::lossy_utf8(std::move(response->body))));
    // The body goes back as the bytes received; only the error text above is converted to UTF-8.
    return FusionRestResponse{response->status, visible_or_empty(response->header("content-type")),
                              std::move(response->body)};
}

}  // namespace qv::query
