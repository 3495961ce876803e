/*
 * Tests the store functions that find paths in a data directory, read JSON records from files and
 * save them by writing a temporary file that then replaces the target. Each test works under a
 * temporary root from the fixture and judges the store by what is left on disk: bytes, modes and
 * stray files, along with the exact error and log texts. Later tests make saves fail, run them
 * from many threads at once, and kill a process in the middle of saving. Some change state of the
 * whole process, such as the captured stderr, a signal action and a file size limit, and must put
 * it back before they go on.
 */
#include "core/store/file_store.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "core/json/sample_records.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened, so a test that must tell a missing file
// from an empty one also checks that it exists. It follows links, unlike the store's own readers.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces any content already there. The stream is a temporary that closes at the end of the
// statement, so the bytes are in the file before the caller's next step.
void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Keeps only the permission bits. The struct starts zeroed, so a path that does not exist gives 0,
// which matches no mode the tests expect.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

Sample sample(std::string id) {
    Sample s;
    s.id = std::move(id);
    s.name = "n";
    return s;
}

// Drops the value and keeps the error, so that a load-change-save can stand in one list with a
// plain write, both as functions returning Status.
template <class T>
Status status_of(const Result<T>& r) {
    if (!r) return fail(r.error());
    return {};
}

// The smallest record the store can hold. Its field has a default, and the concurrent test relies
// on that: its first update finds no file and counts up from 0.
struct Counter {
    std::uint64_t n = 0;
    static constexpr std::string_view json_name = "Counter";
    static constexpr auto json_fields() { return std::tuple{json::defaulted("n", &Counter::n)}; }
};

using FileStore = TempDataDirTest;

TEST_F(FileStore, PathsLiveInPrivateFoldersOfTheDataDirectory) {
    // Asking for a path creates the folder, with mode 0700, but not the file: the mode check below
    // passes before anything has been saved.
    auto file = store::store_file_path(dir(), "settings.json");
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, data_path() / "settings.json");
    EXPECT_EQ(mode_of(data_path()), 0700u);
    EXPECT_FALSE(fs::exists(*file));

    // The same holds one level down: the named subfolder is made private too, while the last part
    // is only joined to the path.
    auto buffer = store::store_dir_path(dir(), "session", "placeholder");
    ASSERT_TRUE(buffer) << buffer.error();
    EXPECT_EQ(*buffer, data_path() / "session" / "placeholder");
    EXPECT_EQ(mode_of(data_path() / "session"), 0700u);

    // The suffix is added to the whole file name, giving settings.json.tmp and not settings.tmp. A
    // path that ends in a slash has no file name, so "store" takes its place.
    EXPECT_EQ(store::temp_file_path("/a/settings.json"), fs::path("/a/settings.json.tmp"));
    EXPECT_EQ(store::temp_file_path("/a/"), fs::path("/a/store.tmp"));
}

TEST_F(FileStore, PathErrorsNameWhatFailed) {
    // A data directory whose resolver fails: both path functions must pass on its reason behind
    // the same prefix.
    store::DataDir nowhere([]() -> Result<fs::path> { return fail("no home folder"); });
    EXPECT_EQ(store::store_file_path(nowhere, "x.json").error(), "Failed to resolve app data dir: no home folder");
    EXPECT_EQ(store::store_dir_path(nowhere, "metadata", "x.json").error(),
              "Failed to resolve app data dir: no home folder");

    // With a plain file as the parent, no folder can be made below it. The two functions word this
    // differently: one speaks of the app data dir, the other gives the full path of the subfolder.
    write_file(root_ / "plain", "x");
    auto under_file = store::DataDir::at(root_ / "plain" / "app");
    EXPECT_EQ(store::store_file_path(under_file, "x.json").error(),
              "Failed to create app data dir: Not a directory (os error 20)");
    EXPECT_EQ(store::store_dir_path(under_file, "session", "x").error(),
              "Failed to create " + (root_ / "plain" / "app" / "session").string() + ": Not a directory (os error 20)");

    // A file where the folder belongs is no folder.
    fs::create_directories(data_path());
    write_file(data_path() / "session", "x");
    auto blocked = store::store_dir_path(dir(), "session", "x");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(),
              "Failed to create " + (data_path() / "session").string() + ": File exists (os error 17)");
}

