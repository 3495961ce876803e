// The four connection tools through the dispatcher, on the real connection store (a temporary data
// directory with an in-memory keyring) and, for the failures a store can give, on the fake backend.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <thread>

#include "connections/fake_secret_store.hpp"
#include "connections/operations.hpp"
#include "core/json/json.hpp"
#include "mcp/fake_backend.hpp"
#include "mcp/server_fixture.hpp"
#include "mcp/tools/tool_harness.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
namespace js = boost::json;

// The password of every connection made by stored(). Later tests compare it with what an update
// kept and search the answers for it, so it must not occur in any other text.
constexpr std::string_view kSecret = "s3cret-Pa55";

// The program's store behind the fake's remote operations.
class StoreBackend : public FakeBackend {
public:
    // Only the connection operations go to the real store. Everything else, such as the record of
    // activity that events() reads, stays the fake's.
    explicit StoreBackend(store::DataDir dir) : dir_(std::move(dir)) {}

    Result<cn::ConnectionList> load_connections() override {
        auto all = cn::all_connections(dir_);
        // A read error is handed on as it is, so the tools can report its text.
        if (!all) return std::unexpected(all.error());
        return cn::shared_list(std::move(*all));
    }
    // The caller's check is passed to the store along with the record instead of being run here
    // first. A check made before the call could be overtaken by another insert; the test with
    // concurrent calls depends on this.
    Result<cn::Connection> insert_connection(cn::ConnectionInput input, cn::ListCheck check) override {
        return cn::add_connection_checked(dir_, input, check);
    }
    Result<cn::Connection> update_connection_record(std::string id, cn::ConnectionInput input,
                                                    cn::ListCheck check) override {
        return cn::update_connection_checked(dir_, id, input, check);
    }
    Status delete_connection_record(std::string id) override { return cn::delete_connection(dir_, id); }

private:
    store::DataDir dir_;
};

// Runs the tools as the program would, with one backend and one shared state for the whole test,
// so that a status or cursor set by one step is seen by the next.
class ConnectionTools : public TempDataDirTest {
protected:
    void SetUp() override {
        // The base class comes first, because dir() is needed for the backend below.
        TempDataDirTest::SetUp();
        // The secret store is set for the whole program, not for this fixture, so TearDown has to
        // take it away again. A new one for each test keeps passwords from carrying over.
        cn::use_secret_store(std::make_shared<FakeSecretStore>());
        backend = std::make_shared<StoreBackend>(dir());
        context.backend = backend;
        context.shared = shared;
    }
    void TearDown() override {
        cn::use_secret_store(nullptr);
        TempDataDirTest::TearDown();
    }

    // Runs the tool to its end before returning, so a test can look at the store and the events
    // straight after. The arguments must be valid JSON, as the parser throws otherwise.
    mcp::ToolOutcome call(std::string name, std::string_view arguments) {
        return run_io(mcp::dispatch_tool_call(context, std::move(name), js::parse(arguments)));
    }

    // A basic fusion connection as the person would store it, reported connected.
    cn::Connection stored(std::string nickname, std::function<void(cn::ConnectionInput&)> more = {}) {
        cn::ConnectionInput in;
        in.nickname = std::move(nickname);
        in.base_url = "https://pod.example.com/fscmUI";
        in.username = "alice";
        in.password = std::string(kSecret);
        in.auth_type = "basic";
        in.mcp_data = true;
        // Applied last, so a test can override any of the defaults, including emptying the
        // credentials for sso.
        if (more) more(in);
        // Written to the store directly and not through a tool, so it leaves no event and the
        // tests see only what the tools announced.
        auto added = cn::add_connection(dir(), in);
        EXPECT_TRUE(added);
        // Adding a connection does not confirm it. Without this status every call would be refused
        // and no update could be seen to take the confirmation away.
        mcp::set_connection_status(*shared, added->id, "connected");
        return *added;
    }

    // Reads from the store each time, so the tests compare what was saved and not what a tool
    // answered.
    cn::Connection reread(const std::string& id) { return cn::get_connection(dir(), id).value(); }

