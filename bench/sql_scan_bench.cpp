// The assistants' read-only gate (check_select_sql: the lexer, the statement's tokens and every pass over
// them) on one statement made of a single word of "nq" repeated, against one of ordinary SQL of the same
// size, at 64 KiB, 256 KiB, 1 MiB and 2 MiB. A word of name characters once cost the square of its length
// (each q and n looked back over the whole word). Prints the time per statement of each and the word's over
// the ordinary statement's at each size (goal: at most 2x; ordinary SQL has far more pieces and tokens to
// make, so the word is the cheaper one), and the time per MiB at each size over the time per MiB at 64 KiB
// (goal: at most 2x, the gate reads in linear time). Times are the thread's CPU time, the two
// statements measured in pairs so that a change of load falls on both alike. The page's scanners get the
// same statements in bench/sql_scan_page.mjs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "mcp/tools/data/select_check.hpp"
#include "support/goals.hpp"
#include "support/median.hpp"
#include "support/paired.hpp"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kSizes[] = {64 * kKiB, 256 * kKiB, 1024 * kKiB, 2048 * kKiB};
constexpr std::size_t kRoundBytes = 4096 * kKiB;  // what one round checks of each kind, whatever the size
constexpr int kRounds = 5;

// "select nqnq…nq from dual", `size` bytes long.
std::string one_word(std::size_t size) {
    const std::string head = "select ";
    const std::string tail = " from dual";
    std::string sql = head;
    while (sql.size() + tail.size() < size)
        sql += (sql.size() - head.size()) % 2 ? 'q' : 'n';
    return sql + tail;
}

// A query as people write them, on many lines, with names holding q and n, literals of every kind, a bind
// and comments, its conditions repeated up to `size` bytes.
std::string ordinary(std::size_t size) {
    std::string sql =
        "select t.name, t.quantity, n.note_text, to_char(t.created_on, 'YYYY-MM-DD') as created\n"
        "  from order_lines t\n"
        "  join notes n on n.line_id = t.line_id -- the line's notes\n"
        " where t.status = 'OPEN' and t.quantity > 10\n";
    const std::string tail = " order by 1";
    for (std::size_t k = 0;; ++k) {
        const std::string condition = "   or (t.segment_" + std::to_string(k % 97) +
                                      " = q'[it's]' and n.kind in (N'quote', 'name', 2.5e3) /* unquoted */ and "
                                      "t.org_id = :org)\n";
        if (sql.size() + condition.size() + tail.size() > size) break;
        sql += condition;
    }
    sql.resize(size - tail.size(), ' ');
    return sql + tail;
}

double check(const std::string& sql, std::size_t times) {
    const double start = qv::bench::thread_seconds();
    for (std::size_t i = 0; i < times; ++i) {
        auto checked = qv::mcp::check_select_sql(sql);
        benchmark::DoNotOptimize(checked);
    }
    return (qv::bench::thread_seconds() - start) / static_cast<double>(times);
}

}  // namespace

int main() {
    std::printf("the gate on a word of nq and on ordinary SQL of the same size (thread CPU time, median of %d)\n",
                kRounds);
    double word_per_mib_first = 0;
    double ordinary_per_mib_first = 0;
    for (const std::size_t size : kSizes) {
        const std::string word = one_word(size);
        const std::string plain = ordinary(size);
        for (const auto* sql : {&word, &plain})
            if (const auto checked = qv::mcp::check_select_sql(*sql); !checked) {
                std::printf("the gate refuses a statement of %zu KiB: %s\n", size / kKiB, checked.error().c_str());
                return 1;
            }
        // Each size in its own steady state: the memory its calls take is the allocator's to reuse.
        const std::size_t times = std::max<std::size_t>(1, kRoundBytes / size);
        std::vector<double> word_times;
        std::vector<double> plain_times;
        for (int round = 0; round < kRounds; ++round) {
            word_times.push_back(check(word, times));
            plain_times.push_back(check(plain, times));
        }
        const double word_s = qv::bench::median(word_times);
        const double plain_s = qv::bench::median(plain_times);
        const double mib = static_cast<double>(size) / static_cast<double>(1024 * kKiB);
        if (size == kSizes[0]) {
            word_per_mib_first = word_s / mib;
            ordinary_per_mib_first = plain_s / mib;
        }
        const double ratio = word_s / plain_s;
        const double word_growth = word_s / mib / word_per_mib_first;
        const double plain_growth = plain_s / mib / ordinary_per_mib_first;
        std::printf(
            "%5zu KiB: word %8.2f ms, ordinary %8.2f ms, word over ordinary %.2fx (goal <= 2x) %s; time per MiB over "
            "64 "
            "KiB's: word %.2fx, ordinary %.2fx (goal <= 2x) %s\n",
            size / kKiB, word_s * 1e3, plain_s * 1e3, ratio, qv::bench::goal(ratio <= 2), word_growth, plain_growth,
            qv::bench::goal(word_growth <= 2 && plain_growth <= 2));
    }
    return qv::bench::goals_status();
}
