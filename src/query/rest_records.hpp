// query/rest_records.hpp — the records of one Fusion REST call, shared by the client and the assistant
// server's REST tools: the method (numbered as the tools number them), the request and the answer.
#pragma once
#include <boost/json/value.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::http {
class BodySink;
}

namespace qv::query {

enum class RestMethod : std::uint8_t { Get = 0, Post = 1, Patch = 2, Delete = 3, Put = 4 };

// The method's word on the wire and in messages: "GET", "POST", "PATCH", "DELETE", "PUT".
constexpr std::string_view rest_method_name(RestMethod method) {
    switch (method) {
        case RestMethod::Get:
            return "GET";
        case RestMethod::Post:
            return "POST";
        case RestMethod::Patch:
            return "PATCH";
        case RestMethod::Delete:
            return "DELETE";
        case RestMethod::Put:
            return "PUT";
    }
    return "GET";
}

struct FusionRestRequest {
    RestMethod method = RestMethod::Get;
    std::string path;  // on the pod, beginning with "/"
    std::vector<std::pair<std::string, std::string>> query;
    std::optional<std::string> rest_framework_version;
    std::optional<boost::json::value> body;
    std::string content_type;  // sent with a body
    std::string accept;        // always sent
    // Takes the answer's body as it arrives when it chooses to (a saved read takes a 2xx body only); the
    // answer's `body` is then empty.
    std::shared_ptr<http::BodySink> body_sink;
};

struct FusionRestResponse {
    std::uint16_t status = 0;  // 200 to 299
    std::string content_type;  // empty when absent or not visible ASCII and tabs
    std::string body;          // the raw bytes; empty when the request's sink took them
};

}  // namespace qv::query