    std::shared_ptr<StoreBackend> backend;
    // Holds the reported statuses and the open cursors, neither of which is kept in the store.
    std::shared_ptr<mcp::McpShared> shared = std::make_shared<mcp::McpShared>();
    mcp::McpRouterState context;
};

// One line of sorted JSON for each event, in the order they were announced. The time differs from
// run to run, so it is only checked to be above zero and then removed; `event` is a copy, and the
// backend's own record keeps it.
std::string events(const FakeBackend& backend) {
    std::string out;
    for (auto event : backend.activity()) {
        EXPECT_GT(event.as_object().at("at").to_number<std::uint64_t>(), 0u);
        event.as_object().erase("at");
        out += json::sorted_json(event) + "\n";
    }
    return out;
}

TEST_F(ConnectionTools, CreateStoresAnUnconfirmedConnectionWithoutRestWritesAndAnnouncesIt) {
    // Nearly every value is padded with blanks. Name, instance and username are trimmed, " DATA "
    // is also lower-cased to "data", and the slash at the end of the instance stays. Kind and auth
    // are not given and become fusion and basic.
    const auto answer = call("create_connection", R"({"name":"  Dev ","instance":" https://dev.example.com/ ",)"
                                                  R"("username":" bob ","password":" pw ","roles":[" DATA ","bip"]})");
    EXPECT_EQ(answer_of(answer),
              R"({"auth":"basic","instance":"https://dev.example.com/","kind":"fusion","name":"Dev","note":"Saved, )"
              R"(but not usable yet: calls against it are refused with `not_confirmed` until the person confirms it )"
              R"(in the Quorvane window (Connections, click it — or Login, for sso). That cannot be done from )"
              R"(here.","roles":["data","bip"],"status":"unknown"})");
    const auto saved = cn::all_connections(dir()).value().at(0);
    EXPECT_EQ(saved.username, "bob");
    EXPECT_EQ(saved.password, " pw ");  // a password is kept as sent
    EXPECT_EQ(saved.rest_writes, cn::RestWrites{});
    EXPECT_EQ(events(*backend), R"({"connection":"Dev","kind":"connection_created"})"
                                "\n");

    // Not usable until the window confirms it; listed as unknown.
    EXPECT_EQ(call("search_tables", R"({"connection":"dev","query":"AP"})").error().code, "not_confirmed");
    EXPECT_EQ(answer_of(call("list_connections", "{}")),
              R"({"connections":[{"auth":"basic","instance":"https://dev.example.com/","name":"Dev",)"
              R"("roles":["data","bip"],"status":"unknown"}],"note":"Only `connected` connections accept calls. )"
              R"(Status is confirmed by the user in the Quorvane window and cannot be changed from here."})");
}

