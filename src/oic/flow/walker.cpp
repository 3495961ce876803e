/*
 * Turns the element tree of a flow into nested JSON step records. walk_flow_steps finds an
 * element's kind by its local name and lets fill_fields gather what belongs to that kind;
 * containers come back to walk_flow_steps for their children, so the nesting of the records
 * follows that of the elements. The shared FlowContext supplies processors and archive files, and
 * it collects the lookups that expressions and mappings call, so walking a step also has that side
 * effect.
 */
#include "oic/flow/walker.hpp"

#include <algorithm>
#include <string_view>

#include "core/xml/xml.hpp"
#include "oic/flow/endpoint.hpp"
#include "oic/flow/maps.hpp"
#include "oic/flow/stitches.hpp"

namespace qv::oic {

namespace {

// Decides which fields a step gets. Skipped stands for elements that give no record, and Other for
// names the table does not list.
enum class Kind {
    AppTrigger,
    ScheduleTrigger,
    Invoke,
    Map,
    Assignment,
    Label,
    Switch,
    ForEach,
    Scope,
    Parallel,
    CatchAll,
    StageFile,
    Logger,
    DataStitch,
    Stop,
    Skipped,
    Other,
};

// Kind and type are separate because two kinds can share one output type: `assignment` and `label`
// are read differently, yet both are written as "assign".
struct ElementKind {
    std::string_view local_name;
    Kind kind;
    std::string_view type;
};

// Names match exactly, case included. An unlisted element still becomes a step with its own local
// name as type, so an element that should not appear needs a Skipped row.
constexpr ElementKind kElements[] = {
    {"receive", Kind::AppTrigger, "trigger"},
    {"scheduleReceive", Kind::ScheduleTrigger, "trigger"},
    {"invoke", Kind::Invoke, "invoke"},
    {"transformer", Kind::Map, "map"},
    {"assignment", Kind::Assignment, "assign"},
    {"label", Kind::Label, "assign"},
    {"router", Kind::Switch, "switch"},
    {"for", Kind::ForEach, "for_each"},
    {"try", Kind::Scope, "scope"},
    {"parallel", Kind::Parallel, "parallel"},
    {"catchAll", Kind::CatchAll, "catch_all"},
    {"stageFile", Kind::StageFile, "stage_file"},
    {"activityStreamLogger", Kind::Logger, "logger"},
    {"stitch", Kind::DataStitch, "data_stitch"},
    {"stop", Kind::Stop, "stop"},
    {"ehStop", Kind::Stop, "stop"},
    {"globalVariable", Kind::Skipped, ""},
    {"integrationMetadata", Kind::Skipped, ""},
};

// Route expressions sit in the `output` elements that processor_expressions leaves out, so
// route_expression looks for this suffix itself.
constexpr std::string_view kExprSuffix = "expr.properties";

bool is_element(const pugi::xml_node& node) {
    return node.type() == pugi::node_element;
}

// Only A to Z are folded, independent of the locale, and texts of different length are never
// equal.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// The expression record of a switch route: the expr.properties resource of the processor's output that
// the route's refUri names ("<processor>/<output>"); none at any missing piece.
std::optional<ExpressionRecord> route_expression(const FlowContext& context, const pugi::xml_node& route) {
    const std::string_view uri = route.attribute("refUri").value();
    // "processor_1/output_2" looks up the processor "processor_1" and then its output named
    // "output_2". Any further slash would belong to the output name.
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto processor = context.processors.find(std::string(uri.substr(0, slash)));
    if (processor == context.processors.end()) return std::nullopt;
    const std::string_view output_name = uri.substr(slash + 1);
    const pugi::xml_node output = xml::find_child_if(processor->second, [output_name](const pugi::xml_node& e) {
        return xml::local_name(e) == "output" && std::string_view(e.attribute("name").value()) == output_name;
    });
    if (!output) return std::nullopt;
    const pugi::xml_node resource = xml::find_element_if(output, [](const pugi::xml_node& e) {
        return xml::local_name(e) == "resource" &&
               std::string_view(e.attribute("location").value()).ends_with(kExprSuffix);
    });
    // The first matching resource decides: when its file cannot be read, no second one is tried.
    if (!resource) return std::nullopt;
    const auto text = archive_member(context.archive, resource.attribute("location").value());
    if (!text) return std::nullopt;
    return parse_expression_properties(*text);
}

// A route without an expression record counts as the otherwise branch, and testing for that first
// keeps the later conditions from reading an empty optional. The "true" and "Else" pair must match
// exactly, while the name may be in any ASCII case.
bool is_otherwise(const std::optional<ExpressionRecord>& record) {
    return !record || equals_ignoring_ascii_case(record->expression_name, "otherwise") ||
           (record->xpath_expression == "true" && record->text_expression == "Else");
}

void read_switch(FlowContext& context, const pugi::xml_node& router, boost::json::object& fields) {
    boost::json::array routes;
    // Stays null when the switch has no otherwise route, which differs from the empty array of an
    // otherwise route without steps.
    boost::json::value otherwise = nullptr;
    for (const pugi::xml_node& route : router.children()) {
        if (!is_element(route) || xml::local_name(route) != "route") continue;
        boost::json::array steps = walk_children(context, route);
        const auto record = route_expression(context, route);
        if (is_otherwise(record)) {
            otherwise = std::move(steps);  // the last otherwise route wins
            continue;
        }
        // processor_expressions passes over resources inside an `output`, so the lookups of a
        // route's condition have to be collected here.
        extract_lookup_values(context.lookups, record->text_expression);
        routes.push_back(boost::json::object{
            {"condition", expression_text(*record)}, {"name", record->expression_name}, {"steps", std::move(steps)}});
    }
    fields["routes"] = std::move(routes);
    fields["otherwise"] = std::move(otherwise);
}

boost::json::array read_map(FlowContext& context, const pugi::xml_node& element) {
    boost::json::array mappings;
    const pugi::xml_node processor = processor_of(context, element);
    if (!processor) return mappings;
    // All XSLT resources of the processor add to the same array, in the order they are listed; one
    // whose document cannot be had is skipped.
    for (const std::string& location : xslt_locations(processor))
        if (const pugi::xml_document* map = context.member_document(location)) read_map_templates(*map, mappings);
    // Mapping records are built without touching the context, so the lookups called in their
    // sources are gathered in this second pass.
    for (const auto& record : mappings)
        if (const auto* source = record.as_object().if_contains("source"); source && source->is_string())
            extract_lookup_values(context.lookups, source->get_string());
    return mappings;
}

// The field map of one element's step, by its kind.
void fill_fields(FlowContext& context, Kind kind, const pugi::xml_node& element, boost::json::object& fields) {
    // The cases that hold nested steps call back into the walk, which makes this one half of the
    // recursion.
    switch (kind) {
        case Kind::AppTrigger:
            fields["kind"] = "app";
            describe_endpoint(context, element, fields);
            break;
        case Kind::ScheduleTrigger:
            fields["kind"] = "schedule";
            break;
        case Kind::Invoke:
            describe_endpoint(context, element, fields);
            break;
        case Kind::Scope: {
            ScopeBody body = walk_scope_body(context, element);
            fields["steps"] = std::move(body.steps);
            fields["fault_handlers"] = std::move(body.fault_handlers);
            break;
        }
        case Kind::ForEach:
            // "over" and "item" are present only when an expression was found, whereas "steps" is
            // written in either case.
            if (const pugi::xml_node processor = processor_of(context, element)) {
                if (const auto record = first_expression(context, processor)) {
                    fields["over"] = expression_text(*record);
                    fields["item"] = record->variable_name;
                }
            }
            fields["steps"] = walk_children(context, element);
            break;
        case Kind::Assignment: {
            // Holds at most one entry, but stays an array so that it has the same shape as the
            // assignments of a label.
            boost::json::array assignments;
            if (auto record = read_assignment(context, element)) assignments.push_back(std::move(*record));
            fields["assignments"] = std::move(assignments);
            break;
        }
        case Kind::Label: {
            // Children that are not assignments, or have no expression, give no entry, so the
            // array may be shorter than the list of children.
            boost::json::array assignments;
            for (const pugi::xml_node& child : element.children())
                if (is_element(child))
                    if (auto record = read_assignment(context, child)) assignments.push_back(std::move(*record));
            fields["assignments"] = std::move(assignments);
            break;
        }
        case Kind::Switch:
            read_switch(context, element, fields);
            break;
        case Kind::Map:
            fields["mappings"] = read_map(context, element);
            break;
        case Kind::Parallel: {
            boost::json::array branches;
            // Every child element is a branch, whatever its name. One without steps adds an empty
            // array, which keeps the branches in their positions.
            for (const pugi::xml_node& branch : element.children())
                if (is_element(branch)) branches.push_back(walk_children(context, branch));
            fields["branches"] = std::move(branches);
            break;
        }
        case Kind::CatchAll:
            fields["steps"] = walk_children(context, element);
            break;
        case Kind::StageFile:
            read_expression_fields(context, element, fields);
            fields["steps"] = walk_children(context, element);
            break;
        case Kind::Logger: {
            const pugi::xml_node processor = processor_of(context, element);
            const auto record = processor ? first_expression(context, processor) : std::nullopt;
            // The message is always written, as an empty string when there is no expression.
            fields["message"] = record ? expression_text(*record) : std::string();
            break;
        }
        case Kind::DataStitch:
            fields["operations"] = read_data_stitches(context, element);
            break;
        case Kind::Stop:
        // walk_flow_steps returns before it gets here with a Skipped element; a stop has no fields
        // beyond the common ones.
        case Kind::Skipped:
            break;
        case Kind::Other: {
            read_expression_fields(context, element, fields);
            boost::json::array steps = walk_children(context, element);
            // An unlisted element may well be a leaf, so "steps" is left out when empty, unlike in
            // the known containers.
            if (!steps.empty()) fields["steps"] = std::move(steps);
            break;
        }
    }
}

}  // namespace

ScopeBody walk_scope_body(FlowContext& context, const pugi::xml_node& element) {
    // Children are sorted into two lists before any is walked, so the ordinary steps are walked
    // first even if a handler stands before them in the document. A `catch` is not in the table
    // and gets its own name as type, while a `catchAll` becomes "catch_all".
    std::vector<pugi::xml_node> steps;
    std::vector<pugi::xml_node> handlers;
    for (const pugi::xml_node& child : element.children()) {
        if (!is_element(child)) continue;
        const std::string_view local = xml::local_name(child);
        (local == "catch" || local == "catchAll" ? handlers : steps).push_back(child);
    }
    ScopeBody body;
    for (const auto& child : steps)
        if (auto record = walk_flow_steps(context, child)) body.steps.push_back(std::move(*record));
    for (const auto& child : handlers)
        if (auto record = walk_flow_steps(context, child)) body.fault_handlers.push_back(std::move(*record));
    return body;
}

std::optional<boost::json::object> walk_flow_steps(FlowContext& context, const pugi::xml_node& element) {
    const std::string_view local = xml::local_name(element);
    // When nothing matches, `known` points past the table and must not be read; `listed` guards
    // both uses.
    const auto* known = std::ranges::find(kElements, local, &ElementKind::local_name);
    const bool listed = known != std::end(kElements);
    const Kind kind = listed ? known->kind : Kind::Other;
    if (kind == Kind::Skipped) return std::nullopt;
    boost::json::object fields;
    fill_fields(context, kind, element, fields);
    boost::json::object record{{"type", listed ? known->type : local}};
    // The test is for the attribute itself, so an empty name is still written, as "".
    if (const auto name = element.attribute("name")) record["name"] = name.value();
    if (const auto description = element.attribute("description")) record["description"] = description.value();
    // Merged last, so a gathered field replaces a common one of the same key.
    for (auto& [key, value] : fields)
        record[key] = std::move(value);
    return record;
}

// Keeps document order. Text, comments and skipped elements leave no gap or null in the array.
boost::json::array walk_children(FlowContext& context, const pugi::xml_node& element) {
    boost::json::array steps;
    for (const pugi::xml_node& child : element.children())
        if (is_element(child))
            if (auto record = walk_flow_steps(context, child)) steps.push_back(std::move(*record));
    return steps;
}

std::optional<boost::json::object> read_assignment(FlowContext& context, const pugi::xml_node& element) {
    // A label hands over all its child elements, so the name is checked here and not by the
    // caller.
    if (xml::local_name(element) != "assignment") return std::nullopt;
    const pugi::xml_node processor = processor_of(context, element);
    if (!processor) return std::nullopt;
    const auto record = first_expression(context, processor);
    if (!record) return std::nullopt;
    return boost::json::object{{"value", expression_text(*record)}, {"variable", record->variable_name}};
}

std::optional<ExpressionRecord> first_expression(FlowContext& context, const pugi::xml_node& processor) {
    auto records = processor_expressions(context, processor);
    if (records.empty()) return std::nullopt;
    // First means lowest key, not first in the document: with the keys "total" and "amount", the
    // "amount" record is returned. The lookups of the other records have been collected all the
    // same.
    return std::move(records.begin()->second);
}

// Leaves `fields` untouched when there is no processor or no expression, so the "fields" key is
// never an empty object.
void read_expression_fields(FlowContext& context, const pugi::xml_node& element, boost::json::object& fields) {
    const pugi::xml_node processor = processor_of(context, element);
    if (!processor) return;
    const auto records = processor_expressions(context, processor);
    if (records.empty()) return;
    boost::json::object expressions;
    for (const auto& [key, record] : records)
        expressions[key] = expression_text(record);
    fields["fields"] = std::move(expressions);
}

std::vector<std::string> xslt_locations(const pugi::xml_node& processor) {
    std::vector<std::string> locations;
    xml::for_each_element(processor, [&locations](const pugi::xml_node& e) {
        // A resource of this type without a location is ignored, and a location that occurs twice
        // is listed twice, so its mappings would be too.
        if (xml::local_name(e) != "resource" || std::string_view(e.attribute("type").value()) != "xslt") return;
        if (const auto location = e.attribute("location")) locations.emplace_back(location.value());
    });
    return locations;
}

}  // namespace qv::oic
