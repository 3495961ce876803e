/*
 * Looks up the XML behind a flow step, parsing each archive member at most once per context. Steps
 * reach project.xml elements through the name index, and other documents through a cache keyed by
 * resolved member name.
 */
#include "oic/flow/context.hpp"

#include "core/xml/xml.hpp"

namespace qv::oic {

FlowContext::FlowContext(const IarArchive& archive_, const ProcessorIndex& processors_)
    : archive(archive_), processors(processors_) {}

const pugi::xml_document* FlowContext::member_document(std::string_view location) {
    // The resolved name is the key, so `../a.xml` and `a.xml` share one entry.
    std::string name = archive_member_name(archive, location);
    const auto found = documents_.find(name);
    if (found != documents_.end()) return found->second.get();
    std::unique_ptr<pugi::xml_document> document;
    if (const auto text = archive.member(name)) {
        document = std::make_unique<pugi::xml_document>();
        if (!xml::parse_document(*document, *text)) document.reset();
    }
    // A failure is stored as null and not tried again. Pointers handed out earlier stay valid as
    // the map grows, because it holds the documents by pointer.
    return documents_.emplace(std::move(name), std::move(document)).first->second.get();
}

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
    // `app/x/y` looks up `app`; without a "/", `find` gives npos and the whole text is the key.
    const auto found = context.processors.find(std::string(uri.substr(0, uri.find('/'))));
    return found == context.processors.end() ? pugi::xml_node() : found->second;
}

}  // namespace qv::oic
