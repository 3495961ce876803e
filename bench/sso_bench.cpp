// The silent Fusion sign-in against the stand-ins, on real WebKitGTK under a virtual display, against a
// floor measured in the same run:
//   - ours: the wall time from `sso_refresh` (the command's body, called on a worker as a task calls it,
//     with the product's own timings) to its reply, the token stored (in connections.json: no keyring is
//     given here);
//   - the floor: a bare web view on a kept profile context of the same kind (the product's own profile
//     factory, the same proxy), loading the same start URL through the same redirect chain to its
//     finished page, plus the sign-in's fixed waits (the settle before the token fetch and one result
//     poll).
// Before each round the pod's sessions end while the provider's stay, so both sides go welcome page →
// provider → callback → welcome page. Rounds alternate which side goes first; each side's median over the
// rounds makes the ratio (target ≤ 1.1). A breakdown of the sign-in's phases follows, then the memory (PSS
// of this process and all its descendants: WebKit's web and network processes) that one more kept profile
// context adds once its sign-in window has closed, whole and its data part (anonymous and shared memory,
// which other programs mapping the same libraries do not move).
// Runs itself under xvfb-run unless QV_BENCH_DISPLAY is set. QV_BENCH_SSO_ROUNDS overrides the 20 rounds.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connections/operations.hpp"
#include "fakes/fake_oracle.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "platform/login_profiles.hpp"
#include "platform/login_window.hpp"
#include "sso/sign_in.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"
#include "support/process_pss.hpp"

using qv::bench::median;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultRounds = 20;
constexpr int kWarmUpRounds = 2;
constexpr int kBreakdownRounds = 5;
constexpr int kMemoryContexts = 4;
constexpr auto kSettle = 300ms;  // main loop turns after each round, so closed windows are gone
constexpr auto kMemorySettle = 3s;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Turns the main loop for `duration`.
void spin(Clock::duration duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(1ms);
    }
}

gboolean quit_loop(gpointer loop) {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
}

// Runs `work` on a worker while the main loop runs as the program's does; returns when it has.
template <class Work>
void on_worker(Work work) {
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    std::thread worker([&] {
        work();
        g_idle_add(quit_loop, loop);
    });
    g_main_loop_run(loop);
    worker.join();
    g_main_loop_unref(loop);
}

// The floor's view: a bare web view on `context`, loading `url`; the time to its first finished page.
struct FloorLoad {
    double ms = 0;
    std::string url;
};

struct FloorState {
    GMainLoop* loop = nullptr;
    std::string finished_url;
    std::string wanted;  // a finished page whose URL holds this ends the load
};

void on_floor_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<FloorState*>(data);
    if (event != WEBKIT_LOAD_FINISHED) return;
    const char* uri = webkit_web_view_get_uri(view);
    state->finished_url = uri ? uri : "";
    if (state->wanted.empty() || state->finished_url.find(state->wanted) != std::string::npos)
        g_main_loop_quit(state->loop);
}

FloorLoad floor_load(WebKitWebContext* context, const std::string& url, std::string wanted = {}) {
    FloorState state{g_main_loop_new(nullptr, FALSE), {}, std::move(wanted)};
    const auto start = Clock::now();
    auto* view =
        WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_floor_load), &state);
    webkit_web_view_load_uri(view, url.c_str());
    g_main_loop_run(state.loop);
    const auto end = Clock::now();
    g_signal_handlers_disconnect_by_data(view, &state);
    gtk_widget_destroy(GTK_WIDGET(view));
    g_object_unref(view);
    g_main_loop_unref(state.loop);
    return {ms(end - start), state.finished_url};
}

// The sign-in's windows as the product's host makes them, with the moments of their page loads and of
// the token-fetch script's start and answer noted (for the breakdown rounds only).
struct Moments {
    std::mutex mutex;
    Clock::time_point opened, finished, script, answered;
    void note(Clock::time_point& at) {
        std::lock_guard lock(mutex);
        at = Clock::now();
    }
};

