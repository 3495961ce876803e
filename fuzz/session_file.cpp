// Fuzz target: session.json as the program reads it at start-up.
//   - A session that reads is saved as text that reads as the same session.
//   - Saving it again gives the same text: values the page stores (view states, layouts) never drift
//     from one load and save to the next.
#include <cstdint>
#include <string>

#include "core/json/json.hpp"
#include "fuzz/check.hpp"
#include "workspace/session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qv::fuzz::check;
    using qv::workspace::Session;
    auto session = qv::json::parse_text<Session>(qv::fuzz::as_text(data, size));
    if (!session) return 0;
    const std::string saved = qv::json::to_json(*session, qv::json::Layout::Pretty);
    auto reread = qv::json::parse_text<Session>(saved);
    check(reread.has_value(), "a saved session reads again");
    check(*reread == *session, "a saved session reads back unchanged");
    check(qv::json::to_json(*reread, qv::json::Layout::Pretty) == saved, "saving a session again changes nothing");
    return 0;
}
