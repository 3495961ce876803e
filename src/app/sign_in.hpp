// app/sign_in.hpp — the sign-in and the background token refresh, as the application hands them what they
// use: its data directory, its sign-in windows, the page's connection statuses and its events.
#pragma once
#include <string>

#include "app/app.hpp"
#include "sso/sign_in.hpp"
#include "sso/token_refresh.hpp"

namespace qv::app {

sso::SignInEnv sign_in_env(const App& app);

// The two commands.
Result<sso::SignInResult> sso_login(const App& app, const std::string& connection_id);
Result<sso::SignInResult> sso_refresh(const App& app, const std::string& connection_id);

// Deletes the connection, and with it its sign-in profile (the provider's and the pod's cookies).
Status delete_connection(const App& app, const std::string& id);

// The token refresh of the setup step: starts on the program's io_context and returns.
void start_token_refresh(App app);

}  // namespace qv::app
