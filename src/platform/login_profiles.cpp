#include "platform/login_profiles.hpp"

#include <map>
#include <system_error>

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
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(profile_dir, fs::perms::owner_all, error);
    for (auto it = fs::recursive_directory_iterator(profile_dir, error); !error && it != fs::end(it);
         it.increment(error)) {
        std::error_code entry_error;
        const fs::file_status status = it->symlink_status(entry_error);
        if (entry_error || fs::is_symlink(status)) continue;  // a link's target is not the profile's own
        const fs::perms wanted =
            fs::is_directory(status) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write;
        fs::permissions(it->path(), wanted, entry_error);
    }
    if (error) log::line("sso", "profile folder permissions: {}", error.message());
}

}  // namespace qv::platform
