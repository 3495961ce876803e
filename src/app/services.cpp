/*
 * Starts the background services once the window exists and ends the terminal's session at exit.
 * setup_hook runs the MCP autostart, which decides from the saved settings, and then the token
 * refresh.
 */
#include "app/services.hpp"

#include "app/mcp_commands.hpp"
#include "app/sign_in.hpp"
#include "core/log/log.hpp"
#include "files/states.hpp"
#include "workspace/settings.hpp"

namespace qv::app {

Services default_services() {
    return Services{&start_mcp_server, &start_token_refresh};
}

void autostart_mcp_server(const App& app, const Services& services) {
    auto settings = workspace::read_settings(app.data_dir);
    // Unreadable settings end only this step: the reason is logged, and setup_hook still goes on
    // to the token refresh.
    if (!settings) {
        log::line("mcp", "settings unreadable, not starting: {}", settings.error());
        return;
    }
    if (!settings->mcp.enabled) return;
    if (!settings->mcp.token) {
        log::line("mcp", "enabled but no token stored, not starting");
        return;
    }
    services.start_mcp_server(app, settings->mcp.port, *settings->mcp.token);
}

void setup_hook(const App& app, const Services& services) {
    autostart_mcp_server(app, services);
    services.start_token_refresh(app);
}

void on_exit(const App& app) {
    files::kill_terminal_session(app.states->get<files::TerminalState>());
}

}  // namespace qv::app
