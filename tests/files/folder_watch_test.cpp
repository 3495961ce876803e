#include "files/folder_watch.hpp"

#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "files/search_query.hpp"
#include "files/search_support.hpp"
#include "files/states.hpp"
#include "support/watch_support.hpp"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using platform::WatchEvent;
using K = WatchEvent::Kind;
using C = WatchEvent::Change;
using Clock = std::chrono::steady_clock;

// The page as the watch sees it: every "fs://changed" with the time it came. It can be told to fail,
// and to run something (a search) when an event comes.
// Shared with the watch threads, which may outlive a test by a moment.
class Page : public std::enable_shared_from_this<Page> {
public:
    platform::EmitFn emitter() {
        return [self = shared_from_this()](std::string_view name, std::string payload) {
            return self->emit(name, std::move(payload));
        };
    }
    Status emit(std::string_view name, std::string payload) {
        {
            std::function<void()> on_event;
            {
                std::lock_guard lock(mutex_);
                ++calls_;
                if (failing_) return fail("no page to take the event");
                events_.push_back({std::string(name), std::move(payload), Clock::now()});
                on_event = on_event_;
            }
            if (on_event) on_event();
            arrived_.notify_all();
            return {};
        }
    }
    struct Event {
        std::string name, payload;
        Clock::time_point at;
    };
    // Waits (up to `limit`) for the event after the first `seen` ones.
    std::optional<Event> next(std::size_t seen, std::chrono::milliseconds limit = 3000ms) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, limit, [&] { return events_.size() > seen; })) return std::nullopt;
        return events_[seen];
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void fail_from_now() {
        std::lock_guard lock(mutex_);
        failing_ = true;
    }
    void on_event(std::function<void()> run) {
        std::lock_guard lock(mutex_);
        on_event_ = std::move(run);
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Event> events_;
    std::function<void()> on_event_;
    bool failing_ = false;
    int calls_ = 0;
};

std::string folders_json(const std::vector<std::string>& folders) {
    std::string out = "[";
    for (const auto& f : folders)
        out += (out.size() > 1 ? ",\"" : "\"") + f + "\"";
    return out + "]";
}

// Waits until changes in `folder` are reported (the watcher covers it), then until the page is quiet.
void wait_covered(Page& page, const TempFolder& tree, const std::string& folder) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::size_t seen = page.count();
        tree.file(folder + "/probe" + std::to_string(attempt));
        if (page.next(seen, 500ms)) {
            while (page.next(page.count(), 400ms)) {
            }
            return;
        }
    }
    FAIL() << folder << " was never covered";
}

struct Watched {
    TempFolder tree;
    std::shared_ptr<files::SearchState> search = make_search_state();
    files::WatchState state;
    std::shared_ptr<Page> shared_page = std::make_shared<Page>();
    Page& page = *shared_page;

    Status watch(const std::string& path) { return files::watch_folder(state, {page.emitter(), search}, path); }
};

TEST(ChangedFolders, KeepNamingChangesAndEachFolderOnce) {
    const std::vector<WatchEvent> burst = {
        {K::Create, C::Any, {"/w/src/a.rs"}},
        {K::Modify, C::Data, {"/w/docs/x.md"}},  // contents only
        {K::Modify, C::Metadata, {"/w/meta/x"}},
        {K::Access, C::Any, {"/w/read/x"}},
        {K::Modify, C::Name, {"/w/A/moved", "/w/B/moved"}},
        {K::Remove, C::Any, {"/w/src/b.rs"}},  // src again
        {K::Other, C::Any, {"/w"}},
        {K::Any, C::Any, {"/top"}},
        {K::Create, C::Any, {"/"}},  // no parent
        {K::Modify, C::Any, {"/w/modify/any"}},
        {K::Create, C::Any, {"/w/bad\xff/x"}},  // a name that is no UTF-8 stays as the system spells it
    };
    EXPECT_EQ(files::changed_folders(burst), (std::vector<std::string>{"/w/src", "/w/A", "/w/B", "/", "/w/bad\xff"}));
}

TEST(WatchThread, GathersABurstLogsErrorsAndFinishesItWhenTheChannelCloses) {
    auto channel = std::make_shared<files::WatchChannel>();
    auto shared_page = std::make_shared<Page>();
    Page& page = *shared_page;
    channel->push(std::string("first trouble"));
    channel->push(WatchEvent{K::Create, C::Any, {"/w/a/x"}});
    channel->push(std::string("second trouble"));
    channel->push(WatchEvent{K::Create, C::Any, {"/w/b/y"}});
    channel->push(WatchEvent{K::Create, C::Any, {"/w/bad\xff/z"}});
    channel->close();  // what is queued is still read
    ::testing::internal::CaptureStderr();
    files::watch_thread(channel, {page.emitter(), nullptr}, 20ms);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[fs_watch] watch error: first trouble\n[fs_watch] watch error: second trouble\n");
    const auto event = page.next(0, 0ms);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->name, "fs://changed");
    // The page gets paths carried: a byte that is no UTF-8 as NUL and its two hex digits.
    EXPECT_EQ(event->payload, R"(["/w/a","/w/b","/w/bad\u0000FF"])");
    EXPECT_EQ(page.count(), 1u);
}

