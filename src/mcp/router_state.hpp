// mcp/router_state.hpp — what every handler of one running server receives: its backend, the token it
// was started with, the block shared with the window, and what its Host and Origin checks compare with.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "mcp/backend.hpp"
#include "mcp/state.hpp"
#include "mcp/tool_call.hpp"

namespace qv::mcp {

// The origin of the program's own page in the web view ("app://main"), compared whole.
struct PageOrigin {
    std::string origin;
};

struct McpRouterState {
    std::shared_ptr<McpBackend> backend;
    std::shared_ptr<const std::string> token;  // fixed for the life of this server
    std::shared_ptr<McpShared> shared;
    std::uint16_t port = 0;  // the Host header must name it
    PageOrigin page_origin;
    ToolDispatch dispatch_tool = dispatch_tool_call;  // tests put a stand-in here
};

}  // namespace qv::mcp