TEST_F(FileStore, MissingFileGivesTheDefaultSilentlyAndCreatesNothing) {
    // This call already creates the data folder, so only the file itself is missing in the reads
    // below.
    const fs::path file = *store::store_file_path(dir(), "history.json");
    ::testing::internal::CaptureStderr();
    // A missing file is a normal first start and no fault: even the strict reader gives the
    // default record instead of an error, and neither reader logs anything.
    EXPECT_EQ(store::read_json_or_default<Sample>(file), Sample{});
    auto strict = store::read_json_strict<Sample>(file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(strict);
    EXPECT_EQ(*strict, Sample{});
    EXPECT_FALSE(fs::exists(file));
}

// Every file in the data directory with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Directory order is unspecified, so the map sorts by name and makes two snapshots comparable.
    // Subfolders are not entered.
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        out[entry.path().filename().string()] = read_file(entry.path());
    return out;
}

TEST_F(FileStore, UnreadableFilesFallBackWithOneLineAndTheSaveThatReplacesThemKeepsACopy) {
    struct Case {
        std::string_view bytes;
        std::string message;  // after "<path>: "
        bool parse;           // a parse failure (else a read failure)
    };
    const Case cases[] = {
        {"{", "EOF while parsing an object at line 1 column 1", true},
        {"", "EOF while parsing a value at line 1 column 0", true},
        {"\xEF\xBB\xBF{\"id\":\"a\",\"name\":\"b\"}", "expected value at line 1 column 1", true},
        {"{\"id\":\"a\",\"name\":\"b\"}\n}", "trailing characters at line 2 column 1", true},
        {"{\"id\":\"\xff\"}", "stream did not contain valid UTF-8", false},
    };
    const fs::path file = *store::store_file_path(dir(), "settings.json");
    fs::path bad = file;
    bad += ".bad";
    // Both ways of saving: a load-change-save, and a writer that replaces the file without reading it.
    const std::function<Status()> saves[] = {
        [&] {
            return status_of(store::update_json<Sample>(file, [](Sample& s) {
                s = sample("fresh");
                return Status{};
            }));
        },
        [&] { return store::write_json_atomic(file, sample("fresh")); },
    };
    // Both ways of saving must treat every kind of bad content alike, so each of the two runs
    // through all five cases.
    for (const auto& save : saves) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.message);
            // Removes the copy left by the case before, so that a copy found after the save can
            // only come from this one.
            fs::remove(bad);
            write_file(file, c.bytes);
            const std::string prefix = (c.parse ? "Failed to parse " : "Failed to read ") + file.string() + ": ";

            const auto before = snapshot(data_path());
            ::testing::internal::CaptureStderr();
            // The lenient reader logs the reason and goes on with defaults; the strict one returns
            // the same reason as its error and leaves the choice to the caller.
            EXPECT_EQ(store::read_json_or_default<Sample>(file), Sample{});
            EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                      "[store] " + prefix + c.message + " — using defaults\n");
            EXPECT_EQ(store::read_json_strict<Sample>(file).error(), prefix + c.message);
            EXPECT_EQ(snapshot(data_path()), before);  // reading never writes

            ::testing::internal::CaptureStderr();
            ASSERT_TRUE(save());
            const std::string log = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(store::read_json_strict<Sample>(file)->id, "fresh");
            if (c.bytes.empty()) {  // nothing to keep
                EXPECT_FALSE(fs::exists(bad));
                continue;
            }
            EXPECT_EQ(read_file(bad), c.bytes);
            // Searches for the line instead of comparing the whole log, so other lines logged
            // during the save do not matter.
            EXPECT_NE(log.find("[store] Replacing the unreadable " + file.string() + "; its old content is kept as " +
                               bad.string() + "\n"),
                      std::string::npos)
                << log;
            // The file reads now: the next save leaves the copy alone.
            write_file(bad, "older copy");
            ASSERT_TRUE(save());
            EXPECT_EQ(read_file(bad), "older copy");
        }
    }
}

