/*
 * Drives the connection operations against a store in the fixture's directory and checks both what
 * each call returns and what the file then holds. Tests build records through add() or write raw
 * JSON with plant(), change them through the operations, then reread them through get_connection,
 * list_connections or stored_text(). State passes between calls through the directory given by
 * dir(), so the order of steps within a test matters: ids come from earlier adds, and text
 * snapshots are taken just before the call that must leave the file alone. The last two tests run
 * the same operations from several threads to show that load, change and save act as one step.
 */
#include "connections/operations.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "connections_fixture.hpp"
#include "core/clock.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using Operations = ConnectionsTest;

TEST_F(Operations, NewConnectionsGetV4IdsAndTheFirstBecomesActive) {
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt).error(), cn::text::kNoActive);
    const auto first = add(input("Dev"));
    const auto second = add(input("Prod"));
    // A UUID in text form is 32 hex digits and 4 hyphens, so 36 characters. Its version digit
    // opens the third group, at index 8 + 1 + 4 + 1 = 14.
    EXPECT_EQ(first.id.size(), 36u);
    EXPECT_EQ(first.id[14], '4');
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(cn::list_connections(dir())->active_id, first.id);
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt)->nickname, "Dev");
    // An id given wins over activeId, and an unknown one is not found even with an active connection.
    EXPECT_EQ(cn::active_connection(dir(), second.id)->nickname, "Prod");
    EXPECT_EQ(cn::active_connection(dir(), std::string_view("nope")).error(), cn::text::kNotFound);

    // Deleting the active one leaves none active until the next creation.
    ASSERT_TRUE(cn::delete_connection(dir(), first.id));
    EXPECT_EQ(cn::list_connections(dir())->active_id, std::nullopt);
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt).error(), cn::text::kNoActive);
    // The second connection is still stored here, so what makes the new one active is the null
    // activeId, not an empty list.
    const auto third = add(input("Test"));
    EXPECT_EQ(cn::list_connections(dir())->active_id, third.id);

    EXPECT_EQ(cn::set_active_connection(dir(), "nope").error(), cn::text::kNotFound);
    ASSERT_TRUE(cn::set_active_connection(dir(), second.id));
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt)->id, second.id);
}

// An activeId that is set counts as taken even when no record matches it, so the add does not
// claim it. The lookup then gives kActiveGone, which tells a dangling id apart from kNoActive,
// where none is set.
TEST_F(Operations, AnActiveIdNamingNoRecordIsKeptAndReported) {
    plant(R"({"activeId":"gone","connections":[]})");
    add(input("Dev"));
    EXPECT_EQ(cn::list_connections(dir())->active_id, "gone");
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt).error(), cn::text::kActiveGone);
}

TEST_F(Operations, RestWritesAreKeptOnlyWhereRestToolsAreOn) {
    auto in = input("Dev");
    in.rest_writes = {true, true, true, true};
    in.mcp_rest = false;
    const auto created = add(in);
    // The four switches were true in the input, yet the record gets the default value because
    // mcp_rest is off.
    EXPECT_EQ(created.rest_writes, cn::RestWrites{});
    in.mcp_rest = true;
    EXPECT_EQ(cn::update_connection(dir(), created.id, in)->rest_writes, (cn::RestWrites{true, true, true, true}));
    // The input still carries four true values from the start. Only mcp_rest changes between the
    // updates, so the switches are cleared in the stored record and not merely hidden, as the
    // reread below confirms.
    in.mcp_rest = false;
    EXPECT_EQ(cn::update_connection(dir(), created.id, in)->rest_writes, cn::RestWrites{});
    EXPECT_EQ(cn::get_connection(dir(), created.id)->rest_writes, cn::RestWrites{});
}

