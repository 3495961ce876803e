// The sign-in windows on WebKitGTK: a window per sign-in on its profile's web context, with no command
// channel, no page scheme, no pop-ups and checked certificates. GTK is touched on the main thread only:
// calls from a worker are posted there and answered through a promise; the main thread never waits.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <future>
#include <utility>

#include "platform/login_profiles.hpp"
#include "platform/login_window.hpp"
#include "platform/render_probe.hpp"
#include "platform/shell.hpp"

namespace qv::platform {

namespace {

constexpr std::string_view kWindowGone = "the sign-in window is gone";
constexpr std::string_view kNoAnswer = "the main thread did not answer in time";
constexpr std::string_view kBlockingOnMain = "cookies cannot be read on the main thread";
constexpr std::string_view kNoJson = "the value has no JSON form";
// A worker's wait for the main thread to take its task up: longer only when the loop has stopped or is stuck.
// Once taken up, the task is waited for up to the longer limit (a slow machine builds a window slowly).
constexpr auto kMainTakeUpLimit = std::chrono::seconds(10);
constexpr auto kMainAnswerLimit = std::chrono::seconds(120);

bool on_main_thread() {
    return g_main_context_is_owner(g_main_context_default());
}

// Runs `start` on the main thread and waits for the answer it hands to its promise (at once or from a
// callback later). A task the worker gave up on before the main thread took it up never runs, so a
// window is never opened for a sign-in that has already failed.
template <class T, class Start>
Result<T> ask_main(Start start) {
    enum : int { kWaiting, kTakenUp, kGivenUp };
    auto state = std::make_shared<std::atomic<int>>(kWaiting);
    auto promise = std::make_shared<std::promise<Result<T>>>();
    std::future<Result<T>> future = promise->get_future();
    post_to_main([state, promise, start = std::move(start)]() mutable {
        int expected = kWaiting;
        if (state->compare_exchange_strong(expected, kTakenUp)) start(std::move(promise));
    });
    if (future.wait_for(kMainTakeUpLimit) == std::future_status::ready) return future.get();
    int expected = kWaiting;
    if (state->compare_exchange_strong(expected, kGivenUp)) return fail(kNoAnswer);
    if (future.wait_for(kMainAnswerLimit - kMainTakeUpLimit) != std::future_status::ready) return fail(kNoAnswer);
    return future.get();
}

std::string error_text(GError* error, std::string_view fallback) {
    std::string text = error && error->message ? error->message : std::string(fallback);
    g_clear_error(&error);
    return text;
}

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<LoginWindow::JsonAnswer> answer(static_cast<LoginWindow::JsonAnswer*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        (*answer)(fail(error_text(error, "the evaluation failed")));
        return;
    }
    Result<std::string> json = std::string("null");
    if (!jsc_value_is_undefined(value)) {
        if (char* text = jsc_value_to_json(value, 0)) {
            json = std::string(text);
            g_free(text);
        } else {
            json = fail(kNoJson);
        }
    }
    g_object_unref(value);
    (*answer)(std::move(json));
}

using CookiePromise = std::shared_ptr<std::promise<Result<std::vector<Cookie>>>>;

void on_cookies(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<CookiePromise> promise(static_cast<CookiePromise*>(data));
    GError* error = nullptr;
    GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    if (error) {
        (*promise)->set_value(fail(error_text(error, "")));
        return;
    }
    std::vector<Cookie> cookies;
    for (GList* l = list; l; l = l->next) {
        auto* cookie = static_cast<SoupCookie*>(l->data);
        cookies.push_back({soup_cookie_get_name(cookie), soup_cookie_get_value(cookie)});
    }
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
    (*promise)->set_value(std::move(cookies));
}

class WebKitLoginWindow final : public LoginWindow, public std::enable_shared_from_this<WebKitLoginWindow> {
public:
    WebKitLoginWindow(LoginWindowEvents events, std::filesystem::path profile_dir)
        : events_(std::move(events)), profile_dir_(std::move(profile_dir)) {}

    // Main thread: makes the window on `context` and starts loading.
    void build(WebKitWebContext* context, const LoginWindowSpec& spec) {
        // A view of its own content manager: no script message handler and no user script reach it.
        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view_);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        apply_render_policy(settings);
        g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
        g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
        g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
        g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);

        window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
        gtk_window_set_title(window_, spec.title.c_str());
        gtk_window_set_default_size(window_, spec.width, spec.height);
        gtk_window_set_role(window_, spec.label.c_str());
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
        keep_alive_ = shared_from_this();  // until GTK reports the window destroyed

