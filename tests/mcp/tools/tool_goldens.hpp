// A family's tool definitions as written, checked entry by entry where they stand in the registry.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "mcp/listings.hpp"
#include "mcp/tools/registry.hpp"

namespace qv::test {

struct ToolGolden {
    std::string_view name;
    std::string_view entry;    // the tools/list entry
    std::string_view example;  // the example arguments
};

// The registry entries from `position` on are the goldens, in order, each with its REST route.
inline void expect_goldens_at(std::size_t position, std::span<const ToolGolden> goldens) {
    const auto& registry = mcp::tool_registry();
    ASSERT_GE(registry.size(), position + goldens.size());
    for (std::size_t i = 0; i < goldens.size(); ++i) {
        const auto& tool = registry[position + i];
        EXPECT_EQ(tool.name, goldens[i].name);
        EXPECT_EQ(json::sorted_json(mcp::tool_list_entry(tool)), goldens[i].entry) << tool.name;
        EXPECT_EQ(json::sorted_json(tool.example), goldens[i].example) << tool.name;
        EXPECT_EQ(mcp::document_tool_entry(tool).at("rest").as_string(), "POST /api/" + std::string(tool.name));
    }
}

}  // namespace qv::test