TEST_F(ConnectionTools, ArgumentRefusalsOfTheToolsThemselves) {
    // Needed by the rows about a taken name and by those that update a connection.
    stored("Prod");
    // These are refusals that depend on how the tools read their arguments: absent, of the wrong
    // type, or blank after trimming. Kind is the exception to the trimming, so " atp" is refused
    // with its blank, and a name used for looking up is not trimmed either. Without roles the list
    // counts as empty and gets the same answer as an empty one.
    const struct {
        std::string tool, arguments, refusal;
    } cases[] = {
        {"create_connection", R"({"instance":"https://x"})",
         R"({"error":"invalid_arguments","message":"`name` is required"})"},
        {"create_connection", R"({"name":"A","instance":7})",
         R"({"error":"invalid_arguments","message":"`instance` must be a string"})"},
        {"create_connection", R"({"name":"A","instance":"  "})",
         R"({"error":"invalid_arguments","message":"`instance` must not be empty"})"},
        {"create_connection", R"({"name":"A","instance":"https://x","username":"u","password":"p"})",
         R"({"error":"invalid_arguments","hint":"a fusion connection can be exposed for: data, bip, rest",)"
         R"("message":"`roles` must name at least one role"})"},
        {"create_connection", R"({"name":"A","instance":"https://x","roles":"data"})",
         R"({"error":"invalid_arguments","message":"`roles` must be an array of strings"})"},
        {"create_connection", R"({"name":"A","instance":"https://x","roles":["data"],"allow_invalid_certs":"true"})",
         R"({"error":"invalid_arguments","message":"`allow_invalid_certs` must be true or false"})"},
        {"create_connection", R"({"name":"A","instance":"https://x","kind":" atp","roles":["atp"]})",
         R"({"error":"invalid_arguments","message":"`kind` must be fusion, oic or atp, not \" atp\""})"},
        // A blank password counts as absent.
        {"create_connection", R"({"name":"A","instance":"https://x","username":"u","password":"   ","roles":["data"]})",
         R"({"error":"invalid_arguments","message":"`password` is required for basic auth"})"},
        {"create_connection",
         R"({"name":"PROD","instance":"https://x","username":"u","password":"p","roles":["data"]})",
         R"({"error":"name_taken","hint":"pick a different name","message":"a connection named \"Prod\" already )"
         R"(exists on this install"})"},
        {"update_connection", R"({"name":"Prod ","new_name":"P"})",
         R"({"error":"unknown_connection","hint":"call list_connections; exposed: Prod","message":"no connection )"
         R"(named \"Prod \" is exposed"})"},
        // From fusion to oic, the current roles are the default.
        {"update_connection", R"({"name":"prod","kind":"oic"})",
         R"({"error":"invalid_arguments","hint":"a oic connection can be exposed for: oic","message":"role )"
         R"(\"data\" is not valid for a oic connection"})"},
        {"delete_connection", R"({"name":""})",
         R"({"error":"invalid_arguments","message":"`name` must not be empty"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.arguments);
        EXPECT_EQ(refusal_of(call(c.tool, c.arguments)), c.refusal);
    }
    // Still only Prod, and no event: a refusal neither stores nor announces anything.
    EXPECT_EQ(cn::all_connections(dir())->size(), 1u);
    EXPECT_EQ(events(*backend), "");
}

TEST_F(ConnectionTools, AnUpdateWithOnlyTheNameSavesAgainUnconfirmedWithRestWritesOff) {
    // Starts out confirmed and with two write methods on, so the update has something to take
    // away.
    const auto prod = stored("Prod", [](auto& in) {
        in.mcp_rest = true;
        in.rest_writes = {.post = true, .patch = false, .del = true, .put = false};
    });
    // Taken before the update, to show that the status and the write methods really were there.
    EXPECT_EQ(answer_of(call("list_connections", "{}")),
              R"({"connections":[{"auth":"basic","instance":"https://pod.example.com/fscmUI","name":"Prod",)"
              R"("rest_writes":["post","delete"],"roles":["data","rest"],"status":"connected"}],"note":"Only )"
              R"(`connected` connections accept calls. Status is confirmed by the user in the Quorvane window and )"
              R"(cannot be changed from here."})");
    auto answer = call("update_connection", R"({"name":"PROD"})");
    ASSERT_TRUE(answer) << refusal_of(answer);
    EXPECT_EQ(answer->at("status"), "unknown");
    const auto after = reread(prod.id);
    // The write methods go off although the rest role stays: a tool's update never leaves them on,
    // and the person has to switch them on again.
    EXPECT_EQ(after.rest_writes, cn::RestWrites{});
    // No password was passed. The stored one is kept because instance, kind and auth are
    // unchanged.
    EXPECT_EQ(after.password, kSecret);
    EXPECT_EQ(after.base_url, prod.base_url);
    EXPECT_TRUE(after.mcp_data && after.mcp_rest);
    // Even an update that changes nothing ends the confirmation, so the person has to confirm
    // again before calls are accepted.
    EXPECT_EQ(mcp::reported_status(*shared, prod.id), "unknown");
    EXPECT_EQ(events(*backend), R"({"connection":"Prod","kind":"connection_updated"})"
                                "\n");

    // A rename to its own name in other case; to a new one, announced under the new name.
    const auto own = call("update_connection", R"({"name":"prod","new_name":"PROD"})");
    ASSERT_TRUE(own) << refusal_of(own);
    EXPECT_EQ(own->at("name"), "PROD");
    // The connection is found by its id here, and " Live " is trimmed before it is saved.
    EXPECT_EQ(call("update_connection", R"({"name":")" + prod.id + R"(","new_name":" Live "})")->at("name"), "Live");
    EXPECT_NE(events(*backend).find(R"({"connection":"Live","kind":"connection_updated"})"), std::string::npos);
}

