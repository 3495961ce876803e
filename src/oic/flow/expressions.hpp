// oic/flow/expressions.hpp — the expression properties of an action (a route's condition, an assignment's
// value, a loop's collection, a logger's text): "key: value" lines read into four named texts.
#pragma once
#include <string>
#include <string_view>

namespace qv::oic {

struct ExpressionRecord {
    std::string text_expression;   // TextExpression
    std::string xpath_expression;  // XpathExpression
    std::string expression_name;   // ExpressionName
    std::string variable_name;     // VariableName
    bool operator==(const ExpressionRecord&) const = default;
};

// Lines end at "\n" (a "\r" before it dropped); the first ":" of a line splits key from value, both
// trimmed; the four keys are exact and a later line wins; every other line is passed over. No escapes.
ExpressionRecord parse_expression_properties(std::string_view text);

// The expression as one text: TextExpression, or XpathExpression when that is empty.
const std::string& expression_text(const ExpressionRecord& record);

}  // namespace qv::oic
