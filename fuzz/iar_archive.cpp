// Fuzz target: an exported integration as the instance sends it, loaded, and every reader of the flow run
// on every member: expression properties on each text, and each XML member parsed and read as a JCA and
// mappings document, an XSL map and a project document (index, endpoints, expressions, stitches).
//   - A loaded archive's project member is found under its root, and loading unpacks nothing else.
//   - Every listed member is found unless it cannot be read; none unpacks past 64 MiB, all together not
//     past 1 GiB.
//   - Every mapping record has a string `source` and a `target` that begins with "/".
#include <boost/json.hpp>
#include <cstdint>
#include <string>

#include "core/unicode/utf8.hpp"
#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"
#include "fuzz/check.hpp"
#include "oic/flow/archive.hpp"
#include "oic/flow/context.hpp"
#include "oic/flow/endpoint.hpp"
#include "oic/flow/expressions.hpp"
#include "oic/flow/maps.hpp"
#include "oic/flow/stitches.hpp"

namespace {

using qv::fuzz::check;

void read_as_flow_document(const qv::oic::IarArchive& archive, std::string_view text) {
    pugi::xml_document doc;
    if (!qv::xml::parse_document(doc, text)) return;
    qv::oic::mapped_table_names(doc);
    boost::json::array records;
    qv::oic::read_map_templates(doc, records);
    for (const auto& record : records) {
        const auto& o = record.as_object();
        check(o.at("source").is_string(), "a mapping's source is a string");
        check(o.at("target").as_string().starts_with("/"), "a mapping's target begins with /");
    }
    const qv::oic::ProcessorIndex index = qv::oic::build_processor_index(doc.document_element());
    qv::oic::FlowContext context(archive, index);
    qv::xml::for_each_element(doc.document_element(), [&](const pugi::xml_node& element) {
        boost::json::object fields;
        qv::oic::describe_endpoint(context, element, fields);
        qv::oic::read_data_stitches(context, element);
        if (auto processor = qv::oic::processor_of(context, element))
            qv::oic::processor_expressions(context, processor);
        qv::oic::interaction_properties(element);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = qv::oic::load_iar_archive(qv::fuzz::as_text(data, size));
    if (!archive) return 0;
    const auto project = archive->member(archive->root() + "PROJECT-INF/project.xml");
    check(project.has_value(), "the project member is there");
    if (qv::unicode::is_valid_utf8(*project))
        check(archive->unpacked() == project->size(), "loading unpacks the project member alone");
    for (const auto& name : archive->names()) {
        const auto before = archive->unpacked();
        const auto text = archive->member(name);
        if (!text) {
            check(archive->read_failure().has_value(), "a listed member is found unless it cannot be read");
            break;
        }
        check(archive->unpacked() - before <= qv::oic::kMaxMemberBytes, "no member unpacks past its limit");
        qv::oic::parse_expression_properties(*text);
        read_as_flow_document(*archive, *text);
    }
    check(archive->unpacked() <= qv::zip::kMaxUncompressedBytes, "the members unpack within the archive's budget");
    return 0;
}
