#include "platform/login_profiles.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <system_error>
#include <vector>

#include "core/fs/fs.hpp"
#include "core/log/log.hpp"

namespace qv::platform {

namespace {

constexpr const char* kCookieFile = "cookies.sqlite";
constexpr const char* kCacheFolder = "cache";

WebKitWebContext* make_context(const std::filesystem::path& profile_dir, const std::string& proxy_url) {
    const std::string data_dir = profile_dir.string();
    const std::string cache_dir = (profile_dir / kCacheFolder).string();
    auto* manager =
        WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                 data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
    // Sign-in pages are always held to their certificates, whatever a connection allows for its queries.
    webkit_website_data_manager_set_tls_errors_policy(manager, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    if (!proxy_url.empty()) {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(proxy_url.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(manager, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
    // Cookies are kept in memory unless told otherwise; the profile keeps them for the next run.
    const std::string cookie_file = (profile_dir / kCookieFile).string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                 cookie_file.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);  // the context holds it
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    return context;
}

// Folders 0700, files 0600, under the folder open at `folder_fd` (itself done by the caller). Links are
// left alone (their targets are not the profile's own), and so is an entry that went away while the
// engine wrote the folder: the walk goes on past it.
void make_entries_private(int folder_fd, int depth) {
    constexpr int kDeepest = 32;  // the engine's folders are a few levels deep
    std::vector<fsio::FolderEntry> entries;
    fsio::list_folder(folder_fd, entries);
    for (const auto& entry : entries) {
        if (entry.type == DT_DIR && depth < kDeepest) {
            fsio::UniqueFd child(
                ::openat(folder_fd, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!child) continue;
            ::fchmod(child.get(), 0700);
            make_entries_private(child.get(), depth + 1);
        } else if (entry.type == DT_REG) {
            ::fchmodat(folder_fd, entry.name.c_str(), 0600, 0);
        }
    }
}

}  // namespace

WebKitWebContext* login_profile_context(const std::filesystem::path& profile_dir, const std::string& proxy_url) {
    // Never freed: a context is kept for as long as the process runs.
    static std::map<std::string, WebKitWebContext*> contexts;
    const std::string key = profile_dir.lexically_normal().string();
    auto found = contexts.find(key);
    if (found != contexts.end()) return found->second;
    WebKitWebContext* context = make_context(profile_dir, proxy_url);
    contexts.emplace(key, context);
    keep_profile_private(profile_dir);
    return context;
}

void keep_profile_private(const std::filesystem::path& profile_dir) {
    fsio::UniqueFd root(::open(profile_dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) {
        // Gone with its window's data (a removed data folder) is nothing to protect.
        if (errno != ENOENT) log::line("sso", "profile folder permissions: {}", std::generic_category().message(errno));
        return;
    }
    ::fchmod(root.get(), 0700);
    make_entries_private(root.get(), 0);
}

}  // namespace qv::platform