class NotedWindow final : public qv::platform::LoginWindow {
public:
    NotedWindow(std::shared_ptr<qv::platform::LoginWindow> inner, std::shared_ptr<Moments> moments)
        : inner_(std::move(inner)), moments_(std::move(moments)) {}
    qv::Status run_script(std::string_view world, std::string script) override {
        moments_->note(moments_->script);
        return inner_->run_script(world, std::move(script));
    }
    qv::Status evaluate(std::string_view world, std::string expression, JsonAnswer answer) override {
        return inner_->evaluate(world, std::move(expression),
                                [moments = moments_, answer = std::move(answer)](qv::Result<std::string> json) {
                                    if (json && *json != "null") moments->note(moments->answered);
                                    answer(std::move(json));
                                });
    }
    qv::Result<std::vector<qv::platform::Cookie>> read_cookies(const std::string& url) override {
        return inner_->read_cookies(url);
    }
    qv::Result<std::string> current_url() override { return inner_->current_url(); }
    qv::Status close() override { return inner_->close(); }
    bool destroyed() const override { return inner_->destroyed(); }

private:
    std::shared_ptr<qv::platform::LoginWindow> inner_;
    std::shared_ptr<Moments> moments_;
};

class NotedHost final : public qv::platform::LoginWindowHost {
public:
    NotedHost(std::shared_ptr<qv::platform::LoginWindowHost> inner, std::shared_ptr<Moments> moments)
        : inner_(std::move(inner)), moments_(std::move(moments)) {}
    qv::Result<std::shared_ptr<qv::platform::LoginWindow>> open(const qv::platform::LoginWindowSpec& spec,
                                                                qv::platform::LoginWindowEvents events) override {
        moments_->note(moments_->opened);
        auto noted = std::make_shared<std::shared_ptr<qv::platform::LoginWindow>>();
        events.page_load = [noted, moments = moments_, inner = std::move(events.page_load)](
                               const std::shared_ptr<qv::platform::LoginWindow>&, const std::string& url,
                               qv::platform::PageLoad load) {
            if (load == qv::platform::PageLoad::Finished) moments->note(moments->finished);
            inner(*noted, url, load);
        };
        auto window = inner_->open(spec, std::move(events));
        if (!window) return window;
        *noted = std::make_shared<NotedWindow>(*window, moments_);
        return *noted;
    }

private:
    std::shared_ptr<qv::platform::LoginWindowHost> inner_;
    std::shared_ptr<Moments> moments_;
};

class Bench {
public:
    Bench() : data_(make_data_dir()), proxy_("http://127.0.0.1:" + std::to_string(fake_.port())) {
        host_ = qv::platform::make_login_window_host({proxy_});
        start_url_ = "http://" + std::string(qv::fakes::kPodHost) + "/fscmUI/faces/FuseWelcome";
        plant({"c1"});
    }
    ~Bench() {
        std::error_code ignored;
        fs::remove_all(data_, ignored);
    }

