// The guards in front of the routes, as tables: the token's three sources and their order, the Origin
// test, the Host check and the `token` query.
#include "mcp/access.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Fields go in through insert, in the order given, so that a repeated name stays as a second
// field. The tests that send two Authorization, Origin or Host fields depend on this.
mcp::Headers headers_of(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    mcp::Headers headers;
    // Each view is built from pointer and length, so a value needs no terminating zero.
    for (const auto& [name, value] : pairs)
        headers.insert(boost::beast::string_view(name.data(), name.size()),
                       boost::beast::string_view(value.data(), value.size()));
    return headers;
}

// Builds the state that the TokenCheck tests hand to check_bearer_token. The Origin and Host tests
// do without it and pass the page origin or the port directly.
mcp::McpRouterState router_with_token(std::string token) {
    mcp::McpRouterState state;
    // The string is const and shared: copies of the state point to the same token, and none can
    // change it through this pointer.
    state.token = std::make_shared<const std::string>(std::move(token));
    state.port = 47100;
    state.page_origin = {"app://main"};
    return state;
}

// The first source that counts decides alone. A wrong header token is refused even when the query
// holds the good one, so a later source never rescues an earlier one.
TEST(TokenCheck, HeaderOverPathOverQueryWithTheExactRefusals) {
    const std::string good = "qvt_good";
    const auto state = router_with_token(good);
    // In the three sources nullopt means "not sent", while an empty string means "sent, but
    // empty". The two are refused in different words: no query at all gives "no token was sent",
    // an empty query token gives "the token is not valid".
    struct Case {
        std::optional<std::string> authorization;
        std::optional<std::string> path;
        std::optional<std::string> query;
        std::string_view refusal;  // empty: accepted
    };
    // Many rows pair a good value with a wrong one, so that the outcome shows which source was
    // used. "Bearer " beside a good query is refused, so the header was taken; "Beare" beside the
    // same query is accepted, so the header was passed over.
    const Case cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, "no token was sent"},
        {"Bearer qvt_good", std::nullopt, std::nullopt, ""},
        {"bearer qvt_good", std::nullopt, std::nullopt, ""},
        {"bearer   qvt_good \t", std::nullopt, std::nullopt, ""},  // the rest is trimmed
        {"Bearer qvt_good", std::nullopt, "wrong", ""},            // the header wins over the query
        {"Bearer wrong", std::nullopt, "qvt_good", "the token is not valid"},
        {"Bearer wrong", "qvt_good", std::nullopt, "the token is not valid"},
        {"Basic cXY6Z29vZA==", std::nullopt, "qvt_good", ""},  // Basic does not count: the query decides
        {"Basic cXY6Z29vZA==", std::nullopt, std::nullopt, "no token was sent"},
        {"BEARER qvt_good", std::nullopt, std::nullopt, "no token was sent"},  // only the two spellings count
        {"Bearerqvt_good", std::nullopt, std::nullopt, "no token was sent"},
        {"Bearer ", std::nullopt, "qvt_good", "the token is not valid"},   // an empty token is a wrong one,
        {"bearer", std::nullopt, std::nullopt, "the token is not valid"},  // also with its blank dropped
        {"Beare", std::nullopt, "qvt_good", ""},                           // shorter than "Bearer ": does not count
        {"Bearer qvt_g\xC3\xB6od", std::nullopt, "qvt_good", ""},  // a byte above 0x7E: the header does not count
        {std::nullopt, "qvt_good", "wrong", ""},                   // the path wins over the query
        {std::nullopt, "wrong", "qvt_good", "the token is not valid"},
        {std::nullopt, std::nullopt, "qvt_good", ""},
        {std::nullopt, std::nullopt, "", "the token is not valid"},
        {std::nullopt, std::nullopt, "QVT_GOOD", "the token is not valid"},   // no case folding
        {std::nullopt, std::nullopt, "qvt_good ", "the token is not valid"},  // no trimming outside the header
        {std::nullopt, std::nullopt, "qvt_goo", "the token is not valid"},
    };
    for (const auto& c : cases) {
        // An absent source prints as "-" and an empty one as nothing, which keeps such rows apart
        // in a failure message.
        SCOPED_TRACE(c.authorization.value_or("-") + " | " + c.path.value_or("-") + " | " + c.query.value_or("-"));
        mcp::Headers headers;
        if (c.authorization) headers.insert("Authorization", *c.authorization);
        std::optional<std::string_view> path;
        std::optional<std::string_view> query;
        // These views point into the row's own strings. The table outlives the call, so they stay
        // valid while the check runs.
        if (c.path) path = *c.path;
        if (c.query) query = *c.query;
        const auto checked = mcp::check_bearer_token(state, headers, path, query);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked);
            continue;
        }
        // ASSERT ends the test here, so error() is never read from an accepted result. The rows
        // after a wrongly accepted one are then not run.
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().status, 401u);
        EXPECT_EQ(checked.error().content_type, "application/json");
        // The body is compared as one text, so key order, spacing and wording are all fixed by
        // this test. Only the message changes from row to row.
        EXPECT_EQ(checked.error().body,
                  "{\"describe\":\"GET / needs no token and explains this server\",\"error\":\"unauthorized\","
                  "\"hint\":\"send `Authorization: Bearer <token>` (or use /mcp/<token>); the token is shown in "
                  "Quorvane under MCP and can be regenerated there\",\"message\":\"" +
                      std::string(c.refusal) + "\"}");
    }
}

