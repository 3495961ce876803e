/*
 * Reads the JSON answer to a statement run in one pass, without building a tree for the rows.
 * AnswerReader walks the text with a TextReader, takes the statement at the wanted index in full
 * and looks at the others only for errors. Rows land in an OrdsItems, which keeps the cell texts
 * in one string: cells hold offsets into it, items hold ranges of cells, and keys are interned to
 * small ids. Filling needs an order: begin_item first, then that item's cells, before the next
 * item begins.
 */
#include "query/ords_answer.hpp"

#include <algorithm>
#include <limits>

#include "core/json/json.hpp"
#include "core/json/text_reader.hpp"
#include "core/json/writer.hpp"
#include "query/ords_run.hpp"

namespace qv::query {

// ---- OrdsItems ---------------------------------------------------------------------------------------

OrdsValue OrdsItems::view(const Cell& cell) const {
    // The result points into text_, so it must not be kept across anything that adds text or
    // destroys the object.
    return {cell.kind, std::string_view(text_).substr(cell.offset, cell.length)};
}

std::string_view OrdsItems::member_key(std::size_t item, std::size_t k) const {
    // kNoKey marks the single cell of an item that is not an object. It reads as an empty name,
    // just as a real "" key does; member_key_id tells the two apart.
    const KeyId key = cells_[items_[item].first + k].key;
    return key == kNoKey ? std::string_view() : std::string_view(keys_[key]);
}

OrdsItems::KeyId OrdsItems::member_key_id(std::size_t item, std::size_t k) const {
    return cells_[items_[item].first + k].key;
}

OrdsValue OrdsItems::member_value(std::size_t item, std::size_t k) const {
    return view(cells_[items_[item].first + k]);
}

std::optional<OrdsItems::KeyId> OrdsItems::key_id(std::string_view name) const {
    const auto it = key_index_.find(std::string(name));
    if (it == key_index_.end()) return std::nullopt;
    return it->second;
}

// Searches backwards so that the last of a repeated key wins: {"a":1,"a":2} gives 2. It compares
// ids, so a caller reading one column from many rows can resolve the name once with key_id.
std::optional<OrdsValue> OrdsItems::find(std::size_t item, KeyId key) const {
    const Item& it = items_[item];
    if (!it.object) return std::nullopt;
    for (std::size_t k = it.count; k > 0; --k) {
        const Cell& cell = cells_[it.first + k - 1];
        if (cell.key == key) return view(cell);
    }
    return std::nullopt;
}

std::optional<OrdsValue> OrdsItems::find(std::size_t item, std::string_view name) const {
    const auto key = key_id(name);
    if (!key) return std::nullopt;
    return find(item, *key);
}

OrdsValue OrdsItems::value(std::size_t item) const {
    const Item& it = items_[item];
    // An object comes back with an empty text; item_json is what builds its JSON. The count test
    // covers an item that was begun but got no cell, whose first may lie past the end of cells_.
    if (it.object || it.count == 0) return {JsonKind::Object, {}};
    return view(cells_[it.first]);
}

namespace {

// Text of the other kinds is already JSON and goes out raw, so numbers keep their digits. Null has
// no text and has to be written from its kind.
void write_value(json::Writer& w, const OrdsValue& v) {
    switch (v.kind) {
        case JsonKind::Null:
            w.null();
            break;
        case JsonKind::String:
            w.string(v.text);
            break;
        default:
            w.raw(v.text);
    }
}

}  // namespace

std::string OrdsItems::item_json(std::size_t item) const {
    json::Writer w(json::Layout::Compact);
    const Item& it = items_[item];
    if (!it.object) {
        write_value(w, value(item));
        return w.take();
    }
    w.begin_object();
    // A repeated key is written as often as it came, unlike in find, which gives only the last.
    for (std::size_t k = 0; k < it.count; ++k) {
        w.key(member_key(item, k));
        write_value(w, member_value(item, k));
    }
    w.end_object();
    return w.take();
}

void OrdsItems::truncate(std::size_t count) {
    if (count >= items_.size()) return;
    // Cells lie in item order, so the first dropped item's start is the number of cells to keep:
    // with 2 cells a row, truncate(3) keeps 6. It must be read before items_ shrinks. The dropped
    // rows' text and keys stay in memory.
    cells_.resize(items_[count].first);
    items_.resize(count);
}

void OrdsItems::append(const OrdsItems& other) {
    // Key ids mean something only within one OrdsItems, so the other's keys are interned here
    // first and each cell's id is then translated through this table.
    std::vector<KeyId> mapped(other.keys_.size());
    for (std::size_t k = 0; k < other.keys_.size(); ++k)
        mapped[k] = intern(other.keys_[k], k);
    for (std::size_t i = 0; i < other.size(); ++i) {
        begin_item(other.items_[i].object);
        for (std::size_t k = 0; k < other.items_[i].count; ++k) {
            const Cell& cell = other.cells_[other.items_[i].first + k];
            // add_value copies the text and works out a new offset; the other object's offsets
            // would be wrong here.
            add_value(cell.key == kNoKey ? kNoKey : mapped[cell.key], cell.kind, other.view(cell).text);
        }
    }
}

// position_hint is the key's place in its row, and last_layout_ holds the id last seen at each
// place. While rows are alike, a key costs one string comparison and no hash lookup. A wrong guess
// falls back to the map and corrects the place for the next row.
OrdsItems::KeyId OrdsItems::intern(std::string_view key, std::size_t position_hint) {
    // Rows of one answer list their keys in the same order: try the previous row's key first.
    if (position_hint < last_layout_.size()) {
        const KeyId guess = last_layout_[position_hint];
        if (keys_[guess] == key) return guess;
    }
    KeyId id = 0;
    if (const auto it = key_index_.find(std::string(key)); it != key_index_.end()) {
        id = it->second;
    } else {
        // The id is the key's index in keys_, so keys_ and key_index_ must grow together and
        // entries must never be reordered.
        id = static_cast<KeyId>(keys_.size());
        keys_.emplace_back(key);
        key_index_.emplace(std::string(key), id);
    }
    // A place beyond the next free one is not remembered, so last_layout_ has no gaps.
    if (position_hint < last_layout_.size())
        last_layout_[position_hint] = id;
    else if (position_hint == last_layout_.size())
        last_layout_.push_back(id);
    return id;
}

// Both counts are on top of what is already held.
void OrdsItems::reserve(std::size_t items, std::size_t cells) {
    items_.reserve(items_.size() + items);
    cells_.reserve(cells_.size() + cells);
}

void OrdsItems::begin_item(bool object) {
    // The range starts at the present end of cells_ with nothing in it. Cells are then counted to
    // the newest item, so an earlier one can't be added to any more.
    items_.push_back({static_cast<std::uint32_t>(cells_.size()), 0, object});
}

void OrdsItems::add_value(KeyId key, JsonKind kind, std::string_view text) {
    const std::size_t start = text_.size();
    text_.append(text);
    add_written(key, kind, start);
}

// For text the caller has already appended: start is the size of text_ before that, and whatever
// was added since becomes the cell. An item must have been begun, as items_.back() is used.
void OrdsItems::add_written(KeyId key, JsonKind kind, std::size_t start) {
    cells_.push_back({key, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text_.size() - start), kind});
    ++items_.back().count;
}

