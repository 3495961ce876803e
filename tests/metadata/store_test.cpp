// The catalog files and the cache over them: reading once, what does not read, files of another host,
// the move of the legacy metadata.json, and writes that neither hold lookups up nor land out of order.
#include "metadata/catalog_store.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "connections/connections_fixture.hpp"
#include "core/json/json.hpp"
#include "core/store/file_store.hpp"
#include "metadata/lookups.hpp"

namespace qv::test {
namespace {

using metadata::Catalog;
using metadata::ColumnInfo;
using metadata::MetadataStatus;

// The user and time are fixed, so two calls with the same arguments give equal catalogs. Tests
// rely on this to rebuild the expected catalog instead of keeping a copy.
Catalog catalog_of(std::string connection_id, std::string host, std::initializer_list<std::string_view> names) {
    Catalog c;
    c.source = metadata::MetadataSource{std::move(connection_id), "Pod", std::move(host), "me", 1700000000};
    for (const auto name : names)
        c.tables.push_back({std::string(name), "AP", ""});
    return c;
}

// Each test gets its own fixture object, and with it an empty cache_. What a test sees through
// status() comes by way of that cache, while file_catalog() reads the disk, so the two can be
// checked against each other.
class CatalogStoreTest : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        // The address has a capital letter and a path on purpose: the key is
        // "fusion:pod.example.com", with the host in lower case and the path dropped.
        pod_ = add(input("Pod", "https://Pod.example.com/fscmUI"));
    }

    std::filesystem::path folder() const { return data_path() / "metadata"; }
    // The file name is the key with its colon turned into an underscore, plus ".json".
    std::filesystem::path pod_file() const { return folder() / "fusion_pod.example.com.json"; }
    std::filesystem::path legacy() const { return data_path() / "metadata.json"; }
    static std::string key() { return "fusion:pod.example.com"; }

    // The first call for a key loads it into cache_, so calling this is itself a step in a test:
    // later changes to the file no longer show.
    MetadataStatus status() {
        auto s = metadata::catalog_status(dir(), cache_, pod_);
        EXPECT_TRUE(s) << s.error();
        return s.value_or(MetadataStatus{});
    }
    // Goes round cache_ and parses what is on disk now. A parse failure is reported and then reads
    // as an empty catalog.
    Catalog file_catalog(const std::filesystem::path& file) const {
        auto parsed = json::parse_text<Catalog>(read(file));
        EXPECT_TRUE(parsed) << parsed.error();
        return parsed.value_or(Catalog{});
    }
    std::string status_json() { return json::to_json(status(), json::Layout::Compact); }

    connections::Connection pod_;
    metadata::MetadataCache cache_;
};

// Asking for the status creates the folder but no file. The empty answer is cached like a real
// one, which is why the cache holds one entry afterwards.
TEST_F(CatalogStoreTest, AMissingFileIsTheEmptyCatalogAndStaysMissing) {
    EXPECT_EQ(status_json(), R"({"source":null,"tableCount":0,"key":"fusion:pod.example.com"})");
    EXPECT_TRUE(std::filesystem::is_directory(folder()));
    EXPECT_FALSE(std::filesystem::exists(pod_file()));
    EXPECT_EQ(cache_.catalogs.size(), 1u);

    // A connection without a key touches neither the cache nor the disk.
    connections::Connection blank = pod_;
    blank.kind = "atp";
    // A schema of blanks gives no key, so the status shows a null key.
    blank.atp_schema = "  ";
    auto none = metadata::catalog_status(dir(), cache_, blank);
    ASSERT_TRUE(none);
    EXPECT_EQ(json::to_json(*none, json::Layout::Compact), R"({"source":null,"tableCount":0,"key":null})");
    EXPECT_EQ(cache_.catalogs.size(), 1u);
}