// The person's stored password reaches only the server, kind and sign-in method it was confirmed for; a
// tool never starts skipping certificate checks on a connection the person confirmed with them.
TEST_F(ConnectionTools, WhatAnUpdateCarriesOverAndWhatItRefuses) {
    // Each row is a single update to a fresh Prod. Host and port decide whether the server is the
    // same: port 8443 on the same host loses the stored password, while another path keeps it, and
    // so does the host in capitals. Losing the password then shows as the refusal that a password
    // is required, unless the update brings its own or changes to sso, which needs none.
    const struct {
        std::string what, arguments, refusal;  // "" when saved
        // Read only for rows that are saved; a refused row is compared with the whole earlier
        // record instead.
        std::string password;                  // what the store then holds
        bool certs = false;
    } cases[] = {
        {"instance moved to another host without a password", R"({"instance":"https://evil.example.net/fscmUI"})",
         R"({"error":"invalid_arguments","message":"`password` is required for basic auth"})", "", false},
        {"instance moved to another port", R"({"instance":"https://pod.example.com:8443/fscmUI"})",
         R"({"error":"invalid_arguments","message":"`password` is required for basic auth"})", "", false},
        {"instance moved to another host with a password",
         R"({"instance":"https://evil.example.net","password":"theirs"})", "", "theirs", false},
        {"instance moved to another path on the same host", R"({"instance":"https://POD.example.com/analytics"})", "",
         std::string(kSecret), false},
        // Forms that name another host to some readers of URLs are refused; what follows a "#" names none.
        {"instance naming another host after a backslash",
         R"({"instance":"https://pod.example.com\\@evil.example.net"})",
         R"x({"error":"invalid_arguments","message":"`instance` must not contain \"\\\""})x", "", false},
        {"instance naming the pod as the host after user information",
         R"({"instance":"https://evil.example.net@pod.example.com"})",
         R"x({"error":"invalid_arguments","message":"`instance` must not contain a user name or password (an \"@\" before the host)"})x",
         "", false},
        {"instance with another host after a fragment mark",
         R"({"instance":"https://pod.example.com#@evil.example.net"})", "", std::string(kSecret), false},
        {"kind changed", R"({"kind":"oic","roles":["oic"]})",
         R"({"error":"invalid_arguments","message":"`password` is required for basic auth"})", "", false},
        {"auth changed to sso", R"({"auth":"sso"})", "", "", false},
        {"allow_invalid_certs true on a connection checking certificates", R"({"allow_invalid_certs":true})",
         R"x({"error":"invalid_arguments","message":"`allow_invalid_certs` can only be switched on by the person, in Quorvane (Connections, Edit)"})x",
         "", false},
        {"allow_invalid_certs false", R"({"allow_invalid_certs":false})", "", std::string(kSecret), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto prod = stored("Prod");
        // substr(1) drops the opening brace of the row's arguments, so the name can be put in
        // front: {"auth":"sso"} becomes {"name":"Prod","auth":"sso"}.
        const auto outcome = call("update_connection", R"({"name":"Prod",)" + c.arguments.substr(1));
        const auto after = reread(prod.id);
        if (!c.refusal.empty()) {
            EXPECT_EQ(refusal_of(outcome), c.refusal);
            // The whole record is compared, so a refused update may not have changed even one
            // field.
            EXPECT_EQ(after, prod);
            // A refusal also leaves the confirmation in place, unlike an update that was saved.
            EXPECT_EQ(mcp::reported_status(*shared, prod.id), "connected");
        } else {
            EXPECT_TRUE(outcome) << refusal_of(outcome);
            EXPECT_EQ(after.password, c.password);
            EXPECT_EQ(after.allow_invalid_certs, c.certs);
        }
        // The next row stores a Prod again, and two connections may not share a name.
        ASSERT_TRUE(cn::delete_connection(dir(), prod.id));
    }

    // On a connection the person let skip the checks: absent and true keep it, false ends it.
    const auto lax = stored("Lax", [](auto& in) { in.allow_invalid_certs = true; });
    ASSERT_TRUE(call("update_connection", R"({"name":"Lax","new_name":"Lax2"})"));
    EXPECT_TRUE(reread(lax.id).allow_invalid_certs);
    // True is refused for a connection that checks certificates but accepted here, since it
    // changes nothing.
    ASSERT_TRUE(call("update_connection", R"({"name":"Lax2","allow_invalid_certs":true})"));
    EXPECT_TRUE(reread(lax.id).allow_invalid_certs);
    // null counts as absent, so the setting is kept and not reset to false.
    ASSERT_TRUE(call("update_connection", R"({"name":"Lax2","allow_invalid_certs":null})"));
    EXPECT_TRUE(reread(lax.id).allow_invalid_certs);
    // Comes last because it cannot be undone through the tool: once the checks are back on,
    // passing true would be refused.
    ASSERT_TRUE(call("update_connection", R"({"name":"Lax2","allow_invalid_certs":false})"));
    EXPECT_FALSE(reread(lax.id).allow_invalid_certs);

    // A new connection may skip them: it stays unconfirmed until the person confirms it.
    auto created =
        call("create_connection", R"({"name":"New","instance":"https://self-signed.example.com",)"
                                  R"("username":"u","password":"p","roles":["data"],"allow_invalid_certs":true})");
    ASSERT_TRUE(created) << refusal_of(created);
    EXPECT_EQ(created->at("status"), "unknown");
}

TEST_F(ConnectionTools, SingleSignOnConnectionsKeepTheUserNameTheirSignInFound) {
    // Stored without credentials, as an sso connection has none until the person has logged in.
    auto sso = stored("Sso", [](auto& in) {
        in.auth_type = "sso";
        in.username.clear();
        in.password.clear();
    });
    // Stands for the login: it stores the token and the user name read from it.
    ASSERT_TRUE(cn::store_sso_token(dir(), sso.id, "header.payload.sig", "alice@example.com"));
    // The stored user name must not be mistaken for one the caller passed, or every update of a
    // connection that was logged in would be refused.
    const auto outcome = call("update_connection", R"({"name":"Sso","new_name":"Sso2"})");
    ASSERT_TRUE(outcome) << refusal_of(outcome);
    const auto after = reread(sso.id);
    EXPECT_EQ(after.username, "alice@example.com");
    EXPECT_EQ(after.sso_token, "header.payload.sig");  // same server, kind and method
    // A password passed by the caller is still refused, so the exception covers only what the
    // store already held.
    EXPECT_EQ(refusal_of(call("update_connection", R"({"name":"Sso2","password":"x"})")),
              R"({"error":"invalid_arguments","hint":"the person logs in from the app; the username is read from )"
              R"(the token then","message":"an sso connection takes no username or password"})");
}

