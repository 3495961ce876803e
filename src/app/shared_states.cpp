#include "app/shared_states.hpp"

#include "files/states.hpp"
#include "mcp/state.hpp"
#include "metadata/states.hpp"

namespace qv::app {

SharedStates make_shared_states() {
    SharedStates states;
    states.manage(std::make_shared<files::TerminalState>());
    states.manage(std::make_shared<metadata::MetadataCache>());
    states.manage(std::make_shared<metadata::ExportState>());
    states.manage(std::make_shared<files::WatchState>());
    states.manage(std::make_shared<files::SearchState>());
    states.manage(std::make_shared<mcp::McpState>());
    return states;
}

}  // namespace qv::app
