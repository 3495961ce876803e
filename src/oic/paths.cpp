/*
 * Builds request paths, query pairs and the submit body by plain concatenation. Longer paths grow
 * out of shorter ones: an instance's activity stream extends the instance path, which extends the
 * listing path, which starts from the API root. Names from outside are encoded once, where they
 * join a path, and callers pass them raw. Query values are left unencoded here.
 */
#include "oic/paths.hpp"

#include <algorithm>
#include <vector>

#include "core/http/encoding.hpp"
#include "core/json/json.hpp"

namespace qv::oic {

namespace {

// `rest` must bring its own leading slash, as nothing is put between the two parts.
std::string under_root(std::string_view rest) {
    return std::string(kApiRoot) + std::string(rest);
}

}  // namespace

std::string percent_encode_segment(std::string_view segment) {
    return http::percent_encode_segment(segment);
}

std::string oic_integration_id(std::string_view code, std::string_view version) {
    return std::string(code) + "|" + std::string(version);
}

std::string oic_integrations_path() {
    return under_root("/integrations");
}

// The joined identifier is encoded as a whole, so its bar becomes %7C: code "ORDERS" and version
// "01.00.0000" give ".../integrations/ORDERS%7C01.00.0000". Encoding the result again would turn
// the percent sign into %25.
std::string oic_integration_path(std::string_view code, std::string_view version) {
    return oic_integrations_path() + "/" + percent_encode_segment(oic_integration_id(code, version));
}

std::string oic_schedule_jobs_path(std::string_view code, std::string_view version) {
    return oic_integration_path(code, version) + "/schedule/jobs";
}

std::string oic_lookups_path() {
    return under_root("/lookups");
}

std::string oic_lookup_path(std::string_view name) {
    return oic_lookups_path() + "/" + percent_encode_segment(name);
}

std::string oic_lookup_archive_path(std::string_view name) {
    return oic_lookup_path(name) + "/archive";
}

std::string oic_connections_path() {
    return under_root("/connections");
}

std::string oic_instances_path() {
    return under_root("/monitoring/instances");
}

std::string oic_instance_path(std::string_view id) {
    return oic_instances_path() + "/" + percent_encode_segment(id);
}

std::string oic_activity_stream_path(std::string_view id) {
    return oic_instance_path(id) + "/activityStream";
}

std::pair<std::string, std::string> int_query_pair(std::string_view name, std::uint32_t value) {
    return {std::string(name), std::to_string(value)};
}

// `offset` goes out as given: it counts items, not pages, so the page after offset 0 starts at
// 100.
QueryPairs oic_page_query(std::uint32_t offset) {
    return {int_query_pair("limit", kPageSize), int_query_pair("offset", offset)};
}

QueryPairs oic_page_query_total(std::uint32_t offset) {
    QueryPairs pairs = oic_page_query(offset);
    pairs.emplace_back("totalResults", "true");
    return pairs;
}

// With code "ORDERS" and status "FAILED" the last pair is q = {code:'ORDERS',status:'FAILED'}.
QueryPairs oic_instances_query(const InstanceFilter& filter_by, std::string_view time_window, std::uint32_t limit) {
    QueryPairs pairs{int_query_pair("limit", limit)};
    if (!time_window.empty()) pairs.emplace_back("timewindow", std::string(time_window));
    // Pointers to the optionals, so no text is copied; the order here is the order inside the
    // filter.
    const std::pair<std::string_view, const std::optional<std::string>*> parts[] = {
        {"code", &filter_by.code},
        {"version", &filter_by.version},
        {"status", &filter_by.status},
        {"primaryValue", &filter_by.primary_value}};
    std::string filter;
    for (const auto& [name, value] : parts) {
        // Only an absent part is left out; one that is present but empty is written as name:''.
        if (!*value) continue;
        // An empty `filter` means no part has been written yet, so the first one opens the brace.
        // It is closed below only if something opened it.
        filter += filter.empty() ? "{" : ",";
        filter += std::string(name) + ":'" + **value + "'";
    }
    if (!filter.empty()) pairs.emplace_back("q", filter + "}");
    return pairs;
}

boost::json::value submit_parameters_body(const std::optional<boost::json::object>& parameters) {
    if (!parameters || parameters->empty()) return boost::json::object{};
    // Pointers are sorted instead of the members, which leaves the caller's object as it is. They
    // stay valid because the object does not change meanwhile.
    std::vector<const boost::json::key_value_pair*> members;
    for (const auto& member : *parameters)
        members.push_back(&member);
    std::sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
    boost::json::array values;
    for (const auto* member : members) {
        std::string text;
        if (member->value().is_string()) {
            text = member->value().get_string();
        } else {
            // The number 5 becomes the text "5", true becomes "true" and null becomes "null", so
            // every submitted value is a JSON string.
            json::Writer writer(json::Layout::Compact);
            json::write_json_sorted(writer, member->value());
            text = writer.take();
        }
        // Keys in byte order, as every object the program builds.
        values.push_back(boost::json::object{{"name", member->key()}, {"value", text}});
    }
    return boost::json::object{{"parameterValues", std::move(values)}};
}

}  // namespace qv::oic
