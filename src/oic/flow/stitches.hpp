// oic/flow/stitches.hpp — the operations of a data-stitch step, read from the stitch file (JSON) that the
// step's processor names: {from, op, to} per operation, namespace resolvers and variables left out.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/value.hpp>
#include <pugixml.hpp>

#include "oic/flow/context.hpp"

namespace qv::oic {

// The step's operations; empty when anything on the way is missing or unreadable.
boost::json::array read_data_stitches(const FlowContext& context, const pugi::xml_node& element);

// The records of the elements of a `stitches` array.
boost::json::array stitch_records(const boost::json::array& stitches);

}  // namespace qv::oic
