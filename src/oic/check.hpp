// oic/check.hpp — whether an Integration Cloud connection answers: the first integration of the list
// through the client, which must come back as JSON. Keeps nothing and writes nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::oic {

namespace text {
inline constexpr std::string_view kNotOic = "This is not an Integration Cloud connection.";
inline constexpr std::string_view kNotJson = "OIC answered with something that isn't JSON: ";
}  // namespace text

// The check of one connection: refuses another kind before anything is sent.
Status check_oic(const connections::Connection& connection);

// The command body: the given connection, else the active one.
Status check_oic_connection(const store::DataDir& dir, const std::optional<std::string>& connection_id);

}  // namespace qv::oic