// A link or a FIFO at a store path is never read through: it reads as unreadable, no ".bad" copy is made
// of what it points to, and the save replaces the link itself, leaving its target as it was.
TEST_F(FileStore, ALinkOrAFifoAtAStorePathIsNeverReadThroughNorCopied) {
    const fs::path file = *store::store_file_path(dir(), "settings.json");
    fs::path bad = file;
    bad += ".bad";
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    struct Case {
        std::string_view what;
        // Runs after the target has been written. It returns nothing because a gtest ASSERT can
        // only be used in a function returning void.
        std::function<void()> plant;
        fs::path target;  // the link's target, which must stay as it was; empty for none
        std::string target_bytes;
    };
    const std::string record = "{\"id\":\"elsewhere\",\"name\":\"n\"}";
    // A reader that followed the dangling link would take it for a missing file and give defaults
    // without a word. One that simply opened the FIFO would block, since no process has it open
    // for writing.
    const Case cases[] = {
        {"a link to a file holding a record", [&] { fs::create_symlink(outside / "record.json", file); },
         outside / "record.json", record},
        {"a link to a file that is no record", [&] { fs::create_symlink(outside / "secret.txt", file); },
         outside / "secret.txt", "not json, and nobody else's business"},
        {"a dangling link", [&] { fs::create_symlink(outside / "missing.json", file); }, {}, {}},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // fs::remove takes away the link or FIFO itself and never a link's target, so this clears
        // the last case without touching the outside folder.
        fs::remove(file);
        fs::remove(bad);
        if (!c.target.empty()) write_file(c.target, c.target_bytes);
        c.plant();

        ::testing::internal::CaptureStderr();
        EXPECT_EQ(store::read_json_or_default<Sample>(file), Sample{});
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "[store] Failed to read " + file.string() + ": not a regular file — using defaults\n");

        ::testing::internal::CaptureStderr();
        ASSERT_TRUE(store::update_json<Sample>(file, [](Sample& s) {
            s = sample("fresh");
            return Status{};
        }));
        ::testing::internal::GetCapturedStderr();
        EXPECT_FALSE(fs::is_symlink(file));
        EXPECT_EQ(store::read_json_strict<Sample>(file)->id, "fresh");
        // symlink_status does not follow links, so even a dangling link under the ".bad" name
        // would count as existing and fail the check.
        EXPECT_FALSE(fs::exists(fs::symlink_status(bad)));
        if (!c.target.empty()) {
            EXPECT_EQ(read_file(c.target), c.target_bytes);
        }
    }
}

TEST_F(FileStore, WritesPrettyPrivateFilesAndReplacesAStaleTemporaryFile) {
    const fs::path file = *store::store_file_path(dir(), "layout.json");
    // Private files use the fixed name "<name>.tmp", so a leftover from a killed run sits exactly
    // where the next save writes. It must be overwritten and not block the save.
    write_file(store::temp_file_path(file), "left by an interrupted run");
    ASSERT_TRUE(store::write_json_atomic(file, sample("a")));
    EXPECT_EQ(read_file(file), json::to_json(sample("a"), json::Layout::Pretty));
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_FALSE(fs::exists(store::temp_file_path(file)));
    EXPECT_EQ(*store::read_json_strict<Sample>(file), sample("a"));

    // A file saved where the user chose keeps the mode of the file it replaces.
    const fs::path shared = root_ / "export.json";
    // The mode is set outright because that of a new file depends on the umask. 0644 also differs
    // from the 0600 of private files, so the check below can tell the two modes apart.
    write_file(shared, "old");
    ::chmod(shared.c_str(), 0644);
    write_file(store::temp_file_path(shared), "a file of the user's");
    // In a folder of the user's, "<name>.tmp" may be a real file. This mode therefore writes
    // through a fresh name, where the private mode takes the fixed one.
    ASSERT_TRUE(store::write_file_atomic(shared, "new", store::FileMode::KeepOrDefault));
    EXPECT_EQ(mode_of(shared), 0644u);
    EXPECT_EQ(read_file(shared), "new");
    // Its neighbour called "<name>.tmp" is the user's own and stays; no temporary file is left.
    EXPECT_EQ(read_file(store::temp_file_path(shared)), "a file of the user's");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 3);  // app dir, file, .tmp
}