TEST_F(Operations, UpdateClearsTheTokenOnlyWhenServerKindOrSignInChanges) {
    // Each case changes one input that otherwise equals the stored record, so the outcome can be
    // put down to that change.
    struct Case {
        std::string what;
        std::function<void(cn::ConnectionInput&)> change;
        bool keeps_token;
    };
    // The address is compared by scheme, host and port, not as text: 443 is already the port of
    // https, and everything from "#" on is a fragment, so the "@" after it does not move the host.
    // The sign-in type is compared exactly, so "SSO" is a change from "sso".
    const Case cases[] = {
        {"nickname", [](auto& in) { in.nickname = "Renamed"; }, true},
        {"password and switches",
         [](auto& in) {
             in.password = "new";
             in.mcp_data = true;
             in.atp_schema = "s";
         },
         true},
        {"host letter case", [](auto& in) { in.base_url = "https://POD.example.com"; }, true},
        {"path and trailing slash", [](auto& in) { in.base_url = "https://pod.example.com/fscmUI/"; }, true},
        {"explicit default port", [](auto& in) { in.base_url = "https://pod.example.com:443"; }, true},
        {"scheme", [](auto& in) { in.base_url = "http://pod.example.com"; }, false},
        {"host", [](auto& in) { in.base_url = "https://other.example.com"; }, false},
        {"non-default port", [](auto& in) { in.base_url = "https://pod.example.com:8443"; }, false},
        {"to an unparsable URL", [](auto& in) { in.base_url = "not-a-url"; }, false},
        {"another host after a fragment mark",
         [](auto& in) { in.base_url = "https://pod.example.com#@other.example.com"; }, true},
        {"authType", [](auto& in) { in.auth_type = "basic"; }, false},
        {"authType letter case", [](auto& in) { in.auth_type = "SSO"; }, false},
        {"kind", [](auto& in) { in.kind = "oic"; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for each case, since a token dropped by one case would spoil the next.
        // Earlier records stay in the file and are told apart by id.
        const auto created = add(input("Dev", "https://pod.example.com", "sso"));
        ASSERT_TRUE(cn::store_sso_token(dir(), created.id, "token-1", "signed.in@example.com"));
        auto in = input("Dev", "https://pod.example.com", "sso");
        c.change(in);
        auto updated = cn::update_connection(dir(), created.id, in);
        ASSERT_TRUE(updated) << updated.error();
        const auto reread = cn::get_connection(dir(), created.id).value();
        EXPECT_EQ(reread, *updated);
        EXPECT_EQ(reread.sso_token.has_value(), c.keeps_token);
        // The fetch time goes and stays with the token, so neither is ever left without the other.
        EXPECT_EQ(reread.sso_fetched_at.has_value(), c.keeps_token);
        if (c.keeps_token) {
            EXPECT_EQ(reread.sso_token, "token-1");
        }
    }
}

// Where a base URL enters (the page's forms, the assistant's tools), forms that name another host to some
// readers of URLs are refused and nothing is written; one stored before still loads and is fixed by an
// update, which drops the token it held.
TEST_F(Operations, BaseUrlsReadersDisagreeOnAreRefusedWhereTheyEnter) {
    const auto dev = add(input("Dev"));
    const std::string before = stored_text();
    const struct {
        std::string url, refusal;
    } cases[] = {
        {"https://pod.example.com\\@other.example.com", "The URL must not contain \"\\\"."},
        {" https://pod.example.com/a\tb ", "The URL must not contain white space or control characters."},
        {"https://pod.example.com@other.example.com",
         "The URL must not contain a user name or password (an \"@\" before the host)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(cn::add_connection(dir(), input("New", c.url)).error(), c.refusal);
        // The valid first entry must not be stored either: a batch with one refused URL is refused
        // as a whole.
        EXPECT_EQ(cn::add_connections(dir(), {input("A"), input("B", c.url)}).error(), c.refusal);
        EXPECT_EQ(cn::update_connection(dir(), dev.id, input("Dev", c.url)).error(), c.refusal);
        EXPECT_EQ(stored_text(), before);
    }
    // What is no http URL at all is kept as typed: no request ever goes to it.
    EXPECT_TRUE(cn::update_connection(dir(), dev.id, input("Dev", "pod.example.com")));

    // Planting the file bypasses the check on entry. Inside the raw string the two backslashes are
    // a JSON escape for one, which is the single backslash expected after loading.
    plant(R"({"activeId":null,"connections":[{"id":")" + dev.id +
          R"(","nickname":"Dev","baseUrl":"https://pod.example.com\\@other.example.com","username":"alice",)"
          R"("password":"pw","authType":"sso","ssoToken":"token-1","ssoFetchedAt":5}]})");
    const auto loaded = cn::get_connection(dir(), dev.id);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(loaded->base_url, "https://pod.example.com\\@other.example.com");
    const auto fixed = cn::update_connection(dir(), dev.id, input("Dev", "https://pod.example.com", "sso"));
    ASSERT_TRUE(fixed) << fixed.error();
    EXPECT_EQ(fixed->base_url, "https://pod.example.com");
    EXPECT_EQ(fixed->sso_token, std::nullopt);
}

TEST_F(Operations, ABlankUserNameKeepsTheSignedInOneOnlyForSso) {
    const auto sso = add(input("SSO", "https://a.example.com", "sso"));
    ASSERT_TRUE(cn::store_sso_token(dir(), sso.id, "t", "found.user"));
    auto in = input("SSO", "https://a.example.com", "sso");
    // White space alone counts as blank here, so the name that came with the token survives the
    // update. With the other sign-in below, the same kind of input is stored as typed.
    in.username = " \t ";
    EXPECT_EQ(cn::update_connection(dir(), sso.id, in)->username, "found.user");

    const auto basic = add(input("Basic", "https://b.example.com"));
    auto basic_in = input("Basic", "https://b.example.com");
    basic_in.username = " ";
    EXPECT_EQ(cn::update_connection(dir(), basic.id, basic_in)->username, " ");
    EXPECT_EQ(cn::update_connection(dir(), "nope", basic_in).error(), cn::text::kNotFound);
}

TEST_F(Operations, StoreSsoTokenReplacesUserAndStampsSeconds) {
    const auto created = add(input("Dev"));
    const auto before = clock::unix_seconds();
    ASSERT_TRUE(cn::store_sso_token(dir(), created.id, "tok", "new.user"));
    const auto c = cn::get_connection(dir(), created.id).value();
    EXPECT_EQ(c.sso_token, "tok");
    EXPECT_EQ(c.username, "new.user");
    ASSERT_TRUE(c.sso_fetched_at);
    // The stamp is in whole seconds, so it may equal either clock reading taken around the call.
    EXPECT_GE(*c.sso_fetched_at, before);
    EXPECT_LE(*c.sso_fetched_at, clock::unix_seconds());
    EXPECT_EQ(cn::store_sso_token(dir(), "nope", "t", "u").error(), cn::text::kNotFound);
}

TEST_F(Operations, DuplicateIdsActOnTheFirstAndDeleteRemovesAll) {
    const std::string record = R"({"id":"same","nickname":"%","baseUrl":"b","username":"u","password":""})";
    // Fills the "%" in a fresh copy of the template, so the two records differ in nickname alone.
    auto with = [&](const char* name) { return std::string(record).replace(record.find('%'), 1, name); };
    plant(R"({"activeId":"same","connections":[)" + with("First") + "," + with("Second") + "]}");
    EXPECT_EQ(cn::get_connection(dir(), "same")->nickname, "First");
    auto in = input("Changed");
    EXPECT_EQ(cn::update_connection(dir(), "same", in)->nickname, "Changed");
    // The update stopped at the first match; the record at index 1 keeps its name.
    EXPECT_EQ(cn::all_connections(dir())->at(1).nickname, "Second");
    ASSERT_TRUE(cn::delete_connection(dir(), "same"));
    EXPECT_TRUE(cn::all_connections(dir())->empty());
    EXPECT_EQ(cn::list_connections(dir())->active_id, std::nullopt);
}

TEST_F(Operations, ABrokenFileFailsEveryOperationAndIsNeverRewritten) {
    const std::string broken = R"({"activeId":null,"connections":[{"id":"c1"}]})";
    plant(broken);
    const std::string error = cn::list_connections(dir()).error();
    // The column is where the record ends without its nickname: the closing brace after "c1" is
    // the 43rd character of the planted text.
    EXPECT_EQ(error, "Failed to parse " + store_path().string() + ": missing field `nickname` at line 1 column 43");
    EXPECT_EQ(cn::add_connection(dir(), input("Dev")).error(), error);
    EXPECT_EQ(cn::delete_connection(dir(), "c1").error(), error);
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt).error(), error);
    EXPECT_EQ(stored_text(), broken);

    // A file that exists but is empty is a parse error, not an empty store, and it too is left as
    // it was.
    plant("");
    EXPECT_EQ(cn::set_active_connection(dir(), "c1").error(),
              "Failed to parse " + store_path().string() + ": EOF while parsing a value at line 1 column 0");
    EXPECT_EQ(stored_text(), "");
}

