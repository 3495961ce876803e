/*
 * Tries out a connection with one small list request and reads the answer through as JSON. The
 * form that takes an id resolves it first and then runs the same check, and the first failure met
 * is returned as the result.
 */
#include "oic/check.hpp"

#include "connections/operations.hpp"
#include "core/json/text_reader.hpp"
#include "oic/client.hpp"
#include "oic/paths.hpp"

namespace qv::oic {

Status check_oic(const connections::Connection& connection) {
    if (connection.kind != connections::value::kOic) return fail(text::kNotOic);
    OicRequest request;
    request.path = oic_integrations_path();
    request.query = {int_query_pair("limit", 1)};
    auto body = send_oic_request(connection, std::move(request));
    if (!body) return fail(body.error());
    // One JSON value with white space around it; the value itself is not needed.
    json::TextReader reader(*body);
    // `end` refuses whatever follows the value, so a body of `{} x` fails too.
    if (!reader.ignore_value() || !reader.end()) return fail(std::string(text::kNotJson) + reader.error().text());
    return {};
}

Status check_oic_connection(const store::DataDir& dir, const std::optional<std::string>& connection_id) {
    auto connection = connections::connection_or_active(dir, connection_id);
    if (!connection) return fail(connection.error());
    return check_oic(*connection);
}

}  // namespace qv::oic
