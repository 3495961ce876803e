// oic/paths.hpp — what an Integration Cloud request carries: the resource paths under the design-time API
// root (each outside name percent-encoded as one path segment), the query pairs of paged and monitoring
// listings, the integration identifier, and the body that submits a schedule job with parameters.
#pragma once
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "oic/request.hpp"

namespace qv::oic {

inline constexpr std::string_view kApiRoot = "/ic/api/integration/v1";
inline constexpr std::uint32_t kPageSize = 100;

// Unreserved bytes stay, every other byte is %XX; "." and ".." are written whole as %2E and %2E%2E.
std::string percent_encode_segment(std::string_view segment);

// "<code>|<version>", nothing trimmed or encoded.
std::string oic_integration_id(std::string_view code, std::string_view version);

std::string oic_integrations_path();
std::string oic_integration_path(std::string_view code, std::string_view version);
std::string oic_schedule_jobs_path(std::string_view code, std::string_view version);
std::string oic_lookups_path();
std::string oic_lookup_path(std::string_view name);
std::string oic_lookup_archive_path(std::string_view name);
std::string oic_connections_path();
std::string oic_instances_path();
std::string oic_instance_path(std::string_view id);
std::string oic_activity_stream_path(std::string_view id);

// (name, the value in decimal).
std::pair<std::string, std::string> int_query_pair(std::string_view name, std::uint32_t value);
// limit=100, offset=<offset>
QueryPairs oic_page_query(std::uint32_t offset);
// limit=100, offset=<offset>, totalResults=true
QueryPairs oic_page_query_total(std::uint32_t offset);

// What the monitoring listing is narrowed to; each part only when given.
struct InstanceFilter {
    std::optional<std::string> code;
    std::optional<std::string> version;  // of the code's integration
    std::optional<std::string> status;
    std::optional<std::string> primary_value;
};

// limit, then timewindow when not empty, then q = {code:'…',version:'…',status:'…',primaryValue:'…'} with
// the parts given, values exactly as passed (a quote inside is not escaped).
QueryPairs oic_instances_query(const InstanceFilter& filter, std::string_view time_window, std::uint32_t limit);

// {} without parameters; else {"parameterValues":[{"name","value"}…]} in ascending byte order of the
// names, a string value as its text and any other value as its compact JSON text.
boost::json::value submit_parameters_body(const std::optional<boost::json::object>& parameters);

}  // namespace qv::oic
