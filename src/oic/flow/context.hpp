// oic/flow/context.hpp — what the readers of one flow description share: the loaded archive, the index of
// the application and processor elements of project.xml by name, and the lookups the flow references
// (name to column names, both in byte order), which the readers fill while the flow is walked.
#pragma once
#include <boost/json/object.hpp>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "oic/flow/archive.hpp"

namespace qv::oic {

using ProcessorIndex = std::unordered_map<std::string, pugi::xml_node>;
using LookupReferences = std::map<std::string, std::set<std::string>>;

struct FlowContext {
    FlowContext(const IarArchive& archive, const ProcessorIndex& processors);

    const IarArchive& archive;
    const ProcessorIndex& processors;  // its elements belong to project.xml, alive while the context is
    LookupReferences lookups;
    // The endpoint fields of each application a trigger or an invoke has called (by its element).
    std::unordered_map<const void*, boost::json::object> endpoints;

    // The XML member at `location` (as archive_member finds it), parsed the first time a step asks for it:
    // steps that share an application or a map share its documents. None when the member is missing or
    // is not well-formed.
    const pugi::xml_document* member_document(std::string_view location);

private:
    std::unordered_map<std::string, std::unique_ptr<pugi::xml_document>> documents_;
};

// Every `application` and `processor` element at or below `root` with an unprefixed `name`, by that name;
// of two with one name, the later in document order.
ProcessorIndex build_processor_index(const pugi::xml_node& root);

// The element that `element`'s `refUri` names (the part before its first "/"); an empty node when it has
// no `refUri` or the index holds no such name.
pugi::xml_node processor_of(const FlowContext& context, const pugi::xml_node& element);

}  // namespace qv::oic
