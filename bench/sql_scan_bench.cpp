// The assistants' read-only gate (check_select_sql: the lexer, the statement's tokens and every pass over
// them) on one statement made of a single word of "nq" repeated, against one of ordinary SQL of the same
// size, at 64 KiB, 256 KiB, 1 MiB and 2 MiB. A word of name characters once cost the square of its length
// (each q and n looked back over the whole word). Prints the time per statement of each and the word's over
// the ordinary statement's at each size (goal: at most 2x; ordinary SQL has far more pieces and tokens to
// make, so the word is the cheaper one), and the time per MiB at each size over the time per MiB at 64 KiB
// (goal: at most 2x, the gate reads in linear time). Times are the thread's CPU time, the two
// statements measured in pairs so that a change of load falls on both alike. The page's scanners get the
// same statements in bench/sql_scan_page.mjs.
//
// Then every shape that once cost a rule of the gate the square of its length, at two sizes (256 KiB and
// 512 KiB): the word and the ordinary statement, calls nested deep whose arguments a rule reads
// (APEX_DATA_PARSER.PARSE), a long chain of allowed calls with argument rules, nested stylesheets and XQuery
// queries, XML readers nested deep and a long chain of XML members; and the statement's own nesting, which
// the reading of its sources follows level by level: inline views, correlated subqueries, scalar
// subqueries and WITH queries nested deep, and a long UNION ALL chain; and the column rule's shapes: joins
// nested in parentheses, one qualifier shared by many sources, WITH queries passing a column on, and XQuery
// parses tied to their PASSING variables; and the second reading of qualifiers: many qualifiers whose names
// also stand as words of their own, some outside ASCII. Prints the time
// of each at the larger size over the smaller's, the two measured in pairs (goal: at most 2.5x: doubling the
// text about doubles the time; a rule that walks the text again for each call gives 4x).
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

// `head`, `open` n times, `inner`, `close` n times and `tail`, with n as large as `size` allows.
std::string nested(std::string_view head, std::string_view open, std::string_view inner, std::string_view close,
                   std::string_view tail, std::size_t size) {
    const std::size_t fixed = head.size() + inner.size() + tail.size();
    const std::size_t n = (size - fixed) / (open.size() + close.size());
    std::string sql(head);
    for (std::size_t k = 0; k < n; ++k)
        sql += open;
    sql += inner;
    for (std::size_t k = 0; k < n; ++k)
        sql += close;
    return sql += tail;
}

// `head`, `unit` repeated as often as `size` allows, and `tail`.
std::string chain(std::string_view head, std::string_view unit, std::string_view tail, std::size_t size) {
    return nested(head, unit, "", "", tail, size);
}

// WITH queries each passing the one before's column on, each parsing it: "with w0 as (select c from t), w1 as
// (select w0.c, xmltype(w0.c) x from w0), … select xmltype(wN.c) || 'x' from wN", up to `size` bytes.
std::string passing_with_queries(std::size_t size) {
    std::string sql = "with w0 as (select c from t)";
    std::size_t k = 1;
    for (;; ++k) {
        const std::string before = "w" + std::to_string(k - 1);
        std::string unit = ", w" + std::to_string(k) + " as (select " + before + ".c, xmltype(" + before +
                           ".c) x from " + before + ")";
        if (sql.size() + unit.size() + 64 > size) break;
        sql += unit;
    }
    const std::string last = "w" + std::to_string(k - 1);
    return sql + " select xmltype(" + last + ".c) || 'x' from " + last;
}

struct Shape {
    const char* name;
    std::string (*make)(std::size_t size);
};

