/*
 * Gathers what a step's application tells about the endpoint it calls and copies it into the
 * step's fields. The path runs from the step's reference to the application element, on to its
 * adapter texts and JCA document, and then to a record shaped by the class of the interaction
 * spec. Database reads and writes follow one more document for their table names. Parsed documents
 * and finished fields are kept in the shared FlowContext. A part missing on the way shortens the
 * result and raises no error here.
 */
#include "oic/flow/endpoint.hpp"

#include <algorithm>
#include <unordered_set>

#include "core/unicode/text.hpp"
#include "core/xml/xml.hpp"

namespace qv::oic {

namespace {

// Compared with a lower-cased name, so each entry must itself be in lower case to match.
constexpr std::string_view kUnsafeNameParts[] = {"csf", "password", "secret", "token", "credential"};

// `absent` stands in only for a missing name; a property present with an empty value gives the
// empty string.
std::string property_or(const std::map<std::string, std::string>& props, const std::string& name,
                        std::string_view absent) {
    const auto it = props.find(name);
    return it == props.end() ? std::string(absent) : it->second;
}

// The part of a class name after its last ".".
std::string_view short_class(std::string_view class_name) {
    const std::size_t dot = class_name.rfind('.');
    return dot == std::string_view::npos ? class_name : class_name.substr(dot + 1);
}

boost::json::array table_names(FlowContext& context, std::string_view folder,
                               const std::map<std::string, std::string>& props) {
    const std::string url = property_or(props, "MappingsMetaDataURL", "");
    if (url.empty()) return {};
    // Beside the JCA document; with no folder the path begins with "/".
    const pugi::xml_document* mappings = context.member_document(std::string(folder) + "/" + url);
    // The table list stays empty when the document is missing or malformed. A member that could
    // not be read is also noted by the archive, and that fails the whole description later.
    if (!mappings) return {};
    boost::json::array tables;
    for (auto& name : mapped_table_names(*mappings))
        tables.emplace_back(std::move(name));
    return tables;
}

boost::json::value operation_record(FlowContext& context, const pugi::xml_node& spec, std::string_view folder) {
    const std::string_view class_name = short_class(spec.attribute("className").value());
    const auto props = interaction_properties(spec);
    if (class_name == "DBReadInteractionSpec")
        return boost::json::object{{"kind", "select"}, {"tables", table_names(context, folder, props)}};
    if (class_name == "DBWriteInteractionSpec")
        return boost::json::object{{"kind", property_or(props, "DmlType", "write")},
                                   {"tables", table_names(context, folder, props)}};
    if (class_name == "DBPureSQLInteractionSpec")
        return boost::json::object{{"kind", "sql"}, {"text", property_or(props, "SqlString", "")}};
    if (class_name == "DBStoredProcedureInteractionSpec")
        return boost::json::object{{"kind", "procedure"},
                                   {"package", property_or(props, "PackageName", "")},
                                   {"procedure", property_or(props, "ProcedureName", "")},
                                   {"schema", property_or(props, "SchemaName", "")}};
    // A class not handled above keeps its own properties, less those that `keep_safe_property`
    // refuses. The map hands them over in byte order of name.
    boost::json::object kept;
    for (const auto& [name, value] : props)
        if (keep_safe_property(name, value)) kept[name] = value;
    return boost::json::object{{"class", class_name}, {"kind", "properties"}, {"properties", std::move(kept)}};
}

// The endpoint fields that an application gives.
boost::json::object endpoint_fields(FlowContext& context, const pugi::xml_node& application) {
    // Filled step by step: each early return below gives the fields found so far, so a missing JCA
    // document still leaves the adapter's texts.
    boost::json::object fields;
    if (const pugi::xml_node adapter = xml::child_element(application, "adapter")) {
        fields["connection"] = child_element_text(adapter, "code").value_or("");
        fields["endpoint"] = child_element_text(adapter, "name").value_or("");
        if (auto description = child_element_text(adapter, "description"); description && !description->empty())
            fields["endpoint_description"] = *description;
    }
    const pugi::xml_node resource = xml::find_element_if(application, [](const pugi::xml_node& e) {
        return xml::local_name(e) == "resource" && std::string_view(e.attribute("type").value()) == "jca";
    });
    const auto location_attribute = resource.attribute("location");
    // One test covers two cases: with no matching resource the node is empty, and so is its
    // attribute.
    if (!location_attribute) return fields;
    const std::string_view location = location_attribute.value();
    const pugi::xml_document* jca = context.member_document(location);
    if (!jca) return fields;
    const pugi::xml_node root = jca->document_element();
    fields["adapter"] = root.attribute("adapter").value();
    const pugi::xml_node interaction = xml::find_element_if(
        root, [](const pugi::xml_node& e) { return xml::local_name(e) == "endpoint-interaction"; });
    if (!interaction) return fields;
    if (const auto operation = interaction.attribute("operation")) fields["operation_name"] = operation.value();
    // For `../app/r/x.jca` the folder is `../app/r`, and a mappings file `m.xml` is then sought at
    // `../app/r/m.xml`; the leading "../" is removed only when the member is looked up.
    const std::size_t slash = location.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : location.substr(0, slash);
    const pugi::xml_node spec = xml::child_element(interaction, "interaction-spec");
    // Null marks an interaction without a spec; with no interaction at all the key is left out.
    fields["operation"] = spec ? operation_record(context, spec, folder) : boost::json::value(nullptr);
    return fields;
}

}  // namespace

void describe_endpoint(FlowContext& context, const pugi::xml_node& element, boost::json::object& fields) {
    const pugi::xml_node application = processor_of(context, element);
    if (!application) return;
    // Steps that call one application share what it gives, read once.
    auto found = context.endpoints.find(application.internal_object());
    if (found == context.endpoints.end())
        found = context.endpoints.emplace(application.internal_object(), endpoint_fields(context, application)).first;
    // Replaces a value that `fields` already has under the same key and leaves its other keys
    // alone.
    for (const auto& [key, value] : found->second)
        fields[key] = value;
}

// Text of white space alone comes back as an empty string, not as none, so a caller that wants to
// drop blanks must test for both.
std::optional<std::string> child_element_text(const pugi::xml_node& element, std::string_view name) {
    auto text = xml::first_text(xml::child_element(element, name));
    if (!text) return std::nullopt;
    return std::string(unicode::trim_white_space(*text));
}

// Reads direct children only. Of two properties with one name the later wins, one without a name
// is skipped, and one without a value is kept as an empty string.
std::map<std::string, std::string> interaction_properties(const pugi::xml_node& spec) {
    std::map<std::string, std::string> props;
    for (const pugi::xml_node& child : spec.children()) {
        if (child.type() != pugi::node_element || xml::local_name(child) != "property") continue;
        const auto name = child.attribute("name");
        if (name) props.insert_or_assign(name.value(), child.attribute("value").value());
    }
    return props;
}

// The limit counts bytes and is inclusive. A listed part refuses the name wherever it stands:
// `AccessTokenUri` becomes `accesstokenuri`, which holds `token`, so the property is dropped
// whatever its value.
bool keep_safe_property(std::string_view name, std::string_view value) {
    if (value.size() > kMaxPropertyBytes) return false;
    const std::string lower = unicode::lower_case(name);
    return std::none_of(std::begin(kUnsafeNameParts), std::end(kUnsafeNameParts),
                        [&lower](std::string_view part) { return lower.find(part) != std::string::npos; });
}

// Keeps the order of first appearance: tables A, B, A give A, B. The set only views text inside
// the document, while the returned names are copies that can outlive it.
std::vector<std::string> mapped_table_names(const pugi::xml_node& document) {
    std::vector<std::string> names;
    std::unordered_set<std::string_view> seen;  // the document's own texts
    xml::for_each_element(document, [&](const pugi::xml_node& e) {
        if (xml::local_name(e) != "table") return;
        const auto name = e.attribute("name");
        if (name && seen.insert(name.value()).second) names.emplace_back(name.value());
    });
    return names;
}

}  // namespace qv::oic
