// Session-cookie connections: the call goes to the design host derived from the instance URL, through the
// stand-in's proxy front, which serves the same Integration Cloud handler there to a signed-in console
// session.
#include <gtest/gtest.h>

#include "core/http/client.hpp"
#include "fakes/console_session.hpp"
#include "fakes/oic_service.hpp"
#include "oic/check.hpp"
#include "oic/client.hpp"
#include "oic/oic_support.hpp"
#include "oic/paths.hpp"

namespace qv::test {
namespace {

oic::OicRequest lookups_request() {
    oic::OicRequest r;
    r.path = oic::oic_lookups_path();
    return r;
}

class OicSessionTest : public ::testing::Test {
protected:
    void SetUp() override { http::route_through_test_proxy(fake_.base_url()); }
    void TearDown() override { http::route_through_test_proxy(""); }

    connections::Connection session_connection(std::optional<std::string> token) {
        auto c = oic_connection("http://inst1.oic.test/ic/home/", "sso");
        c.sso_token = std::move(token);
        return c;
    }

    fakes::FakeOracle fake_;
};

TEST_F(OicSessionTest, SendsTheSessionToTheDesignHostWithTheInstanceLast) {
    const std::string session = fetch_console_session(fake_.sign_in_hosts());
    const auto conn = session_connection(session);
    oic::OicRequest request;
    request.path = oic::oic_integrations_path();
    request.query = oic::oic_page_query(0);
    const auto listed = oic::send_oic_request(conn, std::move(request));
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_NE(listed->find("HELLO_WORLD|01.00.0000"), std::string::npos);
    EXPECT_TRUE(oic::check_oic(conn)) << "the check takes the same road";

    const auto seen = fake_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target,
              "http://design.oic.test/ic/api/integration/v1/integrations?limit=100&offset=0"
              "&integrationInstance=inst1");
    EXPECT_EQ(seen[1].target,
              "http://design.oic.test/ic/api/integration/v1/integrations?limit=1"
              "&integrationInstance=inst1");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(headers_among(seen[0], {"accept", "authorization", "cookie", "content-type"}),
              (Pairs{{"Accept", "application/json"},
                     {"Authorization", "session"},
                     {"Cookie", std::string(fakes::kOicSessionCookie) + "=" + session}}));
}

TEST_F(OicSessionTest, AnEmptyTokenStillGoesAndTheServiceAnswersLikeAtItsOrigin) {
    // An empty token counts as signed in: the cookie goes with nothing after "=", and the console refuses it.
    const auto refused = oic::send_oic_request(session_connection(""), lookups_request());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "OIC call failed (401): ");
    EXPECT_EQ(fake_.requests().at(0).header("cookie"), std::string(fakes::kOicSessionCookie) + "=");

    // One handler on both roads: its faults show here too.
    const auto conn = session_connection(fetch_console_session(fake_.sign_in_hosts()));
    fake_.oic_service().set_fault(fakes::OicFault::NotFound, 20);
    const auto missing = oic::send_oic_request(conn, lookups_request());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "OIC call failed (404): Resource not found. ");
}

// The session stays with a connection whose URL changes to another spelling of the same server, so each
// spelling must send it to the design host of the one reading: never to a host that a split of the text at
// its first "." makes up ("inst1%2Eregion.oic.test" is not the instance "inst1%2Eregion" of "oic.test").
TEST_F(OicSessionTest, EverySpellingOfTheInstanceSendsTheSessionToItsDesignHostOnly) {
    const std::string_view spellings[] = {
        "http://inst1.region.oic.test",
        "http://inst1%2Eregion.oic.test",
        "http://inst1%2eregion.oic.test/ic/home/",
        "http://inst1\u3002region.oic.test",  // ideographic full stop
        "http://inst1\uff0eregion.oic.test",  // full-width full stop
        "HTTP://inst1.REGION.oic.test:80/",
    };
    for (const auto spelled : spellings) {
        auto conn = oic_connection(std::string(spelled), "sso");
        conn.sso_token = "the-session";
        static_cast<void>(oic::send_oic_request(conn, lookups_request()));  // nobody answers for that host
    }
    const auto seen = fake_.requests();
    ASSERT_EQ(seen.size(), std::size(spellings));
    for (const auto& request : seen) {
        SCOPED_TRACE(request.target);
        EXPECT_EQ(request.target,
                  "http://design.region.oic.test/ic/api/integration/v1/lookups?integrationInstance=inst1");
        EXPECT_EQ(request.header("cookie"), std::string(fakes::kOicSessionCookie) + "=the-session");
    }
}

}  // namespace
}  // namespace qv::test