TEST_F(ConnectionTools, DeleteRemovesTheRecordItsStatusAndItsCursorsThenAnnouncesIt) {
    const auto prod = stored("Prod");
    const auto other = stored("Other");
    // One cursor on each connection, so the test can tell dropping the cursors of Prod from
    // dropping them all.
    const auto cursor = shared->cursors.open(prod.id, "select 1 from dual", {}, 10);
    const auto kept = shared->cursors.open(other.id, "select 2 from dual", {}, 10);
    EXPECT_EQ(answer_of(call("delete_connection", R"({"name":"prod"})")),
              R"({"deleted":"Prod","note":"The connection and its stored credentials are gone. This cannot be undone )"
              R"(from here."})");
    EXPECT_EQ(cn::all_connections(dir())->size(), 1u);
    // A deleted connection reads the same as one never reported, so no status is left behind under
    // its id.
    EXPECT_EQ(mcp::reported_status(*shared, prod.id), "unknown");
    EXPECT_FALSE(shared->cursors.resume(cursor));
    EXPECT_TRUE(shared->cursors.resume(kept));
    // The dropped cursor is also tried through the tool a caller would use, which must answer with
    // an error of its own.
    const auto fetched = call("fetch_rows", R"({"cursor":")" + cursor + R"("})");
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().code, "unknown_cursor");
    EXPECT_EQ(events(*backend), R"({"connection":"Prod","kind":"connection_deleted"})"
                                "\n");
    // The second delete finds nothing, and the hint no longer lists Prod, so the list is read anew
    // for each call.
    EXPECT_EQ(refusal_of(call("delete_connection", R"({"name":"Prod"})")),
              R"({"error":"unknown_connection","hint":"call list_connections; exposed: Other","message":"no )"
              R"(connection named \"Prod\" is exposed"})");
}