TEST(WatchThread, AFailedEmitEndsTheThread) {
    auto channel = std::make_shared<files::WatchChannel>();
    auto shared_page = std::make_shared<Page>();
    Page& page = *shared_page;
    page.fail_from_now();
    ::testing::internal::CaptureStderr();
    std::thread thread(files::watch_thread, channel, files::WatchReports{page.emitter(), nullptr}, 20ms);
    channel->push(WatchEvent{K::Create, C::Any, {"/w/a/x"}});
    std::this_thread::sleep_for(100ms);
    channel->push(WatchEvent{K::Create, C::Any, {"/w/b/x"}});  // never read: the thread has ended
    thread.join();                                             // returns without a close
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[fs_watch] emit failed: no page to take the event\n");
    EXPECT_EQ(page.calls(), 1);
}

TEST(FolderWatch, OneReportAboutTheQuietPeriodAfterTheBurst) {
    TempFolder tree;
    tree.folder("src");
    auto shared_page = std::make_shared<Page>();
    Page& page = *shared_page;
    files::WatchState state;
    ASSERT_TRUE(files::watch_folder(state, {page.emitter(), nullptr}, tree.root()).has_value());
    wait_covered(page, tree, "src");
    const std::size_t seen = page.count();
    const auto made = Clock::now();
    tree.file("src/one.rs");
    const auto report = page.next(seen, 2000ms);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->payload, folders_json({tree.at("src")}));
    EXPECT_GE(report->at - made, 180ms);
    EXPECT_FALSE(page.next(seen + 1, 300ms));
    files::unwatch_folder(state);
}

TEST(FolderWatch, ReportsTheFoldersWhoseContentsChanged) {
    ReadGate gate;  // ahead of the watch, whose thread uses it
    Watched w;
    w.state.watcher_options = gate.options();
    for (const char* folder : {"many", "A", "B", "ren"})
        w.tree.folder(folder);
    w.tree.file("A/moving.txt");
    w.tree.file("ren/old.txt");
    w.tree.file("data.txt");
    ASSERT_TRUE(w.watch(w.tree.root()).has_value());
    for (const char* folder : {"many", "A", "B", "ren"})
        wait_covered(w.page, w.tree, folder);

    struct Case {
        std::string what;
        std::function<void()> change;
        std::vector<std::string> report;  // empty: none
    };
    const Case cases[] = {
        {"1,000 files in one folder",
         [&] {
             for (int i = 0; i < 1000; ++i)
                 w.tree.file("many/f" + std::to_string(i));
         },
         {w.tree.at("many")}},
        {"a move from A to B",
         [&] { fs::rename(w.tree.at("A/moving.txt"), w.tree.at("B/moving.txt")); },
         {w.tree.at("A"), w.tree.at("B")}},
        {"a rename", [&] { fs::rename(w.tree.at("ren/old.txt"), w.tree.at("ren/new.txt")); }, {w.tree.at("ren")}},
        {"a change at the top", [&] { w.tree.file("top.txt"); }, {w.tree.root()}},
        {"contents rewritten", [&] { std::ofstream(w.tree.at("data.txt")) << "new contents"; }, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t seen = w.page.count();
        // The reader waits while the change is made: a writer kept from running longer than the quiet
        // period would split its burst. Rewritten contents, which hold it, are never reported.
        gate.hold([&] { std::ofstream(w.tree.at("data.txt")) << "held"; });
        c.change();
        gate.set(false);
        if (c.report.empty()) {
            EXPECT_FALSE(w.page.next(seen, 500ms));
            continue;
        }
        const auto report = w.page.next(seen);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->payload, folders_json(c.report));
        EXPECT_FALSE(w.page.next(seen + 1, 300ms));  // one report for the burst
    }
}

TEST(FolderWatch, TheIndexIsUpToDateBeforeThePageHears) {
    Watched w;
    w.tree.folder("src");
    build_index(*w.search, w.tree.root());
    ASSERT_TRUE(w.watch(w.tree.root()).has_value());
    wait_covered(w.page, w.tree, "src");
    std::optional<std::size_t> hits_when_told;
    std::mutex m;
    w.page.on_event([&] {
        auto answer = files::search_paths(*w.search, w.tree.root(), "fresh_name", 200);
        std::lock_guard lock(m);
        hits_when_told = answer ? answer->hits.size() : 99;
    });
    const std::size_t seen = w.page.count();
    w.tree.file("src/fresh_name.rs");
    ASSERT_TRUE(w.page.next(seen));
    std::lock_guard lock(m);
    EXPECT_EQ(hits_when_told, 1u);
}

