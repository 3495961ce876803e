/*
 * Builds the JSON objects that the connection tools answer with. Members are copied one by one, so
 * a new field of the record stays out of the answers until a line here adds it. The status comes
 * from the shared state, looked up by connection id.
 */
#include "mcp/tools/connections/connection_views.hpp"

#include <array>
#include <boost/json/array.hpp>

#include "mcp/tools/connections/connection_rules.hpp"

namespace qv::mcp {

namespace {

namespace cn = connections;

struct WriteMethod {
    std::string_view name;
    bool cn::RestWrites::*on;
};

// The order of the rows is the order of the names in an answer: with only `put` and `post` on, it
// reads post, put.
constexpr std::array kWriteMethods{
    WriteMethod{"post", &cn::RestWrites::post},
    WriteMethod{"patch", &cn::RestWrites::patch},
    WriteMethod{"put", &cn::RestWrites::put},
    WriteMethod{"delete", &cn::RestWrites::del},
};

boost::json::array text_array(const std::vector<std::string>& texts) {
    boost::json::array array;
    for (const auto& text : texts)
        array.emplace_back(text);
    return array;
}

}  // namespace

std::vector<std::string> enabled_write_methods(const cn::RestWrites& writes) {
    std::vector<std::string> names;
    for (const auto& method : kWriteMethods)
        if (writes.*method.on) names.emplace_back(method.name);
    return names;
}

boost::json::object connection_view(const cn::Connection& connection, const McpShared& shared) {
    boost::json::object view;
    view["auth"] = connection.auth_type;
    view["instance"] = connection.base_url;
    view["name"] = connection.nickname;
    // Switches still on while `mcp_rest` is off are left out of the entry.
    if (connection.mcp_rest)
        if (auto writes = enabled_write_methods(connection.rest_writes); !writes.empty())
            view["rest_writes"] = text_array(writes);
    view["roles"] = text_array(connection_roles(connection));
    view["status"] = reported_status(shared, connection.id);
    return view;
}

// `update_connection_tool` forgets the connection's status before it calls this; in the other
// order the answer could carry the status from before the change.
boost::json::object connection_saved_answer(const McpShared& shared, const cn::Connection& connection) {
    boost::json::object answer;
    answer["auth"] = connection.auth_type;
    answer["instance"] = connection.base_url;
    answer["kind"] = connection.kind;
    answer["name"] = connection.nickname;
    answer["note"] = kSavedConnectionNote;
    answer["roles"] = text_array(connection_roles(connection));
    answer["status"] = reported_status(shared, connection.id);
    return answer;
}

}  // namespace qv::mcp
