// Fuzz target: the command channel's argument reading. The input is the `args` text of a call; it is
// parsed as the channel parses it and decoded against every command's argument list, so each reader
// (texts, numbers, optional kinds, records given as objects or as arrays of their fields) sees it.
// A refused argument is always answered with the channel's "invalid args" text.
#include <cstdint>
#include <string>

#include "app/command_table.hpp"
#include "core/json/json.hpp"
#include "fuzz/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto payload = qv::json::parse_value_text(qv::fuzz::as_text(data, size));
    if (!payload) return 0;
    const std::optional<boost::json::value> args(std::move(*payload));
    for (const auto& command : qv::app::command_table()) {
        const auto error = command.decode(command, args);
        if (!error) continue;
        bool named = false;
        for (const auto& spec : command.args)
            named = named || error->starts_with(qv::app::text::invalid_args(command.name, spec.key, ""));
        qv::fuzz::check(named, "a refused argument gets the channel's text");
    }
    return 0;
}
