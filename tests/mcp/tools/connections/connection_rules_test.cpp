/*
 * Checks the rules that decide which connections a tool may save, find and show, by calling the
 * rule and view functions directly on a fake backend. Argument validation gets most of the cases:
 * a valid set of arguments is changed for each one, checked against three planted connections, and
 * compared by code, message and hint. The lookup tests use the same three to show that a
 * connection without a role cannot be told from one that does not exist. The view tests build the
 * JSON from a connection and a shared state, which supplies the status, so a status has to be set
 * there before a view can show anything but "unknown".
 */
#include "mcp/tools/connections/connection_rules.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/json/json.hpp"
#include "mcp/fake_backend.hpp"
#include "mcp/tools/connections/connection_views.hpp"
#include "mcp/tools/tool_harness.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using mcp::ConnectionArgs;

// A stored fusion connection exposed for data, changed by `more`.
cn::Connection stored(std::string id, std::string nickname, std::function<void(cn::Connection&)> more = {}) {
    // tool_connection takes the nickname first and the id second, the reverse of this helper's
    // order.
    cn::Connection c = tool_connection(std::move(nickname), std::move(id), {"data"});
    // An empty function means no change; calling it without this test would throw.
    if (more) more(c);
    return c;
}

// Prod and Other exposed, Hidden with every role off.
void plant_three(FakeBackend& backend) {
    // Switching data off is enough to hide the connection, because stored() turns on no other
    // role.
    backend.connections = {stored("p-1", "Prod"), stored("h-1", "Hidden", [](auto& c) { c.mcp_data = false; }),
                           stored("o-1", "Other", [](auto& c) { c.mcp_bip = true; })};
}

// A set of arguments that passes every check, so that a case only has to change what it is about.
// A change of kind or auth usually needs the roles or credentials changed too, since these fit
// fusion with basic auth.
ConnectionArgs fusion_args() {
    ConnectionArgs args;
    args.name = "Dev";
    args.instance = "https://dev.example.com";
    args.kind = "fusion";
    args.auth = "basic";
    args.username = "bob";
    args.password = "pw";
    args.roles = {"data", "bip"};
    return args;
}

struct Case {
    std::string what;
    std::function<void(ConnectionArgs&)> change;
    // The id of the connection being updated, or empty for a new one. It lets the name check leave
    // out the connection's own record.
    std::optional<std::string> updating;
    std::string code;  // "" for success
    std::string message;
    // Compared even when empty, so a hint that appears where none is expected fails the case.
    std::optional<std::string> hint;
};

// The same hint goes with a role that does not fit and with an empty list of roles.
constexpr auto kFusionHint = "a fusion connection can be exposed for: data, bip, rest";

