/*
 * Tests a connection by running a trivial query and reporting only success or a reason. The lookup
 * by id ends in the same check as a connection passed directly, and the kind is tested before the
 * query goes out.
 */
#include "query/atp_check.hpp"

#include "connections/operations.hpp"
#include "query/ords_run.hpp"

namespace qv::query {

namespace text {
std::string atp_statement_refused(std::string_view error) {
    return "ORDS ran, but the database refused the statement \u2014 " + std::string(error);
}
}  // namespace text

Status check_atp(const connections::Connection& connection) {
    if (connection.kind != connections::value::kAtp) return fail(text::kNotAtp);
    auto answer = ords_execute(connection, "select 1 from dual", {});
    if (!answer) return fail(answer.error());
    // A call can succeed and still carry a database error, so both levels are tested; this one is
    // worded to show that ORDS itself was reached.
    if (answer->error) return fail(text::atp_statement_refused(*answer->error));
    return {};
}

Status check_atp_connection(const store::DataDir& dir, const std::optional<std::string>& connection_id) {
    auto connection = connections::connection_or_active(dir, connection_id);
    if (!connection) return fail(connection.error());
    return check_atp(*connection);
}

}  // namespace qv::query
