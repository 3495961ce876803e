/*
 * Reads XSL maps into mapping records and a processor's property files into expression records.
 * For a map, read_xsl_map and read_instruction call each other down the tree while three stacks in
 * MapReaderState hold the target path, loops and conditions around the current node;
 * record_mapping turns the stacks into a record wherever a value is written. For a processor, the
 * expressions come from the archive, and the lookups they call are gathered in the context on the
 * way.
 */
#include "oic/flow/maps.hpp"

#include <re2/re2.h>

#include <boost/json/object.hpp>

#include "core/unicode/text.hpp"
#include "core/xml/xml.hpp"

namespace qv::oic {

namespace {

constexpr std::string_view kExprSuffix = "expr.properties";

// RE2's \s is ASCII only; this is the Unicode White_Space set.
#define QV_WHITE R"([\t\n\v\f\r \x{85}\x{A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}]*)"
// Captures the first, second and fourth arguments, which must be quoted; the third may be anything
// without a comma. In lookupValue('L', 'A', $x, 'B') the captures are L, A and B.
constexpr const char* kLookupCall = "lookupValue\\(" QV_WHITE R"(['"]([^'"]+)['"])" QV_WHITE "," QV_WHITE
                                    R"(['"]([^'"]+)['"])" QV_WHITE ",[^,]*," QV_WHITE R"(['"]([^'"]+)['"])";
#undef QV_WHITE

bool in_xslt(const pugi::xml_node& element) {
    return xml::namespace_uri(element) == kXsltNamespace;
}

std::string attribute(const pugi::xml_node& element, const char* name) {
    return element.attribute(name).value();
}

// Visits the children with `segment` pushed on `stack`, which is popped again after.
void visit_with(MapReaderState& state, std::vector<std::string>& stack, std::string segment,
                const pugi::xml_node& node) {
    // Push and pop must stay paired around the descent, or the siblings that follow would inherit
    // this segment.
    stack.push_back(std::move(segment));
    read_xsl_map(state, node);
    stack.pop_back();
}

void read_instruction(MapReaderState& state, const pugi::xml_node& element) {
    const std::string_view local = xml::local_name(element);
    // Each branch of a choose carries only its own test. The tests of the branches before it are
    // already popped, and "otherwise" stands as a bare word.
    if (local == "if" || local == "when")
        return visit_with(state, state.conditions, attribute(element, "test"), element);
    if (local == "otherwise") return visit_with(state, state.conditions, "otherwise", element);
    if (local == "for-each" || local == "for-each-group")
        return visit_with(state, state.for_each, attribute(element, "select"), element);
    if (local == "value-of" || local == "copy-of") return record_mapping(state, attribute(element, "select"));
    // The text is kept untrimmed here, since white space inside an XSLT text instruction is
    // deliberate output. An empty one gives the source '' (two quotes).
    if (local == "text") return record_mapping(state, "'" + xml::first_text(element).value_or("") + "'");
    // The value written inside the attribute gets a target that ends in its name, such as
    // "/Order/@id".
    if (local == "attribute") return visit_with(state, state.path, "@" + attribute(element, "name"), element);
    // Their content sets a variable rather than writing to the target, so nothing below them is
    // recorded.
    if (local == "param" || local == "variable") return;
    read_xsl_map(state, element);  // template, choose, element, call-template and the rest push nothing
}

boost::json::array strings(const std::vector<std::string>& texts) {
    boost::json::array out;
    for (const auto& t : texts)
        out.emplace_back(t);
    return out;
}

// Whether a resource lies inside an `output` element of the processor (a switch route's).
bool inside_output(pugi::xml_node resource, const pugi::xml_node& processor) {
    // The climb stops at the processor, so only an `output` between the two counts, at whatever
    // depth.
    for (pugi::xml_node up = resource.parent(); up && up != processor; up = up.parent())
        if (xml::local_name(up) == "output") return true;
    return false;
}

}  // namespace

void read_xsl_map(MapReaderState& state, const pugi::xml_node& node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata: {
                // A run of text and CDATA is one text: the loop goes on after its last node.
                const std::string text = xml::text_run(child);
                while (child.next_sibling().type() == pugi::node_pcdata ||
                       child.next_sibling().type() == pugi::node_cdata)
                    child = child.next_sibling();
                const std::string_view trimmed = unicode::trim_white_space(text);
                // Trimming drops the indentation between elements, and literal text counts only
                // inside a target element. The added quotes mark it as a literal, as opposed to a
                // selected path.
                if (!trimmed.empty() && !state.path.empty()) record_mapping(state, "'" + std::string(trimmed) + "'");
                break;
            }
            case pugi::node_element:
                // An element outside the XSLT namespace is itself output, so its name becomes a
                // target segment.
                if (in_xslt(child))
                    read_instruction(state, child);
                else
                    visit_with(state, state.path, std::string(xml::local_name(child)), child);
                break;
            default:
                break;  // comments and processing instructions
        }
    }
}

void record_mapping(MapReaderState& state, std::string source) {
    // The path {"Order", "Line", "@id"} gives "/Order/Line/@id"; an empty path gives "/". The
    // loops and conditions are left out of the record when their stacks are empty, so a reader
    // must not count on those keys.
    std::string target;
    for (const auto& segment : state.path)
        target.append("/").append(segment);
    boost::json::object record{{"source", std::move(source)}, {"target", target.empty() ? "/" : target}};
    if (!state.for_each.empty()) record["for_each"] = strings(state.for_each);
    if (!state.conditions.empty()) record["when"] = strings(state.conditions);
    state.records.push_back(std::move(record));
}

void read_map_templates(const pugi::xml_document& map, boost::json::array& records) {
    const pugi::xml_node root = map.document_element();
    // The walk recurses at every level, so the depth is checked before it starts. A map that is
    // too deep adds no records at all, not a partial set.
    if (xml::nests_deeper_than(root, kMaxMapDepth)) return;
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() != pugi::node_element || xml::local_name(child) != "template" || !in_xslt(child)) continue;
        // Every template starts with empty stacks, and a call to a named template is not followed,
        // so targets are relative to the template that holds them.
        MapReaderState state{{}, {}, {}, records};
        read_xsl_map(state, child);
    }
}

