// mcp/tools/oic/versions.hpp — which version of an integration a tool works on: the versions of a code
// listed from the instance, one chosen by fixed rules (the requested one; else the first ACTIVATED; else
// the default when there is none; else the only one; else refused as ambiguous), the choice reported at
// the head of the answer, and the integration's export archive fetched for that version.
#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/tools/oic/calls.hpp"

namespace qv::mcp {

inline constexpr std::string_view kOicDefaultVersion = "01.00.00";

// An integration as an assistant names it: its code, or the id oic_list_integrations gives it ("<code>|
// <version>"), which stands for the code and that version passed apart.
struct IntegrationName {
    std::string code;
    std::optional<std::string> version;  // the id's
};

// `text` read as a code or an id; `invalid_arguments` when a "|" in it does not part a code from a version.
ToolResult<IntegrationName> read_integration_name(std::string text);

// The version asked for: the id's, else the `version` argument (by the rule of `optional_string_arg`); a
// `version` that differs from the id's is refused with `invalid_arguments`.
ToolResult<std::optional<std::string>> requested_version(const IntegrationName& name,
                                                         const boost::json::object& arguments);

struct VersionChoice {
    std::string version;
    boost::json::array other_versions;  // {"status", "version"} of each other version, in list order
    boost::json::value status;          // the chosen row's status; null when requested but absent, or default
    std::string_view version_source;    // "requested", "default_active", "only_version" or "default"
};

// The choice among `rows` (integration rows of `code`, in list order) for the requested version.
ToolResult<VersionChoice> resolve_integration_version(std::string_view code, const oic::Rows& rows,
                                                      const std::optional<std::string>& requested);

// The integration rows whose id is the code or begins with "<code>|", filtered by the instance where it
// takes the `q` filter (one retry without it after a refusal with status 400), then the choice.
boost::asio::awaitable<ToolResult<VersionChoice>> find_integration_versions(OicCaller caller, std::string code,
                                                                            std::optional<std::string> requested);

// {"connection", "integration": "<code>|<version>", "other_versions", "status", "version", "version_source"}
boost::json::object version_header(const VersionChoice& choice, const connections::Connection& connection,
                                   std::string_view code);

struct IntegrationArchive {
    VersionChoice choice;
    std::string bytes;  // begins with "PK"
};

// The version chosen for the one requested (`requested_version`), then the export archive of that version.
boost::asio::awaitable<ToolResult<IntegrationArchive>> download_integration_archive(
    OicCaller caller, std::string code, std::optional<std::string> requested);

}  // namespace qv::mcp
