/*
 * Works out the pieces of a setup CSV export: what the arguments ask for, the body of the request
 * that starts the job, the paths for following it to its result file, and the decoding of that
 * file. export_scope_of turns checked arguments into an ExportScope, from which the body and path
 * functions pick their resource names through resources_of. The paths build on one another, from
 * collection to process to result to enclosure. Nothing is sent from here and no state changes
 * between calls.
 */
#include "mcp/tools/rest/export_steps.hpp"

#include <boost/json/array.hpp>
#include <cstdint>
#include <limits>

#include "core/codec/base64.hpp"
#include "core/json/json.hpp"
#include "core/unicode/text.hpp"

namespace qv::mcp {

namespace {

// The names that differ between the four kinds of export. They belong together as a set, so a name
// from one kind must not be mixed with those of another.
struct Resources {
    std::string_view collection;
    std::string_view code_key;
    std::string_view process_child;
    std::string_view result_child;
};

const Resources& resources_of(const ExportScope& scope) {
    static constexpr Resources kTask{"setupTaskCSVExports", "TaskCode", "SetupTaskCSVExportProcess",
                                     "SetupTaskCSVExportProcessResult"};
    static constexpr Resources kTaskTemplate{"setupTaskCSVTemplateExports", "TaskCode",
                                             "SetupTaskCSVTemplateExportProcess",
                                             "SetupTaskCSVTemplateExportProcessResult"};
    static constexpr Resources kOffering{"setupOfferingCSVExports", "OfferingCode", "SetupOfferingCSVExportProcess",
                                         "SetupOfferingCSVExportProcessResult"};
    static constexpr Resources kOfferingTemplate{"setupOfferingCSVTemplateExports", "OfferingCode",
                                                 "SetupOfferingCSVTemplateExportProcess",
                                                 "SetupOfferingCSVTemplateExportProcessResult"};
    // A functional area has no set of its own: it uses the offering's names, and
    // export_request_body adds the area as one more field.
    if (scope.is_task) return scope.template_only ? kTaskTemplate : kTask;
    return scope.template_only ? kOfferingTemplate : kOffering;
}

// A code argument counts only as a string that is not blank.
std::optional<std::string_view> present_code(const boost::json::object& arguments, std::string_view key) {
    const auto* value = arguments.if_contains(key);
    // A null, a number or a blank string counts as not given, so a blank `task_code` beside a real
    // `offering_code` is no conflict. The text is returned untrimmed; check_fsm_code trims it.
    if (!value || !value->is_string()) return std::nullopt;
    const std::string_view text = value->get_string();
    if (unicode::trim_white_space(text).empty()) return std::nullopt;
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

std::string_view ExportScope::name() const {
    if (is_task) return "task";
    return functional_area ? "functional_area" : "offering";
}

// A conflict between the codes is reported before the form of either is checked. On success `code`
// is a trimmed FSM code, which the path functions rely on, as they put it into the path unescaped.
std::expected<ExportScope, ToolError> export_scope_of(const boost::json::object& arguments, bool template_only) {
    const auto task = present_code(arguments, "task_code");
    const auto offering = present_code(arguments, "offering_code");
    const auto area = present_code(arguments, "functional_area_code");
    if (task && offering)
        return std::unexpected(invalid_arguments_error("give `task_code` or `offering_code`, not both"));
    ExportScope scope;
    scope.template_only = template_only;
    if (task) {
        if (area)
            return std::unexpected(
                invalid_arguments_error("`functional_area_code` goes with `offering_code`, not `task_code`"));
        auto code = check_fsm_code("task_code", *task);
        if (!code) return std::unexpected(std::move(code.error()));
        scope.code = std::move(*code);
        scope.is_task = true;
        return scope;
    }
    // A functional area given alone ends here too, since it needs its offering.
    if (!offering) return std::unexpected(invalid_arguments_error("`task_code` or `offering_code` is required"));
    auto code = check_fsm_code("offering_code", *offering);
    if (!code) return std::unexpected(std::move(code.error()));
    scope.code = std::move(*code);
    if (area) {
        auto area_code = check_fsm_code("functional_area_code", *area);
        if (!area_code) return std::unexpected(std::move(area_code.error()));
        scope.functional_area = std::move(*area_code);
    }
    return scope;
}

// The alphabet has no slash, dot, percent sign or space, so a code stays a single path segment.
// Small letters are refused, not raised: ap_terms fails.
bool is_fsm_code(std::string_view trimmed) {
    if (trimmed.empty() || trimmed.size() > 200) return false;
    for (const char c : trimmed)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

std::expected<std::string, ToolError> check_fsm_code(std::string_view argument, std::string_view text) {
    const std::string_view trimmed = unicode::trim_white_space(text);
    if (is_fsm_code(trimmed)) return std::string(trimmed);
    return std::unexpected(
        with_hint(invalid_arguments_error(
                      "`" + std::string(argument) +
                      "` must be an FSM code in capitals, digits and underscores, like AP_MANAGE_PAYMENT_TERMS"),
                  "look the code up with fusion_rest_get on /fscmRestApi/resources/11.13.18.05/setupTasks"));
}

// Accepts a flag as a boolean, a non-zero integer or one of four words, trimmed and in any letter
// case, so " Yes " is true. A missing value, the fraction 1.0 and any other text are false.
bool truthy_flag(const boost::json::value* value) {
    if (!value) return false;
    switch (value->kind()) {
        case boost::json::kind::bool_:
            return value->get_bool();
        case boost::json::kind::int64:
            return value->get_int64() != 0;
        case boost::json::kind::uint64:
            // An unsigned value must also fit a signed 64-bit integer: 9223372036854775807 is
            // true, 9223372036854775808 is false.
            return value->get_uint64() != 0 &&
                   value->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        case boost::json::kind::string: {
            const std::string flag = lower_ascii(unicode::trim_white_space(value->get_string()));
            return flag == "1" || flag == "y" || flag == "yes" || flag == "true";
        }
        default:  // null, a fraction, an array, an object
            return false;
    }
}

// The code goes in twice, at the top and in the single row of the process child. For task AP_X
// without `template_only` the body is
// {"TaskCode":"AP_X","SetupTaskCSVExportProcess":[{"TaskCode":"AP_X"}]}.
boost::json::object export_request_body(const ExportScope& scope) {
    const Resources& names = resources_of(scope);
    boost::json::object process;
    process[names.code_key] = scope.code;
    boost::json::object body;
    body[names.code_key] = scope.code;
    body[names.process_child] = boost::json::array{std::move(process)};
    if (!scope.is_task && scope.functional_area) body["FunctionalAreaCode"] = *scope.functional_area;
    return body;
}

std::string_view export_process_child(const ExportScope& scope) {
    return resources_of(scope).process_child;
}

std::string export_collection_path(const ExportScope& scope) {
    return std::string(kSetupRestBase) + "/" + std::string(resources_of(scope).collection);
}

// For task AP_X and process 42, not a template, this adds /AP_X/child/SetupTaskCSVExportProcess/42
// to the collection path.
std::string export_process_path(const ExportScope& scope, std::string_view process_id) {
    return export_collection_path(scope) + "/" + scope.code + "/child/" +
           std::string(resources_of(scope).process_child) + "/" + std::string(process_id);
}

std::string export_result_path(const ExportScope& scope, std::string_view process_id) {
    return export_process_path(scope, process_id) + "/child/" + std::string(resources_of(scope).result_child);
}

// The process id appears twice in the result, as the key of the process row and again as the key
// of the result row below it.
std::string export_enclosure_path(const ExportScope& scope, std::string_view process_id, std::string_view enclosure) {
    return export_result_path(scope, process_id) + "/" + std::string(process_id) + "/enclosure/" +
           std::string(enclosure);
}

std::optional<std::string> process_id_of(const boost::json::value& element) {
    const auto* object = element.if_object();
    if (!object) return std::nullopt;
    const auto* id = object->if_contains("ProcessId");
    if (!id) return std::nullopt;
    // An empty string falls through to none, because it would leave the process path without its
    // last segment.
    if (id->is_string() && !id->get_string().empty()) return std::string(id->get_string());
    if (id->is_number()) return json::sorted_json(*id);  // the writer's decimal form
    return std::nullopt;
}

// A null row is allowed and gives none, just like a name that is missing or not a string.
std::optional<std::string> task_name_of(const boost::json::object* task_row) {
    if (!task_row) return std::nullopt;
    const auto* name = task_row->if_contains("TaskName");
    if (!name || !name->is_string()) return std::nullopt;
    return std::string(name->get_string());
}

std::string decode_enclosure(std::string bytes) {
    // Bytes that already start with a ZIP file header go back untouched, before base64 is tried.
    // Otherwise text such as UEsDBA== decodes to those same four bytes, and content that is not
    // base64 is returned as it came.
    if (bytes.size() >= 4 && std::string_view(bytes).substr(0, 4) == std::string_view("PK\x03\x04", 4)) return bytes;
    auto decoded = codec::base64_decode(bytes, codec::Base64Spaces::Skip);
    if (decoded) return std::move(*decoded);
    return bytes;
}

// Tests two bytes where decode_enclosure tests four, so an empty archive, which starts with
// PK\x05\x06, passes as well.
bool looks_like_zip(std::string_view bytes) {
    return bytes.starts_with("PK");
}

}  // namespace qv::mcp