std::map<std::string, ExpressionRecord> processor_expressions(FlowContext& context, const pugi::xml_node& processor) {
    std::map<std::string, ExpressionRecord> records;
    xml::for_each_element(processor, [&](const pugi::xml_node& resource) {
        if (xml::local_name(resource) != "resource" || inside_output(resource, processor)) return;
        const auto location_attribute = resource.attribute("location");
        if (!location_attribute) return;
        const std::string_view location = location_attribute.value();
        const std::size_t slash = location.rfind('/');
        const std::string_view file = slash == std::string_view::npos ? location : location.substr(slash + 1);
        if (!file.ends_with(kExprSuffix)) return;
        // A resource the archive cannot supply is passed over, and the others are still read.
        const auto text = archive_member(context.archive, location);
        if (!text) return;
        ExpressionRecord record = parse_expression_properties(*text);
        extract_lookup_values(context.lookups, record.text_expression);
        extract_lookup_values(context.lookups, record.xpath_expression);
        std::string key;
        // "p/Totalexpr.properties" gets the key "total". A bare "expr.properties" has nothing
        // before the suffix, so its VariableName serves, or "expression" when that is empty too.
        if (file.size() > kExprSuffix.size())
            key = unicode::lower_case(file.substr(0, file.size() - kExprSuffix.size()));
        else
            key = record.variable_name.empty() ? "expression" : record.variable_name;
        // Of two resources with the same key the later one stays, though the lookups of both have
        // been recorded.
        records.insert_or_assign(std::move(key), std::move(record));
    });
    const pugi::xml_node dependent = xml::find_child_if(processor, [](const pugi::xml_node& e) {
        return xml::local_name(e) == "property" && std::string_view(e.attribute("name").value()) == "dependent-dvms";
    });
    if (dependent) {
        std::string_view names = dependent.attribute("value").value();
        // "A, ,B" names A and B, as blank pieces are skipped. An existing lookup keeps the columns
        // already found for it; a new one starts without any.
        while (true) {
            const std::size_t comma = names.find(',');
            const std::string_view name = unicode::trim_white_space(names.substr(0, comma));
            if (!name.empty()) context.lookups.try_emplace(std::string(name));
            if (comma == std::string_view::npos) break;
            names.remove_prefix(comma + 1);
        }
    }
    return records;
}

void extract_lookup_values(LookupReferences& lookups, std::string_view text) {
    // A plain search spares texts without a call the cost of the regular expression, which is
    // compiled once, on first use.
    if (text.find("lookupValue") == std::string_view::npos) return;
    static const RE2 call(kLookupCall);
    re2::StringPiece rest(text.data(), text.size());
    std::string name, source, target;
    // Leftmost match, then the search goes on where it ended: the matches never overlap.
    while (RE2::FindAndConsume(&rest, call, &name, &source, &target)) {
        auto& columns = lookups[name];
        columns.insert(source);
        columns.insert(target);
    }
}

}  // namespace qv::oic