// A case with two mistakes pins the order of the checks, since only the first one is reported. The
// cases with one mistake pin the wording. Values the caller sent are quoted back unchanged but
// escaped, so a leading space or a line break can be seen in the message.
TEST(ValidateConnectionArgs, EveryStepInOrderWithItsTextAndHint) {
    const std::vector<Case> cases = {
        {"a valid fusion connection", [](auto&) {}, {}, "", "", {}},
        {"an empty name", [](auto& a) { a.name.clear(); }, {}, "invalid_arguments", "`name` must not be empty", {}},
        {"an empty name before a bad kind",
         [](auto& a) {
             // Both values are wrong here, and the answer speaks of the name only, so the name is
             // checked before the kind.
             a.name.clear();
             a.kind = "x";
         },
         {},
         "invalid_arguments",
         "`name` must not be empty",
         {}},
        {"kind with a capital F",
         [](auto& a) { a.kind = "Fusion"; },
         {},
         "invalid_arguments",
         "`kind` must be fusion, oic or atp, not \"Fusion\"",
         {}},
        {"kind with a leading space, quoted with it",
         [](auto& a) { a.kind = " atp"; },
         {},
         "invalid_arguments",
         "`kind` must be fusion, oic or atp, not \" atp\"",
         {}},
        {"kind with a line break, escaped",
         [](auto& a) { a.kind = "fu\nsi\"on"; },
         {},
         "invalid_arguments",
         "`kind` must be fusion, oic or atp, not \"fu\\nsi\\\"on\"",
         {}},
        {"auth in capitals",
         [](auto& a) { a.auth = "Basic"; },
         {},
         "invalid_arguments",
         "`auth` must be basic or sso, not \"Basic\"",
         {}},
        {"instance with the prefix in capitals",
         [](auto& a) { a.instance = "HTTPS://dev.example.com"; },
         {},
         "invalid_arguments",
         "`instance` must start with https:// or http://",
         {}},
        {"instance without a scheme",
         [](auto& a) { a.instance = "dev.example.com"; },
         {},
         "invalid_arguments",
         "`instance` must start with https:// or http://",
         {}},
        {"the bare https:// passes step 4", [](auto& a) { a.instance = "https://"; }, {}, "", "", {}},
        {"plain http:// passes", [](auto& a) { a.instance = "http://10.0.0.1:8080"; }, {}, "", "", {}},
        {"instance with a backslash",
         [](auto& a) { a.instance = "https://dev.example.com\\@evil.example.net"; },
         {},
         "invalid_arguments",
         "`instance` must not contain \"\\\"",
         {}},
        {"instance with user information",
         [](auto& a) { a.instance = "https://dev.example.com@evil.example.net"; },
         {},
         "invalid_arguments",
         "`instance` must not contain a user name or password (an \"@\" before the host)",
         {}},
        {"instance with a tab",
         [](auto& a) { a.instance = "https://dev.example.com\t@evil.example.net"; },
         {},
         "invalid_arguments",
         "`instance` must not contain white space or control characters",
         {}},
        {"instance with another host after a fragment mark passes (requests go to the first)",
         [](auto& a) { a.instance = "https://dev.example.com#@evil.example.net"; },
         {},
         "",
         "",
         {}},
        {"a name an unexposed connection has, in other case",
         [](auto& a) { a.name = "hidden"; },
         {},
         "name_taken",
         "a connection named \"Hidden\" already exists on this install",
         "pick a different name"},
        {"name taken comes before the roles",
         [](auto& a) {
             // The message uses the stored spelling "Prod", not the "PROD" that was asked for.
             // With the roles emptied as well, the answer shows that the name is compared before
             // the roles are looked at.
             a.name = "PROD";
             a.roles.clear();
         },
         {},
         "name_taken",
         "a connection named \"Prod\" already exists on this install",
         "pick a different name"},
        {"an update keeps its own name in other case", [](auto& a) { a.name = "PROD"; }, "p-1", "", "", {}},
        {"an update taking another's name", [](auto& a) { a.name = "other"; }, "p-1", "name_taken",
         "a connection named \"Other\" already exists on this install", "pick a different name"},
        {"a fusion connection asking for oic",
         [](auto& a) { a.roles = {"oic"}; },
         {},
         "invalid_arguments",
         "role \"oic\" is not valid for a fusion connection",
         kFusionHint},
        {"the first bad role is named",
         [](auto& a) {
             // Roles are matched by exact letter case at this level, so "Bip" is refused although
             // "bip" would pass. "data" is fine and "x" is never reached.
             a.roles = {"data", "Bip", "x"};
         },
         {},
         "invalid_arguments",
         "role \"Bip\" is not valid for a fusion connection",
         kFusionHint},
        {"an empty roles array",
         [](auto& a) { a.roles.clear(); },
         {},
         "invalid_arguments",
         "`roles` must name at least one role",
         kFusionHint},
        {"an oic connection keeping the fusion roles",
         [](auto& a) { a.kind = "oic"; },
         {},
         "invalid_arguments",
         "role \"data\" is not valid for a oic connection",
         "a oic connection can be exposed for: oic"},
        {"basic without a username",
         [](auto& a) { a.username.clear(); },
         {},
         "invalid_arguments",
         "`username` is required for basic auth",
         {}},
        {"basic without a password",
         [](auto& a) { a.password.clear(); },
         {},
         "invalid_arguments",
         "`password` is required for basic auth",
         {}},
        {"sso on atp, even without a username",
         [](auto& a) {
             // Everything that sso on atp could also be refused for is taken away: the role fits
             // the kind and no credentials are left. The answer must then come from the
             // combination of sso and atp alone, and not from the missing username.
             a.kind = "atp";
             a.roles = {"atp"};
             a.auth = "sso";
             a.username.clear();
             a.password.clear();
         },
         {},
         "invalid_arguments",
         "`auth` sso is available for a fusion or oic connection; atp authenticates with the schema's own "
         "credentials",
         "create it with basic auth, a username and a password"},
        {"sso with a password",
         [](auto& a) {
             // fusion_args() fills in both credentials. Only the username is cleared, so the
             // password by itself has to be enough for the refusal.
             a.auth = "sso";
             a.username.clear();
         },
         {},
         "invalid_arguments",
         "an sso connection takes no username or password",
         "the person logs in from the app; the username is read from the token then"},
        {"sso without credentials",
         [](auto& a) {
             // With both credentials cleared, the same change of auth is accepted.
             a.auth = "sso";
             a.username.clear();
             a.password.clear();
         },
         {},
         "",
         "",
         {}},
        {"atp without a schema",
         [](auto& a) {
             // The role is changed along with the kind, so that the schema, which fusion_args()
             // leaves empty, is the only thing wrong.
             a.kind = "atp";
             a.roles = {"atp"};
         },
         {},
         "invalid_arguments",
         "`atp_schema` is required for an atp connection",
         "it is the <schema> in /ords/<schema>/_/sql"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new backend for each case, so nothing one case leaves behind can change the result of
        // the next.
        FakeBackend backend;
        plant_three(backend);
        auto args = fusion_args();
        // The change is applied to a fresh copy of the valid arguments, never on top of an earlier
        // case's change.
        c.change(args);
        auto checked = mcp::validate_connection_args(backend, args, c.updating);
        // An accepted case has no error to compare, so it ends here.
        if (c.code.empty()) {
            EXPECT_TRUE(checked) << checked.error().message;
            continue;
        }
        // Stops before error() is read from a result that holds a value.
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().code, c.code);
        EXPECT_EQ(checked.error().message, c.message);
        EXPECT_EQ(checked.error().hint, c.hint);
    }
}

