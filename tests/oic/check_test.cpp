// The connection check: the connection it takes, what it refuses without sending anything, and the texts it
// answers the page with.
#include "oic/check.hpp"

#include <gtest/gtest.h>

#include "connections/connections_fixture.hpp"
#include "fakes/oic_service.hpp"

namespace qv::test {
namespace {

class OicCheckTest : public ConnectionsTest {
protected:
    connections::ConnectionInput oic_input(std::string kind = "oic") const {
        auto in = input("Integrations", fake_.base_url());
        in.kind = std::move(kind);
        in.username = "ADMIN";
        in.password = "Welcome1";
        return in;
    }

    fakes::FakeOracle fake_;
};

TEST_F(OicCheckTest, AsksForTheFirstIntegration) {
    EXPECT_EQ(oic::check_oic_connection(dir(), std::nullopt).error(),
              "No active connection \u2014 set one up in Connections.");
    const auto conn = add(oic_input());
    const auto checked = oic::check_oic_connection(dir(), conn.id);
    EXPECT_TRUE(checked) << checked.error();
    EXPECT_TRUE(oic::check_oic_connection(dir(), std::nullopt));  // the active one
    const auto seen = fake_.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/ic/api/integration/v1/integrations?limit=1");
    EXPECT_EQ(seen[0].header("accept"), "application/json");
}

TEST_F(OicCheckTest, FailureTexts) {
    for (const std::string kind : {"fusion", "atp", "OIC", ""}) {
        SCOPED_TRACE(kind);
        const auto conn = add(oic_input(kind));
        EXPECT_EQ(oic::check_oic_connection(dir(), conn.id).error(), "This is not an Integration Cloud connection.");
    }
    auto sso = oic_input();
    sso.auth_type = "sso";
    sso.base_url = "https://inst1.oic.test";
    const auto never_signed_in = add(sso);
    EXPECT_EQ(oic::check_oic_connection(dir(), never_signed_in.id).error(),
              "This connection uses SSO but hasn't logged in yet.");
    EXPECT_TRUE(fake_.requests().empty());

    auto wrong = oic_input();
    wrong.password = "wrong";
    EXPECT_EQ(oic::check_oic_connection(dir(), add(wrong).id).error(),
              R"(OIC call failed (401): {"code":"Unauthorized","message":"Unauthorized"})");

    const auto conn = add(oic_input());
    struct Case {
        fakes::OicFault fault;
        std::string error;
    };
    const Case cases[] = {
        {fakes::OicFault::Html, "OIC answered with something that isn't JSON: expected value at line 1 column 1"},
        {fakes::OicFault::EmptyBody,
         "OIC answered with something that isn't JSON: EOF while parsing a value at line 1 column 0"},
        {fakes::OicFault::NoContent,
         "OIC answered with something that isn't JSON: EOF while parsing a value at line 1 column 0"},
        {fakes::OicFault::RedirectNoLocation,
         "Server redirected (302 Found) instead of answering \u2014 location: None"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        fake_.oic_service().set_fault(c.fault);
        EXPECT_EQ(oic::check_oic_connection(dir(), conn.id).error(), c.error);
    }
    // Any JSON value will do, white space around it included.
    fake_.oic_service().set_fault(fakes::OicFault::None);
    fake_.push_canned({200, {}, " \n[1]\n "});
    EXPECT_TRUE(oic::check_oic_connection(dir(), conn.id));
    fake_.push_canned({200, {}, "{} {}"});
    EXPECT_EQ(oic::check_oic_connection(dir(), conn.id).error(),
              "OIC answered with something that isn't JSON: trailing characters at line 1 column 4");
}

}  // namespace
}  // namespace qv::test
