/*
 * Joins the tool families into one static list and answers lookups in it by name. tool_registry
 * builds the list on its first call, find_tool scans it and hands out pointers into it, and
 * rest_tool_annotations works from two small tables of its own. Those tables repeat names that the
 * definitions also spell out, so a renamed Fusion REST tool must change in both places.
 */
#include "mcp/tools/registry.hpp"

#include <array>
#include <utility>

namespace qv::mcp {

const std::vector<ToolDefinition>& tool_registry() {
    // Each family that is built joins here, in the catalogue's order.
    static const std::vector<ToolDefinition> registry = [] {
        std::vector<ToolDefinition> all = data_tool_definitions();
        // The loop keeps the returned vector alive until it ends, so its elements can be moved out
        // instead of copied.
        for (auto& tool : bip_tool_descriptors())
            all.push_back(std::move(tool));
        for (auto& tool : oic_tool_definitions())
            all.push_back(std::move(tool));
        for (auto& tool : atp_tool_definitions())
            all.push_back(std::move(tool));
        for (auto& tool : rest_tool_definitions())
            all.push_back(std::move(tool));
        return all;
    }();
    return registry;
}

// The pointer stays valid for the whole run, because it points into a static vector that is const
// once built.
const ToolDefinition* find_tool(std::string_view name) {
    for (const auto& definition : tool_registry())
        if (definition.name == name) return &definition;
    return nullptr;
}

std::optional<boost::json::object> rest_tool_annotations(std::string_view name) {
    struct Write {
        std::string_view tool;
        bool idempotent;
    };
    static constexpr std::array<std::string_view, 2> kReads = {"fusion_rest_get", "fusion_setup_export"};
    // Repeating a POST can create a second row, hence false; the other three leave the same result
    // when sent again.
    static constexpr std::array<Write, 4> kWrites = {Write{"fusion_rest_post", false}, Write{"fusion_rest_patch", true},
                                                     Write{"fusion_rest_put", true}, Write{"fusion_rest_delete", true}};
    boost::json::object hints;
    for (const auto read : kReads) {
        if (read != name) continue;
        hints["readOnlyHint"] = true;
        return hints;
    }
    for (const auto& write : kWrites) {
        if (write.tool != name) continue;
        hints["readOnlyHint"] = false;
        hints["destructiveHint"] = true;
        hints["idempotentHint"] = write.idempotent;
        hints["openWorldHint"] = true;
        return hints;
    }
    return std::nullopt;
}

}  // namespace qv::mcp
