// query/atp_check.hpp — whether an Autonomous Database connection works: "select 1 from dual" through
// the ORDS client with the connection's stored settings. Keeps nothing and writes nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kNotAtp = "This is not an Autonomous Database connection.";
// "ORDS ran, but the database refused the statement — <code>: <message>"
std::string atp_statement_refused(std::string_view error);
}  // namespace text

// The check of one connection: refuses another kind before anything is sent.
Status check_atp(const connections::Connection& connection);

// The command body: the given connection, else the active one.
Status check_atp_connection(const store::DataDir& dir, const std::optional<std::string>& connection_id);

}  // namespace qv::query
