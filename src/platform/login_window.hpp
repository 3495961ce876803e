// platform/login_window.hpp — the sign-in windows as the sign-in code sees them: each is built from a spec
// with a browser profile of its own, reports its page loads and its end on the main thread, and answers
// script, cookie and close requests from any thread. No GTK here: login_window_host.cpp implements it on
// WebKitGTK, and the sign-in tests script a window of their own.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace qv::platform {

struct LoginWindowSpec {
    std::string label;  // unique per window: "sso-login-" and a UUID v4
    std::string title;
    int width = 1024;
    int height = 768;
    std::string start_url;
    bool visible = true;                // false: built hidden and never shown
    std::filesystem::path profile_dir;  // the web view's own data folder; its cookies outlive the window
};

enum class PageLoad { Started, Finished };

// One cookie the web view holds for a URL, HttpOnly ones included.
struct Cookie {
    std::string name;
    std::string value;
};

class LoginWindow;

// What a window reports, always on the main thread. A window reports its destruction once, last, however
// it ends (closed by the person, by `close`, or by the shell).
struct LoginWindowEvents {
    // Empty: page loads are not reported.
    std::function<void(const std::shared_ptr<LoginWindow>& window, const std::string& url, PageLoad load)> page_load;
    std::function<void()> destroyed;
};

// A handle to one sign-in window. Every call may come from any thread but the main one's blocking calls
// (`read_cookies`); once the window is destroyed each call answers an error and touches nothing of it.
// Scripts name the script world they run in, so the page's own scripts never see their variables.
class LoginWindow {
public:
    virtual ~LoginWindow() = default;

    // Starts `script` in the page and does not wait for it.
    virtual Status run_script(std::string_view world, std::string script) = 0;

    // The value of `expression`, as JSON text (undefined as "null") or the evaluation's error, to `answer`
    // on the main thread. When the call itself fails, `answer` is never called.
    using JsonAnswer = std::function<void(Result<std::string> json)>;
    virtual Status evaluate(std::string_view world, std::string expression, JsonAnswer answer) = 0;

    // The cookies the web view holds for `url`, once the main thread has read them.
    virtual Result<std::vector<Cookie>> read_cookies(const std::string& url) = 0;

    // The URL the window shows now.
    virtual Result<std::string> current_url() = 0;

    // Asks the window to go; its destruction is reported as it happens.
    virtual Status close() = 0;

    // Whether the window is gone (its destruction was reported, or is being reported).
    virtual bool destroyed() const = 0;
};

class LoginWindowHost {
public:
    virtual ~LoginWindowHost() = default;

    // Builds the window and starts loading its start URL. Fails with the shell's reason.
    virtual Result<std::shared_ptr<LoginWindow>> open(const LoginWindowSpec& spec, LoginWindowEvents events) = 0;
};

// The sign-in windows of this program (WebKitGTK; needs the GTK main loop on the main thread).
std::shared_ptr<LoginWindowHost> make_login_window_host();

// Tests route the windows' requests through a loopback proxy; the program itself always goes direct.
struct LoginHostOptions {
    std::string proxy_url;  // empty: direct
};
std::shared_ptr<LoginWindowHost> make_login_window_host(LoginHostOptions options);

}  // namespace qv::platform