// ---- reading -----------------------------------------------------------------------------------------

namespace {

using json::ErrorCode;
using json::TextReader;

// Good for one read, since read() moves the results out. The bool methods return false once the
// text can't be read; r_ holds the error and read() turns it into the failure. On true, the value
// has been consumed, and the callbacks given to members and elements must keep to that as well.
class AnswerReader {
public:
    AnswerReader(std::string_view body, std::size_t read_item) : r_(body), read_item_(read_item) {}

    Result<OrdsAnswer> read() {
        // The end() test refuses anything but the end of the text after the document.
        if (!document() || !r_.end()) return fail(r_.error().text());
        OrdsAnswer answer;
        answer.statement_count = statement_count_;
        answer.other_error = std::move(other_error_);
        // An error message outranks a result set in the same element. An error code without a
        // message does not count as an error.
        if (error_message_) {
            answer.error = error_text(error_code_, *error_message_);
            return answer;
        }
        if (!has_result_set_) return answer;
        answer.column_meta = column_meta_from_ords(metadata_);
        answer.columns = column_names(answer.column_meta);
        answer.items = std::move(items_);
        answer.has_more = has_more_;
        return answer;
    }

private:
    // Without this, a second "items" array could pair its rows with an error left over from the
    // first.
    void reset_first_item() {
        statement_count_ = 0;
        other_error_.reset();
        error_message_.reset();
        error_code_.reset();
        reset_result_set();
        has_result_set_ = false;
    }
    // Leaves the error fields alone, so a repeated "resultSet" replaces only the metadata, rows
    // and hasMore of the one before.
    void reset_result_set() {
        metadata_.clear();
        items_ = OrdsItems();
        has_more_ = false;
    }