// The good token stands second on purpose: a check that took the last field, or tried each in
// turn, would accept this caller.
TEST(TokenCheck, OnlyTheFirstAuthorizationHeaderCounts) {
    const auto state = router_with_token("qvt_good");
    const auto headers = headers_of({{"Authorization", "Bearer wrong"}, {"Authorization", "Bearer qvt_good"}});
    EXPECT_FALSE(mcp::check_bearer_token(state, headers, std::nullopt, std::nullopt));
}

TEST(TokenCheck, ComparesWholeTextsByteForByte) {
    EXPECT_TRUE(mcp::tokens_equal("abc", "abc"));
    EXPECT_TRUE(mcp::tokens_equal("", ""));
    EXPECT_FALSE(mcp::tokens_equal("abc", "abd"));
    EXPECT_FALSE(mcp::tokens_equal("xbc", "abc"));
    // One text is the start of the other here, so comparing only the shorter length would call
    // them equal.
    EXPECT_FALSE(mcp::tokens_equal("abc", "abcd"));
    // The explicit length 3 keeps the bytes after the zero. A comparison that stopped at the zero
    // would see "a" on both sides and miss the difference between c and d.
    EXPECT_FALSE(mcp::tokens_equal(std::string_view("a\0c", 3), std::string_view("a\0d", 3)));
}

