#include "app/startup.hpp"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

#include "app/dispatcher.hpp"
#include "app/services.hpp"
#include "app/startup_notices.hpp"
#include "connections/secrets.hpp"
#include "platform/data_dir.hpp"
#include "platform/page_engine.hpp"
#include "platform/page_events.hpp"
#include "platform/refused_start.hpp"
#include "platform/secret_store.hpp"
#include "platform/shell.hpp"
#include "platform/single_instance.hpp"
#if QV_E2E
#include <cstdlib>

#include "app/test_switches.hpp"
#include "core/http/client.hpp"
#endif
#include "core/log/log.hpp"

namespace qv::app {

namespace {

constexpr std::size_t kConfigStack = 8u << 20;  // the configuration is built on a roomy stack of its own

struct ConfigJob {
    std::optional<platform::WindowConfig> config;
};

void* build_config(void* arg) {
    auto* job = static_cast<ConfigJob*>(arg);
    job->config = platform::WindowConfig{};
    return nullptr;
}

// Builds the window configuration on its own 8 MiB thread, joined at once.
std::optional<platform::WindowConfig> build_config_on_big_stack() {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kConfigStack);
    ConfigJob job;
    pthread_t thread;
    const int error = pthread_create(&thread, &attr, &build_config, &job);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        return std::nullopt;
    }
    pthread_join(thread, nullptr);
    if (!job.config) std::fputs("the generated context failed during its creation\n", stderr);
    return job.config;
}

// A later start waits this long for a running copy that is starting or closing.
constexpr std::chrono::seconds kHandOverPatience{15};
// The guard's thread waits this long for the main thread to show the window.
constexpr std::chrono::seconds kShowWait{2};

// On the guard's thread: asks the main thread to bring the window to the front and waits for its answer.
bool show_window(const platform::instance::ShowRequest& request) {
    auto shown = std::make_shared<std::promise<bool>>();
    auto answer = shown->get_future();
    platform::post_to_main([shown, id = request.startup_id] { shown->set_value(platform::present_main_window(id)); });
    return answer.wait_for(kShowWait) == std::future_status::ready && answer.get();
}

}  // namespace

int run() {
    // Before anything else: a second window on the same data folder would save over the first one's
    // session, so a later start hands over to the running copy and ends here. What keeps the lock from
    // this start and a person can mend ends it too; where no lock can be had at all, it runs all the same.
    auto instance = platform::instance::claim(platform::user_data_dir(),
                                              {platform::instance::startup_id_from_environment()}, kHandOverPatience);
    if (!instance) {
        log::line("instance", "{}", instance.error());
        // Started from a desktop menu, nobody reads standard error: the same text in a window too.
        platform::show_refused_start(platform::WindowConfig{}.title, instance.error());
        return 1;
    }
    if (!instance->guard) {
        log::line("instance", "the program already runs on this data folder; its window was brought to the front");
        return 0;
    }
    instance->guard->serve(&show_window);
    // Nobody reads standard error after a start from a menu: the window says it too.
    if (!instance->warning.empty())
        start_notices().add({std::string(notice_kind::kNoLock), std::move(instance->warning)});

    // First: it changes the environment, which threads started later read and the page's process inherits.
    platform::tune_page_engine();
    // The platform's services go to the folders that declare them: the data directory to every store
    // (through the app handle), the Secret Service to the connection book.
    connections::use_secret_store(platform::make_secret_service_store());
    // Tasks may still be running when the window closes; they end with the process, never awaited.
    static auto* tasks = new std::shared_ptr<TaskRunner>(std::make_shared<TaskRunner>());
    App app{platform::user_data_dir(), std::make_shared<SharedStates>(make_shared_states()), &platform::events::emit,
            *tasks};
    // While the window opens: secrets saved in the clear move into a keyring that can take them now.
    (*tasks)->post([dir = app.data_dir] { start_notices().check_secrets(dir); });

#if QV_E2E
    if (const char* text = std::getenv("QV_E2E_SIGN_IN")) {
        auto switches = parse_test_switches(text);
        if (!switches) {
            log::line("startup", "QV_E2E_SIGN_IN: {}", switches.error());
            return 1;
        }
        http::route_through_test_proxy(switches->proxy_url);
        app.login_windows = platform::make_login_window_host({switches->proxy_url});
        if (switches->short_timings) app.sign_in_timings = short_sign_in_timings();
    }
#endif

    auto config = build_config_on_big_stack();
    if (!config) return 101;

    const Services services = default_services();
    platform::ShellHooks hooks{
        [app](platform::IpcCall call) { return invoke_handler(app, std::move(call)); },
        [app, services] { setup_hook(app, services); },
        [app] { on_exit(app); },
    };
    return platform::run_shell(*config, std::move(hooks));
}

}  // namespace qv::app
