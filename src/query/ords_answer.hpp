// query/ords_answer.hpp — the answer of one ORDS REST-enabled SQL call, read straight from the body
// text: the column metadata, the result rows exactly as ORDS sent them (number tokens keep their text),
// `hasMore`, or the database's refusal. Rows live in one text arena with one small record per cell, so
// a large answer costs little more than its own size.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.hpp"
#include "query/records.hpp"

namespace qv::query {

enum class JsonKind : std::uint8_t { Null, Bool, Number, String, Array, Object };

// One JSON value of an answer row, as it came.
struct OrdsValue {
    JsonKind kind = JsonKind::Null;
    // "true" or "false"; the number token; the decoded string; compact JSON text for an array or an
    // object (its numbers keep their tokens); empty for null.
    std::string_view text;
};

// The result rows of an answer. An item is usually an object (column name to value); anything else is
// kept as one value.
class OrdsItems {
public:
    using KeyId = std::uint32_t;
    static constexpr KeyId kNoKey = UINT32_MAX;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    bool is_object(std::size_t item) const { return items_[item].object; }

    // The members of an object item, in answer order (a repeated key appears twice).
    std::size_t member_count(std::size_t item) const { return items_[item].count; }
    std::string_view member_key(std::size_t item, std::size_t k) const;
    KeyId member_key_id(std::size_t item, std::size_t k) const;
    OrdsValue member_value(std::size_t item, std::size_t k) const;

    // The id of a member name used anywhere in these rows; none when no row has it. Ids run from 0 to
    // `key_count()`.
    std::optional<KeyId> key_id(std::string_view name) const;
    std::size_t key_count() const { return keys_.size(); }
    std::string_view key_name(KeyId key) const { return keys_[key]; }
    // The bytes of every value's text together, for sizing what is written from them.
    std::size_t text_bytes() const { return text_.size(); }
    // The value under a key in an object item (the last one when the key repeats).
    std::optional<OrdsValue> find(std::size_t item, KeyId key) const;
    std::optional<OrdsValue> find(std::size_t item, std::string_view name) const;
    // An item that is not an object, as one value.
    OrdsValue value(std::size_t item) const;
    // The item as compact JSON.
    std::string item_json(std::size_t item) const;

    // Keeps the first `count` items.
    void truncate(std::size_t count);
    // Adds the items of another answer after these.
    void append(const OrdsItems& other);

    // Building, for the answer reader. `reserve` makes room for the items and cells to come.
    void reserve(std::size_t items, std::size_t cells);
    KeyId intern(std::string_view key, std::size_t position_hint);
    void begin_item(bool object);
    // Appends a member (or, with kNoKey, the value of a non-object item); the text goes into the arena.
    void add_value(KeyId key, JsonKind kind, std::string_view text);
    // The arena, for writing a value in pieces; close it with `add_written`.
    std::string& arena() { return text_; }
    void add_written(KeyId key, JsonKind kind, std::size_t start);

private:
    struct Cell {
        KeyId key;
        std::uint32_t offset;
        std::uint32_t length;
        JsonKind kind;
    };
    struct Item {
        std::uint32_t first;
        std::uint32_t count;
        bool object;
    };
    OrdsValue view(const Cell& cell) const;

    std::string text_;
    std::vector<Cell> cells_;
    std::vector<Item> items_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, KeyId> key_index_;
    std::vector<KeyId> last_layout_;  // the keys of the previous object item, by position
};

struct OrdsAnswer {
    std::vector<std::string> columns;  // the names of `column_meta`
    std::vector<ColumnMeta> column_meta;
    OrdsItems items;
    bool has_more = false;
    std::optional<std::string> error;        // set when the database refused the statement
    std::size_t statement_count = 0;         // the elements of "items"; only one is read
    std::optional<std::string> other_error;  // the first refusal among the elements not read
};

// Reads an answer body. Fails with the JSON reader's description when the body is not one JSON
// document. The element `read_item` of "items" decides: an "errorMessage" string makes the answer an
// error ("<errorCode or ?>: <errorMessage>"); else its "resultSet" gives metadata, rows and hasMore; else
// the answer is empty (a statement without a result set). `statement_count` tells how many elements
// there were, so a caller that sent one statement can refuse an answer that ran more; `other_error`
// whether the database refused a statement of another element (one the caller wrapped around its own).
Result<OrdsAnswer> read_ords_answer(std::string_view body, std::size_t read_item = 0);

// A cell's text: null stays null; booleans, number tokens, strings and compact JSON as text.
std::optional<std::string_view> atp_cell_text(const OrdsValue& value);

}  // namespace qv::query
