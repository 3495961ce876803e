// The pure text work of the ORDS client, as tables.
#include "query/ords_text.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

namespace qv::test {
namespace {

using query::QueryParam;

// A statement counts as pageable only if it can be put in parentheses as a subquery. A second
// statement or a FOR UPDATE clause would make the wrapped text invalid.
TEST(IsPageableQuery, OnlyASingleQueryWithoutForUpdate) {
    struct Case {
        std::string_view sql;
        bool pageable;
    };
    // The text has to be read token by token: semicolons and keywords inside literals, quoted
    // names and comments do not count, while a comment or line break between FOR and UPDATE does
    // not hide the clause. Semicolons at the end are ignored, but there must be a query before
    // them, so " ;; " is refused. In the last case the literal never closes, so the ";" still lies
    // inside it and there is no second statement.
    const Case cases[] = {
        {"select 1 from dual", true},
        {"SeLeCt * FROM t;", true},
        {"  (select a from t) ;;", true},
        {"with x as (select 1 a from dual) select * from x", true},
        {"select ';' from dual", true},                     // ";" in a literal
        {"select 'it''s;' from dual", true},                // doubled quote keeps the literal open
        {"select \"A;B\" from t", true},                    // ";" in a quoted name
        {"select 1 from dual -- trailing; comment", true},  // ";" in a comment
        {"/* lead; */ select 1 from dual", true},
        {"-- note\nselect 1 from dual", true},
        {"select 'for update' from dual", true},  // FOR UPDATE in a literal
        {"select 1 from dual; select 2 from dual", false},
        {"select * from t for update", false},
        {"select * from t FOR UPDATE OF a", false},
        {"select * from t for update nowait", false},
        // every FOR UPDATE form is kept out of the wrapper, whatever follows or separates the words
        {"select * from t for update skip locked", false},
        {"select * from t for update wait 5", false},
        {"select * from t for\n  update", false},
        {"select * from t for /* x */ update", false},
        {"select a_for update_x from t", true},  // not the clause: other words
        {"update t set a = 1", false},
        {"insert into t values (1)", false},
        {"begin null; end;", false},
        {"", false},
        {" ;; ", false},
        {"select 'unclosed ; literal", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query::is_pageable_query(c.sql), c.pageable);
    }
}

// The caller's text becomes a subquery, so whatever would end it early or swallow the closing
// parenthesis has to be removed first.
TEST(PagedSql, WrapsTheStatementForOnePage) {
    struct Case {
        std::string_view sql;
        std::int64_t offset;
        std::int64_t count;
        std::string_view paged;
    };
    // The count is raised to at least 1, so 0 and -3 both give "fetch next 1 rows", but the offset
    // goes through unchanged, even -5. For "select 1 ; ;" only the last ";" is taken off: the
    // blank before it ends the removal, and the first ";" stays. A comment in the middle is kept
    // together with its line break, without which "from dual" would become part of it. An unclosed
    // block comment at the end is dropped like a line comment.
    const Case cases[] = {
        {"select 1 from dual;;", 20, 21, "select * from (select 1 from dual) offset 20 rows fetch next 21 rows only"},
        {"  select 1 from dual \n", 0, 0, "select * from (select 1 from dual) offset 0 rows fetch next 1 rows only"},
        {"select 1 from dual", -5, -3, "select * from (select 1 from dual) offset -5 rows fetch next 1 rows only"},
        // white space between semicolons stops their removal
        {"select 1 ; ;", 0, 2, "select * from (select 1 ; ) offset 0 rows fetch next 2 rows only"},
        // a closing line comment would swallow the wrapper's end: it is dropped, and so is a ";" before it
        {"select 1 from dual -- last line", 0, 21,
         "select * from (select 1 from dual) offset 0 rows fetch next 21 rows only"},
        {"select 1 from dual; -- done\n", 0, 21,
         "select * from (select 1 from dual) offset 0 rows fetch next 21 rows only"},
        {"select '--' a from dual /* end", 1, 2,
         "select * from (select '--' a from dual) offset 1 rows fetch next 2 rows only"},
        {"select 1 -- a\nfrom dual", 0, 1,
         "select * from (select 1 -- a\nfrom dual) offset 0 rows fetch next 1 rows only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query::paged_sql(c.sql, c.offset, c.count), c.paged);
    }
}

// Unlike the paging wrapper, this keeps the caller's comments, so the ";" has to be placed where
// it still counts.
TEST(TerminateStatement, EndsWithExactlyOneSemicolonOutsideAnyComment) {
    struct Case {
        std::string_view sql;
        std::string_view sent;
    };
    // Text that already ends in semicolons is left as it is, so "select 1;;" keeps both. The
    // no-break space U+00A0 is trimmed like other white space, which leaves nothing but the added
    // ";". In the "\r\n" case the old line end is trimmed first and a plain "\n" put in its place.
    // The inner ";" of "begin p; end" does not close the statement, so one is still added after
    // "end".
    const Case cases[] = {
        {"select 1 from dual", "select 1 from dual;"},
        {" select 1 from dual;\n", "select 1 from dual;"},
        {"select 1;;", "select 1;;"},
        {"\u00A0 \t", ";"},
        // a ";" after a closing line comment would be part of it
        {"update t set a = 1 -- all rows", "update t set a = 1 -- all rows\n;"},
        {"begin p; end -- x\r\n", "begin p; end -- x\n;"},
        {"-- only a comment", "-- only a comment\n;"},
        // closed before its trailing comment: nothing to add
        {"delete from t; -- done", "delete from t; -- done"},
        {"delete from t; /* done */", "delete from t; /* done */"},
        // a block comment, or "--" inside a literal, ends before the statement does
        {"update t set a = 1 /* all rows */", "update t set a = 1 /* all rows */;"},
        {"update t set a = '--'", "update t set a = '--';"},
        {"update t set a = 1 -- x\nwhere b = 2", "update t set a = 1 -- x\nwhere b = 2;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query::terminate_statement(c.sql), c.sent);
    }
}

TEST(OrdsSqlUrl, JoinsBaseAndSchemaAsOneSegment) {
    struct Case {
        std::string_view base;
        std::string_view schema;
        std::string_view url;
    };
    // In the third case "/", "?" and "#" turn into %2F, %3F and %23. Sent raw, "?" would start the
    // query and "#" the fragment, and the request would no longer reach the /_/sql path.
    const Case cases[] = {
        {"https://db.example.com//", "  /Admin/ ", "https://db.example.com/ords/Admin/_/sql"},
        {"https://db.example.com/", "admin", "https://db.example.com/ords/admin/_/sql"},
        // the schema is one path segment: it can neither add segments nor a query, nor climb up
        {"https://db.example.com", "a/b?c#d", "https://db.example.com/ords/a%2Fb%3Fc%23d/_/sql"},
        {"https://db.example.com", "..", "https://db.example.com/ords/%2E%2E/_/sql"},
        {"https://db.example.com", "", "https://db.example.com/ords//_/sql"},
    };
    // The schema serves as the trace because it tells the cases apart better than the base does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.schema);
        connections::Connection conn;
        conn.base_url = c.base;
        conn.atp_schema = c.schema;
        EXPECT_EQ(query::ords_sql_url(conn), c.url);
    }
}

TEST(OrdsBinds, TypedAndWrittenInKeyOrder) {
    struct Case {
        // The members are given in the order name, value, type, format.
        QueryParam param;
        std::string_view json;
    };
    // The type is compared without regard to case but not trimmed: "number" is a number, while "
    // NUMBER" with its blank falls back to VARCHAR2, as an empty type does. A number is trimmed
    // before it is written, but text that turns out to be no number keeps its blanks, as in "
    // inf". Even then data_type stays NUMBER and only the value is quoted. The colon in ":d" is
    // kept in the name, and the date format does not appear in the body.
    const Case cases[] = {
        {{"p", "12.5", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":12.5})"},
        // the number's text goes as it is: no trip through a double
        {{"p", "12", "number", {}}, R"({"data_type":"NUMBER","name":"p","value":12})"},
        {{"p", " 12345678901234567890.123456789 ", "NUMBER", {}},
         R"({"data_type":"NUMBER","name":"p","value":12345678901234567890.123456789})"},
        {{"p", "+.5", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":0.5})"},
        {{"p", "-007.", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":-7})"},
        {{"p", "1e-400", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":1e-400})"},
        // what is no finite number goes as the text it was
        {{"p", "1e400", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":"1e400"})"},
        {{"p", "abc", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":"abc"})"},
        {{"p", "", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":""})"},
        {{"p", " inf", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":" inf"})"},
        {{"p", "0x1A", "NUMBER", {}}, R"({"data_type":"NUMBER","name":"p","value":"0x1A"})"},
        {{":d", "2024-01-31", "date", "YYYY-MM-DD"}, R"({"data_type":"DATE","name":":d","value":"2024-01-31"})"},
        {{"s", "5", " NUMBER", {}}, R"({"data_type":"VARCHAR2","name":"s","value":"5"})"},  // no trimming
        {{"s", "x\"y", "", {}}, R"({"data_type":"VARCHAR2","name":"s","value":"x\"y"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // The statement is the same in all cases, whatever the bind is called, and gets its
        // closing ";" here just as a plain SQL body does.
        const std::string body = query::ords_bind_request_body("select :p from dual", {c.param});
        EXPECT_EQ(body, R"({"binds":[)" + std::string(c.json) + R"(],"statementText":"select :p from dual;"})");
    }
}

TEST(ColumnMetaFromOrds, MapsNamesTypesAndSizes) {
    struct Case {
        std::string_view entry;
        query::ColumnMeta meta;
    };
    using query::ColumnMeta;
    // The size comes from precision or from columnSize, and the type name from columnTypeName or
    // from a columnType that is a string. 18446744073709551615 is 2^64 - 1, beyond a signed 64-bit
    // integer, and counts as no size. A type name of blanks is still a name: it gives an empty
    // label, whereas a missing one gives "UNKNOWN". VARCHAR2(20) falls into the family "other"
    // because the length in parentheses is not split off.
    const Case cases[] = {
        {R"j({"columnName":"NAME","jsonColumnName":"name","columnTypeName":"VARCHAR2","precision":10})j",
         {"name", "text", "VARCHAR2(10)", {}, "VARCHAR2", 10}},
        {R"j({"columnName":"N","columnTypeName":"NUMBER","precision":7,"scale":2})j",
         {"N", "number", "NUMBER", {}, "NUMBER", 7}},
        {R"j({"columnName":"C","columnTypeName":" char ","columnSize":3})j", {"C", "text", "CHAR(3)", {}, " char ", 3}},
        {R"j({"columnName":"R","columnTypeName":"RAW","precision":0})j", {"R", "binary", "RAW", {}, "RAW", 0}},
        {R"j({"columnName":"T","columnType":"TIMESTAMP(6) WITH TIME ZONE"})j",
         {"T", "timestamp", "TIMESTAMP(6) WITH TIME ZONE", {}, "TIMESTAMP(6) WITH TIME ZONE", {}}},
        {R"j({"columnName":"I","columnTypeName":"interval day(2) to second(6)"})j",
         {"I", "interval", "INTERVAL DAY(2) TO SECOND(6)", {}, "interval day(2) to second(6)", {}}},
        {R"j({"columnName":"D","columnTypeName":"DATE"})j", {"D", "date", "DATE", {}, "DATE", {}}},
        {R"j({"columnName":"L","columnTypeName":"CLOB"})j", {"L", "lob", "CLOB", {}, "CLOB", {}}},
        {R"j({"columnName":"U","columnTypeName":"UROWID","precision":4000})j",
         {"U", "binary", "UROWID", {}, "UROWID", 4000}},
        // a type that carries its own length matches none of the plain names
        {R"j({"columnName":"V","columnTypeName":"VARCHAR2(20)"})j",
         {"V", "other", "VARCHAR2(20)", {}, "VARCHAR2(20)", {}}},
        {R"j({"columnName":"X","columnTypeName":"SDO_GEOMETRY"})j",
         {"X", "other", "SDO_GEOMETRY", {}, "SDO_GEOMETRY", {}}},
        {R"j({"columnName":"E","columnTypeName":"  "})j", {"E", "other", "", {}, "  ", {}}},
        // no type name: nothing known; a numeric columnType and a fractional size do not count
        {R"j({"columnName":"Q","columnType":2,"precision":1.5})j", {"Q", "other", "UNKNOWN", {}, {}, {}}},
        {R"j({"jsonColumnName":7,"columnName":"K","precision":18446744073709551615})j",
         {"K", "other", "UNKNOWN", {}, {}, {}}},
        {R"j({})j", {"", "other", "UNKNOWN", {}, {}, {}}},
        {R"j(42)j", {"", "other", "UNKNOWN", {}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Goes in as a list with one parsed entry, so each case stands alone and cannot be
        // affected by its neighbours.
        const auto columns = query::column_meta_from_ords({boost::json::parse(c.entry)});
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0], c.meta);
    }
}

TEST(OrdsRefusedBinds, ByStatusOrBody) {
    struct Case {
        std::uint16_t status;
        std::string_view body;
        bool refused;
    };
    // The body is searched without regard to case for a hint such as the name of the statement
    // field or the words about the media type. The digits 415 in a body are not what is tested
    // alone: that case has the words beside them.
    const Case cases[] = {
        {400, "", true},
        {405, "", true},
        {406, "", true},
        {415, "", true},
        {500, "missing StatementText", true},
        {500, "415 Unsupported Media Type", true},
        {500, "ORA-00942", false},
        {401, "Unauthorized", false},
        {404, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(query::ords_refused_binds(c.status, c.body), c.refused);
    }
}

// The result is either the trimmed name in upper case or an error that quotes the input. Empty
// input is an error too, so a caller does not get an empty name back.
TEST(PlainOracleName, TrimsUpperCasesOrRefuses) {
    struct Case {
        std::string_view name;
        // One column serves both outcomes. They cannot be confused, as the error texts start with
        // a quote, which a plain name cannot contain.
        std::string_view result;  // the name, or the error
    };
    // The sharp s becomes "SS", so the name grows by a letter and passes as plain ASCII, while the
    // accented e has no such form and is refused. That literal is split in two because "\x9F"
    // followed directly by "e" would be read as one longer hex escape. The errors quote the input
    // as it was, untrimmed and in its own case, with quotes, backslashes, tabs and line breaks
    // escaped, so the message stays on one line.
    const Case cases[] = {
        {"  ap_invoices_all ", "AP_INVOICES_ALL"},
        {"gl$#%", "GL$#%"},
        {"stra\xC3\x9F"
         "e",
         "STRASSE"},  // the full upper-case mapping, not the simple one
        {"a.b", "\"a.b\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"},
        {"a b", "\"a b\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"},
        {"", "\"\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"},
        {" \t", "\" \\t\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"},
        {"x\"\\\n", "\"x\\\"\\\\\\n\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\" is not a plain Oracle name (letters, digits, _ $ # and % as a wildcard)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = query::plain_oracle_name(c.name);
        // Whichever side the result holds is compared, so a name accepted by mistake shows up as a
        // difference in text.
        EXPECT_EQ(result ? *result : result.error(), c.result);
    }
}

}  // namespace
}  // namespace qv::test
