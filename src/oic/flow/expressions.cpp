/*
 * Matches the key of each "key: value" line against a small table that pairs a key with a record
 * field, so another key takes one more field and one more row. Nothing is reported for input that
 * does not fit; its fields just stay empty.
 */
#include "oic/flow/expressions.hpp"

#include "core/unicode/text.hpp"

namespace qv::oic {

ExpressionRecord parse_expression_properties(std::string_view text) {
    ExpressionRecord record;
    const std::pair<std::string_view, std::string ExpressionRecord::*> keys[] = {
        {"TextExpression", &ExpressionRecord::text_expression},
        {"XpathExpression", &ExpressionRecord::xpath_expression},
        {"ExpressionName", &ExpressionRecord::expression_name},
        {"VariableName", &ExpressionRecord::variable_name},
    };
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Later colons stay in the value: "TextExpression: a:b" gives "a:b".
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = unicode::trim_white_space(line.substr(0, colon));
        for (const auto& [name, field] : keys)
            if (key == name) record.*field = std::string(unicode::trim_white_space(line.substr(colon + 1)));
    }
    return record;
}

// The result refers into `record`, so it must not be used after that record is gone.
const std::string& expression_text(const ExpressionRecord& record) {
    return record.text_expression.empty() ? record.xpath_expression : record.text_expression;
}

}  // namespace qv::oic
