// oic/flow/describe.hpp — an exported integration described: its name and description, the steps of its
// orchestrated flow and their fault handlers, the lookups the flow uses with their columns, and its
// schedule. The description is a free JSON value, written with every object's keys in byte order.
#pragma once
#include <boost/json/object.hpp>
#include <string_view>

#include "core/result.hpp"

namespace qv::oic {

namespace text {
inline constexpr std::string_view kProjectNotWellFormed = "project.xml is not well-formed XML: ";
inline constexpr std::string_view kNoOrchestration =
    "project.xml has no orchestration \u2014 only orchestrated integrations are described";
inline constexpr std::string_view kNestsTooDeep = "project.xml nests deeper than 500 levels \u2014 not described";
}  // namespace text

// The walk recurses once per level of the orchestration; deeper than this, nothing is described.
inline constexpr std::size_t kMaxFlowDepth = 500;

// {description, fault_handlers, lookups, name, schedule, steps} of the archive's bytes, or the first
// failure: the archive's, project.xml's parse, no orchestration, an orchestration nested too deep, or a
// member the flow reads that cannot be read. Only the members the flow reads are unpacked.
Result<boost::json::object> describe_iar_flow(std::string_view bytes);

}  // namespace qv::oic