TEST(OriginTest, LocalCallersAndExactlyThePagesOwnOrigin) {
    const mcp::PageOrigin page{"app://main"};
    struct Case {
        std::optional<std::string_view> origin;
        bool local;
    };
    const Case cases[] = {
        {std::nullopt, true},
        {"http://localhost", true},
        {"http://localhost:5173", true},
        {"https://localhost:8443/", true},  // the scheme plays no part; trailing "/" removed
        {"http://127.0.0.1", true},
        {"http://[::1]:3000", true},
        {"  http://127.0.0.1:9//  ", true},
        {"null", false},  // a sandboxed frame or a data: page of any site
        {"null/", false},
        {"app://main", true},  // the page's own origin, exactly
        {"app://main/", true},
        {" app://main ", true},
        {"app://anything", false},  // another host under the page's scheme
        {"app://main:1", false},
        {"app://mainx", false},
        {"app://main.evil.example", false},
        {"http://main", false},  // the page's host name under another scheme or port
        {"http://main:80", false},
        {"https://main:8443", false},
        {"main", false},
        {"localhost", true},  // no "://": the whole value is the host
        {"http://localhost.example", false},
        {"http://LOCALHOST", false},  // case-sensitive
        {"http://evil.example", false},
        {"http://127.0.0.1.evil.example", false},
        {"http://[::2]", false},
        {"http://evil.example://localhost", false},  // the host stops at a second "://"
        {"https://localhost@evil.example", false},
        {"APP://main", false},  // compared byte for byte
        {"app://MAIN", false},
        {"Null", false},
        {"file://", false},
        {"http://loc\xC3\xA9lhost", false},  // a byte above 0x7E: no origin a browser writes
        {"http://localhost\x01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin.value_or("<none>")));
        mcp::Headers headers;
        if (c.origin) headers.insert("Origin", boost::beast::string_view(c.origin->data(), c.origin->size()));
        // EXPECT lets the loop go on, so one run reports every row that fails.
        EXPECT_EQ(mcp::origin_is_local(headers, page), c.local);
    }
    // A second Origin header, whatever either says, leaves the caller unknown.
    EXPECT_FALSE(mcp::origin_is_local(headers_of({{"Origin", "http://evil.example"}, {"Origin", "null"}}), page));
    // The first value alone would pass, so reading just one field is not enough.
    EXPECT_FALSE(
        mcp::origin_is_local(headers_of({{"Origin", "http://localhost"}, {"Origin", "http://evil.example"}}), page));
    // Even two equal values that would each pass alone are refused: the repeat itself decides.
    EXPECT_FALSE(mcp::origin_is_local(headers_of({{"Origin", "app://main"}, {"Origin", "app://main"}}), page));
}

// Unlike Origin, a missing Host is refused, and letter case in the name is ignored.
TEST(HostCheck, LoopbackNamesWithThisServersPortOnly) {
    struct Case {
        std::optional<std::string_view> host;
        bool local;
    };
    // The port is matched as text, not as a number: "047100" has the value 47100 and is still
    // refused.
    const Case cases[] = {
        {"127.0.0.1:47100", true},
        {"localhost:47100", true},
        {"LocalHost:47100", true},
        {"[::1]:47100", true},
        {std::nullopt, false},
        {"127.0.0.1", false},  // no port
        {"localhost", false},
        {"127.0.0.1:47101", false},  // another port
        {"localhost:047100", false},
        {"127.0.0.1:", false},
        {"evil.example:47100", false},
        {"localhost.evil:47100", false},
        {"evil.localhost:47100", false},
        {"127.0.0.2:47100", false},
        {"[::1]", false},
        {"0.0.0.0:47100", false},
        {"127.0.0.1:47100:47100", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host.value_or("<none>")));
        mcp::Headers headers;
        if (c.host) headers.insert("Host", boost::beast::string_view(c.host->data(), c.host->size()));
        EXPECT_EQ(mcp::host_is_local(headers, 47100), c.local);
    }
    // The good value comes last, so a check that read only the last Host field would let this
    // through.
    EXPECT_FALSE(mcp::host_is_local(headers_of({{"Host", "evil.example:47100"}, {"Host", "127.0.0.1:47100"}}), 47100));
}

// Success has two forms, no token and an empty token, and the table keeps them apart from a
// refusal.
TEST(TokenQuery, DecodesFormPairsAndRefusesWhatCannotBeRead) {
    struct Case {
        std::string_view query;
        std::optional<std::string_view> token;  // when accepted
        std::string_view refusal;               // "" when accepted
    };
    // Pairs are split at "&" before decoding, then "+" becomes a blank and %2B a plus sign, so
    // "a+b%2Bc" reads as "a b+c". A broken escape in another pair, as in "x=%", refuses the whole
    // query, and a repeated token is refused even when both values agree.
    const Case cases[] = {
        {"", std::nullopt, ""},
        {"token=abc", "abc", ""},
        {"other=1&token=a+b%2Bc&x", "a b+c", ""},
        {"token=", "", ""},
        {"token", "", ""},
        {"&&token=x&&", "x", ""},
        {"Token=x", std::nullopt, ""},  // names compare exactly
        {"token=%C3%A9", "\xC3\xA9", ""},
        {"token=a&token=b", std::nullopt, "bad query string: `token` is given twice"},
        {"token=a&token=a", std::nullopt, "bad query string: `token` is given twice"},
        {"token=%zz", std::nullopt, "bad query string: a broken percent escape"},
        {"token=%4", std::nullopt, "bad query string: a broken percent escape"},
        {"x=%", std::nullopt, "bad query string: a broken percent escape"},
        {"token=%FF", std::nullopt, "bad query string: not UTF-8 once decoded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.query));
        const auto parsed = mcp::parse_token_query(c.query);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error(), c.refusal);
            continue;
        }
        // The streamed error() is evaluated only when the assertion fails, which is when an error
        // exists.
        ASSERT_TRUE(parsed) << parsed.error();
        // Comparing optionals keeps nullopt and "" distinct. check_bearer_token needs that
        // difference, since it refuses an empty query token as not valid but treats an absent one
        // as not sent.
        EXPECT_EQ(parsed->token, c.token ? std::optional<std::string>(*c.token) : std::nullopt);
    }
}

}  // namespace
}  // namespace qv::test