    // Walks an object's members, calling `member(key)` with the cursor on each value. The key lives in
    // `key_`, which a nested walk reuses: callers look at it before they read the value.
    template <class Fn>
    bool members(Fn&& member) {
        if (!r_.enter()) return false;
        r_.eat();
        bool first = true;
        for (;;) {
            bool has = false;
            if (!r_.has_next_key(first, has)) return false;
            if (!has) break;
            r_.eat();
            std::string_view key;
            if (!r_.parse_str(key)) return false;
            key_.assign(key);  // the view dies with the next string read
            if (!r_.parse_colon() || !member(std::string_view(key_))) return false;
        }
        if (!r_.end_map()) return false;
        r_.leave();
        return true;
    }

    template <class Fn>
    bool elements(Fn&& element) {
        if (!r_.enter()) return false;
        r_.eat();
        bool first = true;
        std::size_t index = 0;
        for (;;) {
            bool has = false;
            if (!r_.has_next_element(first, has)) return false;
            if (!has) break;
            if (!element(index++)) return false;
        }
        if (!r_.end_seq()) return false;
        r_.leave();
        return true;
    }

    // Skips white space and peeks: the character is not consumed. The end of the text is an error
    // here because a value is due.
    std::optional<char> next() {
        auto c = r_.skip_ws();
        if (!c) r_.fail_peek(ErrorCode::EofWhileParsingValue);
        return c;
    }

    bool document() {
        auto c = next();
        if (!c) return false;
        // A document that is not an object is still checked as JSON, but gives an answer with no
        // statements.
        if (*c != '{') return r_.ignore_value();
        return members([&](std::string_view key) {
            if (key != "items") return r_.ignore_value();
            reset_first_item();  // a repeated key: the last one counts
            auto v = next();
            if (!v) return false;
            if (*v != '[') return r_.ignore_value();
            return elements([&](std::size_t index) {
                // Ends up as the length of the array: after index 2 it is 3. If read_item_ lies
                // past the end, no element is read in full and the answer has only this count and
                // perhaps other_error.
                statement_count_ = index + 1;
                return index == read_item_ ? statement_item() : other_item();
            });
        });
    }

    // An "errorMessage" or "errorCode" member's value: its text when a string, else nothing.
    bool error_member(std::string_view key, std::optional<std::string>& message, std::optional<std::string>& code) {
        auto& kept = key == "errorMessage" ? message : code;
        auto v = next();
        if (!v) return false;
        if (*v != '"') {
            // A later value that is not a string clears an earlier one, so "errorMessage": null
            // means no error.
            kept.reset();
            return r_.ignore_value();
        }
        r_.eat();
        std::string_view s;
        if (!r_.parse_str(s)) return false;
        kept = std::string(s);
        return true;
    }

    static std::string error_text(const std::optional<std::string>& code, const std::string& message) {
        // Code "X1" with message "bad" gives "X1: bad"; without a code it is "?: bad".
        return (code ? *code : std::string("?")) + ": " + message;
    }

