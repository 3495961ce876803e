// Large answers and slow readers: a caller that showed the token keeps its whole answer as long as its
// reader takes some of it within the long limit, however little; an answer a caller without the token
// leaves unread is still abandoned after the short one.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/json/json.hpp"
#include "query/records.hpp"
#include "server_fixture.hpp"

namespace qv::test {
namespace {

using namespace std::chrono_literals;

constexpr int kRows = 1000;
constexpr std::size_t kCellBytes = 10'000;  // the answer: about 10 MB

class SlowReaders : public McpServerTest {
protected:
    void start_with_answers(int answers) {
        add_data_connection();
        ASSERT_TRUE(start(port_));
        mcp::set_connection_status(*state_->shared, "dev", "connected");
        for (int i = 0; i < answers; ++i)
            backend_->report_answers.push_back(large_page());
    }

    static query::QueryResult large_page() {
        query::QueryResult page;
        page.column_meta = {query::unknown_column_meta("TEXT")};
        page.columns = query::column_names(page.column_meta);
        const std::string cell(kCellBytes, 'x');
        for (int n = 0; n < kRows; ++n) {
            page.rows.add_row();
            page.rows.add_cell(0, cell);
        }
        page.row_count = kRows;
        return page;
    }

    // run_sql's large answer on a connection of its own.
    std::unique_ptr<RawConnection> ask_large_answer() {
        auto connection = std::make_unique<RawConnection>(port_);
        connection->send(http_request(port_, "POST", "/api/run_sql",
                                      {{"Authorization", "Bearer " + kTestToken}, {"Content-Type", "application/json"}},
                                      R"({"connection":"Dev","sql":"select text from t","max_rows":1000})"));
        return connection;
    }
};

// The answer came whole: its full length, every row.
void expect_whole(const RawAnswer& answer) {
    ASSERT_EQ(answer.status, 200);
    ASSERT_GT(answer.body.size(), kRows * kCellBytes);
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
    const auto value = json::parse_value_text(answer.body);
    ASSERT_TRUE(value) << "the answer was cut";
    EXPECT_EQ(value->at("rows").as_array().size(), std::size_t(kRows));
}

// Each reader runs on a thread of its own, all at once, so the test waits for the slowest only.
void read_side_by_side(const std::vector<std::function<void()>>& readers) {
    std::vector<std::thread> threads;
    for (const auto& reader : readers)
        threads.emplace_back(reader);
    for (auto& thread : threads)
        thread.join();
}

TEST_F(SlowReaders, WithTheTokenAReaderThatPausesOrTricklesGetsTheWholeAnswer) {
    start_with_answers(2);
    auto pausing = ask_large_answer();
    auto trickling = ask_large_answer();
    RawConnection without_token(port_);
    send_unread_requests(without_token, port_);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(backend_->wait_for_calls(2));
    read_side_by_side({
        [&] {
            std::this_thread::sleep_for(6s);
            expect_whole(pausing->read_answer());
        },
        [&] {
            for (int second = 0; second < 7; ++second) {
                EXPECT_GT(trickling->take(1024), 0u) << "closed after " << second << " s";
                std::this_thread::sleep_for(1s);
            }
            expect_whole(trickling->read_answer());
        },
        [&] {
            // Without the token the short limit stays: 5 s after its reader last took anything, which was
            // after its requests went, and well before the long limit.
            EXPECT_TRUE(without_token.closed_unread_within(20s));
            EXPECT_GE(std::chrono::steady_clock::now() - sent, 5s);
        },
    });
}

// A reader that takes the answer bit by bit keeps it, although the server's writes wait on a send buffer
// of megabytes that such a reader frees only over many seconds: what counts is that it takes any.
TEST_F(SlowReaders, ProgressCountsAsTheReaderTakesTheAnswer) {
    // Room for a reader's thread that wakes late on a busy machine; the third of the send buffer that a
    // write waits for takes this reader far longer.
    options_.token_write_deadline = 2s;
    start_with_answers(1);
    auto reader = ask_large_answer();
    ASSERT_TRUE(backend_->wait_for_calls(1));
    std::this_thread::sleep_for(500ms);  // the buffers on both sides fill
    const auto slow_until = std::chrono::steady_clock::now() + 6s;
    std::size_t taken = 0;
    while (std::chrono::steady_clock::now() < slow_until) {
        const std::size_t now = reader->take(64 * 1024);
        ASSERT_GT(now, 0u) << "closed after " << taken << " bytes";
        taken += now;
        std::this_thread::sleep_for(300ms);
    }
    expect_whole(reader->read_answer());
}

}  // namespace
}  // namespace qv::test
