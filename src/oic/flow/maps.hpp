// oic/flow/maps.hpp — what the data-shaping steps read: the mapping records of an XSL map (target path,
// source, enclosing loops and conditions), the expression records a processor points to, and the lookups
// that expressions and mappings call through lookupValue.
#pragma once
#include <boost/json/array.hpp>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "oic/flow/context.hpp"
#include "oic/flow/expressions.hpp"

namespace qv::oic {

inline constexpr std::string_view kXsltNamespace = "http://www.w3.org/1999/XSL/Transform";
// A map nested deeper than this is passed over, as one that does not parse.
inline constexpr std::size_t kMaxMapDepth = 500;

struct MapReaderState {
    std::vector<std::string> path;        // target segments: element names, "@" and attribute names
    std::vector<std::string> for_each;    // enclosing for-each selections, outermost first
    std::vector<std::string> conditions;  // enclosing tests and "otherwise", outermost first
    boost::json::array& records;          // the map step's records, shared by its templates
};

// Appends the records of the nodes below `node`; the stacks come back as they were.
void read_xsl_map(MapReaderState& state, const pugi::xml_node& node);
// One record {for_each?, source, target, when?} from the stacks.
void record_mapping(MapReaderState& state, std::string source);
// The records of every XSLT template directly under the document's root element, appended to `records`;
// nothing for a document nested deeper than kMaxMapDepth.
void read_map_templates(const pugi::xml_document& map, boost::json::array& records);

// The expression records of a processor's expr.properties resources (those inside an `output` left out)
// by key, and the lookups it names as dependent; the lookups the expressions call are recorded too.
std::map<std::string, ExpressionRecord> processor_expressions(FlowContext& context, const pugi::xml_node& processor);

// Records the lookup and its two columns of every lookupValue call in `text`.
void extract_lookup_values(LookupReferences& lookups, std::string_view text);

}  // namespace qv::oic