// The JSON is cut off in the middle of the array. Two status calls and a search must all answer as
// if the catalog were empty, with a single report between them.
TEST_F(CatalogStoreTest, AFileIsReadOnceAndWhatDoesNotReadIsReportedOnce) {
    put(pod_file(), "{\"tables\": [");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(status().table_count, 0u);
    EXPECT_EQ(status().table_count, 0u);
    auto searched = metadata::search_catalog(dir(), cache_, pod_, "AP", 5);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(searched);
    EXPECT_EQ(err.find("[store] Failed to parse "), 0u) << err;
    // Looking from position 1 skips the report found at 0, so a second one anywhere in the output
    // would be caught.
    EXPECT_EQ(err.find("[store]", 1), std::string::npos) << err;
    EXPECT_EQ(read(pod_file()), "{\"tables\": [");  // left for the next store to replace

    // Later changes to the file are not seen: the cache holds the key now.
    put(pod_file(), json::to_json(catalog_of(pod_.id, "pod.example.com", {"A"}), json::Layout::Pretty));
    EXPECT_EQ(status().table_count, 0u);
}

// The link points at a readable catalog of the right host with two tables. A count of 0 therefore
// shows that the link was not followed; following it would give 2.
TEST_F(CatalogStoreTest, AFileReplacedByALinkIsNeitherReadThroughNorCopiedAside) {
    const std::filesystem::path elsewhere = data_path() / "elsewhere.json";
    const std::string foreign = json::to_json(catalog_of(pod_.id, "pod.example.com", {"A", "B"}), json::Layout::Pretty);
    put(elsewhere, foreign);
    // No lookup has run yet to create the folder, and the link cannot be made without it.
    std::filesystem::create_directories(folder());
    std::filesystem::create_symlink(elsewhere, pod_file());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(status().table_count, 0u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("[store] Failed to read " + pod_file().string() + ": not a regular file"), 0u) << err;

    // Storing has to replace the link itself. Writing through it would change elsewhere.json,
    // which is compared with its first content below.
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), catalog_of(pod_.id, "pod.example.com", {"C"})));
    EXPECT_FALSE(std::filesystem::is_symlink(pod_file()));
    EXPECT_EQ(file_catalog(pod_file()), catalog_of(pod_.id, "pod.example.com", {"C"}));
    EXPECT_EQ(read(elsewhere), foreign);
    // symlink_status looks at the path itself, so even a dangling link left under the ".bad" name
    // would be noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pod_file().string() + ".bad")));
}

TEST_F(CatalogStoreTest, AFileOfAnotherHostIsNotThisKeysCatalog) {
    // "pod.example.com" and "pod_example.com" share one file name.
    put(pod_file(), json::to_json(catalog_of("other", "POD_example.com", {"A", "B"}), json::Layout::Pretty));
    ::testing::internal::CaptureStderr();
    const MetadataStatus s = status();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The file parses, but its source names another host, so neither its source nor its two tables
    // may show up under this key.
    EXPECT_FALSE(s.source);
    EXPECT_EQ(s.table_count, 0u);
    EXPECT_EQ(err, "[metadata] " + pod_file().string() +
                       " holds the catalog of POD_example.com, not of fusion:pod.example.com \u2014 treating it as "
                       "missing\n");

    // The key's own host in another letter case is its own catalog.
    metadata::MetadataCache fresh;
    put(pod_file(), json::to_json(catalog_of(pod_.id, "POD.Example.com", {"A", "B"}), json::Layout::Pretty));
    // A fresh cache is needed because cache_ already holds the empty answer for this key and would
    // not read the file again.
    auto own = metadata::catalog_status(dir(), fresh, pod_);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->table_count, 2u);
}

