// The SQL lexer and the statement text work on top of it, as tables; the shared statement table is the
// one the page's bind scanner answers too (ui/src/sql/sqlLexing.test.ts).
#include "query/sql_text.hpp"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

using query::Lexeme;

std::string_view kind_name(Lexeme kind) {
    switch (kind) {
        case Lexeme::Code:
            return "code";
        case Lexeme::Literal:
            return "literal";
        case Lexeme::QuotedName:
            return "quotedName";
        case Lexeme::LineComment:
            return "lineComment";
        case Lexeme::BlockComment:
            return "blockComment";
        case Lexeme::Bind:
            return "bind";
        case Lexeme::Word:
            return "word";
        case Lexeme::Number:
            return "number";
        case Lexeme::Punctuation:
            return "punctuation";
    }
    return "?";
}

boost::json::array shared_cases() {
    std::ifstream in(QV_TEST_FIXTURES_DIR "/sql_lexing.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return boost::json::parse(text.str()).at("cases").as_array();
}

// Each span starts where the one before ended, the last ends at the end, and code never sits beside code.
void expect_spans_cover(std::string_view sql, const std::vector<query::SqlSpan>& spans) {
    std::size_t at = 0;
    for (std::size_t k = 0; k < spans.size(); ++k) {
        const auto& span = spans[k];
        EXPECT_EQ(span.begin, at);
        EXPECT_LT(span.begin, span.end);
        EXPECT_LE(span.begin, span.body_begin);
        EXPECT_LE(span.body_begin, span.body_end);
        EXPECT_LE(span.body_end, span.end);
        EXPECT_FALSE(k > 0 && span.kind == Lexeme::Code && spans[k - 1].kind == Lexeme::Code);
        at = span.end;
    }
    EXPECT_EQ(at, sql.size());
}

TEST(SqlLexing, SharedStatementTable) {
    const auto cases = shared_cases();
    ASSERT_FALSE(cases.empty());
    for (const auto& entry : cases) {
        const auto& c = entry.as_object();
        const std::string_view sql = c.at("sql").as_string();
        SCOPED_TRACE(std::string(c.at("why").as_string()) + ": " + std::string(sql));
        const auto spans = query::scan_statement(sql);
        expect_spans_cover(sql, spans);
        boost::json::array pieces;
        for (const auto& span : spans)
            if (span.kind != Lexeme::Code)
                pieces.push_back(
                    boost::json::array{boost::json::string(kind_name(span.kind)),
                                       boost::json::string(sql.substr(span.begin, span.end - span.begin))});
        EXPECT_EQ(boost::json::value(pieces), c.at("pieces"));
        boost::json::array binds;
        for (const auto& name : query::bind_names(sql))
            binds.push_back(boost::json::string(name));
        EXPECT_EQ(boost::json::value(binds), c.at("binds"));
    }
}

TEST(ScanStatement, MarksEachBodyAndWhatIsLeftOpen) {
    struct Piece {
        Lexeme kind;
        std::string_view text;
        std::string_view body;
        bool closed = true;
    };
    struct Case {
        std::string_view sql;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"select 'it''s', n'x' from t",
         {{Lexeme::Code, "select ", "select "},
          {Lexeme::Literal, "'it''s'", "it''s"},
          {Lexeme::Code, ", ", ", "},
          {Lexeme::Literal, "n'x'", "x"},
          {Lexeme::Code, " from t", " from t"}}},
        {"q'[a]'nq'!b!'\"U\"\"X\"",
         {{Lexeme::Literal, "q'[a]'", "a"},
          {Lexeme::Literal, "nq'!b!'", "b"},
          {Lexeme::QuotedName, "\"U\"\"X\"", "U\"\"X"}}},
        {"a = :b -- c\n/* d */",
         {{Lexeme::Code, "a = ", "a = "},
          {Lexeme::Bind, ":b", "b"},
          {Lexeme::Code, " ", " "},
          {Lexeme::LineComment, "-- c", " c"},
          {Lexeme::Code, "\n", "\n"},
          {Lexeme::BlockComment, "/* d */", " d "}}},
        // what is left open runs to the end and says so
        {"x q'<a", {{Lexeme::Code, "x ", "x "}, {Lexeme::Literal, "q'<a", "a", false}}},
        {"q'", {{Lexeme::Literal, "q'", "", false}}},
        {"'a''", {{Lexeme::Literal, "'a''", "a''", false}}},
        {"\"a", {{Lexeme::QuotedName, "\"a", "a", false}}},
        {"/* a", {{Lexeme::BlockComment, "/* a", " a", false}}},
        // ill-formed UTF-8: a stray lead byte is no letter, and as a delimiter it is one byte, not the quote after it
        {"\xC3q'[x]'", {{Lexeme::Code, "\xC3", "\xC3"}, {Lexeme::Literal, "q'[x]'", "x"}}},
        {"q'\xC3'x\xC3'", {{Lexeme::Literal, "q'\xC3'x\xC3'", "'x"}}},
        // a number after a cut character (octal escapes) starts the run before q; after a letter it is part of a name
        {"\342\2021q'[x]'", {{Lexeme::Code, "\342\2021", "\342\2021"}, {Lexeme::Literal, "q'[x]'", "x"}}},
        {"\303\2511q'x'", {{Lexeme::Code, "\303\2511q", "\303\2511q"}, {Lexeme::Literal, "'x'", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto spans = query::scan_statement(c.sql);
        ASSERT_EQ(spans.size(), c.pieces.size());
        for (std::size_t k = 0; k < spans.size(); ++k) {
            const auto& span = spans[k];
            const auto& piece = c.pieces[k];
            EXPECT_EQ(kind_name(span.kind), kind_name(piece.kind));
            EXPECT_EQ(c.sql.substr(span.begin, span.end - span.begin), piece.text);
            EXPECT_EQ(c.sql.substr(span.body_begin, span.body_end - span.body_begin), piece.body);
            EXPECT_EQ(span.closed, piece.closed);
        }
    }
}

TEST(ScanTokens, CutsCodeIntoWordsNumbersAndPunctuation) {
    struct Case {
        std::string_view sql;
        std::vector<std::string> tokens;  // kind and text
    };
    const Case cases[] = {
        {"select a.b_1$#, 1.5e-3, .5 from t",
         {"word select", "word a", "punctuation .", "word b_1$#", "punctuation ,", "number 1.5e-3", "punctuation ,",
          "number .5", "word from", "word t"}},
        // a letter right after a number starts a word; an "e" without digits is no exponent
        {"1for update 2e x 3.e1",
         {"number 1", "word for", "word update", "number 2", "word e", "word x", "number 3.e1"}},
        {"sys.\"UTL_HTTP\"/**/.x:=:b",
         {"word sys", "punctuation .", "quotedName \"UTL_HTTP\"", "blockComment /**/", "punctuation .", "word x",
          "punctuation :", "punctuation =", "bind :b"}},
        // letters of any script belong to a word; Unicode white space separates; other characters stand alone
        {"\u00E9utl_http\u00A0for\u3000update \u00ABx\u00BB",
         {"word \u00E9utl_http", "word for", "word update", "punctuation \u00AB", "word x", "punctuation \u00BB"}},
        {"q'[a]'n'b'xq -- c\n", {"literal q'[a]'", "literal n'b'", "word xq", "lineComment -- c"}},
        {"\xC3x;", {"punctuation \xC3", "word x", "punctuation ;"}},  // an ill-formed byte stands alone
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::vector<std::string> tokens;
        for (const auto& token : query::scan_tokens(c.sql))
            tokens.push_back(std::string(kind_name(token.kind)) + " " +
                             std::string(c.sql.substr(token.begin, token.end - token.begin)));
        EXPECT_EQ(tokens, c.tokens);
    }
}

TEST(ParenthesisPartners, PairAsTheWalksToEitherSideDo) {
    for (const std::string_view sql : {"f(a, (b)) (c", ")(()", "((x)))(", "a(b(c)d)e)(f", "", "()()"}) {
        SCOPED_TRACE(sql);
        const auto tokens = query::scan_tokens(sql);
        const auto partners = query::parenthesis_partners(sql, tokens);
        ASSERT_EQ(partners.size(), tokens.size());
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            std::size_t expected = tokens.size();
            if (query::is_punctuation(sql, tokens[k], '(')) expected = query::closing_parenthesis(sql, tokens, k);
            if (query::is_punctuation(sql, tokens[k], ')')) expected = query::opening_parenthesis(sql, tokens, k);
            EXPECT_EQ(partners[k], expected) << "token " << k;
        }
    }
}

TEST(NameOf, FoldsAWordAsTheDatabaseFoldsAnUnquotedName) {
    struct Case {
        std::string_view sql;  // one token
        std::string_view name;
    };
    const Case cases[] = {
        {"utl_http", "UTL_HTTP"},
        {"\"utl_http\"", "utl_http"},  // a quoted name is compared as written
        {"\"HTTPUR\u0131TYPE\"", "HTTPUR\u0131TYPE"},
        // letters outside ASCII that fold to ASCII ones: dotless i, long s, a ligature, the Kelvin sign,
        // full-width forms
        {"httpur\u0131type", "HTTPURITYPE"},
        {"DBM\u017F_PIPE", "DBMS_PIPE"},
        {"\uFB01le", "FILE"},
        {"dbms_loc\u212A", "DBMS_LOCK"},
        {"\uFF35\uFF34\uFF2C_http", "UTL_HTTP"},
        {"gr\u00F6\u00DFe", "GR\u00D6SSE"},
        {"'utl_http'", ""},
        {"42", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const auto tokens = query::scan_tokens(c.sql);
        ASSERT_EQ(tokens.size(), 1u);
        EXPECT_EQ(query::name_of(c.sql, tokens[0]), c.name);
    }
    // keywords fold the same way
    const std::string_view select = "\u017Felect";
    EXPECT_TRUE(query::is_word(select, query::scan_tokens(select)[0], "SELECT"));
    EXPECT_FALSE(query::is_word("selec", query::scan_tokens("selec")[0], "SELECT"));
}

TEST(IsPageableQuery, OnlyASingleQueryWithoutForUpdate) {
    struct Case {
        std::string_view sql;
        bool pageable;
    };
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
        {"select * from t for/**/update", false},
        {"select * from t where a = 1for update", false},  // a keyword right after a number
        {"select a for_update from t", true},
        {"select a_for update_x from t", true},  // not the clause: other words
        {"update t set a = 1", false},
        {"insert into t values (1)", false},
        {"begin null; end;", false},
        {"", false},
        {" ;; ", false},
        {"select 'unclosed ; literal", true},
        // q-quotes and N'…' hold apostrophes, ";" and FOR UPDATE as text
        {"select q'[it's; fine]' from dual", true},
        {"select Q'{a'; for update}' from dual", true},
        {"select nq'!it's;!' from dual", true},
        {"select N'it''s;' from dual", true},
        {"select xq'[a]'; select 1 from dual", false},  // no q-quote after an identifier: ";" is code
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query::is_pageable_query(c.sql), c.pageable);
    }
}

TEST(PagedSql, WrapsTheStatementForOnePage) {
    struct Case {
        std::string_view sql;
        std::int64_t offset;
        std::int64_t count;
        std::string_view paged;
    };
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
        // "--" after an apostrophe inside a q-quote is text, not a comment that would be dropped
        {"select q'[it's -- not]' a from dual", 0, 1,
         "select * from (select q'[it's -- not]' a from dual) offset 0 rows fetch next 1 rows only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query::paged_sql(c.sql, c.offset, c.count), c.paged);
    }
}

TEST(TerminateStatement, EndsWithExactlyOneSemicolonOutsideAnyComment) {
    struct Case {
        std::string_view sql;
        std::string_view sent;
    };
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
        {"update t set a = q'[it's -- not]'", "update t set a = q'[it's -- not]';"},
        {"update t set a = q'[x;]' -- done", "update t set a = q'[x;]' -- done\n;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(query::terminate_statement(c.sql), c.sent);
    }
}

TEST(PlainOracleName, TrimsUpperCasesOrRefuses) {
    struct Case {
        std::string_view name;
        std::string_view result;  // the name, or the error
    };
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
        EXPECT_EQ(result ? *result : result.error(), c.result);
    }
}

}  // namespace
}  // namespace qv::test