TEST_F(ConnectionTools, AConnectionWithEveryRoleOffIsNeitherListedNorChangedButItsNameIsTaken) {
    // Data is the only role stored() turns on, so without it the connection has none.
    const auto hidden = stored("Hidden", [](auto& in) { in.mcp_data = false; });
    for (const auto* tool : {"update_connection", "delete_connection"})
        EXPECT_EQ(refusal_of(call(tool, R"({"name":"Hidden"})")),
                  R"({"error":"unknown_connection","hint":"call list_connections; exposed: ","message":"no )"
                  R"(connection named \"Hidden\" is exposed"})");
    EXPECT_EQ(call("list_connections", "{}")->at("connections"), js::array());
    // The name check looks at every stored connection, the hidden ones too. The caller learns that
    // the name is taken, but not by which connection it could go on.
    EXPECT_EQ(call("create_connection", R"({"name":"hidden","instance":"https://x","username":"u","password":"p",)"
                                        R"("roles":["data"]})")
                  .error()
                  .code,
              "name_taken");
    // Neither the two refused calls nor the attempt to reuse the name changed the record.
    EXPECT_EQ(reread(hidden.id), hidden);
}

// Two calls taking one name at once store one connection; a tool's change and the window's change of
// another connection both stay.
TEST_F(ConnectionTools, ConcurrentChangesKeepNamesUniqueAndLoseNothing) {
    std::vector<std::thread> threads;
    // Atomic, as all the threads may add to it at the same time.
    std::atomic<int> taken = 0;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            auto outcome = call("create_connection", R"({"name":"Twin","instance":"https://x","username":"u",)"
                                                     R"("password":"p","roles":["data"]})");
            // Only the expected refusal is counted. A call that failed for another reason would
            // leave the count below five and fail the test.
            if (!outcome && outcome.error().code == "name_taken") ++taken;
        });
    // Both checks below need every call to be finished.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(cn::all_connections(dir())->size(), 1u);
    // Six calls for one name: one is stored and the other 6 - 1 = 5 are refused.
    EXPECT_EQ(taken, 5);

    const auto a = stored("A");
    const auto b = stored("B");
    // The threads were joined above, which they must be before they are destroyed.
    threads.clear();
    threads.emplace_back([&] {
        // Found by id, because the name changes with every round: A0, A1 and so on up to A9.
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(
                call("update_connection", R"({"name":")" + a.id + R"(","new_name":"A)" + std::to_string(i) + R"("})"));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 10; ++i) {
            // The window's side of the race writes through the store functions and not through a
            // tool. It sends a whole record each time, so the name and the password of one round
            // belong together.
            cn::ConnectionInput in;
            in.nickname = "B" + std::to_string(i);
            in.base_url = b.base_url;
            in.username = "alice";
            in.password = "window-" + std::to_string(i);
            in.auth_type = "basic";
            in.mcp_data = true;
            ASSERT_TRUE(cn::update_connection(dir(), b.id, in));
        }
    });
    for (auto& thread : threads)
        thread.join();
    // The last round of each loop has i = 9. If either side wrote back a list it had read before
    // the other's change, one of these would show an older value.
    EXPECT_EQ(reread(a.id).nickname, "A9");
    EXPECT_EQ(reread(b.id).nickname, "B9");
    EXPECT_EQ(reread(b.id).password, "window-9");
}

