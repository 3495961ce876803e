/*
 * Hands the sign-in code what it needs from the app handle: data directory, login windows and
 * timings. Login, refresh and the background token refresh build their SignInEnv through
 * sign_in_env, so a change there reaches all three.
 */
#include "app/sign_in.hpp"

#include <sys/stat.h>

#include "connections/operations.hpp"
#include "core/async/runtime.hpp"
#include "core/clock.hpp"
#include "core/log/log.hpp"
#include "files/file_tree.hpp"
#include "mcp/state.hpp"
#include "sso/session_dir.hpp"

namespace qv::app {

sso::SignInEnv sign_in_env(const App& app) {
    return sso::SignInEnv{app.data_dir, app.login_windows, app.sign_in_timings};
}

Result<sso::SignInResult> sso_login(const App& app, const std::string& connection_id) {
    return sso::sso_login(sign_in_env(app), connection_id);
}

Result<sso::SignInResult> sso_refresh(const App& app, const std::string& connection_id) {
    return sso::sso_refresh(sign_in_env(app), connection_id);
}

Status delete_connection(const App& app, const std::string& id) {
    // The record goes first: when its deletion fails, the profile is still untouched and the error
    // is returned.
    if (Status deleted = connections::delete_connection(app.data_dir, id); !deleted) return deleted;
    const auto profile = sso::sso_session_path(app.data_dir, id);
    struct stat st {};
    // lstat looks at the entry itself, so a dangling link still counts as present; a failed lstat
    // ends here with success.
    if (!profile || ::lstat(profile->c_str(), &st) != 0) return {};
    // Removed without following a link inside it (or at its place); the connection is gone either way.
    if (Status removed = files::remove_item(profile->string()); !removed) {
        log::line("sso", "the sign-in profile of a deleted connection was not removed: {}", removed.error());
    }
    return {};
}

void start_token_refresh(App app) {
    const sso::SignInEnv env = sign_in_env(app);
    // The refresh goes on after this function returns, so its callbacks hold copies and shared
    // pointers, not references to `app`.
    sso::RefreshDeps deps{
        app.data_dir,
        [states = app.states] { return mcp::confirmed_connection_ids(states->get<mcp::McpState>()); },
        app.emit,
        [env](const std::string& id) { return sso::sso_sign_in(env, id, true); },
        &clock::unix_seconds,
    };
    sso::start_token_refresh(
        async::process_io(), [tasks = app.tasks](std::function<void()> pass) { tasks->post(std::move(pass)); },
        std::move(deps), env.timings.refresh_period);
}

}  // namespace qv::app
