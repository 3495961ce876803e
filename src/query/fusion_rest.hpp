// query/fusion_rest.hpp — one request to a Fusion pod's REST API for the assistant server's tools, with
// the connection's Basic credentials or its sign-in token. It sends what it is given, follows no
// redirect and writes nothing to standard error; the path can never lead off the connection's host.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"

namespace qv::query {

enum class RestMethod : std::uint8_t { Get = 0, Post = 1, Patch = 2, Delete = 3, Put = 4 };

struct FusionRestRequest {
    RestMethod method = RestMethod::Get;
    std::string path;  // on the pod, beginning with "/"
    std::vector<std::pair<std::string, std::string>> query;
    std::optional<std::string> rest_framework_version;
    std::optional<boost::json::value> body;
    std::string content_type;  // sent with a body
    std::string accept;        // always sent
};

struct FusionRestResponse {
    std::uint16_t status = 0;  // 200 to 299
    std::string content_type;  // empty when absent or not visible ASCII and tabs
    std::string body;          // the raw bytes
};

namespace text {
inline constexpr std::string_view kNoToken = "This connection uses SSO but hasn't logged in yet.";
inline constexpr std::string_view kBuildBodyFailedRest = "Failed to build request body: ";
// "Fusion REST call failed (<code>): " and at most 500 characters of the body.
std::string fusion_rest_failed(std::uint16_t status, std::string_view body);
}  // namespace text

// The URL of a request: the base URL without trailing slashes, the path, and the query pairs
// form-encoded (after a "?", or an "&" when the path already has a query).
std::string fusion_rest_url(std::string_view base_url, const FusionRestRequest& request);

Result<FusionRestResponse> fusion_rest_call(const connections::Connection& connection, FusionRestRequest request);

}  // namespace qv::query
