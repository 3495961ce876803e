/*
 * Takes apart what a recorded request carries and builds the answers sent back, keeping no state
 * between calls. A query string goes through query_of and then field, which decodes the value with
 * url_decode; a form body can go to field directly, while cookie values come back undecoded. The
 * readers return "" both for a missing name and for an empty value, so a caller cannot tell the
 * two apart.
 */
#include "fakes/sign_in_http.hpp"

#include <cctype>
#include <chrono>

#include "core/codec/base64.hpp"
#include "core/http/encoding.hpp"

namespace qv::fakes::sign_in_http {

std::string url_decode(std::string_view text) {
    // A malformed escape ("%zz", a "%" at the end) is kept as sent: the form then names nothing the
    // stand-in knows, as a real sign-in page would refuse it, instead of stopping the stand-in.
    return http::percent_decode(text, true).value_or(std::string(text));
}

std::string url_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        // Works byte by byte, so a UTF-8 "é" becomes "%C3%A9". The loop variable is unsigned
        // because std::isalnum is undefined for most negative values and the shift below has to
        // give an index from 0 to 15.
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Pairs are tried from the left and the first match wins. Names are compared as sent, without
// decoding, and a name without "=" gives "".
std::string field(std::string_view fields, std::string_view name) {
    while (!fields.empty()) {
        const std::size_t amp = fields.find('&');
        const std::string_view pair = fields.substr(0, amp);
        const std::size_t eq = pair.find('=');
        if (pair.substr(0, eq) == name) return eq == std::string_view::npos ? "" : url_decode(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        fields.remove_prefix(amp + 1);
    }
    return "";
}

std::string query_of(const RecordedRequest& request) {
    const std::size_t q = request.target.find('?');
    return q == std::string::npos ? "" : request.target.substr(q + 1);
}

std::string cookie(const RecordedRequest& request, std::string_view name) {
    const std::string header = request.header("cookie").value_or("");
    std::string_view rest = header;
    while (!rest.empty()) {
        const std::size_t semi = rest.find(';');
        std::string_view pair = rest.substr(0, semi);
        // In "a=1; b=2" the second pair starts with a space, which would make the name comparison
        // fail.
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        const std::size_t eq = pair.find('=');
        if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
    }
    return "";
}

CannedResponse redirect(std::string location, std::string set_cookie) {
    CannedResponse r{302, {{"Location", std::move(location)}}, ""};
    if (!set_cookie.empty()) r.headers.emplace_back("Set-Cookie", std::move(set_cookie));
    return r;
}

CannedResponse html(std::string body) {
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}

CannedResponse json(unsigned status, std::string body) {
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

// The bytes FB FF encode as "+/8=" and come out as "-_8", without padding.
std::string base64url(std::string_view bytes) {
    std::string text = codec::base64_encode(bytes);
    for (char& c : text)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

CannedResponse not_found() {
    return {404, {{"Content-Type", "text/plain"}}, "Not Found"};
}

}  // namespace qv::fakes::sign_in_http