TEST(ValidateConnectionArgs, TheStoreIsReadOnlyAfterTheTextChecksAndItsFailureIsAStoreError) {
    FakeBackend backend;
    plant_three(backend);
    // Every read of the connections fails from here on, so the code returned tells whether the
    // store was reached.
    backend.store_error = "connections.json: expected value at line 1 column 1";
    auto args = fusion_args();
    // "none" is not an allowed auth. The refusal has to come from the text alone, and the empty
    // list of calls proves that the store was not asked.
    args.auth = "none";
    EXPECT_EQ(mcp::validate_connection_args(backend, args, {}).error().code, "invalid_arguments");
    EXPECT_TRUE(backend.calls().empty());
    // With the text in order, the name must be compared with the stored ones, and that read is
    // what fails.
    args.auth = "basic";
    const auto refused = mcp::validate_connection_args(backend, args, {}).error();
    EXPECT_EQ(refused.code, "store_error");
    EXPECT_EQ(refused.message, *backend.store_error);
    // A store failure carries no hint, as other arguments would not help the caller.
    EXPECT_EQ(refused.hint, std::nullopt);
}

TEST(ValidateConnectionArgs, TheInputCarriesTheValuesOneSwitchPerRoleAndNoRestWrites) {
    FakeBackend backend;
    plant_three(backend);
    auto args = fusion_args();
    // Given in another order than the fixed one and without "bip", so the switches must follow the
    // names and not the positions.
    args.roles = {"rest", "data"};
    args.allow_invalid_certs = true;
    // A fusion connection has no use for a schema, yet the value is handed on and not dropped or
    // refused.
    args.atp_schema = "ignored";
    // value() throws if the arguments are refused, which fails the test at this point.
    const auto input = mcp::validate_connection_args(backend, args, {}).value();
    EXPECT_EQ(input.nickname, "Dev");
    EXPECT_EQ(input.base_url, "https://dev.example.com");
    EXPECT_EQ(input.username, "bob");
    EXPECT_EQ(input.password, "pw");
    EXPECT_EQ(input.auth_type, "basic");
    EXPECT_EQ(input.kind, "fusion");
    EXPECT_EQ(input.atp_schema, "ignored");
    EXPECT_TRUE(input.allow_invalid_certs);
    EXPECT_TRUE(input.mcp_data && input.mcp_rest);
    EXPECT_FALSE(input.mcp_bip || input.mcp_oic || input.mcp_atp);
    // Equal to a default RestWrites even though the rest role was asked for: the role allows the
    // calls, but no write method is switched on with it.
    EXPECT_EQ(input.rest_writes, cn::RestWrites{});
}

