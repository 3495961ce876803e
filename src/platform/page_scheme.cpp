/*
 * Serves the page's own URI scheme from the program's assets. A request's URI is mapped to an
 * asset path, the asset is found and decompressed, and the bytes go back with their type and
 * security headers. An unknown path is answered with 404 and a failed decompression with 500, both
 * with an empty body but the same headers. Registration ties this handler to one web context.
 */
#include "platform/page_scheme.hpp"

#include <string>

#include "core/http/reason_phrase.hpp"
#include "core/log/log.hpp"
#include "platform/assets.hpp"
#include "platform/uri_rules.hpp"

namespace qv::platform {

namespace {

void finish(WebKitURISchemeRequest* request, std::uint16_t status, const char* mime, std::string body) {
    // Read before the move below, which leaves `body` without its contents.
    const auto size = static_cast<gint64>(body.size());
    auto* owned = new std::string(std::move(body));
    // The GBytes borrows the string's buffer instead of copying it. WebKit may still read the
    // stream after this function returns, so the string lives on the heap and is deleted when the
    // last reference to the bytes goes.
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    const std::string reason(http::reason_phrase(status));
    webkit_uri_scheme_response_set_status(response, status, reason.c_str());
    webkit_uri_scheme_response_set_content_type(response, mime);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With headers set, WebKit takes the type from them rather than from set_content_type.
    soup_message_headers_append(headers, "Content-Type", mime);
    soup_message_headers_append(headers, "Content-Security-Policy", std::string(uri::kContentSecurityPolicy).c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the local references; the request, response and stream hold their own for as
    // long as they need them.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
    const auto path = uri::asset_path_of(webkit_uri_scheme_request_get_uri(request));
    const Asset* asset = path ? find_asset(*path) : nullptr;
    if (!asset) return finish(request, 404, "text/plain", {});
    auto bytes = decompress_asset(*asset);
    if (!bytes) {
        log::line("shell", bytes.error());
        return finish(request, 500, "text/plain", {});
    }
    // The temporary string gives the type a terminating NUL and lives until the whole call has
    // returned, so the pointer stays valid throughout finish.
    finish(request, 200, std::string(asset->mime).c_str(), std::move(*bytes));
}

}  // namespace

void register_page_scheme(WebKitWebContext* context) {
    const std::string scheme(uri::kScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure, the scheme's content is not treated as insecure mixed content; marked
    // CORS-enabled, it can be the target of cross-origin requests that use CORS.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qv::platform
