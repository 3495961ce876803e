// Fuzz target: an exported integration as the instance sends it, described whole (project.xml, the walk
// of its orchestration with every reader of the steps' members, the lookups and the schedule).
//   - A description has exactly its six keys, and writes as JSON with every object's keys in byte order.
#include <boost/json.hpp>
#include <cstdint>

#include "core/json/record_write.hpp"
#include "fuzz/check.hpp"
#include "oic/flow/describe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto description = qv::oic::describe_iar_flow(qv::fuzz::as_text(data, size));
    if (!description) return 0;
    qv::fuzz::check(description->size() == 6, "a description has its six keys");
    for (const char* key : {"description", "fault_handlers", "lookups", "name", "schedule", "steps"})
        qv::fuzz::check(description->contains(key), "a description has each of its keys");
    qv::json::Writer writer;
    qv::json::write_json_sorted(writer, *description);
    qv::fuzz::check(!writer.take().empty(), "a description writes as JSON");
    return 0;
}
