// Fuzz target: the strict JSON reader and the record layer, on the stored records (connections.json,
// settings.json, history.json, the shell layout) and on free values.
//   - A record that reads writes back to text that reads as the same record, and writing that again
//     gives the same text (pretty and compact).
//   - The validating skipper (used for unknown keys and captured values) and the value parser accept
//     exactly the same documents: one rule for both. Stored files are UTF-8 (the store refuses other
//     bytes before any JSON is read), so this is asked of UTF-8 texts only.
//   - A free value that parses writes as JSON that parses again.
#include <cstdint>
#include <string>

#include "connections/records.hpp"
#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"
#include "fuzz/check.hpp"
#include "workspace/history.hpp"
#include "workspace/layout.hpp"
#include "workspace/settings.hpp"

namespace {

using qv::fuzz::check;

template <class T>
void record_round_trip(std::string_view text) {
    auto read = qv::json::parse_text<T>(text);
    if (!read) {
        check(!read.error().empty(), "a refused record says why");
        return;
    }
    for (const auto layout : {qv::json::Layout::Pretty, qv::json::Layout::Compact}) {
        const std::string written = qv::json::to_json(*read, layout);
        auto again = qv::json::parse_text<T>(written);
        check(again.has_value(), "a record written reads again");
        if constexpr (std::equality_comparable<T>) check(*again == *read, "a record reads back unchanged");
        check(qv::json::to_json(*again, layout) == written, "writing a record read back gives the same text");
    }
}

void one_rule_for_values(std::string_view text) {
    if (!qv::unicode::is_valid_utf8(text)) return;
    qv::json::TextReader skipper(text);
    const bool skipped = skipper.ignore_value() && skipper.end();
    auto parsed = qv::json::parse_value_text(text);
    check(skipped == parsed.has_value(), "the skipper and the value parser accept the same documents");
    if (!parsed) return;
    qv::json::Writer writer(qv::json::Layout::Compact);
    qv::json::write_json(writer, *parsed);
    check(qv::json::parse_value_text(writer.take()).has_value(), "a value written parses again");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = qv::fuzz::as_text(data, size);
    record_round_trip<qv::connections::Store>(text);
    record_round_trip<qv::connections::StoredStore>(text);
    record_round_trip<qv::workspace::Settings>(text);
    record_round_trip<qv::workspace::History>(text);
    record_round_trip<qv::workspace::ShellLayout>(text);
    one_rule_for_values(text);
    return 0;
}
