// The Autonomous Database connection check.
#include "query/atp_check.hpp"

#include <gtest/gtest.h>

#include "connections/connections_fixture.hpp"
#include "fakes/fake_oracle.hpp"

namespace qv::test {
namespace {

class AtpCheckTest : public ConnectionsTest {
protected:
    connections::ConnectionInput atp_input() const {
        auto in = input("ATP", fake_.base_url());
        in.kind = "atp";
        in.atp_schema = "admin";
        in.username = "ADMIN";
        in.password = "Welcome1";
        in.auth_type = "sso";  // still checked with Basic
        return in;
    }

    fakes::FakeOracle fake_;
};

TEST_F(AtpCheckTest, RunsTheSmallestStatement) {
    const auto conn = add(atp_input());
    const auto checked = query::check_atp_connection(dir(), conn.id);
    EXPECT_TRUE(checked) << checked.error();
    ASSERT_EQ(fake_.requests().size(), 1u);
    EXPECT_EQ(fake_.requests()[0].header("content-type"), "application/sql");
    EXPECT_EQ(fake_.requests()[0].body, "select 1 from dual;");
    EXPECT_TRUE(query::check_atp_connection(dir(), std::nullopt));  // the active one
}

TEST_F(AtpCheckTest, FailureTexts) {
    EXPECT_EQ(query::check_atp_connection(dir(), std::nullopt).error(),
              "No active connection \u2014 set one up in Connections.");
    EXPECT_EQ(query::check_atp_connection(dir(), "nope").error(), "Connection not found");

    for (const std::string kind : {"fusion", "oic", "ATP", ""}) {
        auto in = atp_input();
        in.kind = kind;
        const auto conn = add(in);
        EXPECT_EQ(query::check_atp_connection(dir(), conn.id).error(),
                  "This is not an Autonomous Database connection.");
    }
    EXPECT_TRUE(fake_.requests().empty());

    auto wrong = atp_input();
    wrong.password = "wrong";
    const auto refused = add(wrong);
    EXPECT_EQ(query::check_atp_connection(dir(), refused.id).error(),
              R"(ORDS call failed (401): {"code":"Unauthorized","message":"Unauthorized"})");

    const auto conn = add(atp_input());
    fake_.push_canned(
        {200, {}, R"({"items":[{"errorCode":1017,"errorMessage":"ORA-01017: invalid username/password"}]})"});
    EXPECT_EQ(query::check_atp_connection(dir(), conn.id).error(),
              "ORDS ran, but the database refused the statement \u2014 ?: ORA-01017: invalid username/password");

    // No result set at all still counts as working.
    fake_.push_canned({200, {}, R"({"items":[]})"});
    EXPECT_TRUE(query::check_atp_connection(dir(), conn.id));
}

}  // namespace
}  // namespace qv::test
