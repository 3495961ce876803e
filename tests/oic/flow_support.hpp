// A loaded integration archive with its parsed project.xml and processor index, as one description holds
// them, for the tests of the flow's readers.
#pragma once
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "core/xml/xml.hpp"
#include "oic/flow/archive.hpp"
#include "oic/flow/context.hpp"
#include "oic/iar_builder.hpp"

namespace qv::test {

// The members go under `root`; project.xml is one of them.
struct LoadedFlow {
    std::string bytes;  // what the archive reads its members from
    oic::IarArchive archive;
    pugi::xml_document project;
    oic::ProcessorIndex index;
    std::unique_ptr<oic::FlowContext> context;

    // The first element of that local name with that unprefixed `name` (any, for an empty name).
    pugi::xml_node element(std::string_view local, std::string_view name = "") const {
        return xml::find_element_if(project, [&](const pugi::xml_node& e) {
            return xml::local_name(e) == local &&
                   (name.empty() || std::string_view(e.attribute("name").value()) == name);
        });
    }
};

inline std::unique_ptr<LoadedFlow> load_flow(const std::vector<std::pair<std::string, std::string>>& members,
                                             const std::string& root = "icspackage/project/P_01/") {
    IarBuilder builder;
    for (const auto& [name, bytes] : members)
        builder.add(root + name, bytes);
    auto flow = std::make_unique<LoadedFlow>();
    flow->bytes = builder.finish();
    auto archive = oic::load_iar_archive(flow->bytes);
    EXPECT_TRUE(archive) << archive.error();
    if (archive) flow->archive = std::move(*archive);
    EXPECT_TRUE(xml::parse_document(flow->project, flow->archive.project()));
    flow->index = oic::build_processor_index(flow->project.document_element());
    flow->context = std::make_unique<oic::FlowContext>(flow->archive, flow->index);
    return flow;
}

// A value as the description writes it: compact, every object's keys in byte order.
inline std::string sorted_json(const boost::json::value& v) {
    json::Writer writer;
    json::write_json_sorted(writer, v);
    return writer.take();
}

inline std::string lookups_json(const oic::LookupReferences& lookups) {
    boost::json::object out;
    for (const auto& [name, columns] : lookups) {
        boost::json::array list;
        for (const auto& c : columns)
            list.emplace_back(c);
        out[name] = std::move(list);
    }
    return sorted_json(out);
}

}  // namespace qv::test