// Columns are stored for "A" first, so that the second store has something to drop. Both the file
// and the cache entry must then show the new catalog alone, with nothing merged in from the old
// one.
TEST_F(CatalogStoreTest, StoringReplacesFileAndEntryWhole) {
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), catalog_of(pod_.id, "Pod.example.com", {"A", "B"})));
    auto file = metadata::catalog_file_path(dir(), key());
    ASSERT_TRUE(file);
    auto stored = metadata::store_table_columns(dir(), cache_, key(), "A", {{"ID", "NUMBER", "", 1}}, *file);
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(file_catalog(pod_file()).columns.tables.size(), 1u);

    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), catalog_of(pod_.id, "Pod.example.com", {"C"})));
    EXPECT_EQ(status().table_count, 1u);
    EXPECT_EQ(file_catalog(pod_file()), catalog_of(pod_.id, "Pod.example.com", {"C"}));
    auto columns = metadata::cached_table_columns(dir(), cache_, key(), "A");
    // Having no columns is a successful answer with an empty optional, not an error.
    ASSERT_TRUE(columns);
    EXPECT_FALSE(columns->columns);  // the column lists went with the old catalog
    EXPECT_FALSE(columns->listed);
}

// The lower-case name is reported as listed, yet gets no columns, because the lists are looked up
// by the exact name. The stored list is empty on purpose, to tell "cached and empty" from "not
// cached".
TEST_F(CatalogStoreTest, ColumnsAreFoundByExactNameButListedInAnyAsciiCase) {
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), catalog_of(pod_.id, "pod", {"PER_ALL_PEOPLE_F"})));
    auto file = metadata::catalog_file_path(dir(), key());
    ASSERT_TRUE(metadata::store_table_columns(dir(), cache_, key(), "PER_ALL_PEOPLE_F", {}, *file));
    auto lower = metadata::cached_table_columns(dir(), cache_, key(), "per_all_people_f");
    ASSERT_TRUE(lower);
    EXPECT_TRUE(lower->listed);
    EXPECT_FALSE(lower->columns);
    auto exact = metadata::cached_table_columns(dir(), cache_, key(), "PER_ALL_PEOPLE_F");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->columns, std::vector<ColumnInfo>{});  // an empty list is a cached answer too
}

// The legacy file's connection id decides where it goes: with pod_'s id it moves to the pod's key,
// with a deleted connection's id it is discarded, although both files name the host "x". A file
// without tables, without a source or with broken JSON is discarded as well. The legacy file is
// gone after each case.
TEST_F(CatalogStoreTest, TheLegacyFileMovesToItsKeyOrIsDiscarded) {
    // The connection is added and then deleted, so its id is a real one that no longer exists.
    const auto gone = add(input("Gone", "https://gone.example.com"));
    ASSERT_TRUE(connections::delete_connection(dir(), gone.id));
    const std::string moved = "[metadata] migrating metadata.json (3 tables) to fusion:pod.example.com\n";
    const std::string discarded = "[metadata] discarding metadata.json \u2014 its connection is gone\n";
    struct Case {
        std::string name;
        std::string legacy;
        std::string lines;  // what standard error shows, after any "[store] " line
        std::size_t tables;
    };
    const Case cases[] = {
        {"live connection", json::to_json(catalog_of(pod_.id, "x", {"A", "B", "C"}), json::Layout::Pretty), moved, 3},
        {"deleted connection", json::to_json(catalog_of(gone.id, "x", {"A"}), json::Layout::Pretty), discarded, 0},
        {"no tables", json::to_json(catalog_of(pod_.id, "x", {}), json::Layout::Pretty), discarded, 0},
        {"no source", R"({"tables":[{"name":"A"}]})", discarded, 0},
        {"does not parse", "{", discarded, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder and the cache start afresh for each case; otherwise the catalog moved by the
        // first case would answer for the later ones.
        std::filesystem::remove_all(folder());
        metadata::MetadataCache cache;
        put(legacy(), c.legacy);
        ::testing::internal::CaptureStderr();
        auto s = metadata::catalog_status(dir(), cache, pod_);
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(s) << s.error();
        // Drops the store's own first line, as printed for JSON that does not parse. Without a
        // newline, find gives npos, npos + 1 wraps to 0, and nothing is erased.
        if (err.starts_with("[store] ")) err.erase(0, err.find('\n') + 1);
        EXPECT_EQ(err, c.lines);
        EXPECT_EQ(s->table_count, c.tables);
        EXPECT_FALSE(std::filesystem::exists(legacy()));
        EXPECT_EQ(std::filesystem::exists(pod_file()), c.tables > 0);
        if (c.tables > 0) {
            // The catalogs are compared after parsing, so the layout of the moved file does not
            // matter.
            EXPECT_EQ(file_catalog(pod_file()), *json::parse_text<Catalog>(c.legacy));
        }
    }
}

// The failure is passed to the caller instead of being shown as an empty catalog. The legacy file
// stays and nothing is cached, so the next access tries the move again.
TEST_F(CatalogStoreTest, AFailedMoveKeepsTheLegacyFileForTheNextAccess) {
    put(legacy(), json::to_json(catalog_of(pod_.id, "x", {"A"}), json::Layout::Pretty));
    std::filesystem::create_directories(folder() / "fusion_pod.example.com.json.tmp");  // the write cannot start
    auto s = metadata::catalog_status(dir(), cache_, pod_);
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().starts_with("Failed to write " + pod_file().string() + ".tmp: ")) << s.error();
    EXPECT_TRUE(std::filesystem::exists(legacy()));
    // An entry cached here would answer the next call, and the move would not be retried.
    EXPECT_TRUE(cache_.catalogs.empty());

    // Removes the directory that blocks the temporary file, so the second attempt can succeed.
    std::filesystem::remove_all(folder());
    ASSERT_TRUE(metadata::catalog_status(dir(), cache_, pod_));
    EXPECT_FALSE(std::filesystem::exists(legacy()));
    EXPECT_EQ(status().table_count, 1u);
}