const Shape kShapes[] = {
    {"word of nq", one_word},
    {"ordinary SQL", ordinary},
    {"nested APEX_DATA_PARSER.PARSE",
     [](std::size_t size) {
         return nested("select * from t, table(", "apex_data_parser.parse(", "t.b", ", 'x.csv')", ")", size);
     }},
    {"chain of allowed calls",
     [](std::size_t size) {
         return chain("select 1 from t where ",
                      "dbms_lob.getlength(t.c) > 0 and sys.dbms_xplan.display_cursor('an05xyz', 0, 'ALL') is not "
                      "null and apex_data_parser.parse(t.b, 'x.csv', p_xlsx_sheet_name => 'S') is not null and ",
                      "1 = 1", size);
     }},
    {"nested XMLTRANSFORM",
     [](std::size_t size) { return nested("select ", "xmltransform(", "t.doc", ", t.xsl)", " from t", size); }},
    {"nested XMLQUERY",
     [](std::size_t size) {
         return nested("select ", "xmlquery('/r' passing ", "t.doc", " returning content)", " from t", size);
     }},
    {"nested XML readers",
     [](std::size_t size) { return nested("select ", "extractvalue(", "xmltype(:b)", ", '/a')", " from dual", size); }},
    {"chain of XML members",
     [](std::size_t size) { return chain("select xmltype(:b)", ".extract('/a')", ".getclobval() from dual", size); }},
    {"nested inline views",
     [](std::size_t size) {
         return nested("select * from ", "(select * from ", "(select 1 c from dual)", ")", "", size);
     }},
    {"nested correlated subqueries",  // each level names the outermost table: a lookup through the enclosing blocks
     [](std::size_t size) {
         return nested("select 1 from t where ", "exists (select 1 from u where u.a = t.a and ", "1 = 1", ")", "",
                       size);
     }},
    {"nested scalar subqueries",
     [](std::size_t size) { return nested("select ", "(select ", "1 from dual", " from dual)", " from dual", size); }},
    {"nested WITH queries",
     [](std::size_t size) { return nested("", "with w as (", "select 1 c from dual", ") select * from w", "", size); }},
    {"chain of UNION ALL",
     [](std::size_t size) { return chain("select 1 c from dual", " union all select t.a from t", "", size); }},
    // the column rule: joins nested in parentheses, a qualifier that many sources share, subqueries passing a
    // column on, and XQuery parses tied to their PASSING variables
    {"nested parenthesised joins",
     [](std::size_t size) { return nested("select * from ", "(t join ", "u", " on 1 = 1)", "", size); }},
    {"one qualifier, many sources",
     [](std::size_t size) {
         return nested("select 1 from t v", ", (select c from t) v", " where ", "xmltype(v.c) is not null and ",
                       "1 = 1", size);
     }},
    {"WITH queries passing a column on", passing_with_queries},
    {"XQuery parses and variables",
     [](std::size_t size) {
         return nested("select xmlquery('", "parse-xml($d/r/text()) ", "' passing ", "t.c as \"d\", ",
                       "t.c as \"e\" returning content) from t", size);
     }},
    // the second reading: every place of every qualifier's name, in words and quoted names outside ASCII too
    {"qualifiers and their names' places",
     [](std::size_t size) { return chain("select ", "xmltype(t.c) \"ｔ\", u.d t, ｕ.e u, ", "1 from t, u", size); }},
};

constexpr std::size_t kShapeSize = 256 * kKiB;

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

    std::printf("\nevery shape at %zu KiB and %zu KiB (thread CPU time, median of %d paired rounds)\n",
                kShapeSize / kKiB, 2 * kShapeSize / kKiB, kRounds);
    for (const auto& shape : kShapes) {
        const std::string small = shape.make(kShapeSize);
        const std::string large = shape.make(2 * kShapeSize);
        const auto answer = qv::mcp::check_select_sql(large);
        const std::size_t times = std::max<std::size_t>(1, kRoundBytes / large.size());
        std::vector<double> small_times;
        std::vector<double> large_times;
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            small_times.push_back(check(small, 2 * times));
            large_times.push_back(check(large, times));
            ratios.push_back(large_times.back() / small_times.back());
        }
        const double ratio = qv::bench::median(ratios);
        std::printf("%-32s %8.2f ms, %8.2f ms (%s), larger over smaller %.2fx (goal <= 2.5x) %s\n", shape.name,
                    qv::bench::median(small_times) * 1e3, qv::bench::median(large_times) * 1e3,
                    answer ? "passes" : "refused", ratio, qv::bench::goal(ratio <= 2.5));
    }
    return qv::bench::goals_status();
}