TEST(FolderWatch, AfterLostEventsTheIndexCatchesUpAndThePageHearsTheRootItself) {
    // Declared ahead of the watch: its thread uses them until the watch ends.
    ReadGate gate;
    std::atomic<std::size_t> seen{0};
    std::atomic<int> reads_after_hold{-1};
    Watched w;
    w.tree.folder("many");
    w.tree.file("keep/old_name.txt");
    w.tree.file("gone_name.txt");
    build_index(*w.search, w.tree.root());
    // Once the gate opens, the reader waits after its first read until the page has heard it, as a reader
    // kept from running on a loaded machine does: what it read before the overflow is reported on its own.
    w.state.watcher_options.before_read = [gated = gate.options().before_read, page = w.shared_page, &seen,
                                           &reads_after_hold] {
        gated();
        if (reads_after_hold >= 0 && ++reads_after_hold == 2) page->next(seen, 20000ms);
    };
    ASSERT_TRUE(w.watch(w.tree.root()).has_value());
    wait_covered(w.page, w.tree, "many");
    wait_covered(w.page, w.tree, "keep");
    const int files = files_past_the_queue();
    seen = w.page.count();
    // Below the root: the events read before the overflow never name the root, so the report of the
    // walk after it is the only one that does.
    gate.hold([&] { w.tree.file("many/hold"); });
    for (int i = 0; i < files; ++i)
        w.tree.file("many/f" + std::to_string(i));
    // Lost with the overflow: a new folder with a file, and two files gone.
    w.tree.file("made/deeper/fresh_name.txt");
    fs::remove(w.tree.at("keep/old_name.txt"));
    fs::remove(w.tree.at("gone_name.txt"));
    reads_after_hold = 0;
    gate.set(false);

    // A report names the watched folder itself (not its parent); by then the index has caught up.
    const std::string root_item = "\"" + w.tree.root() + "\"";
    bool root_reported = false;
    for (std::size_t at = seen; !root_reported;) {
        const auto report = w.page.next(at++, 20000ms);
        ASSERT_TRUE(report) << "no report of the root";
        EXPECT_EQ(report->payload.find("\"" + fs::path(w.tree.root()).parent_path().string() + "\""),
                  std::string::npos);
        root_reported = report->payload.find(root_item) != std::string::npos;
    }
    struct Case {
        std::string query;
        std::size_t hits;
    };
    const Case cases[] = {
        {"fresh_name", 1}, {"made deeper", 2}, {"old_name", 0}, {"gone_name", 0}, {"f" + std::to_string(files - 1), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto answer = files::search_paths(*w.search, w.tree.root(), c.query, 200);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(answer->hits.size(), c.hits);
    }
    // The folder made while events were lost is watched from now on.
    wait_covered(w.page, w.tree, "made/deeper");
}

TEST(FolderWatch, WatchAndUnwatch) {
    Watched w;
    w.tree.folder("src");
    files::unwatch_folder(w.state);  // with no watch: nothing to do
    ASSERT_TRUE(w.watch(w.tree.root()).has_value());
    const files::FolderWatch* first = w.state.watch.get();
    ASSERT_TRUE(w.watch(w.tree.root()).has_value());
    EXPECT_EQ(w.state.watch.get(), first);  // the same path keeps the watch
    ASSERT_TRUE(w.watch(w.tree.root() + "/").has_value());
    EXPECT_NE(w.state.watch.get(), first);  // another spelling restarts it
    EXPECT_EQ(w.state.watch->path, w.tree.root() + "/");
    wait_covered(w.page, w.tree, "src");

    files::unwatch_folder(w.state);
    EXPECT_EQ(w.state.watch, nullptr);
    const std::size_t seen = w.page.count();
    w.tree.file("src/after.txt");
    EXPECT_FALSE(w.page.next(seen, 500ms));
}

TEST(FolderWatch, AWatchThatCannotStartLeavesNone) {
    Watched w;
    ASSERT_TRUE(w.watch(w.tree.root()).has_value());
    w.state.watcher_options.add_watch = [](int, const char*, std::uint32_t) {
        errno = ENOSPC;
        return -1;
    };
    const Status refused = w.watch(w.tree.at(""));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "inotify watch limit reached (os error 28)");
    EXPECT_EQ(w.state.watch, nullptr);  // the earlier watch was stopped too
    const Status missing = w.watch(w.tree.at("missing"));
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace qv::test