// Covers both orders: a store while the legacy file still waits, and a legacy file that turns up
// when the key already has its own. In both cases "OLD" must not survive.
TEST_F(CatalogStoreTest, TheLegacyFileNeverReplacesANewerCatalog) {
    // A load in this run: the store moves the legacy catalog first, then writes over it.
    put(legacy(), json::to_json(catalog_of(pod_.id, "x", {"OLD"}), json::Layout::Pretty));
    const Catalog fresh = catalog_of(pod_.id, "Pod.example.com", {"NEW1", "NEW2"});
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), fresh));
    EXPECT_FALSE(std::filesystem::exists(legacy()));
    EXPECT_EQ(status().table_count, 2u);
    EXPECT_EQ(file_catalog(pod_file()), fresh);

    // A key that already has its own file (written by an earlier run) keeps it.
    metadata::MetadataCache next_run;
    put(legacy(), json::to_json(catalog_of(pod_.id, "x", {"OLD"}), json::Layout::Pretty));
    ::testing::internal::CaptureStderr();
    auto s = metadata::catalog_status(dir(), next_run, pod_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[metadata] discarding metadata.json \u2014 fusion:pod.example.com already has its own catalog\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->table_count, 2u);
    EXPECT_FALSE(std::filesystem::exists(legacy()));
    EXPECT_EQ(file_catalog(pod_file()), fresh);
}

// Holding the file's lock keeps the column write waiting, while status, search and column lookups
// must still return from the cache. If a lookup waited for the write, this test would hang, since
// the lock is released further down.
TEST_F(CatalogStoreTest, LookupsAreNotHeldUpByAColumnWrite) {
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), catalog_of(pod_.id, "pod", {"A", "B"})));
    const auto file = *metadata::catalog_file_path(dir(), key());
    // Declared outside the block so that the lock goes first, even when an ASSERT returns early.
    // The destructor of a future from std::async waits for its task, and that task waits for the
    // lock.
    std::future<Result<Status>> storing;
    {
        auto slow_disk = store::lock_store_file(file);  // the file write waits behind this
        storing = std::async(std::launch::async, [&] {
            return metadata::store_table_columns(dir(), cache_, key(), "A", {{"ID", "NUMBER", "", 1}}, file);
        });
        // The list reaches the cache before the file write starts.
        for (int i = 0; i < 500; ++i) {
            // Polls for about a second at most and then goes on without failing; the checks below
            // decide.
            auto seen = metadata::cached_table_columns(dir(), cache_, key(), "A");
            if (seen && seen->columns) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Shows that the write is still waiting. Had it finished already, the lookups below would
        // prove nothing about being held up.
        EXPECT_EQ(storing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        EXPECT_EQ(status().table_count, 2u);
        auto found = metadata::search_catalog(dir(), cache_, pod_, "b", 5);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->size(), 1u);
        // The new list is in the cache but not yet on disk, where the catalog from the first store
        // still stands.
        EXPECT_TRUE(file_catalog(pod_file()).columns.tables.empty());
    }
    // The lock is released by now, so the write can finish; calling get() inside the block would
    // wait for ever.
    auto stored = storing.get();
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(file_catalog(pod_file()).columns.tables.count("A"), 1u);
}