    // An element other than the one read: only whether the database refused its statement counts.
    bool other_item() {
        auto c = next();
        if (!c) return false;
        if (*c != '{') return r_.ignore_value();
        std::optional<std::string> message;
        std::optional<std::string> code;
        const bool read = members([&](std::string_view key) {
            if (key == "errorMessage" || key == "errorCode") return error_member(key, message, code);
            return r_.ignore_value();
        });
        // Waits until the object has been read, since the code may follow the message. Only the
        // first refused statement is kept.
        if (read && message && !other_error_) other_error_ = error_text(code, *message);
        return read;
    }

    bool statement_item() {
        auto c = next();
        if (!c) return false;
        if (*c != '{') return r_.ignore_value();
        return members([&](std::string_view key) {
            if (key == "errorMessage" || key == "errorCode") return error_member(key, error_message_, error_code_);
            if (key == "resultSet") {
                reset_result_set();
                // Set before the value's kind is known, so "resultSet": null counts as a result
                // set without rows.
                has_result_set_ = true;
                auto v = next();
                if (!v) return false;
                if (*v != '{') return r_.ignore_value();
                return result_set();
            }
            return r_.ignore_value();
        });
    }

    bool result_set() {
        return members([&](std::string_view key) {
            auto v = next();
            if (!v) return false;
            if (key == "metadata") {
                metadata_.clear();
                if (*v != '[') return r_.ignore_value();
                return elements([&](std::size_t) {
                    std::string_view entry;
                    if (!r_.capture_value(entry)) return false;
                    auto parsed = json::parse_value_text(entry);
                    // An entry that can't be parsed becomes a JSON null and is not left out, so
                    // the entries after it keep their positions.
                    metadata_.push_back(parsed ? std::move(*parsed) : boost::json::value());
                    return true;
                });
            }
            if (key == "items") {
                items_ = OrdsItems();
                if (*v != '[') return r_.ignore_value();
                // A first guess for the cell texts, not a limit: the string still grows if they
                // need more.
                items_.arena().reserve(r_.text().size() / 2);
                return elements([&](std::size_t) { return row(); });
            }
            if (key == "hasMore") {
                if (*v == 't' || *v == 'f') {
                    r_.eat();
                    has_more_ = *v == 't';
                    // The first letter is already eaten, so only the rest of the word is matched.
                    return r_.parse_ident(has_more_ ? "rue" : "alse");
                }
                has_more_ = false;
                return r_.ignore_value();
            }
            return r_.ignore_value();
        });
    }

    bool row() {
        auto c = next();
        if (!c) return false;
        if (*c != '{') {
            // A row that is not an object, such as a bare 5, becomes an item with one cell and no
            // key.
            items_.begin_item(false);
            return cell(OrdsItems::kNoKey);
        }
        items_.begin_item(true);
        const std::size_t start = r_.index();
        std::size_t position = 0;
        // intern runs before cell is entered, so the key is used up by the time a nested object
        // overwrites key_. The position counts repeated keys too.
        if (!members([&](std::string_view key) { return cell(items_.intern(key, position++)); })) return false;
        if (items_.size() == 1) expect_rows_like_first(r_.index() - start, position);
        return true;
    }

    // Rows of one answer are alike: room for as many more as the rest of the text holds rows of the
    // first one's size, so that a large answer's cells are not copied as they grow. At most a cell per
    // four bytes left, the least a member takes ("a":1,).
    void expect_rows_like_first(std::size_t bytes, std::size_t members) {
        // With 1000 bytes left and a first row of 100 bytes and 5 members, this makes room for 10
        // rows and min(50, 250) = 50 cells.
        const std::size_t left = r_.text().size() - r_.index();
        const std::size_t rows = left / std::max<std::size_t>(bytes, 1);
        items_.reserve(rows, std::min(rows * members, left / 4));
    }