TEST(FindExposedConnection, ByNameInAnyCaseOrByIdAsPassedAndOnlyAmongTheExposed) {
    FakeBackend backend;
    plant_three(backend);
    EXPECT_EQ(mcp::find_exposed_connection(backend, "PROD")->id, "p-1");
    EXPECT_EQ(mcp::find_exposed_connection(backend, "o-1")->nickname, "Other");
    // Four near misses: a trailing blank, the name and the id of an unexposed connection, and an
    // id in the wrong case. Names ignore case but ids do not, so "PROD" is found above and "P-1"
    // is not.
    for (const std::string_view name : {"Prod ", "Hidden", "h-1", "P-1"}) {
        SCOPED_TRACE(name);
        const auto refused = mcp::find_exposed_connection(backend, name).error();
        EXPECT_EQ(refused.code, "unknown_connection");
        EXPECT_EQ(refused.message, "no connection named " + json::debug_quoted(name) + " is exposed");
        // The hint lists the exposed names only, so Hidden is not given away by it.
        EXPECT_EQ(refused.hint, "call list_connections; exposed: Prod, Other");
    }

    FakeBackend none;
    none.connections = {stored("h-1", "Hidden", [](auto& c) { c.mcp_data = false; })};
    // With nothing exposed, the list after the colon is simply empty.
    EXPECT_EQ(mcp::find_exposed_connection(none, "Hidden").error().hint, "call list_connections; exposed: ");
    none.store_error = "disk gone";
    const auto failed = mcp::find_exposed_connection(none, "Hidden").error();
    EXPECT_EQ(failed.code, "store_error");
    EXPECT_EQ(failed.message, "disk gone");
}

TEST(ConnectionRoles, InTheFixedOrderWhateverSwitchesAreOn) {
    auto c = stored("x", "X", [](auto& x) {
        x.mcp_data = false;
        // Switched on in a different order than the expected list. The roles come out as rest,
        // oic, atp whichever switch was set first.
        x.mcp_atp = x.mcp_rest = x.mcp_oic = true;
    });
    EXPECT_EQ(mcp::connection_roles(c), (std::vector<std::string>{"rest", "oic", "atp"}));
    c.mcp_rest = c.mcp_oic = c.mcp_atp = false;
    EXPECT_TRUE(mcp::connection_roles(c).empty());
    // Being exposed means having at least one role, so a connection with every switch off is not.
    EXPECT_FALSE(mcp::is_exposed(c));
}

TEST(ConnectionView, RestWritesOnlyWithTheRestRoleAndASwitchOnAndNoSecrets) {
    mcp::McpShared shared;
    auto c = stored("p-1", "Prod", [](auto& x) {
        x.mcp_rest = true;
        // Two methods on and two off; the view must list the ones that are on, with `del` shown as
        // "delete".
        x.rest_writes = {.post = true, .patch = false, .del = true, .put = false};
        // Present on the connection so that the comparison of the whole JSON would fail if a view
        // ever copied it.
        x.sso_token = "tok-en.secret";
    });
    // Nothing has been reported to the shared state yet, and that reads as "unknown".
    EXPECT_EQ(json::sorted_json(mcp::connection_view(c, shared)),
              R"({"auth":"basic","instance":"https://pod.example.com","name":"Prod","rest_writes":["post","delete"],)"
              R"("roles":["data","rest"],"status":"unknown"})");

    c.rest_writes = {true, true, true, true};
    // The listing has an order of its own: put comes before delete, although `del` is declared
    // before `put` in the struct.
    EXPECT_EQ(mcp::enabled_write_methods(c.rest_writes), (std::vector<std::string>{"post", "patch", "put", "delete"}));
    mcp::set_connection_status(shared, "p-1", "connected");
    c.mcp_rest = false;  // switches stored on, but the REST role off
    EXPECT_EQ(json::sorted_json(mcp::connection_view(c, shared)),
              R"({"auth":"basic","instance":"https://pod.example.com","name":"Prod","roles":["data"],)"
              R"("status":"connected"})");
    c.mcp_rest = true;
    c.rest_writes = {};
    // The role is on but every switch is off, and then the key is left out instead of holding an
    // empty array.
    EXPECT_FALSE(mcp::connection_view(c, shared).contains("rest_writes"));
}

TEST(ConnectionSavedAnswer, CarriesTheFixedNoteAndTheStatusTheWindowReported) {
    mcp::McpShared shared;
    const auto c = stored("p-1", "Prod", [](auto& x) { x.kind = "fusion"; });
    // Unlike the plain view, this answer also names the kind and adds the note. The note is part
    // of the text clients read, so a changed word has to be changed here as well.
    EXPECT_EQ(json::sorted_json(mcp::connection_saved_answer(shared, c)),
              R"({"auth":"basic","instance":"https://pod.example.com","kind":"fusion","name":"Prod",)"
              R"("note":"Saved, but not usable yet: calls against it are refused with `not_confirmed` until the )"
              R"(person confirms it in the Quorvane window (Connections, click it — or Login, for sso). That )"
              R"(cannot be done from here.","roles":["data"],"status":"unknown"})");
    mcp::set_connection_status(shared, "p-1", "needs-login");
    // The same connection gives another answer once a status is reported, so the status is looked
    // up when the answer is built.
    EXPECT_EQ(mcp::connection_saved_answer(shared, c).at("status"), "needs-login");
}

}  // namespace
}  // namespace qv::test
