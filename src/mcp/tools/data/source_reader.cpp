#include "mcp/tools/data/source_reader.hpp"

#include <algorithm>
#include <cstdint>

#include "mcp/tools/data/name_chain.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;
using Link = StatementSources::Link;
using Block = StatementSources::Block;
using Source = StatementSources::Source;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The words the reading acts on; any other word is a name.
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
constexpr KeywordName kKeywords[] = {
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

Kw keyword(std::string_view folded) {
    for (const auto& entry : kKeywords)
        if (entry.name == folded) return entry.kw;
    return Kw::None;
}

// A source the statement computes, called `alias` ("" for none yet).
Source computed_source(std::string alias = {}) {
    Source source;
    source.alias = std::move(alias);
    source.computed = true;
    return source;
}

// A table or view by its [schema,] name; a longer chain is not understood and counts as computed.
Source named_source(std::vector<std::string> name) {
    Source source;
    source.computed = name.size() > 2;
    source.name = std::move(name);
    return source;
}

bool is_name(const SqlSpan& token) {
    return token.kind == Lexeme::Word || token.kind == Lexeme::QuotedName;
}

// Where a FROM clause's reading stands at its block's level.
enum class From : std::uint8_t {
    None,       // not in a FROM clause: the select list, WHERE, GROUP BY, …
    Item,       // a source may start here
    After,      // after a source: its modifiers, its alias, a join, a comma or the clause's end
    Modifier,   // after PARTITION, SAMPLE, SEED, PIVOT, …: the "(" that belongs to the source
    Condition,  // after ON, USING or a join's PARTITION BY: up to the next join, comma or the clause's end
    Joining,    // between the words of a join (LEFT OUTER …) and its JOIN or APPLY
    Opaque,     // something not understood: up to the next join, comma or the clause's end
};

// Where a WITH clause's reading stands.
enum class WithStep : std::uint8_t { None, Name, AfterName, Body, AfterBody };

// One level of parentheses (the statement itself is the first).
struct Frame {
    StatementSources::Link link;  // what a block that starts in it sees beyond its own sources
    Link names;                   // what names directly in it see while it holds no block
    std::size_t block = kNone;    // the block whose clauses stand in it
    From from = From::None;
    WithStep with = WithStep::None;
    bool first = true;         // no token read at this level yet
    bool select_list = false;  // after its block's SELECT, before its FROM
    bool lateral = false;      // the next source sees the sources before it (LATERAL, APPLY)
    bool after_set_operator = false;
    bool set_operator = false;          // a set operator stood at this level
    std::size_t arguments_see = kNone;  // the next "(" holds a table function's arguments: the sources they see
};

class Reader {
public:
    Reader(std::string_view sql, Tokens tokens)
        : sql_(sql), tokens_(tokens), partners_(query::parenthesis_partners(sql, tokens)), kw_(tokens.size()) {
        for (std::size_t k = 0; k < tokens.size(); ++k)
            if (tokens[k].kind == Lexeme::Word) kw_[k] = keyword(query::name_of(sql, tokens[k]));
        out_.place.resize(tokens.size());
    }

    StatementSources::Reading read() && {
        frames_.push_back({});
        for (std::size_t k = 0; k < tokens_.size();) {
            if (punctuation(k, '(')) {
                open();
                ++k;
            } else if (punctuation(k, ')')) {
                if (frames_.size() > 1) frames_.pop_back();
                ++k;
            } else {
                k = at_level(k);
            }
        }
        return std::move(out_);
    }

private:
    bool punctuation(std::size_t k, char c) const { return k < tokens_.size() && is_punctuation(sql_, tokens_[k], c); }
    Kw kw(std::size_t k) const { return k < kw_.size() ? kw_[k] : Kw::None; }
    bool name_at(std::size_t k) const { return k < tokens_.size() && is_name(tokens_[k]); }
    std::size_t after_group(std::size_t open) const {
        return partners_[open] >= tokens_.size() ? tokens_.size() : partners_[open] + 1;
    }

    Block& block_of(const Frame& frame) { return out_.blocks[frame.block]; }

    // What names at the frame's own level see now.
    Link place(const Frame& frame) {
        if (frame.block == kNone) return frame.names;
        if (frame.from == From::None) return {frame.block, kNone};
        return {frame.block, block_of(frame).sources.size()};
    }

    void uncertain(Frame& frame) {
        frame.from = From::Opaque;
        block_of(frame).uncertain = true;
    }

    void add_source(Frame& frame, Source source) {
        block_of(frame).sources.push_back(std::move(source));
        frame.from = From::After;
    }

    // A "(" at the top frame's level: the frame it opens, and what a block in it and its names see.
    void open() {
        Frame& frame = frames_.back();
        frame.first = false;
        Frame opened;
        if (frame.block == kNone) {
            const bool with_part = frame.with != WithStep::None;
            if (frame.with == WithStep::Body) frame.with = WithStep::AfterBody;
            if (!with_part) {  // an argument list or a group in a frame that holds no query yet
                opened.link = frame.link;
                opened.names = frame.names;
            }  // a WITH query's column list or body sees nothing beyond itself
            frames_.push_back(opened);
            return;
        }
        const std::size_t count = block_of(frame).sources.size();
        const Link here{frame.block, count};
        switch (frame.from) {
            case From::Item:  // an inline view: it sees nothing beside it unless it is lateral
                opened.link = frame.lateral ? here : Link{};
                opened.names = here;
                frame.lateral = false;
                add_source(frame, computed_source());
                break;
            case From::After:
                opened.link = opened.names =
                    frame.arguments_see == kNone ? here : Link{frame.block, frame.arguments_see};
                frame.arguments_see = kNone;
                break;
            case From::Modifier:
                opened.link = opened.names = here;
                frame.from = From::After;
                break;
            case From::None:  // a subquery sees its block; a branch of a set operation does not
                opened.link = frame.after_set_operator ? frame.link : Link{frame.block, kNone};
                opened.names = frame.after_set_operator ? Link{} : Link{frame.block, kNone};
                break;
            default:
                opened.link = opened.names = here;
        }
        frame.after_set_operator = false;
        frames_.push_back(opened);
    }

    // The token at the top frame's own level that is no parenthesis; the index of the next one to read.
    std::size_t at_level(std::size_t k) {
        Frame& frame = frames_.back();
        out_.place[k] = place(frame);
        const bool first = frame.first;
        frame.first = false;
        const Kw w = kw(k);
        const bool after_set_operator = frame.after_set_operator;
        frame.after_set_operator = false;
        if (first && w == Kw::With && frame.block == kNone) {
            frame.with = WithStep::Name;
            return k + 1;
        }
        if (w == Kw::Select) {
            start_block(frame, k);
            return k + 1;
        }
        if (frame.with != WithStep::None) return with_step(frame, k);
        if (frame.block == kNone) return k + 1;
        if (frame.from == From::Modifier) return modifier_step(frame, k);
        if (clause_word(frame, k, after_set_operator)) return k + 1;
        if (frame.from == From::None) {
            if (frame.select_list && is_name(tokens_[k]) && !punctuation(k + 1, '.') && !punctuation(k + 1, '(') &&
                (k == 0 || !punctuation(k - 1, '.')))
                out_.select_names.insert(query::name_of(sql_, tokens_[k]));
            return k + 1;
        }
        return from_step(frame, k);
    }

    void start_block(Frame& frame, std::size_t k) {
        Block block;
        block.link = frame.link;
        block.start = k;
        frame.block = out_.blocks.size();
        out_.blocks.push_back(std::move(block));
        frame.from = From::None;
        frame.with = WithStep::None;
        frame.select_list = true;
        frame.lateral = false;
        frame.arguments_see = kNone;
    }

    std::size_t with_step(Frame& frame, std::size_t k) {
        switch (frame.with) {
            case WithStep::Name:
                if (is_name(tokens_[k])) out_.with_names.insert(query::name_of(sql_, tokens_[k]));
                frame.with = WithStep::AfterName;
                break;
            case WithStep::AfterName:
                if (kw(k) == Kw::As) frame.with = WithStep::Body;
                break;
            case WithStep::AfterBody:
                if (punctuation(k, ',')) frame.with = WithStep::Name;
                break;
            default:
                break;
        }
        return k + 1;
    }

    // The words that end a FROM clause or start a block's other clauses; whether `tokens[k]` is one.
    bool clause_word(Frame& frame, std::size_t k, bool after_set_operator) {
        Block& block = block_of(frame);
        const Kw w = kw(k);
        const Kw next = kw(k + 1);
        bool ends_from = false;
        switch (w) {
            case Kw::From:
                frame.from = From::Item;
                frame.select_list = false;
                return true;
            case Kw::Group:
            case Kw::Order:
                if (next != Kw::By && next != Kw::Siblings) return false;
                block.tail_begin = std::min(block.tail_begin, k);
                ends_from = true;
                break;
            case Kw::Having:
                block.tail_begin = std::min(block.tail_begin, k);
                ends_from = true;
                break;
            case Kw::Union:
            case Kw::Minus:
            case Kw::Intersect:
                set_operator(frame);
                return true;
            case Kw::Except:
                if (next != Kw::Select && next != Kw::All && next != Kw::Distinct && !punctuation(k + 1, '('))
                    return false;
                set_operator(frame);
                return true;
            case Kw::All:
            case Kw::Distinct:
                frame.after_set_operator = after_set_operator;
                return after_set_operator;
            case Kw::Model:
                if (!starts_model(next)) return false;
                block.model = true;
                ends_from = true;
                break;
            case Kw::Where:
            case Kw::Connect:
            case Kw::Start:
            case Kw::For:
                ends_from = frame.from != From::None;
                break;
            case Kw::Fetch:
                ends_from = frame.from != From::None && (next == Kw::First || next == Kw::Next);
                break;
            case Kw::Offset:
                ends_from = frame.from != From::None && k + 1 < tokens_.size() &&
                            (tokens_[k + 1].kind == Lexeme::Number || tokens_[k + 1].kind == Lexeme::Bind ||
                             punctuation(k + 1, '('));
                break;
            case Kw::Window:
                ends_from = frame.from != From::None && name_at(k + 1) && kw(k + 2) == Kw::As;
                break;
            default:
                return false;
        }
        if (!ends_from) return false;
        frame.from = From::None;
        return true;
    }

    static bool starts_model(Kw next) {
        return next == Kw::Ignore || next == Kw::Keep || next == Kw::Unique || next == Kw::Return ||
               next == Kw::Reference || next == Kw::Main || next == Kw::Partition || next == Kw::Dimension;
    }

    void set_operator(Frame& frame) {
        frame.from = From::None;
        frame.select_list = false;
        frame.after_set_operator = true;
        frame.set_operator = true;
        out_.compound = true;
    }

    std::size_t modifier_step(Frame& frame, std::size_t k) {
        const Kw w = kw(k);
        if (w == Kw::For || w == Kw::SampleBlock || w == Kw::Xml || w == Kw::Include || w == Kw::Exclude ||
            w == Kw::Nulls)
            return k + 1;
        uncertain(frame);
        return k + 1;
    }

    static bool is_join_word(Kw w) {
        return w == Kw::Inner || w == Kw::Left || w == Kw::Right || w == Kw::Full || w == Kw::Outer ||
               w == Kw::Natural || w == Kw::Cross;
    }

    std::size_t from_step(Frame& frame, std::size_t k) {
        const Kw w = kw(k);
        const Kw next = kw(k + 1);
        if (punctuation(k, ',')) {
            frame.from = From::Item;
            frame.lateral = false;
            return k + 1;
        }
        if (w == Kw::Join || w == Kw::Apply) {
            frame.from = From::Item;
            frame.lateral = w == Kw::Apply;
            return k + 1;
        }
        if (is_join_word(w) && (next == Kw::Join || next == Kw::Apply || is_join_word(next))) {
            frame.from = From::Joining;
            return k + 1;
        }
        if (w == Kw::On || w == Kw::Using) {
            frame.from = From::Condition;
            return k + 1;
        }
        switch (frame.from) {
            case From::Item:
                return item(frame, k);
            case From::After:
                return after_item(frame, k);
            case From::Joining:
                uncertain(frame);
                return k + 1;
            default:  // a join's condition, or what is not understood: read up to the next join or comma
                return k + 1;
        }
    }

    // A source's start that is no "(": LATERAL, ONLY (t), a table function, or a table or view by name.
    std::size_t item(Frame& frame, std::size_t k) {
        const Kw w = kw(k);
        if (!is_name(tokens_[k])) {
            uncertain(frame);
            return k + 1;
        }
        if (w == Kw::Lateral && punctuation(k + 1, '(')) {
            frame.lateral = true;
            return k + 1;
        }
        if (w == Kw::Only && punctuation(k + 1, '(') && name_at(k + 2)) {
            std::size_t end = 0;
            auto parts = name_chain(sql_, tokens_, k + 2, end);
            if (punctuation(end, ')') && partners_[k + 1] == end) {
                fill_place(frame, k, end + 1);
                add_source(frame, named_source(std::move(parts)));
                return end + 1;
            }
        }
        std::size_t end = 0;
        auto parts = name_chain(sql_, tokens_, k, end);
        fill_place(frame, k, end);
        if (punctuation(end, '(')) {  // a table function: its arguments see the sources before it
            frame.arguments_see = block_of(frame).sources.size();
            frame.lateral = false;
            add_source(frame, computed_source());
            return end;
        }
        add_source(frame, named_source(std::move(parts)));
        return end;
    }

    void fill_place(const Frame& frame, std::size_t from, std::size_t to) {
        const Link link = place(frame);
        for (std::size_t j = from; j < to && j < tokens_.size(); ++j)
            out_.place[j] = link;
    }

    // After a source: its partition, sample, flashback and reshaping clauses, and its alias.
    std::size_t after_item(Frame& frame, std::size_t k) {
        Source& source = block_of(frame).sources.back();
        const Kw w = kw(k);
        const Kw next = kw(k + 1);
        const bool opens = punctuation(k + 1, '(');
        switch (w) {
            case Kw::Partition:
            case Kw::Subpartition:
                frame.from = next == Kw::By ? From::Condition : From::Modifier;
                return k + 1;
            case Kw::Sample:
            case Kw::Seed:
                frame.from = From::Modifier;
                return k + 1;
            case Kw::Pivot:
            case Kw::Unpivot:
            case Kw::MatchRecognize:
                if (!opens && next != Kw::Xml && next != Kw::Include && next != Kw::Exclude) break;
                source.computed = source.reshaped = true;
                frame.from = From::Modifier;
                return k + 1;
            case Kw::As:
                if (next == Kw::Of) return skip_as_of(frame, k + 2);
                if (!name_at(k + 1)) {
                    uncertain(frame);
                    return k + 1;
                }
                return alias(frame, k + 1);
            case Kw::Versions:
                if (next == Kw::Between || next == Kw::Period) return skip_versions(frame, k + 1);
                break;
            default:
                break;
        }
        if (!is_name(tokens_[k])) {
            uncertain(frame);
            return k + 1;
        }
        return alias(frame, k);
    }

    std::size_t alias(Frame& frame, std::size_t k) {
        out_.place[k] = place(frame);
        Source& source = block_of(frame).sources.back();
        std::string name = query::name_of(sql_, tokens_[k]);
        if (source.alias.empty()) {
            source.alias = std::move(name);
        } else if (source.reshaped) {  // what a reshaped source is called: computed too
            block_of(frame).sources.push_back(computed_source(std::move(name)));
        } else {
            uncertain(frame);
        }
        return k + 1;
    }

    // AS OF { SCN | TIMESTAMP | PERIOD FOR name } expression, from the token after OF.
    std::size_t skip_as_of(Frame& frame, std::size_t k) {
        if (kw(k) == Kw::Scn || kw(k) == Kw::Timestamp) {
            ++k;
        } else if (kw(k) == Kw::Period && kw(k + 1) == Kw::For && name_at(k + 2)) {
            k += 3;
        } else {
            uncertain(frame);
            return k;
        }
        return expression_end(k);
    }

    // VERSIONS [PERIOD FOR name] BETWEEN [SCN | TIMESTAMP] expression AND expression, from BETWEEN or PERIOD.
    std::size_t skip_versions(Frame& frame, std::size_t k) {
        if (kw(k) == Kw::Period) {
            if (kw(k + 1) != Kw::For || !name_at(k + 2)) {
                uncertain(frame);
                return k;
            }
            k += 3;
        }
        if (kw(k) != Kw::Between) {
            uncertain(frame);
            return k;
        }
        ++k;
        if (kw(k) == Kw::Scn || kw(k) == Kw::Timestamp) ++k;
        k = expression_end(k);
        if (kw(k) != Kw::And) {
            uncertain(frame);
            return k;
        }
        return expression_end(k + 1);
    }

    static bool is_unit(Kw w) {
        return w == Kw::Year || w == Kw::Month || w == Kw::Day || w == Kw::Hour || w == Kw::Minute || w == Kw::Second ||
               w == Kw::To;
    }

    // The index after the expression from `tokens[k]`: operands joined by + - * / or ||, an operand being a
    // group in parentheses, a literal, number or bind, DATE or TIMESTAMP and a literal, INTERVAL and a literal
    // with its units, or a name chain with its arguments. Its tokens keep no place: no name in them is read as
    // a table's column.
    std::size_t expression_end(std::size_t k) const {
        const std::size_t n = tokens_.size();
        for (;;) {
            while (punctuation(k, '+') || punctuation(k, '-'))
                ++k;
            if (k >= n) return n;
            const Lexeme kind = tokens_[k].kind;
            const bool literal_next = k + 1 < n && tokens_[k + 1].kind == Lexeme::Literal;
            if (punctuation(k, '(')) {
                k = after_group(k);
            } else if (kind == Lexeme::Literal || kind == Lexeme::Number || kind == Lexeme::Bind) {
                ++k;
            } else if ((kw(k) == Kw::Date || kw(k) == Kw::Timestamp) && literal_next) {
                k += 2;
            } else if (kw(k) == Kw::Interval && literal_next) {
                k += 2;
                while (is_unit(kw(k)) || (punctuation(k, '(') && k > 0 && is_unit(kw(k - 1))))
                    k = punctuation(k, '(') ? after_group(k) : k + 1;
            } else if (is_name(tokens_[k])) {
                name_chain(sql_, tokens_, k, k);
                if (punctuation(k, '(')) k = after_group(k);
            } else {
                return k;
            }
            if (punctuation(k, '+') || punctuation(k, '-') || punctuation(k, '*') || punctuation(k, '/')) {
                ++k;
            } else if (punctuation(k, '|') && punctuation(k + 1, '|')) {
                k += 2;
            } else {
                return k;
            }
        }
    }

    std::string_view sql_;
    Tokens tokens_;
    std::vector<std::size_t> partners_;
    std::vector<Kw> kw_;
    std::vector<Frame> frames_;
    StatementSources::Reading out_;
};

}  // namespace

StatementSources::Reading read_sources(std::string_view sql, std::span<const query::SqlSpan> tokens) {
    return Reader(sql, tokens).read();
}

}  // namespace qv::mcp