TEST_F(FileStore, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    const fs::path file = *store::store_file_path(dir(), "history.json");
    ASSERT_TRUE(store::write_json_atomic(file, sample("old")));
    const std::string before = read_file(file);

    // The temporary file cannot grow past a small size limit.
    Sample big = sample("new");
    // 1000 tags of 100 bytes make at least 100,000 bytes of JSON, far past the 4096 allowed below.
    big.tags.assign(1000, std::string(100, 'x'));
    struct sigaction ignore {
    }, previous{};
    // By default SIGXFSZ ends the process when a write passes the limit. With the signal ignored,
    // the write fails with EFBIG instead and the store can report it.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old_limit{};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered. A process may raise that again up to its hard limit, so the
    // old value can be restored without privileges.
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The result is only kept here and judged after the limit and the signal action are back. An
    // ASSERT in between would leave the test early with both still changed for the tests that
    // follow.
    auto written = store::write_json_atomic(file, big);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              "Failed to write " + store::temp_file_path(file).string() + ": File too large (os error 27)");
    EXPECT_EQ(read_file(file), before);
    EXPECT_FALSE(fs::exists(store::temp_file_path(file)));

    // A target that cannot be replaced: the error names it, and the temporary file is gone.
    const fs::path blocked = data_path() / "blocked.json";
    // A file cannot be renamed over a directory, so the temporary file is written in full and only
    // the last step fails. The folder inside keeps the target from being an empty directory that
    // could simply be removed.
    fs::create_directories(blocked / "inside");
    auto replaced = store::write_json_atomic(blocked, sample("x"));
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error(), "Failed to replace " + blocked.string() + ": Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(store::temp_file_path(blocked)));
}

// A caller that words a failed write its own way (the file commands, the tab buffers) reads where it
// failed and the system's words from the error, never from its text.
TEST_F(FileStore, AFailedWriteSaysWhereAndWhy) {
    using Stage = store::WriteError::Stage;
    // The parent folder does not exist, so opening the temporary file already fails. The error
    // therefore has the Write stage and names the temporary file, not the target.
    const fs::path missing = root_ / "no-such-folder" / "x.json";
    auto unwritable = store::write_file_atomic(missing, "x");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().stage, Stage::Write);
    EXPECT_EQ(unwritable.error().file, store::temp_file_path(missing));
    EXPECT_EQ(unwritable.error().error_number, ENOENT);
    EXPECT_EQ(unwritable.error().system_text(), "No such file or directory (os error 2)");
    EXPECT_EQ(unwritable.error().text(), "Failed to write " + store::temp_file_path(missing).string() +
                                             ": No such file or directory (os error 2)");

    // A file the user chose is written through a temporary file of a fresh name, which the error names.
    auto chosen = store::write_file_atomic(missing, "x", store::FileMode::KeepOrDefault);
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().stage, Stage::Write);
    // Only the start is compared, because the part after the dash differs from one write to the
    // next.
    EXPECT_TRUE(chosen.error().file.string().starts_with(store::temp_file_path(missing).string() + "-"));

    const fs::path blocked = root_ / "blocked.json";
    fs::create_directories(blocked / "inside");
    // Once the content is written the two modes fail alike: the error names the target, which is
    // the same for both, and not the temporary file, whose name differs.
    for (const auto mode : {store::FileMode::Private, store::FileMode::KeepOrDefault}) {
        auto replaced = store::write_file_atomic(blocked, "x", mode);
        ASSERT_FALSE(replaced);
        EXPECT_EQ(replaced.error().stage, Stage::Replace);
        EXPECT_EQ(replaced.error().file, blocked);
        EXPECT_EQ(replaced.error().error_number, EISDIR);
        EXPECT_EQ(replaced.error().text(), "Failed to replace " + blocked.string() + ": Is a directory (os error 21)");
    }
    // The one entry is blocked.json. This test asks for no store path, so the data folder is never
    // created, and the failed writes must not have made the missing folder either.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);  // no temporary file
}

