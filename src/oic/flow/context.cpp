#include "oic/flow/context.hpp"

#include "core/xml/xml.hpp"

namespace qv::oic {

ProcessorIndex build_processor_index(const pugi::xml_node& root) {
    ProcessorIndex index;
    xml::for_each_element(root, [&index](const pugi::xml_node& element) {
        const std::string_view local = xml::local_name(element);
        if (local != "application" && local != "processor") return;
        if (const auto name = element.attribute("name")) index.insert_or_assign(name.value(), element);
    });
    return index;
}

pugi::xml_node processor_of(const FlowContext& context, const pugi::xml_node& element) {
    const auto ref = element.attribute("refUri");
    if (!ref) return {};
    const std::string_view uri = ref.value();
    const auto found = context.processors.find(std::string(uri.substr(0, uri.find('/'))));
    return found == context.processors.end() ? pugi::xml_node() : found->second;
}

}  // namespace qv::oic
