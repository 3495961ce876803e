// Fuzz target: session.json as the program reads it at start-up (the store reads only UTF-8 files).
//   - A session that reads is saved as text that reads as the same session.
//   - Saving it again gives the same text: values the page stores (view states, layouts) never drift
//     from one load and save to the next.
#include <cstdint>
#include <string>

#include "core/json/json.hpp"
#include "core/unicode/utf8.hpp"
#include "fuzz/check.hpp"
#include "workspace/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qv::fuzz::check;
    using qv::workspace::Session;
    const std::string_view text = qv::fuzz::as_text(data, size);
    if (!qv::unicode::is_valid_utf8(text)) return 0;
    auto session = qv::json::parse_text<Session>(text);
    if (!session) return 0;
    const std::string saved = qv::json::to_json(*session, qv::json::Layout::Pretty);
    auto reread = qv::json::parse_text<Session>(saved);
    check(reread.has_value(), "a saved session reads again");
    check(*reread == *session, "a saved session reads back unchanged");
    check(qv::json::to_json(*reread, qv::json::Layout::Pretty) == saved, "saving a session again changes nothing");
    return 0;
}
