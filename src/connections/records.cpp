/*
 * Converts connection records to and from JSON, with keys and their order taken from each record's
 * json_fields, and supplies the default kind and sign-in method.
 */
#include "connections/records.hpp"

namespace qv::connections {

std::string default_auth_type() {
    return std::string(value::kBasic);
}
// Also the starting kind of a ConnectionInput, whose auth_type starts empty instead.
std::string default_kind() {
    return std::string(value::kFusion);
}

Result<Store> parse_store(std::string_view text) {
    return json::parse_text<Store>(text);
}

std::string serialize_store(const Store& store, json::Layout layout) {
    return json::to_json(store, layout);
}

std::string serialize_connection(const Connection& connection, json::Layout layout) {
    return json::to_json(connection, layout);
}

Result<ConnectionInput> parse_connection_input(const boost::json::value& value) {
    return json::parse_value<ConnectionInput>(value);
}

}  // namespace qv::connections