    bool run(int rounds) {
        if (!prepare()) return false;
        if (!measure(rounds)) return false;
        breakdown();
        memory();
        return true;
    }

private:
    static fs::path make_data_dir() {
        std::string pattern = (fs::temp_directory_path() / "qv-bench-sso-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
        return pattern;
    }

    qv::store::DataDir dir() const { return qv::store::DataDir::at(data_ / "app-data"); }

    // Fusion single sign-on connections on the stand-in's pod.
    void plant(const std::vector<std::string>& ids) const {
        std::string book = R"({"connections":[)";
        for (const std::string& id : ids) {
            if (book.back() == '}') book += ",";
            book += R"({"id":")" + id + R"(","nickname":"Pod )" + id + R"(","baseUrl":"http://)" +
                    std::string(qv::fakes::kPodHost) +
                    R"(/","username":"","password":"","authType":"sso","kind":"fusion"})";
        }
        fs::create_directories(data_ / "app-data");
        std::ofstream(data_ / "app-data" / "connections.json", std::ios::binary) << book << "]}";
    }

    qv::Result<std::string> sign_in(const std::string& id, bool silent,
                                    const std::shared_ptr<qv::platform::LoginWindowHost>& host,
                                    double* took = nullptr) {
        qv::Result<std::string> name = qv::fail("not run");
        on_worker([&] {
            const qv::sso::SignInEnv env{dir(), host, timings_};
            const auto start = Clock::now();
            auto reply = silent ? qv::sso::sso_refresh(env, id) : qv::sso::sso_login(env, id);
            if (took) *took = ms(Clock::now() - start);
            name = reply ? qv::Result<std::string>(reply->username) : qv::fail(reply.error());
        });
        spin(kSettle);
        return name;
    }

    // Both profiles signed in with the provider once (the form, filled by its own script), then a round of
    // each side untimed.
    bool prepare() {
        fake_.sign_in_hosts().set_auto_login("casey", 0);
        if (auto first = sign_in("c1", false, host_); !first) {
            std::printf("interactive sign-in failed: %s\n", first.error().c_str());
            return false;
        }
        floor_context_ = qv::platform::login_profile_context(data_ / "floor-profile", proxy_);
        fake_.sign_in_hosts().end_pod_sessions();
        const FloorLoad signed_in = floor_load(floor_context_, start_url_, "/fscmUI/faces/FuseWelcome");
        if (signed_in.url != start_url_) {
            std::printf("the floor's profile did not sign in: %s\n", signed_in.url.c_str());
            return false;
        }
        forms_ = fake_.sign_in_hosts().forms_served();
        for (int i = 0; i < kWarmUpRounds; ++i) {
            if (!round_ours() || !round_floor()) return false;
        }
        print_chains();
        return true;
    }

    std::optional<double> round_ours() {
        fake_.sign_in_hosts().end_pod_sessions();
        double took = 0;
        auto name = sign_in("c1", true, host_, &took);
        if (!name || *name != "casey") {
            std::printf("silent sign-in failed: %s\n", name ? name->c_str() : name.error().c_str());
            return std::nullopt;
        }
        return took;
    }

    std::optional<double> round_floor() {
        fake_.sign_in_hosts().end_pod_sessions();
        const FloorLoad load = floor_load(floor_context_, start_url_);
        spin(kSettle);
        if (load.url != start_url_) {
            std::printf("the floor's load finished elsewhere: %s\n", load.url.c_str());
            return std::nullopt;
        }
        return load.ms + ms(timings_.fetch_delay + timings_.result_poll);
    }

    // The requests each side sends in one round, through the proxy.
    void print_chains() {
        const auto chain = [this](const char* label, auto round) {
            fake_.clear_records();
            round();
            std::printf("%s:", label);
            for (const auto& request : fake_.requests())
                std::printf(" %s %s;", request.method.c_str(), request.target.c_str());
            std::printf("\n");
        };
        chain("sign-in requests", [this] { return round_ours(); });
        chain("floor requests", [this] { return round_floor(); });
        fake_.clear_records();
    }

    bool measure(int rounds) {
        std::vector<double> ours, floor;
        for (int i = 0; i < rounds; ++i) {
            std::optional<double> a, b;
            if (i % 2 == 0) {
                a = round_ours();
                b = round_floor();
            } else {
                b = round_floor();
                a = round_ours();
            }
            if (!a || !b) return false;
            ours.push_back(*a);
            floor.push_back(*b);
            fake_.clear_records();
        }
        if (fake_.sign_in_hosts().forms_served() != forms_) {
            std::printf("a silent round was shown the sign-in form\n");
            return false;
        }
        const double fixed = ms(timings_.fetch_delay + timings_.result_poll);
        std::printf("silent sign-in, sso_refresh to reply: median %.1f ms (min %.1f, max %.1f) over %d rounds\n",
                    median(ours), *std::ranges::min_element(ours), *std::ranges::max_element(ours), rounds);
        std::printf("floor, bare view load + %.0f ms fixed waits: median %.1f ms (load alone %.1f ms)\n", fixed,
                    median(floor), median(floor) - fixed);
        const double ratio = median(ours) / median(floor);
        std::printf("ratio %.3f (target <= 1.1) %s\n", ratio, qv::bench::goal(ratio <= 1.1));
        return true;
    }

    // Where a silent sign-in's time goes, from the moments its window and script were seen.
    void breakdown() {
        std::vector<double> to_open, to_finished, to_script, to_answer, to_reply;
        for (int i = 0; i < kBreakdownRounds; ++i) {
            auto moments = std::make_shared<Moments>();
            auto noted = std::make_shared<NotedHost>(host_, moments);
            fake_.sign_in_hosts().end_pod_sessions();
            Clock::time_point start, replied;
            qv::Result<qv::sso::SignInResult> reply = qv::fail("not run");
            on_worker([&] {
                start = Clock::now();
                reply = qv::sso::sso_refresh(qv::sso::SignInEnv{dir(), noted, timings_}, "c1");
                replied = Clock::now();
            });
            spin(kSettle);
            if (!reply) continue;
            std::lock_guard lock(moments->mutex);
            to_open.push_back(ms(moments->opened - start));
            to_finished.push_back(ms(moments->finished - moments->opened));
            to_script.push_back(ms(moments->script - moments->finished));
            to_answer.push_back(ms(moments->answered - moments->script));
            to_reply.push_back(ms(replied - moments->answered));
        }
        if (to_open.empty()) return;
        std::printf(
            "breakdown (medians of %zu rounds, ms): to window open %.1f, load to finished %.1f, "
            "finished to fetch script %.1f (settle %.0f), script to result read %.1f (poll %.0f), "
            "result to reply %.1f\n",
            to_open.size(), median(to_open), median(to_finished), median(to_script), ms(timings_.fetch_delay),
            median(to_answer), ms(timings_.result_poll), median(to_reply));
    }

    // PSS of everything, as the medians of a few reads once the loop has turned for a while.
    static qv::bench::Pss settled_pss_kib() {
        std::vector<double> totals, data;
        for (int i = 0; i < 5; ++i) {
            spin(i == 0 ? kMemorySettle : 200ms);
            const qv::bench::TreePss read = qv::bench::tree_pss_kib(::getpid());
            totals.push_back(static_cast<double>(read.total));
            data.push_back(static_cast<double>(read.data));
        }
        return {static_cast<long>(median(totals)), static_cast<long>(median(data))};
    }

    // Each new connection signs in with the form (its profile is new), its window closes, and its context
    // stays; the PSS before and after, per context and over them all.
    void memory() {
        std::vector<std::string> ids{"c1"};
        std::vector<double> added, added_data;
        const qv::bench::Pss first = settled_pss_kib();
        qv::bench::Pss before = first;
        std::printf("PSS before: %s\n", qv::bench::tree_pss_kib(::getpid()).describe().c_str());
        for (int i = 0; i < kMemoryContexts; ++i) {
            ids.push_back("m" + std::to_string(i));
            plant(ids);
            fake_.sign_in_hosts().invalidate_sessions();
            if (auto name = sign_in(ids.back(), false, host_); !name) {
                std::printf("memory sign-in failed: %s\n", name.error().c_str());
                return;
            }
            const qv::bench::Pss after = settled_pss_kib();
            added.push_back(static_cast<double>(after.total - before.total) / 1024);
            added_data.push_back(static_cast<double>(after.data - before.data) / 1024);
            std::printf("kept profile context %d: %+.1f MiB PSS, %+.1f MiB of it data (%s)\n", i + 1, added.back(),
                        added_data.back(), qv::bench::tree_pss_kib(::getpid()).describe().c_str());
            before = after;
        }
        std::printf(
            "memory one kept profile context adds once its window has closed: median %.1f MiB PSS "
            "(%.1f MiB data); over all %d: %.1f MiB PSS (%.1f MiB data) each\n",
            median(added), median(added_data), kMemoryContexts,
            static_cast<double>(before.total - first.total) / 1024 / kMemoryContexts,
            static_cast<double>(before.data - first.data) / 1024 / kMemoryContexts);
    }

    fs::path data_;
    qv::fakes::FakeOracle fake_;
    std::string proxy_;
    std::string start_url_;
    std::shared_ptr<qv::platform::LoginWindowHost> host_;
    const qv::sso::SignInTimings timings_{};  // the product's own waits
    WebKitWebContext* floor_context_ = nullptr;
    int forms_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // A display of its own, as the WebKit tests have.
    if (!std::getenv("QV_BENCH_DISPLAY")) {
        ::setenv("QV_BENCH_DISPLAY", "1", 1);
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        std::vector<const char*> args{"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24 -nolisten tcp", self.c_str()};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execvp("xvfb-run", const_cast<char* const*>(args.data()));
        std::perror("xvfb-run");
        return 1;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        std::printf("no display\n");
        return 1;
    }
    g_main_context_acquire(g_main_context_default());
    int rounds = kDefaultRounds;
    if (const char* given = std::getenv("QV_BENCH_SSO_ROUNDS")) rounds = std::max(1, std::atoi(given));
    Bench bench;
    return bench.run(rounds) ? qv::bench::goals_status() : 1;
}
