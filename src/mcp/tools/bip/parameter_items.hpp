// mcp/tools/bip/parameter_items.hpp — a report run's `parameters` argument as the items of the runReport
// request's parameterNameValues element.
#pragma once
#include <boost/json/value.hpp>
#include <string>

#include "mcp/tool_call.hpp"

namespace qv::mcp {

// One "<pub:item><pub:name>…</pub:name><pub:values>…</pub:values></pub:item>" per member, in byte order
// of the names; "" when `parameters` is absent (nullptr). Objects, and inside arrays anything but strings
// and numbers, are refused with `invalid_arguments`.
ToolResult<std::string> report_parameter_items(const boost::json::value* parameters);

}  // namespace qv::mcp
