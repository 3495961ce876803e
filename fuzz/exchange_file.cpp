// Fuzz target: a connections exchange file as the import reads it, planned against a book that
// already holds two connections.
//   - One plan row per entry of the file.
//   - Nothing is overwritten: a connection taken in (new or renamed) has a nickname that no stored
//     connection and no other taken entry has, compared without case.
//   - A refused entry says why; a taken entry carries its validated record.
#include <cstdint>
#include <set>
#include <string>

#include "connections/import.hpp"
#include "core/unicode/text.hpp"
#include "fuzz/check.hpp"

namespace {

namespace cn = qv::connections;
using qv::fuzz::check;

std::vector<cn::Connection> stored_book() {
    cn::Connection fusion;
    fusion.id = "1";
    fusion.nickname = "Prod";
    fusion.base_url = "https://pod.example.com";
    cn::Connection atp;
    atp.id = "2";
    atp.nickname = "Warehouse";
    atp.base_url = "https://adb.example.com/ords";
    atp.kind = "atp";
    atp.atp_schema = "ADMIN";
    return {fusion, atp};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto entries = cn::read_connections_bytes(qv::fuzz::as_text(data, size), "connections.json");
    if (!entries) {
        check(!entries.error().empty(), "a refused file says why");
        return 0;
    }
    check(entries->size() <= cn::kExchangeMaxEntries, "a file holds at most the entry limit");
    const auto stored = stored_book();
    const auto rows = cn::plan_connection_import(stored, *entries);
    check(rows.size() == entries->size(), "one plan row per entry");

    std::set<std::string> taken;
    for (const auto& c : stored)
        taken.insert(qv::unicode::lower_case(c.nickname));
    for (const auto& row : rows) {
        if (row.outcome == cn::ImportOutcome::Invalid) {
            check(row.reason.has_value() && !row.reason->empty() && !row.entry, "a refused entry says why");
            continue;
        }
        check(row.entry.has_value(), "an accepted entry carries its record");
        if (row.outcome == cn::ImportOutcome::Duplicate) continue;
        check(row.entry->nickname == row.final_nickname, "a taken entry goes in under its final nickname");
        check(taken.insert(qv::unicode::lower_case(row.final_nickname)).second,
              "a taken entry never reuses a nickname");
    }
    return 0;
}
