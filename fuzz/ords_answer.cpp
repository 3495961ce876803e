// Fuzz target: the answer of an ORDS REST-enabled SQL call, read and turned into a page, and read again
// at its second element as the assistant's read-only script is. The body reaches the reader as the
// client hands it over: as UTF-8, ill-formed bytes replaced.
//   - Every item and every array or object cell is compact JSON that parses.
//   - The page has one column name per column and one cell per column in every row.
//   - The page written for the editor is JSON that parses.
#include <cstdint>
#include <string>

#include "core/http/encoding.hpp"
#include "core/json/json.hpp"
#include "fuzz/check.hpp"
#include "query/ords_answer.hpp"
#include "query/ords_run.hpp"
#include "query/run.hpp"

namespace {

using qv::fuzz::check;

bool parses(std::string_view text) {
    return qv::json::parse_value_text(text).has_value();
}

void check_items(const qv::query::OrdsItems& items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        check(parses(items.item_json(i)), "an item is compact JSON");
        if (!items.is_object(i)) continue;
        for (std::size_t k = 0; k < items.member_count(i); ++k) {
            const auto value = items.member_value(i, k);
            const auto cell = qv::query::atp_cell_text(value);
            check(cell.has_value() == (value.kind != qv::query::JsonKind::Null), "only a null cell has no text");
            if (value.kind == qv::query::JsonKind::Array || value.kind == qv::query::JsonKind::Object)
                check(parses(value.text), "an array or object cell is compact JSON");
            check(items.find(i, items.member_key(i, k)).has_value(), "every member is found by its key");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body = qv::http::lossy_utf8(std::string(qv::fuzz::as_text(data, size)));
    qv::query::ords_refused_binds(400, body);
    qv::query::text::ords_call_failed(500, body);
    auto answer = qv::query::read_ords_answer(body);
    // Read as the assistant's script is: its second element, between two it only checks for refusals.
    auto second = qv::query::read_ords_answer(body, 1);
    check(second.has_value() == answer.has_value(), "any element reads where the first does");
    if (!answer) return 0;
    check(second->statement_count == answer->statement_count, "every element is counted");
    check(answer->statement_count > 1 || second->items.empty(), "an element that is not there gives no rows");
    check_items(second->items);
    check(answer->columns.size() == answer->column_meta.size(), "one column name per described column");
    check_items(answer->items);

    const auto limit = qv::query::ords_page_limit(-1, qv::query::kEditorRowCap);  // the editor's page
    const auto page = qv::query::ords_result(std::move(*answer), static_cast<std::size_t>(limit));
    check(page.columns == qv::query::column_names(page.column_meta), "the page's names are its columns' names");
    for (std::size_t r = 0; r < page.rows.size(); ++r)
        check(page.rows.cell_count(r) == page.columns.size(), "every row has a cell per column");
    qv::json::Writer writer(qv::json::Layout::Compact);
    write_json(writer, page);
    check(parses(writer.take()), "the page written for the editor is JSON");
    return 0;
}