TEST_F(Operations, ChangesAreSavedOnceEachAndDeleteOfAnUnknownIdStillSaves) {
    SaveCounter counter(data_path());
    auto added = cn::add_connections(dir(), {input("A"), input("B"), input("C")});
    ASSERT_TRUE(added);
    // Three records, one save: the batch is written once, and its first entry becomes the active
    // one.
    EXPECT_EQ(counter.saves(), 1);
    const auto store = cn::list_connections(dir()).value();
    ASSERT_EQ(store.connections.size(), 3u);
    EXPECT_EQ(store.active_id, added->at(0).id);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(store.connections[i], added->at(i));

    const std::string before = stored_text();
    ASSERT_TRUE(cn::delete_connection(dir(), "unknown"));
    EXPECT_EQ(counter.saves(), 2);
    EXPECT_EQ(stored_text(), before);
    EXPECT_EQ(cn::set_active_connection(dir(), "unknown").error(), cn::text::kNotFound);
    // Still 2: a refused change does not reach the save, unlike the delete of an unknown id above.
    EXPECT_EQ(counter.saves(), 2);
    EXPECT_EQ(file_mode(store_path()), 0600u);
}

TEST_F(Operations, ConcurrentChangesAreNotLost) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing it while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i)
                add(input("T" + std::to_string(t) + "-" + std::to_string(i)));
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 threads adding 5 each. Two changes that loaded the same list would overwrite one another
    // and leave fewer than 20.
    EXPECT_EQ(cn::all_connections(dir())->size(), 20u);
}

