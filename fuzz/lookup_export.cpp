// Fuzz target: a lookup export as the instance sends it (a ZIP, a domain value map document or CSV), read
// into rows without and with the lookup's known column names.
//   - Every row is an object of strings whose keys stand in ascending byte order.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "oic/lookup_export.hpp"

namespace {

using qv::fuzz::check;

void read_with(std::string_view bytes, const std::vector<std::string>& known) {
    auto rows = qv::oic::parse_lookup_export(bytes, known);
    if (!rows) return;
    for (const auto& row : *rows) {
        std::string_view previous;
        bool first = true;
        for (const auto& member : row) {
            check(member.value().is_string(), "every cell is a string");
            const std::string_view key(member.key().data(), member.key().size());
            check(first || previous < key, "keys stand in ascending byte order, each once");
            previous = key;
            first = false;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = qv::fuzz::as_text(data, size);
    read_with(bytes, {});
    read_with(bytes, {"SRC", "TGT"});
    return 0;
}