TEST_F(CatalogStoreTest, AnOlderSnapshotNeverReplacesANewerOne) {
    ASSERT_TRUE(metadata::store_catalog(dir(), cache_, key(), catalog_of(pod_.id, "pod", {"A", "B"})));
    const auto file = *metadata::catalog_file_path(dir(), key());
    const Catalog reloaded = catalog_of(pod_.id, "pod", {"C"});
    // Outside the block for the same reason as above: the futures must outlive the lock.
    std::vector<std::future<Status>> writers;
    {
        auto slow_disk = store::lock_store_file(file);
        // Returns once the table's column list shows in the cache, or after about a second without
        // it. This puts the column stores in a known order although their file writes are all held
        // back.
        const auto wait_for_list = [&](std::string_view table) {
            for (int i = 0; i < 500; ++i) {
                auto seen = metadata::cached_table_columns(dir(), cache_, key(), table);
                if (seen && seen->columns) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        };
        for (const std::string table : {"A", "B"}) {
            // table is captured by value, because the loop variable ends with each pass while the
            // task is still running.
            writers.push_back(std::async(std::launch::async, [&, table]() -> Status {
                auto r = metadata::store_table_columns(dir(), cache_, key(), table, {{"ID", "NUMBER", "", 1}}, file);
                // Turns an outer error into a failed Status, so that column writes and the catalog
                // store fit in one vector of futures.
                return r ? *r : fail(r.error());
            }));
            wait_for_list(table);
        }
        // A reload after both snapshots were taken: whatever order the writes run in, it is what stays.
        writers.push_back(
            std::async(std::launch::async, [&] { return metadata::store_catalog(dir(), cache_, key(), reloaded); }));
        // Gives the reload time to start and queue behind the lock. Nothing checks that it got
        // there, and the expected result is the same if it comes later.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (auto& w : writers)
        EXPECT_TRUE(w.get());
    // The reloaded catalog has no column lists, so a late write of the "A" or "B" snapshot would
    // show up as a difference here.
    EXPECT_EQ(file_catalog(pod_file()), reloaded);
    EXPECT_EQ(status().table_count, 1u);

    // Two column writes in flight: the file ends with both lists, whichever writes last.
    writers.clear();
    {
        auto slow_disk = store::lock_store_file(file);
        // "D" is not in the reloaded catalog, which holds just "C", yet its column list is stored
        // and counted all the same.
        for (const std::string table : {"C", "D"}) {
            writers.push_back(std::async(std::launch::async, [&, table]() -> Status {
                auto r = metadata::store_table_columns(dir(), cache_, key(), table, {}, file);
                return r ? *r : fail(r.error());
            }));
            for (int i = 0; i < 500; ++i) {
                auto seen = metadata::cached_table_columns(dir(), cache_, key(), table);
                // The lists stored here are empty, but the optional is set, so the wait ends as it
                // would for a filled list. "D" starts after the list of "C" is in the cache, so
                // its snapshot holds both.
                if (seen && seen->columns) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    for (auto& w : writers)
        EXPECT_TRUE(w.get());
    // If the earlier snapshot, with "C" alone, could land last, this count would be 1.
    EXPECT_EQ(file_catalog(pod_file()).columns.tables.size(), 2u);
}

}  // namespace
}  // namespace qv::test
