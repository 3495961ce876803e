// The cursor store: ids, the idle limit on a clock the test moves, what a resumed cursor hands out, and
// how a cursor ends.
#include "mcp/tools/data/cursor_store.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "support/manual_clock.hpp"

namespace qv::test {
namespace {

using namespace std::chrono_literals;
using mcp::CursorStore;

std::vector<query::QueryParam> some_binds() {
    return {{"a", "1", "STRING", std::nullopt}, {"b", "2024-01-31", "DATE", "yyyy-MM-dd"}};
}

TEST(CursorStore, IdsAreFreshAndCompareExactly) {
    CursorStore store;
    const std::string first = store.open("c1", "select 1 from dual", {}, 200);
    const std::string second = store.open("c1", "select 1 from dual", {}, 200);
    for (const auto& id : {first, second}) {
        ASSERT_EQ(id.size(), 36u);
        EXPECT_TRUE(id.starts_with("cur_"));
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 4), std::string::npos) << id;
    }
    EXPECT_NE(first, second);
    std::string upper = first;
    upper[4] = upper[4] >= 'a' ? static_cast<char>(upper[4] - 'a' + 'A') : 'A';
    for (const auto& other : {upper, first.substr(0, 35), first + " ", std::string("cur_")}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(store.resume(other));
    }
    EXPECT_TRUE(store.resume(first));
}

TEST(CursorStore, ResumeHandsOutACopyAndRenewsTheIdleTime) {
    ManualClock clock;
    CursorStore store(clock.clock());
    const std::string id = store.open("conn-id", "select * from t", some_binds(), 200);

    clock.advance(899s + 999ms);  // 899 whole seconds: still there, and renewed
    auto cursor = store.resume(id);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->connection, "conn-id");
    EXPECT_EQ(cursor->sql, "select * from t");
    EXPECT_EQ(cursor->binds, some_binds());
    EXPECT_EQ(cursor->offset, 200u);
    EXPECT_EQ(cursor->page_size, 200u);
    cursor->binds[0].value = "changed";
    cursor->binds.pop_back();

    clock.advance(899s);
    const auto again = store.resume(id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->binds, some_binds());  // the store kept its own list

    clock.advance(900s);  // 900 whole seconds since the last resume
    EXPECT_FALSE(store.resume(id));
}

TEST(CursorStore, IdleCursorsGoWhenTheStoreIsExtended) {
    ManualClock clock;
    CursorStore store(clock.clock());
    const std::string old = store.open("c", "select 1 from dual", {}, 10);
    clock.advance(900s);
    const std::string fresh = store.open("c", "select 2 from dual", {}, 10);
    clock.advance(-900s);  // even with the clock turned back, the purge on open has taken it
    EXPECT_FALSE(store.resume(old));
    EXPECT_TRUE(store.resume(fresh));
}

TEST(CursorStore, MovesOnAndEnds) {
    CursorStore store;
    const std::string id = store.open("a", "select 1 from dual", {}, 200);
    const std::string other = store.open("b", "select 2 from dual", {}, 50);
    const std::string third = store.open("a", "select 3 from dual", {}, 50);

    store.move_to(id, 400);
    EXPECT_EQ(store.resume(id)->offset, 400u);

    store.close(id);
    EXPECT_FALSE(store.resume(id));
    store.move_to(id, 600);  // a page that ends after its cursor was closed revives nothing
    EXPECT_FALSE(store.resume(id));

    store.close_connection("a");
    EXPECT_FALSE(store.resume(third));
    EXPECT_TRUE(store.resume(other));
}

TEST(CloneCursorBinds, CopiesEveryField) {
    const auto binds = some_binds();
    auto copy = mcp::clone_cursor_binds(binds);
    EXPECT_EQ(copy, binds);
    copy[1].format.reset();
    EXPECT_EQ(binds[1].format, "yyyy-MM-dd");
}

}  // namespace
}  // namespace qv::test
