// atp_run_sql against the ORDS stand-in, which runs each request as a script cut where a script runner
// cuts it: no attempt the read-only gate refuses reaches the service, and every query it passes arrives
// there as exactly one statement, inside a read-only transaction.
#include <gtest/gtest.h>

#include <boost/json/serialize.hpp>
#include <memory>

#include "fakes/fake_oracle.hpp"
#include "mcp/tools/data/bypass_corpus.hpp"
#include "mcp/tools/tool_harness.hpp"
#include "query/ords_run.hpp"
#include "query/sql_text.hpp"

namespace qv::test {
namespace {

namespace js = boost::json;

// The fake backend with its ORDS requests sent through the real client.
class OrdsStandInBackend : public FakeBackend {
public:
    mcp::Task<query::OrdsAnswer> ords_sql_request(connections::Connection connection, std::string sql) override {
        co_return query::ords_run(connection, sql, {});
    }
};

class AtpOnTheStandIn : public ::testing::Test {
protected:
    AtpOnTheStandIn() {
        harness_.use_backend(backend_);
        auto db = tool_connection("Db", "c-db", {"atp"}, "atp");
        db.base_url = fake_.base_url();
        db.username = fake_.options().username;
        db.password = fake_.options().password;
        db.atp_schema = fake_.options().schema;
        harness_.add(db);
        fake_.exec("CREATE TABLE t (a INTEGER, x TEXT, b INTEGER); INSERT INTO t VALUES (1, 'one', 2);");
    }

    mcp::ToolOutcome run_sql(const std::string& sql) {
        return harness_.call("atp_run_sql",
                             js::serialize(js::object{{"connection", "Db"}, {"sql", sql}, {"max_rows", 5}}));
    }

    fakes::FakeOracle fake_;
    std::shared_ptr<OrdsStandInBackend> backend_ = std::make_shared<OrdsStandInBackend>();
    ToolHarness harness_;
};

TEST_F(AtpOnTheStandIn, RefusedAttemptsNeverArriveAndPassedQueriesArriveAsOneStatement) {
    for (const auto& attempt : bypass_attempts()) {
        SCOPED_TRACE(attempt.sql);
        const auto refused = run_sql(attempt.sql);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, attempt.result);
    }
    EXPECT_TRUE(fake_.requests().empty());
    EXPECT_TRUE(fake_.statements().empty());

    for (const auto& query : accepted_queries()) {
        SCOPED_TRACE(query.sql);
        fake_.clear_records();
        const auto outcome = run_sql(query.sql);
        // Answered, or refused by the database (SQLite reads no q-quotes, "exec p" is no SQL); never the
        // service running more than one statement.
        if (!outcome) {
            EXPECT_EQ(outcome.error().code, "sql_error") << refusal_of(outcome);
        }
        EXPECT_EQ(fake_.statements(),
                  (std::vector<std::string>{"set transaction read only;", query::paged_sql(query.sent, 0, 6) + ";",
                                            "rollback;"}));
    }
}

TEST_F(AtpOnTheStandIn, AnsweredRowsKeepTheirJsonTypes) {
    const auto answer = run_sql("select a, x from t");
    ASSERT_TRUE(answer) << refusal_of(answer);
    EXPECT_EQ(mcp::tool_answer_json(*answer), R"({"columns":["a","x"],"connection":"Db","has_more":false,)"
                                              R"("row_count":1,"rows":[{"a":1,"x":"one"}],"schema":"admin"})");
}

}  // namespace
}  // namespace qv::test
