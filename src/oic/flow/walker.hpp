// oic/flow/walker.hpp — the orchestration of project.xml turned into step records: each element by its
// local name (a trigger, an invoke, a map, an assignment, a switch with its routes, a loop, a scope with
// its fault handlers, parallel branches, a logger, a data stitch, a stop, or any other action by its own
// name), with the details its processor's documents give and the nested actions as nested steps.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "oic/flow/context.hpp"
#include "oic/flow/expressions.hpp"

namespace qv::oic {

struct ScopeBody {
    boost::json::array steps;
    boost::json::array fault_handlers;  // the `catch` and `catchAll` children
};

// The element children of `element`: the fault handlers apart, each list in document order.
ScopeBody walk_scope_body(FlowContext& context, const pugi::xml_node& element);
// One element's step record; none for `globalVariable` and `integrationMetadata`.
std::optional<boost::json::object> walk_flow_steps(FlowContext& context, const pugi::xml_node& element);
// The step records of the child elements, in document order.
boost::json::array walk_children(FlowContext& context, const pugi::xml_node& element);

// {value, variable} of an `assignment` element's first expression; none for another element or when
// there is no expression.
std::optional<boost::json::object> read_assignment(FlowContext& context, const pugi::xml_node& element);
// The expression record with the smallest key among the processor's.
std::optional<ExpressionRecord> first_expression(FlowContext& context, const pugi::xml_node& processor);
// Adds `fields` (expression key to expression text) when the element's processor has expressions.
void read_expression_fields(FlowContext& context, const pugi::xml_node& element, boost::json::object& fields);
// The locations of the processor's XSL maps (resources of type "xslt"), in document order.
std::vector<std::string> xslt_locations(const pugi::xml_node& processor);

}  // namespace qv::oic
