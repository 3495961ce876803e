#include "oic/rows.hpp"

#include <algorithm>

#include "core/unicode/text.hpp"

namespace qv::oic {

namespace {

const boost::json::value* member(const boost::json::value& item, std::string_view key) {
    if (!item.is_object()) return nullptr;
    return item.get_object().if_contains(key);
}

using Pairs = std::vector<std::pair<std::string_view, boost::json::value>>;

// The key's value when it is a string (also empty); "" for any other shape.
boost::json::value text_of(const boost::json::value& item, std::string_view key) {
    const auto* v = member(item, key);
    return v && v->is_string() ? *v : boost::json::string();
}

boost::json::value text(std::string value) {
    return boost::json::string(value);
}

// The key's value whatever its type; `absent` only when the key is not there (null stays null).
boost::json::value copied(const boost::json::value& item, std::string_view key, boost::json::value absent) {
    const auto* v = member(item, key);
    return v ? *v : absent;
}

std::string nonempty_string(const boost::json::value* v) {
    return v && v->is_string() && !v->get_string().empty() ? std::string(v->get_string()) : std::string();
}

std::string adapter_type(const boost::json::value& item) {
    const auto* v = member(item, "adapterType");
    if (!v) return {};
    if (v->is_string()) return std::string(v->get_string());
    if (!v->is_object()) return {};
    for (std::string_view key : {"displayName", "name", "type"})
        if (auto text = nonempty_string(v->get_object().if_contains(key)); !text.empty()) return text;
    return {};
}

// The pairs gathered into one object with the keys in ascending byte order, as every row keeps them.
Row sorted_row(Pairs pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Row row;
    row.reserve(pairs.size());
    for (auto& [key, value] : pairs)
        row.insert_or_assign(key, std::move(value));
    return row;
}

Row with_audit(Pairs pairs, const boost::json::value& item) {
    for (auto& pair : oic_audit_fields(item))
        pairs.push_back(std::move(pair));
    return sorted_row(std::move(pairs));
}

template <Row (*Build)(const boost::json::value&)>
Rows read_items(const boost::json::value& answer) {
    const auto* items = member(answer, "items");
    if (!items || !items->is_array()) return {};
    Rows rows;
    rows.reserve(items->get_array().size());
    for (const auto& item : items->get_array())
        rows.push_back(Build(item));
    return rows;
}

bool lower_contains(std::string_view text, const std::string& lower_filter) {
    return unicode::lower_case(text).find(lower_filter) != std::string::npos;
}

}  // namespace

std::vector<std::pair<std::string_view, boost::json::value>> oic_audit_fields(const boost::json::value& item) {
    return {
        {"lastUpdated", text(first_nonempty_text(item, "lastUpdated", "lastUpdatedDate"))},
        {"lastUpdatedBy", text_of(item, "lastUpdatedBy")},
        {"created", text(first_nonempty_text(item, "created", "createdDate"))},
        {"createdBy", text_of(item, "createdBy")},
    };
}

std::string first_nonempty_text(const boost::json::value& item, std::string_view first, std::string_view second) {
    if (auto text = nonempty_string(member(item, first)); !text.empty()) return text;
    return nonempty_string(member(item, second));
}

Row integration_row(const boost::json::value& item) {
    return with_audit(
        {
            {"id", text_of(item, "id")},
            {"name", text_of(item, "name")},
            {"version", text_of(item, "version")},
            {"status", text_of(item, "status")},
            {"pattern", text_of(item, "patternDescription")},
            {"description", text_of(item, "description")},
            {"lockedFlag", copied(item, "lockedFlag", false)},
            {"lockedBy", text_of(item, "lockedBy")},
            {"lockedDate", text_of(item, "lockedDate")},
        },
        item);
}

Row lookup_row(const boost::json::value& item) {
    return with_audit({{"name", text_of(item, "name")}, {"description", text_of(item, "description")}}, item);
}

Row adapter_connection_row(const boost::json::value& item) {
    return with_audit(
        {
            {"id", text_of(item, "id")},
            {"name", text_of(item, "name")},
            {"status", text_of(item, "status")},
            {"adapterType", text(adapter_type(item))},
        },
        item);
}

Row instance_row(const boost::json::value& item) {
    static const boost::json::array kNoTrackings;
    const auto* t = member(item, "trackings");
    const boost::json::array& trackings = t && t->is_array() ? t->get_array() : kNoTrackings;
    return sorted_row({
        {"id", text_of(item, "id")},
        {"integrationId", text_of(item, "integrationId")},
        {"integrationName", text_of(item, "integrationName")},
        {"version", text_of(item, "integrationVersion")},
        {"status", text_of(item, "status")},
        {"creationDate", text_of(item, "creationDate")},
        {"lastTrackedTime", text_of(item, "lastTrackedTime")},
        {"durationMs", copied(item, "duration", 0)},
        {"primaryValue", text(tracking_value(trackings, true).value_or(""))},
        {"secondaryValue", text(tracking_value(trackings, false).value_or(""))},
        {"hasRecoverableFaults", copied(item, "hasRecoverableFaults", false)},
        {"invokedBy", text_of(item, "invokedBy")},
    });
}

Rows read_integration_items(const boost::json::value& answer) {
    return read_items<&integration_row>(answer);
}

Rows read_lookup_items(const boost::json::value& answer) {
    return read_items<&lookup_row>(answer);
}

Rows read_connection_items(const boost::json::value& answer) {
    return read_items<&adapter_connection_row>(answer);
}

Rows read_instance_items(const boost::json::value& answer) {
    return read_items<&instance_row>(answer);
}

std::optional<std::string> tracking_value(const boost::json::array& trackings, bool primary) {
    for (const auto& entry : trackings) {
        const auto* flag = member(entry, "primary");
        const bool is_primary = flag && flag->is_bool() && flag->get_bool();
        if (is_primary == primary) return std::string(text_of(entry, "value").get_string());
    }
    return std::nullopt;
}

bool oic_row_matches_filter(const Row& row, std::string_view filter) {
    const std::string lower_filter = unicode::lower_case(filter);
    for (std::string_view key : {"name", "adapterType"}) {
        const auto* v = row.if_contains(key);
        if (v && v->is_string() && lower_contains(v->get_string(), lower_filter)) return true;
    }
    return false;
}

std::vector<std::string> lookup_column_names(const boost::json::array& columns) {
    std::vector<std::string> names;
    for (const auto& column : columns) {
        if (column.is_string())
            names.emplace_back(column.get_string());
        else if (const auto* name = member(column, "name"); name && name->is_string())
            names.emplace_back(name->get_string());
    }
    return names;
}

}  // namespace qv::oic