    // A string is stored decoded and without quotes, an array or object as compact JSON, a number
    // as its token, and null as its kind alone. A failure part way may leave text in the arena,
    // but no cell refers to it and the whole read fails.
    bool cell(OrdsItems::KeyId key) {
        auto c = next();
        if (!c) return false;
        std::string& arena = items_.arena();
        // Cells record offset and length in 32 bits. With a 1,000-byte body, the next cell is
        // refused once the arena holds more than 4,294,966,295 bytes.
        if (arena.size() > std::numeric_limits<std::uint32_t>::max() - r_.text().size())
            return r_.fail_custom("answer too large");
        const std::size_t start = arena.size();
        JsonKind kind = JsonKind::Null;
        switch (*c) {
            case '"': {
                r_.eat();
                std::string_view s;
                if (!r_.parse_str(s)) return false;
                arena.append(s);
                kind = JsonKind::String;
                break;
            }
            case '[':
            case '{':
                kind = *c == '[' ? JsonKind::Array : JsonKind::Object;
                if (!compact(arena)) return false;
                break;
            default:
                if (!scalar(arena, kind)) return false;
        }
        items_.add_written(key, kind, start);
        return true;
    }

    // null, true, false or a number at the cursor, its text appended to `out`.
    bool scalar(std::string& out, JsonKind& kind) {
        // Needs no test, because cell and compact have both just seen a character through next().
        const char c = *r_.peek();
        if (c == 'n' || c == 't' || c == 'f') {
            r_.eat();
            if (c == 'n') {
                // Nothing is appended for null: a null cell has no text, and compact adds the word
                // itself.
                kind = JsonKind::Null;
                return r_.parse_ident("ull");
            }
            kind = JsonKind::Bool;
            if (!r_.parse_ident(c == 't' ? "rue" : "alse")) return false;
            out += c == 't' ? "true" : "false";
            return true;
        }
        if (c != '-' && (c < '0' || c > '9')) return r_.fail_peek(ErrorCode::ExpectedSomeValue);
        json::Number n;
        if (!r_.parse_number(n)) return false;
        kind = JsonKind::Number;
        out += n.text;
        return true;
    }

    // The value at the cursor as compact JSON, number tokens unchanged.
    bool compact(std::string& out) {
        // Calls itself for nested values and writes the separators anew, so white space between
        // tokens disappears: { "a" : [1, 2] } becomes {"a":[1,2]}.
        auto c = next();
        if (!c) return false;
        if (*c == '"') {
            r_.eat();
            std::string_view s;
            if (!r_.parse_str(s)) return false;
            json::append_escaped(out, s);
            return true;
        }
        if (*c == '[') {
            out += '[';
            if (!elements([&](std::size_t index) {
                    if (index > 0) out += ',';
                    return compact(out);
                }))
                return false;
            out += ']';
            return true;
        }
        if (*c == '{') {
            out += '{';
            bool first = true;
            if (!members([&](std::string_view key) {
                    if (!first) out += ',';
                    first = false;
                    // The key has to be written before the recursive call, which may overwrite
                    // key_.
                    json::append_escaped(out, key);
                    out += ':';
                    return compact(out);
                }))
                return false;
            out += '}';
            return true;
        }
        JsonKind kind = JsonKind::Null;
        if (!scalar(out, kind)) return false;
        if (kind == JsonKind::Null) out += "null";
        return true;
    }

    TextReader r_;
    std::size_t read_item_ = 0;  // the element of "items" whose statement is read
    std::optional<std::string> other_error_;
    // One buffer for every nesting level, holding the key read last.
    std::string key_;
    std::optional<std::string> error_message_;
    std::optional<std::string> error_code_;
    bool has_result_set_ = false;
    std::vector<boost::json::value> metadata_;
    OrdsItems items_;
    std::size_t statement_count_ = 0;  // elements of "items": one per statement the service ran
    bool has_more_ = false;
};

}  // namespace

// The rows hold copies of their text, so they do not depend on body afterwards.
Result<OrdsAnswer> read_ords_answer(std::string_view body, std::size_t read_item) {
    return AnswerReader(body, read_item).read();
}

std::optional<std::string_view> atp_cell_text(const OrdsValue& value) {
    // Only null gives nothing; an empty string gives an empty text, so the two stay distinct.
    if (value.kind == JsonKind::Null) return std::nullopt;
    return value.text;
}

}  // namespace qv::query