// A rule over the whole list, checked under the file's lock, holds against changes racing it: eight
// threads adding one name, each checking that no stored connection has it, store it once.
TEST_F(Operations, AListCheckRunsUnderTheLockAndItsFailureStopsTheChange) {
    const cn::ListCheck unique = [](const std::vector<cn::Connection>& all) -> Status {
        for (const auto& c : all)
            if (c.nickname == "Dev") return fail("taken");
        return {};
    };
    std::vector<std::thread> threads;
    std::atomic<int> refused = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // The check has to run in the same locked step as the write. If each thread looked
            // first and locked later, several could find no "Dev" and all add it.
            if (auto added = cn::add_connection_checked(dir(), input("Dev"), unique);
                !added && added.error() == "taken")
                ++refused;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(cn::all_connections(dir())->size(), 1u);
    // One of the eight adds wins and the other 7 are refused. Only the "taken" error is counted,
    // so a failure of another sort would show as a lower number.
    EXPECT_EQ(refused, 7);

    // An update sees the list before its change and, refused, writes nothing.
    const auto other = add(input("Other"));
    const std::string before = stored_text();
    auto renamed = input("Dev");
    EXPECT_EQ(cn::update_connection_checked(dir(), other.id, renamed, unique).error(), "taken");
    EXPECT_EQ(stored_text(), before);
    // An unknown id is reported as such before any check.
    EXPECT_EQ(cn::update_connection_checked(dir(), "nope", renamed, unique).error(), cn::text::kNotFound);
}

}  // namespace
}  // namespace qv::test
