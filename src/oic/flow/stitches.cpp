/*
 * Follows a step to its processor, from there to the stitch file in the archive, and flattens the
 * file's entries into records. Lookups in the JSON go through helpers that accept null, so an
 * absent key becomes a null in the record instead of an error.
 */
#include "oic/flow/stitches.hpp"

#include <boost/json/object.hpp>

#include "core/json/json.hpp"
#include "core/xml/xml.hpp"

namespace qv::oic {

namespace {

constexpr std::string_view kStitchSuffix = "stitch.json";

// Null in gives null out, which lets calls nest without checks between them. The result points
// into the document that was searched.
const boost::json::value* member(const boost::json::value* v, std::string_view key) {
    if (!v || !v->is_object()) return nullptr;
    return v->get_object().if_contains(key);
}

boost::json::value copy_or_null(const boost::json::value* v) {
    return v ? *v : boost::json::value(nullptr);
}

bool is_string(const boost::json::value* v, std::string_view text) {
    return v && v->is_string() && v->get_string() == text;
}

}  // namespace

boost::json::array stitch_records(const boost::json::array& stitches) {
    boost::json::array records;
    for (const auto& element : stitches) {
        const auto* type = member(&element, "@type");
        // An entry without "@type" is not left out; its "op" becomes null.
        if (is_string(type, "NamespaceResolver") || is_string(type, "Variable")) continue;
        const auto* from = member(&element, "from");
        const auto* expression = member(from, "expression");
        const auto* path = member(from, "path");
        // A string expression goes before a string path: {"path": "$a"} alone gives "$a", and with
        // neither the source is null.
        boost::json::value source = expression && expression->is_string() ? *expression
                                    : path && path->is_string()           ? *path
                                                                          : boost::json::value(nullptr);
        records.push_back(boost::json::object{{"from", std::move(source)},
                                              {"op", copy_or_null(type)},
                                              {"to", copy_or_null(member(member(&element, "to"), "path"))}});
    }
    return records;
}

boost::json::array read_data_stitches(const FlowContext& context, const pugi::xml_node& element) {
    const pugi::xml_node processor = processor_of(context, element);
    if (!processor) return {};
    // Only the first stitch resource counts, found or not.
    const pugi::xml_node resource = xml::find_element_if(processor, [](const pugi::xml_node& e) {
        return xml::local_name(e) == "resource" &&
               std::string_view(e.attribute("location").value()).ends_with(kStitchSuffix);
    });
    if (!resource) return {};
    const auto text = archive_member(context.archive, resource.attribute("location").value());
    if (!text) return {};
    // The strict reader: a byte-order mark is no JSON.
    auto parsed = json::parse_value_text(*text);
    if (!parsed) return {};
    const auto* stitches = member(&*parsed, "stitches");
    if (!stitches || !stitches->is_array()) return {};
    // The records hold copies, so they stay valid when `parsed` is destroyed on return.
    return stitch_records(stitches->get_array());
}

}  // namespace qv::oic