TEST_F(FileStore, ConcurrentLoadChangeSaveLosesNoUpdate) {
    const fs::path file = *store::store_file_path(dir(), "counter.json");
    constexpr int kThreads = 8;
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Loading, changing and saving must be one step towards other threads. If two of
                // them both read 5, both would save 6 and one increment would be lost.
                auto r = store::update_json<Counter>(file, [](Counter& c) {
                    ++c.n;
                    return Status{};
                });
                ASSERT_TRUE(r) << r.error();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // 8 threads with 40 updates each must give exactly 320; any lost update leaves the count
    // lower.
    EXPECT_EQ(store::read_json_strict<Counter>(file)->n, std::uint64_t{kThreads * kEach});
}

// Version v of the record the writer child keeps saving.
Sample version(std::uint64_t v) {
    // Everything that varies comes from v, and v itself is stored in at. A reader can thus rebuild
    // the record it should have found, and a mix of two versions would not match. The 300 tags
    // make the file several kilobytes long, so that a kill has more of a write to interrupt.
    Sample s = sample(std::to_string(v));
    s.at = v;
    s.tags.assign(300, "payload-" + std::to_string(v));
    return s;
}

TEST_F(FileStore, AWriterKilledAtAnyMomentLeavesAWholeVersion) {
    const fs::path file = *store::store_file_path(dir(), "session.json");
    // Puts a whole version in place first, so the readers below find a file even before the first
    // child has saved.
    ASSERT_TRUE(store::write_json_atomic(file, version(0)));
    // The fixed seed repeats the same delays on each run, though where in a save the kill lands
    // still depends on scheduling.
    std::mt19937 random(12345);
    for (int round = 1; round <= 40; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child never leaves this block: its loop has no end, so it cannot run on into the
        // parent's checks, and only the kill stops it.
        if (child == 0) {
            // Each round writes versions of its own, so progress shows.
            for (std::uint64_t v = round * 1000000ull;; ++v)
                (void)store::write_json_atomic(file, version(v));
        }
        // Let the writer get through one whole save of this round, then kill it at a random moment.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The deadline keeps a child that makes no progress from hanging the test. The loop then
        // just ends, and the last check of the round reports that no save came through.
        while (std::chrono::steady_clock::now() < deadline) {
            auto now = store::read_json_strict<Sample>(file);
            ASSERT_TRUE(now) << now.error();  // a reader never sees a partial file either
            // Round 3 starts at version 3000000, so a lower number is still left from an earlier
            // round, or is the version 0 saved at the start.
            if (now->at && *now->at >= round * 1000000ull) break;
            ::usleep(500);
        }
        ::usleep(std::uniform_int_distribution<unsigned>(0, 8000)(random));
        ::kill(child, SIGKILL);
        // Waiting reaps the child and makes sure that it is gone, so the file can no longer change
        // under the checks below. SIGKILL cannot be caught, so the child had no chance to tidy up.
        int status = 0;
        ::waitpid(child, &status, 0);

        // Whichever version the kill left behind is accepted, as long as the whole record matches
        // the one rebuilt from its own number.
        auto read = store::read_json_strict<Sample>(file);
        ASSERT_TRUE(read) << "round " << round << ": " << read.error();
        ASSERT_TRUE(read->at.has_value());
        EXPECT_EQ(*read, version(*read->at)) << "round " << round;
        EXPECT_GE(*read->at, round * 1000000ull) << "round " << round;  // the writer got through a save
    }
}

}  // namespace
}  // namespace qv::test
