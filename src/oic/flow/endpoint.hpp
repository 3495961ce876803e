// oic/flow/endpoint.hpp — what a trigger or an invoke calls: from the step's application element to the
// adapter connection (code, name, description) and its JCA document: the adapter, the operation and what
// it does (SQL text, a procedure, the tables of a database read or write, or its configuration properties
// with secrets and long values left out).
#pragma once
#include <boost/json/object.hpp>
#include <map>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "oic/flow/context.hpp"

namespace qv::oic {

inline constexpr std::size_t kMaxPropertyBytes = 2000;

// Adds the endpoint fields of a `receive` or `invoke` element to `fields` (replacing keys already there):
// connection, endpoint, endpoint_description, adapter, operation_name, operation. Never fails: what it
// cannot find it leaves out.
void describe_endpoint(FlowContext& context, const pugi::xml_node& element, boost::json::object& fields);

// The first child element of that local name, when its first child is text: that text (adjacent text and
// CDATA joined), trimmed of Unicode white space.
std::optional<std::string> child_element_text(const pugi::xml_node& element, std::string_view name);

// The `property` children of an interaction spec with an unprefixed `name`: name → `value` ("" when
// absent), a later one of the same name winning.
std::map<std::string, std::string> interaction_properties(const pugi::xml_node& spec);

// A property stays when its value is at most 2000 bytes and its lower-cased name holds none of "csf",
// "password", "secret", "token", "credential".
bool keep_safe_property(std::string_view name, std::string_view value);

// The `name` of every `table` element of a mappings document, in document order, each once.
std::vector<std::string> mapped_table_names(const pugi::xml_node& document);

}  // namespace qv::oic
