#include "mcp/tools/data/source_reader.hpp"

#include <algorithm>
#include <cstdint>

#include "mcp/tools/data/flashback_clauses.hpp"
#include "mcp/tools/data/from_words.hpp"
#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/source_frames.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;
using Block = StatementSources::Block;
using namespace source_reading;

class Reader {
public:
    Reader(std::string_view sql, Tokens tokens, std::span<const std::size_t> partners)
        : sql_(sql),
          tokens_(tokens),
          partners_(partners),
          kw_(tokens.size()),
          text_{sql, tokens, kw_, partners},
          after_opens_(tokens.size() + 1) {
        for (std::size_t k = 0; k < tokens.size(); ++k)
            if (tokens[k].kind == Lexeme::Word) kw_[k] = keyword(query::name_of(sql, tokens[k]));
        after_opens_[tokens.size()] = tokens.size();
        for (std::size_t k = tokens.size(); k-- > 0;)
            after_opens_[k] = punctuation(k, '(') ? after_opens_[k + 1] : k;
        out_.place.resize(tokens.size());
        out_.recorded.resize(tokens.size());
    }

    StatementSources::Reading read() && {
        frames_.push_back({});
        for (std::size_t k = 0; k < tokens_.size();) {
            if (punctuation(k, '(')) {
                open(k);
                ++k;
            } else if (punctuation(k, ')')) {
                close();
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
    // Whether the "(" at `tokens[open]`, with any "(" right after it, starts a subquery.
    bool starts_subquery(std::size_t open) const {
        const std::size_t first = after_opens_[open + 1];
        return kw(first) == Kw::Select || kw(first) == Kw::With;
    }

    Block& block_of(const Frame& frame) { return out_.blocks[frame.block]; }
    Index source_count(const Frame& frame) { return static_cast<Index>(block_of(frame).sources.size()); }

    // What names at the frame's own level see now.
    Scope place(Frame& frame) {
        if (frame.block == kNone) return frame.names;
        const Index count = source_count(frame);
        if (frame.from == From::None)
            return frame.model || frame.compound_order ? Scope{frame.block, kNone, kNone}
                                                       : Scope{frame.block, 0, kNone};
        if (frame.from == From::Condition) return {frame.block, frame.join_from, count};
        return {frame.block, 0, count};
    }

    // Something the reading does not understand: no name of the statement is then a table's column.
    void uncertain(Frame& frame) {
        out_.uncertain = true;
        if (frame.block != kNone) frame.from = From::Opaque;
    }

    void add_source(Frame& frame, Source source) {
        block_of(frame).sources.push_back(std::move(source));
        frame.from = From::After;
    }

    // A "(" at the top frame's level: the frame it opens, and what a block in it and its names see.
    void open(std::size_t k) {
        Frame& frame = frames_.back();
        frame.first = false;
        Frame opened;
        if (frame.block == kNone) {
            if (frame.with == WithStep::Body) {  // a WITH query's body sees nothing beyond itself surely
                opened.widest = frame.widest;
                opened.view = true;
                opened.defines_with = current_with_;
                frame.with = WithStep::AfterBody;
            } else if (frame.with == WithStep::None) {  // an argument list or a group in a frame without a query
                opened.outer = frame.outer;
                opened.widest = frame.widest;
                opened.names = frame.names;
                opened.view = frame.view;
            } else if (frame.with == WithStep::AfterName) {  // a WITH query's column list
                out_.with_queries[current_with_].column_list = true;
            }
            frames_.push_back(std::move(opened));
            return;
        }
        const Index count = source_count(frame);
        if (frame.select_list) frame.item.spoil();  // an item with parentheses is no bare column
        const Link here{frame.block, 0, count};
        const Scope no_source{frame.block, kNone, count};
        switch (frame.from) {
            case From::Item:
                if (frame.lateral || starts_subquery(k))
                    inline_view(frame, opened, k);
                else
                    join_group(frame, opened);
                break;
            case From::After:
                if (frame.arguments_from != kNone) {  // a table function's arguments see the sources before it
                    opened.outer = {frame.block, frame.arguments_from, frame.arguments_limit};
                    opened.widest = {frame.block, 0, frame.arguments_limit};
                    opened.names = {frame.block, frame.arguments_from, frame.arguments_limit};
                    frame.arguments_from = kNone;
                } else {  // after a source that is no table function
                    uncertain(frame);
                    opened.widest = here;
                    opened.names = no_source;
                }
                break;
            case From::Modifier:  // PARTITION, SAMPLE, PIVOT, MATCH_RECOGNIZE, …: its names and queries see no source
                opened.widest = here;
                opened.names = no_source;
                frame.from = From::After;
                break;
            case From::Condition:  // a join's condition sees the sources of its join
                opened.outer = {frame.block, frame.join_from, count};
                opened.widest = here;
                opened.names = {frame.block, frame.join_from, count};
                break;
            case From::None:
                if (frame.after_set_operator) {  // a branch of a set operation sees what the whole sees
                    opened.outer = frame.outer;
                    opened.widest = frame.widest;
                    opened.view = true;
                } else if (frame.model || frame.compound_order) {
                    opened.widest = {frame.block, 0, kNone};
                    opened.names = {frame.block, kNone, kNone};
                } else {  // a subquery or an argument list sees the block
                    opened.outer = opened.widest = {frame.block, 0, kNone};
                    opened.names = {frame.block, 0, kNone};
                }
                break;
            case From::Opaque:
                opened.widest = here;
                opened.names = no_source;
                break;
        }
        frame.after_set_operator = false;
        frames_.push_back(std::move(opened));
    }

    // An inline view: it sees nothing beside it unless it is lateral, and at most what its block may see.
    void inline_view(Frame& frame, Frame& opened, std::size_t k) {
        const Index count = source_count(frame);
        if (frame.lateral) {
            opened.outer = {frame.block, frame.comma_item ? frame.left_from : frame.join_from, count};
            opened.widest = {frame.block, 0, count};
        } else {
            opened.widest = block_of(frame).widest;
        }
        opened.view = true;
        opened.defines_block = frame.block;
        opened.defines_source = count;
        frame.lateral = false;
        add_source(frame, computed_source());
        if (!starts_subquery(k)) uncertain(frame);  // LATERAL or APPLY before what is no subquery
    }

    // A parenthesised join: its sources are the block's, its conditions see its own.
    void join_group(Frame& frame, Frame& opened) {
        const Index count = source_count(frame);
        opened.group = true;
        opened.block = frame.block;
        opened.from = From::Item;
        opened.outer = frame.outer;
        opened.widest = frame.widest;
        opened.join_from = opened.left_from = count;
    }

    void close() {
        if (frames_.size() <= 1) return;
        const Frame closed = std::move(frames_.back());
        frames_.pop_back();
        if (!closed.group) return;
        // A parenthesised join ends after a source or a condition, with every join's condition read.
        const bool whole = (closed.from == From::After || closed.from == From::Condition) && closed.pending == 0 &&
                           source_count(closed) > closed.left_from;
        Frame& frame = frames_.back();
        if (!whole) uncertain(frame);
        frame.from = From::After;
        frame.after_group = true;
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
            if (frame.group)
                uncertain(frame);
            else
                start_block(frame, k, first);
            return k + 1;
        }
        if (frame.with != WithStep::None) return with_step(frame, k);
        if (frame.block == kNone) {
            // Beside a FROM item's subquery only set operators and the like may stand: a name is an alias or a
            // join the reading does not take.
            if (frame.view && is_name(tokens_[k]) && w == Kw::None) uncertain(frame);
            return k + 1;
        }
        if (frame.from == From::Modifier) return modifier_step(frame, k);
        const auto& sources = block_of(frame).sources;
        const bool alias_place =
            frame.from == From::After && !frame.after_group && !sources.empty() && sources.back().alias.empty();
        std::size_t next = k + 1;
        if (!clause_word(frame, k, after_set_operator)) {
            if (frame.from == From::None)
                select_list_step(frame, k);
            else
                next = from_step(frame, k);
        }
        // A word read as a keyword where the source's alias could stand may be an alias the database takes.
        if (alias_place && w != Kw::None && w != Kw::As && last_alias_ != k)
            out_.unsure_aliases.insert(query::name_of(sql_, tokens_[k]));
        return next;
    }

    void start_block(Frame& frame, std::size_t k, bool first) {
        Block block;
        block.outer = frame.outer;
        block.widest = frame.widest;
        block.start = k;
        frame.block = static_cast<Index>(out_.blocks.size());
        out_.blocks.push_back(std::move(block));
        if (first && !frame.defined) {  // the subquery's first block gives its columns
            if (frame.defines_block != kNone)
                out_.blocks[frame.defines_block].sources[frame.defines_source].query = frame.block;
            if (!frame.defines_with.empty()) out_.with_queries[frame.defines_with].block = frame.block;
        }
        frame.defined = true;
        frame.from = From::None;
        frame.with = WithStep::None;
        frame.select_list = true;
        frame.lateral = false;
        frame.model = false;
        frame.compound_order = false;
        frame.arguments_from = kNone;
        frame.item.start_list();
    }

    std::size_t with_step(Frame& frame, std::size_t k) {
        switch (frame.with) {
            case WithStep::Name:
                if (is_name(tokens_[k])) {
                    record_name(k, k + 1);
                    current_with_ = query::name_of(sql_, tokens_[k]);
                    const auto [query, added] = out_.with_queries.try_emplace(current_with_);
                    if (!added) query->second.defined_twice = true;
                }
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

    // The select list's names, and its items that pass a column on.
    void select_list_step(Frame& frame, std::size_t k) {
        if (!frame.select_list) return;
        if (is_name(tokens_[k]) && !punctuation(k + 1, '.') && !punctuation(k + 1, '(') &&
            (k == 0 || !punctuation(k - 1, '.')))
            out_.select_names.insert(query::name_of(sql_, tokens_[k]));
        if (punctuation(k, ',')) {
            finish_item(frame);
            return;
        }
        frame.item.step(k, is_name(tokens_[k]), punctuation(k, '.'), kw(k));
    }

    // The item read up to "," or FROM: a bare name chain is kept under its alias or its last name.
    void finish_item(Frame& frame) {
        const SelectItem item = frame.item;
        frame.item.reset();
        if (!item.bare()) return;
        std::size_t end = 0;
        auto parts = name_chain(sql_, tokens_, item.chain(), end);
        const std::size_t named = item.aliased() ? item.alias() : item.chain() + 2 * (parts.size() - 1);
        std::string column = query::name_of(sql_, tokens_[named]);
        auto& columns = block_of(frame).columns;
        const auto [kept, added] =
            columns.try_emplace(std::move(column), StatementSources::Column{static_cast<Index>(item.chain()), parts});
        // Two items go by the name, or its folding is not certain: it passes nothing on.
        if (!added || !folds_certainly(sql_, tokens_[named])) kept->second.token = kNone;
    }

    // The words that end a FROM clause or start a block's other clauses; whether `tokens[k]` is one.
    bool clause_word(Frame& frame, std::size_t k, bool after_set_operator) {
        Block& block = block_of(frame);
        const Kw w = kw(k);
        const Kw next = kw(k + 1);
        bool ends_from = false;
        switch (w) {
            case Kw::From:
                if (frame.group) {
                    uncertain(frame);
                    return true;
                }
                if (frame.select_list) finish_item(frame);
                frame.from = From::Item;
                frame.select_list = false;
                frame.join_from = frame.left_from = 0;
                frame.comma_item = true;
                frame.pending = 0;
                return true;
            case Kw::Group:
            case Kw::Order:
                if (next != Kw::By && next != Kw::Siblings) return false;
                block.tail_begin = std::min(block.tail_begin, k);
                frame.compound_order = w == Kw::Order && frame.set_operator;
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
                frame.model = true;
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
        if (frame.group) uncertain(frame);  // a parenthesised join holds no clause of its block
        frame.from = From::None;
        return true;
    }

    void set_operator(Frame& frame) {
        if (frame.group) uncertain(frame);
        frame.from = From::None;
        frame.select_list = false;
        frame.item.reset();
        frame.after_set_operator = true;
        frame.set_operator = true;
        out_.compound = true;
        if (frame.defines_block != kNone)
            out_.blocks[frame.defines_block].sources[frame.defines_source].compound = true;
        if (!frame.defines_with.empty()) out_.with_queries[frame.defines_with].compound = true;
    }

    std::size_t modifier_step(Frame& frame, std::size_t k) {
        const Kw w = kw(k);
        if (w == Kw::For || w == Kw::SampleBlock || w == Kw::Xml || w == Kw::Include || w == Kw::Exclude ||
            w == Kw::Nulls)
            return k + 1;
        uncertain(frame);
        return k + 1;
    }

    std::size_t from_step(Frame& frame, std::size_t k) {
        const Kw w = kw(k);
        if (punctuation(k, ',')) {  // a parenthesised join holds no comma; a join left without condition ends
            if (frame.group || frame.pending != 0 || frame.from == From::Item) uncertain(frame);
            frame.from = From::Item;
            frame.lateral = frame.after_group = false;
            frame.comma_item = true;
            frame.join_from = source_count(frame);
            return k + 1;
        }
        if (const JoinWords join = join_words(kw_, k); join.length > 0) {
            if (frame.from == From::Item) uncertain(frame);  // a join where a source should stand
            frame.from = From::Item;
            frame.lateral = join.lateral;
            frame.after_group = frame.comma_item = false;
            if (join.condition) frame.pending = static_cast<std::uint8_t>(std::min(frame.pending + 1, 2));
            return k + join.length;
        }
        if (w == Kw::On || w == Kw::Using) {
            // Each ON or USING closes the one join waiting for it; joins nested without parentheses are not read.
            if (frame.pending != 1 || frame.from == From::Item) uncertain(frame);
            frame.pending = 0;
            frame.from = From::Condition;
            return k + 1;
        }
        switch (frame.from) {
            case From::Item:
                return item(frame, k);
            case From::After:
                return after_item(frame, k);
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
                record_name(k + 2, end);
                add_source(frame, named_source(std::move(parts)));
                return end + 1;
            }
        }
        std::size_t end = 0;
        auto parts = name_chain(sql_, tokens_, k, end);
        fill_place(frame, k, end);
        if (punctuation(end, '(')) {  // a table function: its arguments see the sources to its left
            frame.arguments_from = frame.comma_item ? frame.left_from : frame.join_from;
            frame.arguments_limit = source_count(frame);
            frame.lateral = false;
            add_source(frame, computed_source());
            return end;
        }
        record_name(k, end);
        add_source(frame, named_source(std::move(parts)));
        return end;
    }

    // The names `tokens[from, to)` of a source or WITH query, for the second reading of qualifiers
    // (qualifier_places.hpp). A name whose folding is not certain may be any other: nothing is sure then.
    void record_name(std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to && j < tokens_.size(); ++j) {
            out_.recorded[j] = true;
            if (is_name(tokens_[j]) && !folds_certainly(sql_, tokens_[j])) out_.uncertain = true;
        }
    }

    void fill_place(Frame& frame, std::size_t from, std::size_t to) {
        const Scope scope = place(frame);
        for (std::size_t j = from; j < to && j < tokens_.size(); ++j)
            out_.place[j] = scope;
    }

    // After a source: its partition, sample, flashback and reshaping clauses, and its alias.
    std::size_t after_item(Frame& frame, std::size_t k) {
        if (frame.after_group) {  // a parenthesised join takes no alias and no modifier
            uncertain(frame);
            return k + 1;
        }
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
                if (next == Kw::Of) return skipped(frame, as_of_end(text_, k + 2));
                if (!name_at(k + 1)) {
                    uncertain(frame);
                    return k + 1;
                }
                return alias(frame, k + 1);
            case Kw::Versions:
                if (next == Kw::Between || next == Kw::Period) return skipped(frame, versions_end(text_, k + 1));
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
        record_name(k, k + 1);
        last_alias_ = k;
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

    std::size_t skipped(Frame& frame, Skipped skip) {
        if (!skip.understood) uncertain(frame);
        return skip.end;
    }

    std::string_view sql_;
    Tokens tokens_;
    std::span<const std::size_t> partners_;
    std::vector<Kw> kw_;
    FromText text_;
    std::vector<std::size_t> after_opens_;  // per token: the first token from it on that is no "("
    std::vector<Frame> frames_;
    std::string current_with_;  // the WITH query whose name was read last
    std::size_t last_alias_ = static_cast<std::size_t>(-1);
    StatementSources::Reading out_;
};

}  // namespace

StatementSources::Reading read_sources(std::string_view sql, std::span<const query::SqlSpan> tokens,
                                       std::span<const std::size_t> partners) {
    return Reader(sql, tokens, partners).read();
}

}  // namespace qv::mcp
