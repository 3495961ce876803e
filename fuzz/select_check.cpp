// Fuzz target: the SQL lexer and the read-only gate built on it, on any bytes.
//   - The lexer's pieces follow each other and cover the statement; its tokens stand in order inside it.
//   - A statement the gate lets through is one line (no CR, LF, VT, FF, NEL, LS or PS), and a script runner
//     written apart from the lexer (tests/support/script_splitter.hpp) reads it as one statement; the
//     gate gives the same answer again.
#include <cstdint>
#include <string>

#include "core/unicode/utf8.hpp"
#include "fuzz/check.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "query/sql_text.hpp"
#include "tests/support/script_splitter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qv::fuzz::check;
    const std::string_view sql = qv::fuzz::as_text(data, size);

    std::size_t at = 0;
    for (const auto& span : qv::query::scan_statement(sql)) {
        check(span.begin == at && span.begin < span.end, "the pieces follow each other");
        check(span.begin <= span.body_begin && span.body_begin <= span.body_end && span.body_end <= span.end,
              "a piece's body lies inside it");
        at = span.end;
    }
    check(at == sql.size(), "the pieces cover the statement");
    std::size_t last = 0;
    for (const auto& token : qv::query::scan_tokens(sql)) {
        check(token.begin >= last && token.begin < token.end && token.end <= sql.size(), "the tokens stand in order");
        last = token.end;
    }

    const auto checked = qv::mcp::check_select_sql(sql);
    if (!checked) {
        check(!checked.error().empty(), "a refusal says why");
        return 0;
    }
    for (const std::string_view line_end : {"\r", "\n", "\v", "\f", "\u0085", "\u2028", "\u2029"})
        check(checked->find(line_end) == std::string::npos, "what passes is one line");
    check(qv::mcp::check_select_sql(*checked).has_value(), "what passes passes again");
    if (qv::unicode::is_valid_utf8(sql))
        check(qv::test::split_script(*checked).size() == 1, "a script runner reads what passes as one statement");
    return 0;
}
