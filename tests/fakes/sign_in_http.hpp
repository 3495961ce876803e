// fakes/sign_in_http.hpp — the small HTTP pieces the sign-in hosts share: query and form fields, cookies,
// redirects and canned pages, and base64url.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "fakes/fake_oracle.hpp"

namespace qv::fakes::sign_in_http {

std::string url_decode(std::string_view text);
std::string url_encode(std::string_view text);
// The value of `name` in a query string or a form body.
std::string field(std::string_view fields, std::string_view name);
std::string query_of(const RecordedRequest& request);
// The value of the request's cookie `name` (exact name), or "".
std::string cookie(const RecordedRequest& request, std::string_view name);
CannedResponse redirect(std::string location, std::string set_cookie = "");
CannedResponse html(std::string body);
CannedResponse json(unsigned status, std::string body);
CannedResponse not_found();
std::string base64url(std::string_view bytes);
std::int64_t now_seconds();

}  // namespace qv::fakes::sign_in_http
