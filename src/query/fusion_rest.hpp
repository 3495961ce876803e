// query/fusion_rest.hpp — one request to a Fusion pod's REST API for the assistant server's tools, with
// the connection's Basic credentials or its sign-in token. It sends what it is given, follows no
// redirect and writes nothing to standard error; the path can never lead off the connection's host.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/url/base_url.hpp"
#include "query/rest_records.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kNoToken = "This connection uses SSO but hasn't logged in yet.";
inline constexpr std::string_view kBuildBodyFailedRest = "Failed to build request body: ";
// "Fusion REST call failed (<code>): " and at most 500 characters of the body.
std::string fusion_rest_failed(std::uint16_t status, std::string_view body);
}  // namespace text

// The URL of a request: the path under the base URL's one reading (url::BaseUrl::under), and the query
// pairs form-encoded (after a "?", or an "&" when the path already has a query).
std::string fusion_rest_url(const url::BaseUrl& base, const FusionRestRequest& request);

Result<FusionRestResponse> fusion_rest_call(const connections::Connection& connection, FusionRestRequest request);

}  // namespace qv::query
