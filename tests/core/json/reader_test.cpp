/*
 * Checks how JSON text becomes records and generic values, and how both are written back. Text
 * takes one of two routes: parse_text reads straight into a record and reports line and column,
 * while parse_value_text builds a value first, which parse_value then reads without positions.
 * Several tests send the same input down both routes to pin where they must agree and where their
 * messages differ. The records Sample, Switches and Lenient supply the field rules. Error texts
 * are compared whole, so a change in wording or in a position fails a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/json/json.hpp"
#include "core/json/sample_records.hpp"
#include "core/json/text_position.hpp"

namespace qv::test {
namespace {

// Turns the outcome into one string, so a text that reads by mistake shows up as "(no error)" in
// the comparison instead of needing a separate check.
std::string text_error(std::string_view text) {
    auto r = json::parse_text<Sample>(text);
    return r ? std::string("(no error)") : r.error();
}

TEST(TextReader, ReportsEveryErrorFormWithItsPlace) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Brackets for the nesting case at the end of the table. There the object holds 128 arrays,
    // one more than the 127 that a later test accepts, and all are closed, so depth is the only
    // thing wrong. The prefix {"x": takes 5 bytes and the 128th bracket is byte 133, the column
    // reported.
    const std::string deep_open(127, '[');
    const std::string deep_close(127, ']');
    // The column is the number of bytes of the line consumed when the error is raised. In {"id":5}
    // the number has been read, giving column 7; in {"id":["x"]} the bracket has only been looked
    // at, giving column 6. A missing field is found at the closing brace, and a duplicate right
    // after the second key, before its value.
    const Case cases[] = {
        // document level
        {"", "EOF while parsing a value at line 1 column 0"},
        {"   ", "EOF while parsing a value at line 1 column 3"},
        {"\xEF\xBB\xBF{\"id\":\"a\",\"name\":\"b\"}", "expected value at line 1 column 1"},
        {R"({"id":"a","name":"b"} x)", "trailing characters at line 1 column 23"},
        {R"({"id":"a","name":"b"}{})", "trailing characters at line 1 column 22"},
        {"5", "invalid type: integer `5`, expected struct Sample at line 1 column 1"},
        {"null", "invalid type: null, expected struct Sample at line 1 column 4"},
        // record rules
        {R"({"id":"a"})", "missing field `name` at line 1 column 10"},
        {R"({"name":"b"})", "missing field `id` at line 1 column 12"},
        {"{\n  \"id\": \"a\"\n}", "missing field `name` at line 3 column 1"},
        {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
        {R"({"id":5})", "invalid type: integer `5`, expected a string at line 1 column 7"},
        {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
        {R"({"id":["x"]})", "invalid type: sequence, expected a string at line 1 column 6"},
        {R"({"id":"a","name":"b","at":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 28"},
        {R"({"id":"a","name":"b","at":1700000000.0})",
         "invalid type: floating point `1700000000.0`, expected u64 at line 1 column 38"},
        {R"({"id":"a","name":"b","at":18446744073709551616})",
         "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 46"},
        {R"({"id":"a","name":"b","small":300})", "invalid value: integer `300`, expected u8 at line 1 column 32"},
        {R"({"id":"a","name":"b","flag":"yes"})",
         "invalid type: string \"yes\", expected a boolean at line 1 column 33"},
        {R"({"id":"a","name":"b","switches":null})",
         "invalid type: null, expected struct Switches at line 1 column 36"},
        {R"({"id":"a","name":"b","tags":"x"})", "invalid type: string \"x\", expected a sequence at line 1 column 31"},
        {R"({"id":"a","name":"b","tags":[1]})", "invalid type: integer `1`, expected a string at line 1 column 30"},
        {R"({"id":"a","name":"b","switches":{"post":1}})",
         "invalid type: integer `1`, expected a boolean at line 1 column 41"},
        // the array form
        {R"(["a"])", "invalid length 1, expected struct Sample with 10 elements at line 1 column 5"},
        {R"(["a","b","k",null,null,false,{},[]])",
         "invalid length 8, expected struct Sample with 10 elements at line 1 column 35"},
        {R"(["a","b","k",null,null,false,{},[],null,1,2])", "trailing characters at line 1 column 43"},
        {R"(["a","b","k",null,null,false,{},[],null,1,])", "trailing comma at line 1 column 43"},
        // syntax
        {R"({"id":"a","name":"b",})", "trailing comma at line 1 column 22"},
        {R"({"id":"a" "name":"b"})", "expected `,` or `}` at line 1 column 11"},
        {R"({"id" "a"})", "expected `:` at line 1 column 7"},
        {R"({id:1})", "key must be a string at line 1 column 2"},
        {R"({"id":"a\qb"})", "invalid escape at line 1 column 10"},
        {R"({"id":"a)", "EOF while parsing a string at line 1 column 8"},
        {R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
        {R"({"id":"\ud800x"})", "unexpected end of hex escape at line 1 column 14"},
        {R"({"id":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"({"id":"\u12g4"})", "invalid escape at line 1 column 13"},
        {"{\"id\":\"a\x01\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
        {R"({"id":"a","name":"b","flag":tru})", "expected ident at line 1 column 32"},
        {R"({"id":"a","name":"b","at":01})", "invalid number at line 1 column 28"},
        {R"({"id":"a","name":"b","at":1.})", "invalid number at line 1 column 29"},
        {R"({"id":"a","name":"b","at":1e})", "invalid number at line 1 column 29"},
        {R"({"id":"a","name":"b","at":-})", "invalid number at line 1 column 28"},
        {R"({"id":"a","name":"b","at":1e400})", "number out of range at line 1 column 31"},
        // skipped values of unknown keys are still checked
        {R"({"id":"a","name":"b","x":[1,2})", "expected `,` or `]` at line 1 column 30"},
        {R"({"id":"a","name":"b","x":{"y" 1}})", "expected `:` at line 1 column 31"},
        {R"({"id":"a","name":"b","x":[1,]})", "expected value at line 1 column 29"},
        {"{\"x\":" + deep_open + "[" + deep_close + "]}", "recursion limit exceeded at line 1 column 133"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text_error(c.text), c.error);
    }
}

// Covers what a reader must tolerate: unknown keys with nested values, absent defaulted fields,
// whitespace after the document, the array form and deep nesting in a skipped value.
TEST(TextReader, AcceptsDefaultsUnknownKeysArraysAndDeepSkippedValues) {
    const std::string deep = std::string(127, '[') + std::string(127, ']');
    auto read =
        json::parse_text<Sample>(R"({"Kind":"x","id":"a","junk":{"y":[1,{"z":"\"\\"}],"w":-0.5e-3},"name":"b"} )"
                                 "\n\t");
    ASSERT_TRUE(read) << read.error();
    // Key matching is case-sensitive: "Kind" is skipped as an unknown key, so the field keeps its
    // default.
    EXPECT_EQ(read->kind, "fusion");
    EXPECT_EQ(read->small, 4);
    EXPECT_FALSE(read->note.has_value());

    // The enclosing object plus 127 arrays is the deepest nesting shown to pass; one array more
    // gives the recursion error in the table above.
    auto deep_ok = json::parse_text<Sample>("{\"x\":" + deep + ",\"id\":\"a\",\"name\":\"b\"}");
    EXPECT_TRUE(deep_ok) << deep_ok.error();

    // Elements fill the fields in the order json_fields lists them. Nine are enough because the
    // tenth, small, is defaulted. Eight are refused above, since the ninth, note, is declared with
    // json::optional and may not be left off the array form.
    auto array = json::parse_text<Sample>(R"(["a","b","","t",0,true,[true],["x"],null])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->kind, "");  // an empty text is a value, not absence
    EXPECT_EQ(array->token, "t");
    EXPECT_EQ(array->at, 0u);
    // The nested record takes the array form too: [true] sets post and leaves put at its default.
    EXPECT_TRUE(array->switches.post);
    EXPECT_FALSE(array->switches.put);
    EXPECT_EQ(array->small, 4);

    auto escapes = json::parse_text<Sample>(R"({"id":"\ud83d\ude00\u00e9\n\/","name":"é"})");
    ASSERT_TRUE(escapes) << escapes.error();
    EXPECT_EQ(escapes->id, "\xF0\x9F\x98\x80\xC3\xA9\n/");
}

TEST(TextReader, SkippingAndReadingTakeTheSameValues) {
    // A value that is skipped or captured whole (an unknown key's, a stored view state) is held to the
    // rules of the reader that decodes values, so a captured value can always be read.
    struct Case {
        std::string_view text;
        bool valid;
    };
    // The number rows sit at the edges. 1e-999 underflows and is accepted, while 1e999 has no
    // finite double and is refused. Integers just past the 64-bit limits stay valid because they
    // fall back to floating point. A repeated key is fine in a generic value, although a record
    // refuses its own key twice.
    const Case cases[] = {
        {R"("\ud83d\ude00")", true},
        {R"("\udc00")", false},
        {R"("\ud800")", false},
        {R"("\ud800\u0041")", false},
        {R"(["\udfff"])", false},
        {"1e-999", true},
        {"1e999", false},
        {"-1e999", false},
        {"1.7976931348623157e308", true},
        {"1.7976931348623159e308", false},
        {"18446744073709551616", true},
        {"-9223372036854775809", true},
        {"-0", true},
        {"01", false},
        {"1.", false},
        {"-", false},
        {R"("\x")", false},
        {"[1,]", false},
        {R"({"a":1,"a":2})", true},
        {"tru", false},
        {"\"a\tb\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each text goes through three paths: captured whole, parsed to a value, and skipped as
        // the unknown key "x" of a record. All three must give the same verdict.
        json::TextReader skip(c.text);
        std::string_view captured;
        // The capture stops at the end of one value, so end() is needed to show that nothing but
        // whitespace follows it.
        EXPECT_EQ(skip.capture_value(captured) && skip.end(), c.valid);
        EXPECT_EQ(json::parse_value_text(c.text).has_value(), c.valid);
        EXPECT_EQ(json::parse_text<Sample>(R"({"id":"a","name":"b","x":)" + std::string(c.text) + "}").has_value(),
                  c.valid);
    }
}

// A forgiving field keeps its default (or its fallback) for a value that does not read as it, at any
// depth, and a list keeps the elements that read; the reader notes each value left where its value ends.
// Malformed text, a key twice and the fields that are not forgiving still fail the read, and a command
// argument (a parsed value) reads it strictly.
TEST(TextReader, AForgivingFieldTakesAValueThatDoesNotReadAsAbsent) {
    struct Case {
        // The expected record is compared whole, which also proves that a bad value leaves the
        // other fields as they should be. Members left out of a row's record take their defaults,
        // so kept is false unless the row sets it.
        std::string_view json;
        Lenient read;
        std::vector<std::string> notes;
    };
    const Switches kDefault{true, false};
    // A bad element and a bad list end differently. [{"post":1}] is a list whose only element is
    // dropped, so the result is empty; {} is no list at all, so the field keeps its default of one
    // element. Notes about elements carry the place where the whole list ends, which is why
    // elements 1 and 3 of the third row both stand at column 57.
    const Case cases[] = {
        {R"({"id":"a","flag":"yes"})",
         {"a", true, {kDefault}},
         {"`flag` taken as absent: invalid type: string \"yes\", expected a boolean at line 1 column 22"}},
        {"{\"flag\":null,\n \"switches\":[{\"post\":1}],\"id\":\"b\"}",
         {"b", true, {}},
         {"`flag` taken as absent: invalid type: null, expected a boolean at line 1 column 12",
          "`switches` element 0 left out: invalid type: integer `1`, expected a boolean at line 2 column 24"}},
        {R"({"id":"f","switches":[[true],"x",[false,true],{"post":2}],"kept":"no"})",
         {"f", true, {{true, false}, {false, true}}, true},
         {"`switches` element 1 left out: invalid type: string \"x\", expected struct Switches at line 1 column 57",
          "`switches` element 3 left out: invalid type: integer `2`, expected a boolean at line 1 column 57",
          "`kept` taken as true: invalid type: string \"no\", expected a boolean at line 1 column 69"}},
        {R"({"id":"g","kept":false})", {"g", true, {kDefault}, false}, {}},
        {R"(["c",false,{}])",
         {"c", false, {kDefault}},
         {"`switches` taken as absent: invalid type: map, expected a sequence at line 1 column 13"}},
        {R"(["d"])", {"d", true, {kDefault}}, {}},
        {R"({"id":"e","flag":false,"switches":[[false,true]]})", {"e", false, {{false, true}}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A fresh list for each row, so that the comparison sees only the notes of this read.
        std::vector<std::string> notes;
        auto read = json::parse_text<Lenient>(c.json, &notes);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, c.read);
        EXPECT_EQ(notes, c.notes);
    }
    // One text for each kind of failure that forgiveness does not cover: a broken literal, a
    // repeated key whose first value was good, a wrong type in the plain id field, and a number
    // out of range inside a forgiving list.
    for (std::string_view bad : {R"({"id":"a","flag":tru})", R"({"id":"a","flag":true,"flag":"x"})",
                                 R"({"id":1,"flag":"x"})", R"({"id":"a","switches":[1e999]})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(json::parse_text<Lenient>(bad));
    }
    // The same text that reads with a note in the first row above must fail here, because reading
    // from a parsed value applies the strict rules. The message has no position, since a value no
    // longer knows its place in the text.
    auto value = json::parse_value_text(R"({"id":"a","flag":"yes"})");
    ASSERT_TRUE(value);
    EXPECT_EQ(json::parse_value<Lenient>(*value).error(), "invalid type: string \"yes\", expected a boolean");
}

// Notes and errors name the line and column of the byte they stand at: a line ends at '\n' only (a '\r' is
// a byte of its line, so a CRLF file is placed as its LF twin with one more column), a column counts bytes
// (a character of two to four bytes moves it that far), on the first line and the last, and several
// places on one line or one after another down the file.
TEST(TextReader, PlacesNotesAndErrorsByLineAndByteColumn) {
    struct Case {
        std::string_view text;
        std::vector<std::string> notes;
        std::string error;  // empty: the text reads (a text that does not gives no notes)
    };
    // Builds the expected note for flag, so that the rows below show only the position, the part
    // under test.
    const auto flag = [](std::string_view at) {
        return "`flag` taken as absent: invalid type: integer `1`, expected a boolean at " + std::string(at);
    };
    const auto kept = [](std::string_view at) {
        return "`kept` taken as true: invalid type: integer `2`, expected a boolean at " + std::string(at);
    };
    const Case cases[] = {
        {"[{\"flag\":1},\r\n{\"kept\":2},\r\n{\"flag\":1,\"kept\":2}]",
         {flag("line 1 column 10"), kept("line 2 column 9"), flag("line 3 column 9"), kept("line 3 column 18")},
         ""},
        {"[{\"flag\":1},\r{\"kept\":2}]", {flag("line 1 column 10"), kept("line 1 column 22")}, ""},
        {"[{\"id\":\"\u00e9\u20ac\U0001F600\",\"flag\":1}]", {flag("line 1 column 27")}, ""},
        {"\n\n[{\"flag\":1}\n,{\"kept\":2,\n\"switches\":[\n1]}]",
         {flag("line 3 column 10"), kept("line 4 column 10"),
          "`switches` element 0 left out: invalid type: integer `1`, expected struct Switches at line 6 column 2"},
         ""},
        {"[{\"flag\":1,\"kept\":2 x}]", {}, "expected `,` or `}` at line 1 column 21"},
        {"[{\"flag\":1},\n\u00e9]", {}, "expected value at line 2 column 1"},
        {"[{\"kept\":2}\r\n,\r\n", {}, "EOF while parsing a value at line 3 column 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> notes;
        // Reading a list of records lets one text yield several notes at different places.
        auto read = json::parse_text<std::vector<Lenient>>(c.text, &notes);
        EXPECT_EQ(read ? std::string() : read.error(), c.error);
        EXPECT_EQ(notes, c.notes);
    }
}

// A position asked for after others is the same whatever came before: onward, back within the line last
// found, back before it (counted again), at a line's '\n' and '\r', and just past the end.
TEST(TextPositions, GiveTheSamePlaceInAnyOrderOfAsking) {
    struct Case {
        std::size_t index, line, column;
    };
    const std::string_view text = "ab\ncd\r\nef\rg\n";
    const Case asked[] = {
        {4, 2, 1}, {12, 4, 0}, {10, 3, 3}, {8, 3, 1}, {7, 3, 0}, {6, 2, 3}, {6, 2, 3}, {0, 1, 0}, {2, 1, 2}, {3, 2, 0},
    };
    // One object answers all the questions in turn, because what it remembers from the last answer
    // is what could go wrong. A new object for each row would test nothing but the count from the
    // start.
    json::TextPositions positions(text);
    for (const Case& c : asked) {
        SCOPED_TRACE(c.index);
        const json::TextPosition at = positions.at(c.index);
        EXPECT_EQ(at.line, c.line);
        EXPECT_EQ(at.column, c.column);
    }
}

TEST(ValueText, NumbersReadExactly) {
    // Each floating-point number is the double nearest to its text, so that writing it again gives the
    // same shortest text: a stored value does not drift from one save to the next.
    struct Case {
        std::string_view text, written;
    };
    // The integers must not pass through a double: 9007199254740993 is 2^53 + 1, which a double
    // cannot hold, so it would come back changed. The last two rows are the largest unsigned and
    // the smallest signed 64-bit integers. An exponent written with a plus sign comes back without
    // it.
    const Case cases[] = {
        {"2.2222222222222226e44", "2.2222222222222226e44"},
        {"2.2222222222222226e+44", "2.2222222222222226e44"},
        {"0.1", "0.1"},
        {"5e-324", "5e-324"},
        {"1.7976931348623157e308", "1.7976931348623157e308"},
        {"9007199254740993", "9007199254740993"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = json::parse_value_text(c.text);
        ASSERT_TRUE(v) << v.error();
        EXPECT_EQ(json::to_json(*v, json::Layout::Compact), c.written);
        // Reads the written form once more to show that it is stable: a second round must change
        // nothing.
        EXPECT_EQ(json::to_json(*json::parse_value_text(c.written), json::Layout::Compact), c.written);
    }
    EXPECT_EQ(json::parse_value_text("2.2222222222222226e44")->as_double(), 2.2222222222222226e44);
}

TEST(ValueText, AKeyGivenTwiceKeepsItsLastValueAtItsFirstPlace) {
    // At every depth, with keys escaped or not, long or short.
    const auto v = json::parse_value_text(
        R"({"a":1,"b":{"x":[{"k":1,"\u006b":2,"j":[{"q":1,"q":[]}]}],"y":3},"a":4,)"
        R"("long key of some length":{"y":5,"z":"\"","y":6},"\u00e9":"e","long key of some length":0})");
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(json::to_json(*v, json::Layout::Compact),
              R"({"a":4,"b":{"x":[{"k":2,"j":[{"q":[]}]}],"y":3},"long key of some length":0,)"
              "\"\xC3\xA9\":\"e\"}");
}

TEST(ValueText, KeptTextIsLaidOutWithEveryTokenAsWritten) {
    // Each token here would change if it were decoded and written again, as with 1E+21 or the
    // escaped slash. The space inside the string belongs to the token and must survive, while the
    // spaces between tokens go.
    const std::string_view text = " { \"a\" : [ 1.0 , 1E+21, -0.0, \"\\u00e9\\/ \" ] ,\"b\":{ } , \"c\" : [] } ";
    const std::string compact = json::compact_json_text(text);
    EXPECT_EQ(compact, R"({"a":[1.0,1E+21,-0.0,"\u00e9\/ "],"b":{},"c":[]})");
    json::Writer pretty(json::Layout::Pretty);
    // The pretty layout indents by two spaces for each level and keeps empty objects and arrays
    // closed on one line.
    json::write_json_text(pretty, compact);
    EXPECT_EQ(
        pretty.text(),
        "{\n  \"a\": [\n    1.0,\n    1E+21,\n    -0.0,\n    \"\\u00e9\\/ \"\n  ],\n  \"b\": {},\n  \"c\": []\n}");
    // Laying the pretty text out compactly must give back the first compact text, which shows that
    // changing layout loses nothing.
    json::Writer again(json::Layout::Compact);
    json::write_json_text(again, pretty.text());
    EXPECT_EQ(again.text(), compact);
}

// The counterpart of text_error for the route through a parsed value. Bad JSON in a row gets its
// own prefix, so a mistake in the test data is not taken for a reader error.
std::string value_error(std::string_view text) {
    auto v = json::parse_value_text(text);
    if (!v) return "(bad test json) " + v.error();
    auto r = json::parse_value<Sample>(*v);
    return r ? std::string("(no error)") : r.error();
}

TEST(ValueReader, ReadsKeysInAscendingOrderWithoutPositions) {
    struct Case {
        std::string_view text;
        std::string_view error;
    };
    // In the first row both fields have the wrong type and name comes first in the text, yet the
    // error is about id, because the smaller key is read first. The array of 11 elements also gets
    // another message here than from text, where reading stops at the extra element with "trailing
    // characters".
    const Case cases[] = {
        // "id" sorts before "name", whatever the order in the text
        {R"({"name":7,"id":5})", "invalid type: integer `5`, expected a string"},
        {R"({"zz":1,"id":"a"})", "missing field `name`"},
        {R"({"id":"a","name":"b","small":-1})", "invalid value: integer `-1`, expected u8"},
        {R"({"id":"a","name":"b","small":2.5})", "invalid type: floating point `2.5`, expected u8"},
        {R"({"id":"a","name":"b","switches":true})", "invalid type: boolean `true`, expected struct Switches"},
        {"null", "invalid type: null, expected struct Sample"},
        {R"("x")", "invalid type: string \"x\", expected struct Sample"},
        {R"(["a"])", "invalid length 1, expected struct Sample with 10 elements"},
        {R"(["a","b","k",null,null,false,{},[],null,1,2])", "invalid length 11, expected fewer elements in array"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(value_error(c.text), c.error);
    }
}

TEST(UnitVariant, ReadsANameOrASingleKeyMapFromBothSources) {
    // The order matters: a match is returned as a position in this array, so "dark" is 0 and
    // "light" is 1.
    const std::array<std::string_view, 2> names{"dark", "light"};
    struct Case {
        std::string_view text;
        std::string_view text_error;   // "" when it reads as `index`
        std::string_view value_error;  // "" when it reads as `index`
        std::size_t index;
    };
    // The two readers word the same fault differently. The text reader rejects 5 at its first byte
    // with "expected value", while the value reader already knows the type and names it. Names
    // match by exact case, and a map must hold one key whose value is null. In the two-key row the
    // text reader fails at column 12, the end of the first null, where it needs the closing brace.
    const Case cases[] = {
        {R"("light")", "", "", 1},
        {R"({"dark":null})", "", "", 0},
        {R"("Dark")", "unknown variant `Dark`, expected `dark` or `light` at line 1 column 6",
         "unknown variant `Dark`, expected `dark` or `light`", 0},
        {"5", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map", 0},
        {"null", "expected value at line 1 column 1", "invalid type: null, expected string or map", 0},
        {"{}", "expected value at line 1 column 2", "invalid value: map, expected map with a single key", 0},
        {R"({"dark":null,"light":null})", "expected value at line 1 column 12",
         "invalid value: map, expected map with a single key", 0},
        {R"({"dark":1})", "invalid type: integer `1`, expected unit at line 1 column 9",
         "invalid type: integer `1`, expected unit", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        json::TextReader text(c.text);
        // 99 lies outside the names, so a read that reports success without setting the index
        // fails the check below. It is set again before the second reader, or the first result
        // could hide such a fault.
        std::size_t index = 99;
        // The variant reader stops after its own value, so end() also requires that nothing else
        // follows.
        const bool text_ok = json::read_unit_variant(text, names, index) && text.end();
        EXPECT_EQ(text_ok ? std::string() : text.error().text(), c.text_error);
        // The index is compared only after a successful read; rows that expect an error carry 0 as
        // a filler.
        if (text_ok) {
            EXPECT_EQ(index, c.index);
        }

        json::ValueReader value;
        index = 99;
        auto parsed = json::parse_value_text(c.text);
        ASSERT_TRUE(parsed);
        const bool value_ok = json::read_unit_variant(value, *parsed, names, index);
        EXPECT_EQ(value_ok ? std::string() : value.error(), c.value_error);
        if (value_ok) {
            EXPECT_EQ(index, c.index);
        }
    }
}

}  // namespace
}  // namespace qv::test