TEST_F(ConnectionTools, NoPasswordOrTokenInAnyAnswerOrEvent) {
    const auto prod = stored("Prod", [](auto& in) { in.mcp_rest = true; });
    // Gives the record a token next to its password, so both could leak from the same connection.
    ASSERT_TRUE(cn::store_sso_token(dir(), prod.id, "tok.en.value", "alice"));
    std::string seen;
    for (const auto& [tool, arguments] : std::vector<std::pair<std::string, std::string>>{
             {"list_connections", "{}"},
             {"update_connection", R"({"name":"Prod","new_name":"P2"})"},
             {"create_connection", R"({"name":"N","instance":"https://x","username":"u","password":"n3w-Secret",)"
                                   R"("roles":["data"]})"},
             {"delete_connection", R"({"name":"P2"})"}}) {
        auto outcome = call(tool, arguments);
        // Every call has to succeed, or the search below would pass on an answer that was never
        // given.
        ASSERT_TRUE(outcome) << tool << " " << refusal_of(outcome);
        seen += json::sorted_json(*outcome);
    }
    // Events go to the window as well, so they are searched together with the answers.
    seen += events(*backend);
    // The password in the store, the token, and the password passed to create_connection in this
    // test.
    for (const std::string_view secret : {kSecret, std::string_view("tok.en.value"), std::string_view("n3w-Secret")})
        EXPECT_EQ(seen.find(secret), std::string::npos) << secret;
}

// After a store failure nothing else happens: no status forgotten, no cursor dropped, no event.
TEST(ConnectionToolsOnAFailingStore, StoreFailuresAreStoreErrorsAndChangeNothingElse) {
    ToolHarness harness;
    harness.add(tool_connection("Prod", "p-1", {"data"}));
    const auto cursor = harness.shared->cursors.open("p-1", "select 1 from dual", {}, 10);
    // Only writing fails for now. The connection is still found, so the tools get as far as the
    // change itself and must stop there.
    harness.backend->write_error = "connections.json: permission denied";
    const std::string failed = R"({"error":"store_error","message":"connections.json: permission denied"})";
    EXPECT_EQ(refusal_of(harness.call("update_connection", R"({"name":"Prod"})")), failed);
    EXPECT_EQ(refusal_of(harness.call("delete_connection", R"({"name":"Prod"})")), failed);
    EXPECT_EQ(refusal_of(harness.call("create_connection", R"({"name":"N","instance":"https://x","username":"u",)"
                                                           R"("password":"p","roles":["data"]})")),
              failed);
    // The status and the cursor may be dropped only after the store has made the change. Otherwise
    // a failed delete would leave a connection that still exists but has lost both.
    EXPECT_EQ(mcp::reported_status(*harness.shared, "p-1"), "connected");
    EXPECT_TRUE(harness.shared->cursors.resume(cursor));
    EXPECT_TRUE(harness.backend->activity().empty());

    // Now reading fails too, which comes before any writing, so the answers must carry this text
    // and no longer the earlier one.
    harness.backend->store_error = "connections.json: expected value at line 1 column 1";
    for (const auto& [tool, arguments] :
         {std::pair{"list_connections", "{}"}, std::pair{"update_connection", R"({"name":"Prod"})"},
          std::pair{"delete_connection", R"({"name":"Prod"})"}})
        EXPECT_EQ(refusal_of(harness.call(tool, arguments)),
                  R"({"error":"store_error","message":"connections.json: expected value at line 1 column 1"})");
}

}  // namespace
}  // namespace qv::test
