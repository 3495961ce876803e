#include "oic/flow/describe.hpp"

#include <boost/json/array.hpp>
#include <pugixml.hpp>

#include "core/unicode/text.hpp"
#include "core/xml/xml.hpp"
#include "oic/flow/archive.hpp"
#include "oic/flow/context.hpp"
#include "oic/flow/endpoint.hpp"
#include "oic/flow/walker.hpp"

namespace qv::oic {

namespace {

constexpr std::string_view kSchedulePrefix = "icspackage/schedule/";

boost::json::array lookup_usages(const LookupReferences& lookups) {
    boost::json::array usages;
    for (const auto& [name, columns] : lookups) {  // both in byte order already
        boost::json::array list;
        for (const auto& column : columns)
            list.emplace_back(column);
        usages.push_back(boost::json::object{{"columns", std::move(list)}, {"name", name}});
    }
    return usages;
}

// The leaves of the first schedule member (in central-directory order) with a text that is not blank, by
// local name, the later of two names winning; null when there is none or it does not parse.
boost::json::value schedule_of(const IarArchive& archive) {
    for (const std::string& name : archive.names()) {
        if (!name.starts_with(kSchedulePrefix) || !name.ends_with(".xml")) continue;
        const auto member = archive.member(name);  // none when it cannot be read: the description fails then
        pugi::xml_document doc;
        if (!member || !xml::parse_document(doc, *member)) return nullptr;
        boost::json::object schedule;
        xml::for_each_element(doc, [&schedule](const pugi::xml_node& e) {
            if (xml::find_child_if(e, [](const pugi::xml_node&) { return true; })) return;
            const auto text = xml::first_text(e);
            if (!text) return;
            const std::string_view trimmed = unicode::trim_white_space(*text);
            if (!trimmed.empty()) schedule[xml::local_name(e)] = trimmed;
        });
        return schedule;
    }
    return nullptr;
}

}  // namespace

Result<boost::json::object> describe_iar_flow(std::string_view bytes) {
    auto archive = load_iar_archive(bytes);
    if (!archive) return fail(archive.error());
    pugi::xml_document project;
    if (auto parsed = xml::parse_document(project, archive->project()); !parsed)
        return fail(std::string(text::kProjectNotWellFormed) + parsed.error());
    const pugi::xml_node root = project.document_element();
    const ProcessorIndex index = build_processor_index(root);
    const pugi::xml_node orchestration =
        xml::find_element_if(root, [](const pugi::xml_node& e) { return xml::local_name(e) == "orchestration"; });
    if (!orchestration) return fail(text::kNoOrchestration);
    if (xml::nests_deeper_than(orchestration, kMaxFlowDepth)) return fail(text::kNestsTooDeep);
    pugi::xml_node start = xml::child_element(orchestration, "globalTry");
    if (!start) start = orchestration;

    FlowContext context(*archive, index);
    ScopeBody body = walk_scope_body(context, start);
    boost::json::value schedule = schedule_of(*archive);
    // A member the flow reads that cannot be read leaves nothing reliable to describe.
    if (archive->read_failure()) return fail(*archive->read_failure());
    return boost::json::object{
        {"description", child_element_text(root, "projectDescription").value_or("")},
        {"fault_handlers", std::move(body.fault_handlers)},
        {"lookups", lookup_usages(context.lookups)},
        {"name", child_element_text(root, "projectName").value_or("")},
        {"schedule", std::move(schedule)},
        {"steps", std::move(body.steps)},
    };
}

}  // namespace qv::oic
