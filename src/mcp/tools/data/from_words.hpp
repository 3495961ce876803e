// mcp/tools/data/from_words.hpp — the words the statement's source reader (source_reader.cpp) acts on, and the
// join keywords as the database reads them. Any other word is a name.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::mcp {

// clang-format off
enum class Kw : std::uint8_t {
    None, Select, With, From, As, Where, Group, Order, Having, Connect, Start, Union, Minus, Intersect, Except,
    Fetch, Offset, Window, Model, For, Join, Inner, Left, Right, Full, Outer, Natural, Cross, Apply, Lateral, On,
    Using, Partition, Subpartition, Sample, Seed, SampleBlock, Pivot, Unpivot, MatchRecognize, Xml, Include,
    Exclude, Nulls, Of, Versions, Between, And, Period, Scn, Timestamp, Date, Interval, Only, By, Siblings, All,
    Distinct, First, Next, To, Year, Month, Day, Hour, Minute, Second, Ignore, Keep, Unique, Return, Reference,
    Main, Dimension,
};
// clang-format on

struct KeywordName {
    std::string_view name;
    Kw kw;
};
// clang-format off
inline constexpr KeywordName kKeywords[] = {
    {"SELECT", Kw::Select}, {"WITH", Kw::With}, {"FROM", Kw::From}, {"AS", Kw::As}, {"WHERE", Kw::Where},
    {"GROUP", Kw::Group}, {"ORDER", Kw::Order}, {"HAVING", Kw::Having}, {"CONNECT", Kw::Connect},
    {"START", Kw::Start}, {"UNION", Kw::Union}, {"MINUS", Kw::Minus}, {"INTERSECT", Kw::Intersect},
    {"EXCEPT", Kw::Except}, {"FETCH", Kw::Fetch}, {"OFFSET", Kw::Offset}, {"WINDOW", Kw::Window},
    {"MODEL", Kw::Model}, {"FOR", Kw::For}, {"JOIN", Kw::Join}, {"INNER", Kw::Inner}, {"LEFT", Kw::Left},
    {"RIGHT", Kw::Right}, {"FULL", Kw::Full}, {"OUTER", Kw::Outer}, {"NATURAL", Kw::Natural}, {"CROSS", Kw::Cross},
    {"APPLY", Kw::Apply}, {"LATERAL", Kw::Lateral}, {"ON", Kw::On}, {"USING", Kw::Using},
    {"PARTITION", Kw::Partition}, {"SUBPARTITION", Kw::Subpartition}, {"SAMPLE", Kw::Sample}, {"SEED", Kw::Seed},
    {"BLOCK", Kw::SampleBlock}, {"PIVOT", Kw::Pivot}, {"UNPIVOT", Kw::Unpivot},
    {"MATCH_RECOGNIZE", Kw::MatchRecognize}, {"XML", Kw::Xml}, {"INCLUDE", Kw::Include}, {"EXCLUDE", Kw::Exclude},
    {"NULLS", Kw::Nulls}, {"OF", Kw::Of}, {"VERSIONS", Kw::Versions}, {"BETWEEN", Kw::Between}, {"AND", Kw::And},
    {"PERIOD", Kw::Period}, {"SCN", Kw::Scn}, {"TIMESTAMP", Kw::Timestamp}, {"DATE", Kw::Date},
    {"INTERVAL", Kw::Interval}, {"ONLY", Kw::Only}, {"BY", Kw::By}, {"SIBLINGS", Kw::Siblings}, {"ALL", Kw::All},
    {"DISTINCT", Kw::Distinct}, {"FIRST", Kw::First}, {"NEXT", Kw::Next}, {"TO", Kw::To}, {"YEAR", Kw::Year},
    {"MONTH", Kw::Month}, {"DAY", Kw::Day}, {"HOUR", Kw::Hour}, {"MINUTE", Kw::Minute}, {"SECOND", Kw::Second},
    {"IGNORE", Kw::Ignore}, {"KEEP", Kw::Keep}, {"UNIQUE", Kw::Unique}, {"RETURN", Kw::Return},
    {"REFERENCE", Kw::Reference}, {"MAIN", Kw::Main}, {"DIMENSION", Kw::Dimension},
};
// clang-format on

inline Kw keyword(std::string_view folded) {
    for (const auto& entry : kKeywords)
        if (entry.name == folded) return entry.kw;
    return Kw::None;
}

// Whether MODEL followed by `next` starts a block's MODEL clause.
inline bool starts_model(Kw next) {
    return next == Kw::Ignore || next == Kw::Keep || next == Kw::Unique || next == Kw::Return ||
           next == Kw::Reference || next == Kw::Main || next == Kw::Partition || next == Kw::Dimension;
}

// The words of a join from `words[k]` on, as the database reads them: [NATURAL] [INNER | {LEFT | RIGHT | FULL}
// [OUTER]] JOIN, CROSS JOIN, CROSS APPLY or OUTER APPLY. How many words they are, 0 when none starts there
// ("left" alone, or "left left join", whose first LEFT is an alias).
struct JoinWords {
    std::size_t length = 0;
    bool condition = false;  // an ON or USING must follow its right side
    bool lateral = false;    // APPLY: its right side sees its left
};
inline JoinWords join_words(std::span<const Kw> words, std::size_t k) {
    const auto at = [&](std::size_t j) { return j < words.size() ? words[j] : Kw::None; };
    if (at(k) == Kw::Cross && at(k + 1) == Kw::Join) return {2, false, false};
    if ((at(k) == Kw::Cross || at(k) == Kw::Outer) && at(k + 1) == Kw::Apply) return {2, false, true};
    std::size_t j = k;
    const bool natural = at(j) == Kw::Natural;
    if (natural) ++j;
    if (at(j) == Kw::Inner) {
        ++j;
    } else if (at(j) == Kw::Left || at(j) == Kw::Right || at(j) == Kw::Full) {
        ++j;
        if (at(j) == Kw::Outer) ++j;
    }
    if (at(j) != Kw::Join) return {};
    return {j - k + 1, !natural, false};
}

}  // namespace qv::mcp
