// platform/login_profiles.hpp — the browser profiles of the sign-in windows: one web context per profile
// folder, kept for the life of the process (so session cookies outlive a window within one run), its data
// and its cookie database inside that folder and private to the user. Main thread only.
#pragma once
#include <webkit2/webkit2.h>

#include <filesystem>
#include <string>

namespace qv::platform {

// The context for `profile_dir`, made on first use. `proxy_url` (empty: direct) routes its requests
// through a proxy; it applies when the context is made.
WebKitWebContext* login_profile_context(const std::filesystem::path& profile_dir, const std::string& proxy_url);

// Sets every folder under `profile_dir` (itself included) to 0700 and every file to 0600: the web
// engine makes them with the usual modes as it goes.
void keep_profile_private(const std::filesystem::path& profile_dir);

}  // namespace qv::platform