        webkit_web_view_load_uri(view_, spec.start_url.c_str());
        // A silent sign-in never shows its window; its view is shown so that it lays out and runs as usual.
        if (spec.visible) {
            gtk_widget_show_all(GTK_WIDGET(window_));
        } else {
            gtk_widget_show(GTK_WIDGET(view_));
        }
    }

    Status run_script(std::string_view world, std::string script) override {
        if (destroyed_) return fail(kWindowGone);
        post_to_main([self = shared_from_this(), world = std::string(world), script = std::move(script)] {
            if (!self->view_) return;
            webkit_web_view_evaluate_javascript(self->view_, script.data(), static_cast<gssize>(script.size()),
                                                world.c_str(), nullptr, nullptr, nullptr, nullptr);
        });
        return {};
    }

    Status evaluate(std::string_view world, std::string expression, JsonAnswer answer) override {
        if (destroyed_) return fail(kWindowGone);
        post_to_main([self = shared_from_this(), world = std::string(world), expression = std::move(expression),
                      answer = std::move(answer)]() mutable {
            if (!self->view_) {
                answer(fail(kWindowGone));
                return;
            }
            webkit_web_view_evaluate_javascript(self->view_, expression.data(), static_cast<gssize>(expression.size()),
                                                world.c_str(), nullptr, nullptr, on_evaluated,
                                                new JsonAnswer(std::move(answer)));
        });
        return {};
    }

    Result<std::vector<Cookie>> read_cookies(const std::string& url) override {
        if (on_main_thread()) return fail(kBlockingOnMain);
        if (destroyed_) return fail(kWindowGone);
        return ask_main<std::vector<Cookie>>([self = shared_from_this(), url](CookiePromise promise) {
            if (!self->view_) {
                promise->set_value(fail(kWindowGone));
                return;
            }
            WebKitWebsiteDataManager* data = webkit_web_view_get_website_data_manager(self->view_);
            webkit_cookie_manager_get_cookies(webkit_website_data_manager_get_cookie_manager(data), url.c_str(),
                                              nullptr, on_cookies, new CookiePromise(std::move(promise)));
        });
    }

    Result<std::string> current_url() override {
        if (destroyed_) return fail(kWindowGone);
        if (on_main_thread()) return shown_url();
        return ask_main<std::string>(
            [self = shared_from_this()](auto promise) { promise->set_value(self->shown_url()); });
    }

    Status close() override {
        if (destroyed_) return fail(kWindowGone);
        post_to_main([self = shared_from_this()] {
            if (self->window_) gtk_widget_destroy(GTK_WIDGET(self->window_));
        });
        return {};
    }

    bool destroyed() const override { return destroyed_; }

private:
    Result<std::string> shown_url() const {
        if (!view_) return fail(kWindowGone);
        const char* uri = webkit_web_view_get_uri(view_);
        return std::string(uri ? uri : "");
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebKitLoginWindow*>(data);
        if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
        if (event == WEBKIT_LOAD_FINISHED) keep_profile_private(self->profile_dir_);
        if (!self->events_.page_load) return;
        const char* uri = webkit_web_view_get_uri(view);
        self->events_.page_load(self->shared_from_this(), uri ? uri : "",
                                event == WEBKIT_LOAD_STARTED ? PageLoad::Started : PageLoad::Finished);
    }

    // No pop-up opens: neither a new view nor a navigation meant for a new window.
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer) {
        if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }

    // window.close() in the page ends the window like its close button.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<WebKitLoginWindow*>(data);
        if (self->window_) gtk_widget_destroy(GTK_WIDGET(self->window_));
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<WebKitLoginWindow*>(data);
        self->destroyed_ = true;
        g_signal_handlers_disconnect_by_data(self->view_, self);
        self->view_ = nullptr;
        self->window_ = nullptr;
        keep_profile_private(self->profile_dir_);
        // The handlers go with the window: what they hold (often this window's own holders) is let go.
        const LoginWindowEvents events = std::exchange(self->events_, {});
        if (events.destroyed) events.destroyed();
        // Let go after this handler has returned: the last reference may be this one.
        post_to_main([keep = std::move(self->keep_alive_)] {});
    }

    LoginWindowEvents events_;
    std::filesystem::path profile_dir_;
    std::atomic<bool> destroyed_ = false;
    // Main thread only; null once the window is destroyed.
    WebKitWebView* view_ = nullptr;
    GtkWindow* window_ = nullptr;
    std::shared_ptr<WebKitLoginWindow> keep_alive_;
};

class WebKitLoginHost final : public LoginWindowHost {
public:
    explicit WebKitLoginHost(LoginHostOptions options) : options_(std::move(options)) {}

    Result<std::shared_ptr<LoginWindow>> open(const LoginWindowSpec& spec, LoginWindowEvents events) override {
        auto window = std::make_shared<WebKitLoginWindow>(std::move(events), spec.profile_dir);
        auto build = [window, spec, proxy = options_.proxy_url] {
            window->build(login_profile_context(spec.profile_dir, proxy), spec);
        };
        if (on_main_thread()) {
            build();
            return window;
        }
        auto built = ask_main<bool>([build](auto promise) {
            build();
            promise->set_value(true);
        });
        if (!built) return fail(built.error());
        return window;
    }

private:
    LoginHostOptions options_;
};

}  // namespace

std::shared_ptr<LoginWindowHost> make_login_window_host(LoginHostOptions options) {
    return std::make_shared<WebKitLoginHost>(std::move(options));
}

std::shared_ptr<LoginWindowHost> make_login_window_host() {
    return make_login_window_host(LoginHostOptions{});
}

}  // namespace qv::platform
