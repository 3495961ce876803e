#include "mcp/tools/data/xml_parsing.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "mcp/tools/data/name_chain.hpp"
#include "mcp/tools/data/select_check.hpp"
#include "mcp/tools/data/statement_sources.hpp"
#include "mcp/tools/data/text_names.hpp"
#include "mcp/tools/data/xml_programs.hpp"
#include "mcp/tools/data/xquery_parses.hpp"

namespace qv::mcp {

namespace {

using query::is_punctuation;
using query::Lexeme;
using query::SqlSpan;
using Tokens = std::span<const SqlSpan>;

template <std::size_t N>
bool is_one_of(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The statement's literals and the bind values: the texts a parser could be handed as they are.
std::vector<std::string_view> texts_of(std::string_view sql, Tokens tokens, std::span<const std::string> binds) {
    std::vector<std::string_view> texts;
    for (const auto& token : tokens)
        if (token.kind == Lexeme::Literal)
            texts.push_back(sql.substr(token.body_begin, token.body_end - token.body_begin));
    for (const auto& value : binds)
        texts.emplace_back(value);
    return texts;
}

// Whether the literals, read one after the other, or the bind values hold "DOCTYPE" in any letter case: a
// concatenation of literals cannot hide it.
bool holds_doctype(std::string_view sql, Tokens tokens, std::span<const std::string> binds) {
    std::string texts;
    for (const auto& token : tokens)
        if (token.kind == Lexeme::Literal) texts += sql.substr(token.body_begin, token.body_end - token.body_begin);
    for (const auto& value : binds) {
        texts += '\n';
        texts += value;
    }
    return ascii_lower(texts).find("doctype") != std::string::npos;
}

// What loads another document: XSLT's and XQuery's functions (a call: "(" follows, white space allowed)
// and the stylesheet, module and schema imports and includes, and XSLT's writing of one (an element: "<"
// or a prefix's ":" stands right before it; or XQuery's "import module" and "import schema"). And what
// writes markup of its own or another document: XQuery's put(), text written unescaped (a DOCTYPE put
// together from pieces) and extension elements (EXSLT's document, …) declared (attributes: "=" follows), and
// Oracle's extension namespace (its ora:output, and calls into Java).
enum class LoaderForm : std::uint8_t { Call, Element, Attribute };
struct DocumentLoader {
    std::string_view name;
    LoaderForm form;
    bool writes = false;
};
constexpr DocumentLoader kDocumentLoaders[] = {
    {"document", LoaderForm::Call},
    {"doc", LoaderForm::Call},
    {"doc-available", LoaderForm::Call},
    {"collection", LoaderForm::Call},
    {"uri-collection", LoaderForm::Call},
    {"unparsed-text", LoaderForm::Call},
    {"unparsed-text-lines", LoaderForm::Call},
    {"unparsed-text-available", LoaderForm::Call},
    {"import", LoaderForm::Element},
    {"include", LoaderForm::Element},
    {"result-document", LoaderForm::Element},
    {"put", LoaderForm::Call, true},
    {"disable-output-escaping", LoaderForm::Attribute, true},
    {"extension-element-prefixes", LoaderForm::Attribute, true},
};
constexpr std::string_view kOracleExtensions = "http://www.oracle.com/xsl/transform/java";

struct FoundLoader {
    std::string name;  // "document()", "import", …; "" when none
    bool writes = false;
};

std::string_view skip_blanks(std::string_view text, std::size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return text.substr(at);
}

// The first loader the text names ("document()", "import"), none when it names none: its names are compared
// as whole names in any letter case.
FoundLoader document_loader(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (lower.find(kOracleExtensions) != std::string::npos) return {std::string(kOracleExtensions), true};
    bool imports = false;  // "import" came before: a "module" or "schema" after it is XQuery's import
    for (std::size_t end = 0; end < lower.size();) {
        const std::string_view name = next_name(lower, end);
        if (name.empty()) break;
        const std::size_t at = end - name.size();
        std::size_t after = end;
        const std::string_view rest = skip_blanks(lower, after);
        const bool called = rest.starts_with('(');
        const bool element = at > 0 && (lower[at - 1] == '<' || lower[at - 1] == ':');
        const bool attribute = rest.starts_with('=');
        if (imports && (name == "module" || name == "schema")) return {"import"};
        imports = imports || name == "import";
        for (const auto& loader : kDocumentLoaders) {
            const bool form = loader.form == LoaderForm::Call      ? called
                              : loader.form == LoaderForm::Element ? element
                                                                   : attribute;
            if (loader.name == name && form)
                return {std::string(loader.name) + (loader.form == LoaderForm::Call ? "()" : ""), loader.writes};
        }
    }
    return {};
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What in a text the database turns into other characters before a parser sees them: XML character
// references, JSON escapes, and a string of hex digits that a raw conversion reads as bytes (long enough for
// "<!DOCTYPE" in any character set). "" when none.
std::string_view hidden_characters(std::string_view text) {
    const std::string lower = ascii_lower(text);
    if (lower.find("&#") != std::string::npos) return "`&#`";
    if (lower.find("\\u") != std::string::npos) return "`\\u`";
    constexpr std::size_t kShortestHiddenDoctype = 18;
    if (text.size() >= kShortestHiddenDoctype && std::all_of(text.begin(), text.end(), is_hex_digit))
        return "a hex string";
    return {};
}

// How the statement builds a text: "||" or the first name of `kTextBuilders`; "" when it builds none.
std::string text_builder(std::string_view sql, Tokens tokens) {
    for (const auto& token : tokens) {
        if (is_punctuation(sql, token, '|')) return "||";
        std::string name = query::name_of(sql, token);
        if (is_one_of(kTextBuilders, name)) return name;
    }
    return {};
}

bool is_text_parser(std::string_view sql, const SqlSpan& token) {
    return is_one_of(kXmlTextParsers, query::name_of(sql, token));
}

// Whether the name at `tokens[k]` is called: "(" follows, or "." and a member and "(" (XMLTYPE.CREATEXML).
bool is_called(std::string_view sql, Tokens tokens, std::size_t k) {
    if (k + 1 >= tokens.size()) return false;
    if (is_punctuation(sql, tokens[k + 1], '(')) return true;
    return k + 3 < tokens.size() && is_punctuation(sql, tokens[k + 1], '.') && is_punctuation(sql, tokens[k + 3], '(');
}

bool is_text_parser_call(std::string_view sql, Tokens tokens, std::size_t k) {
    return is_text_parser(sql, tokens[k]) && is_called(sql, tokens, k);
}

// Whether the readers of the statement only read what its text parser made, read once for the statement so
// that asking for every reader costs no walk over the statement (nested readers and long chains of members
// would cost the square of its length).
class ParserOutput {
public:
    ParserOutput(std::string_view sql, Tokens tokens, std::span<const std::size_t> partners)
        : tokens_(tokens), partners_(partners), parsers_before_(tokens.size() + 1, 0), chain_(tokens.size(), Unknown) {
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            parser_.push_back(is_text_parser(sql, tokens[k]));
            open_.push_back(is_punctuation(sql, tokens[k], '('));
            member_.push_back(is_punctuation(sql, tokens[k], '.'));
            closes_.push_back(is_punctuation(sql, tokens[k], ')'));
            parsers_before_[k + 1] = parsers_before_[k] + (parser_[k] ? 1 : 0);
        }
    }

    // Whether the reader at `tokens[k]` only reads what the statement's text parser made: its own arguments
    // hold the parser's call ("xmltable(… passing xmltype(t.c) …)"), or it is a member called on it
    // ("xmltype(t.c).extract(…).getclobval()").
    bool read_by(std::size_t k) {
        if (k + 1 < tokens_.size() && open_[k + 1]) {
            const std::size_t close = partners_[k + 1];
            if (parsers_before_[close] > parsers_before_[k + 2]) return true;
        }
        return member_of_parser(k);
    }

private:
    enum Chain : std::int8_t { Unknown = -1, No = 0, Yes = 1 };

    // Back along the chain of members `tokens[k]` is called on; each answer is kept for the members after it.
    bool member_of_parser(std::size_t k) {
        std::vector<std::size_t> walked;
        Chain found = No;
        for (std::size_t j = k;;) {
            if (chain_[j] != Unknown) {
                found = chain_[j];
                break;
            }
            walked.push_back(j);
            if (j < 2 || !member_[j - 1]) break;
            j -= 2;
            if (closes_[j]) {
                j = partners_[j];
                if (j == 0 || j >= tokens_.size()) break;
                --j;
            }
            if (parser_[j]) {
                found = Yes;
                break;
            }
        }
        for (const std::size_t j : walked)
            chain_[j] = found;
        return found == Yes;
    }

    Tokens tokens_;
    std::span<const std::size_t> partners_;
    std::vector<std::size_t> parsers_before_;  // text parsers' names before each token
    std::vector<bool> parser_, open_, member_, closes_;
    std::vector<Chain> chain_;
};

// Whether `tokens[k]` is SQL's EXTRACT of a date's or interval's field ("extract(year from d)"), not
// the XML reader of that name.
bool extracts_datetime_field(std::string_view sql, Tokens tokens, std::size_t k) {
    return k + 3 < tokens.size() && is_punctuation(sql, tokens[k + 1], '(') &&
           query::is_word(sql, tokens[k + 3], "FROM");
}

// The reader whose text a parse could take: any, when the statement parses text more than once; otherwise
// one that reads something other than what the parser made. "" when there is none.
std::string text_from_xml(const StatementReading& statement) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    std::size_t parser_calls = 0;
    for (std::size_t k = 0; k < tokens.size(); ++k)
        parser_calls += is_text_parser_call(sql, tokens, k) ? 1 : 0;
    ParserOutput parser_output(sql, tokens, statement.partners());
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        std::string name = query::name_of(sql, tokens[k]);
        if (!is_one_of(kXmlTextReaders, name)) continue;
        if (name == "EXTRACT" && extracts_datetime_field(sql, tokens, k)) continue;
        if (parser_calls > 1 || !parser_output.read_by(k)) return name;
    }
    return {};
}

// What a text parser is handed, from the safest on: a column of a table or view, a text the statement
// shows as it is (a literal or a bind), or anything else (a call, an expression, a column of what the
// statement computes).
enum class Input : std::uint8_t { Column, Shown, Built };

// A conversion that hands on the text it is given: a table's column converted is still the table's text.
struct Conversion {
    std::string_view package;  // "" for a function called without one
    std::string_view member;
};
constexpr Conversion kColumnConversions[] = {
    {"", "TO_CLOB"},
    {"DBMS_LOB", "SUBSTR"},
    {"UTL_RAW", "CAST_TO_VARCHAR2"},
    {"UTL_RAW", "CAST_TO_NVARCHAR2"},
};

// The index of the "(" of the conversion called at `tokens[k]` ("dbms_lob.substr(", "sys.utl_raw.cast_to_varchar2("),
// or `tokens.size()` when none is.
std::size_t conversion_open(std::string_view sql, Tokens tokens, std::size_t k) {
    if (k >= tokens.size() || query::name_of(sql, tokens[k]).empty()) return tokens.size();
    std::size_t end = k + 1;
    const auto parts = name_chain(sql, tokens, k, end);
    if (end >= tokens.size() || !is_punctuation(sql, tokens[end], '(')) return tokens.size();
    for (const auto& conversion : kColumnConversions) {
        const bool member = parts.back() == conversion.member;
        // The database's own package, alone or through SYS: one of that name in another schema may build text.
        const bool package = conversion.package.empty()
                                 ? parts.size() == 1
                                 : (parts.size() == 2 || (parts.size() == 3 && parts[0] == "SYS")) &&
                                       parts[parts.size() - 2] == conversion.package;
        if (member && package) return end;
    }
    return tokens.size();
}

// The name chain that starts at `tokens[k]` ("t.c", "s.t.c"): the index after it, and whether it reads a
// column of a table or view (`StatementSources`).
std::size_t column_chain(std::string_view sql, Tokens tokens, std::size_t k, const StatementSources& sources,
                         bool& column) {
    std::size_t end = k + 1;
    const auto parts = name_chain(sql, tokens, k, end);
    column = sources.reads_table_column(k, parts);
    return end;
}

// What the parser whose "(" is `tokens[open]` is handed: its first argument, after XMLPARSE's DOCUMENT or
// CONTENT; given by name, the one named P_CONTENT (APEX_DATA_PARSER) or XMLDATA (XMLTYPE). A column passed
// through conversions (`kColumnConversions`, their other arguments numbers) is the column.
Input parser_input(std::string_view sql, Tokens tokens, std::size_t open, const StatementSources& sources) {
    std::size_t k = open + 1;
    if (k < tokens.size() && (query::is_word(sql, tokens[k], "DOCUMENT") || query::is_word(sql, tokens[k], "CONTENT")))
        ++k;
    if (k + 2 < tokens.size() && is_punctuation(sql, tokens[k + 1], '=') && is_punctuation(sql, tokens[k + 2], '>')) {
        const std::string parameter = query::name_of(sql, tokens[k]);
        if (parameter != "P_CONTENT" && parameter != "XMLDATA") return Input::Built;
        k += 3;
    }
    std::size_t conversions = 0;
    for (std::size_t at = conversion_open(sql, tokens, k); at < tokens.size(); at = conversion_open(sql, tokens, k)) {
        k = at + 1;
        ++conversions;
    }
    if (k >= tokens.size()) return Input::Built;
    bool column = false;
    std::size_t end = k + 1;
    if (tokens[k].kind != Lexeme::Literal && tokens[k].kind != Lexeme::Bind) {
        if (query::name_of(sql, tokens[k]).empty()) return Input::Built;
        end = column_chain(sql, tokens, k, sources, column);
        if (!column) return Input::Built;
    } else if (conversions > 0) {
        return Input::Built;
    }
    for (; conversions > 0; --conversions) {
        while (end + 1 < tokens.size() && is_punctuation(sql, tokens[end], ',') &&
               tokens[end + 1].kind == Lexeme::Number)
            end += 2;
        if (end >= tokens.size() || !is_punctuation(sql, tokens[end], ')')) return Input::Built;
        ++end;
    }
    const bool alone =
        end < tokens.size() && (is_punctuation(sql, tokens[end], ')') || is_punctuation(sql, tokens[end], ',') ||
                                query::is_word(sql, tokens[end], "WELLFORMED"));
    if (!alone) return Input::Built;
    return column ? Input::Column : Input::Shown;
}

// Whether a literal of the statement holds "<!": the start of a declaration, a comment or a CDATA section.
bool holds_declaration_start(std::string_view sql, Tokens tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [sql](const SqlSpan& token) {
        return token.kind == Lexeme::Literal &&
               sql.substr(token.body_begin, token.body_end - token.body_begin).find("<!") != std::string_view::npos;
    });
}

}  // namespace

std::string xml_parsing_refusal(const StatementReading& statement, std::span<const std::string> binds) {
    const std::string_view sql = statement.sql();
    const Tokens tokens = statement.tokens();
    std::string parser;       // the first parser or reader named
    std::string text_parser;  // the first parser of a text called whose input is the least safe
    Input input = Input::Column;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        std::string name = query::name_of(sql, tokens[k]);
        if (is_one_of(kXmlTextParsers, name) && is_called(sql, tokens, k)) {
            const std::size_t open = is_punctuation(sql, tokens[k + 1], '(') ? k + 1 : k + 3;
            const Input handed = parser_input(sql, tokens, open, statement.sources());
            if (text_parser.empty() || handed > input) {
                text_parser = name;
                input = handed;
            }
        }
        if (parser.empty() && is_transform_member(sql, tokens, k)) parser = name;
        if (parser.empty() && is_one_of(kXmlParsers, name)) parser = std::move(name);
    }
    const auto texts = texts_of(sql, tokens, binds);
    // XQuery's parses of text, in any text: an XML column's member (extract, existsNode) runs a query too, and
    // names none of the parsers.
    for (const auto text : texts)
        if (const auto parse = named_text_parse(text); !parse.empty()) return text::names_text_parse(parser, parse);
    if (parser.empty()) return {};
    if (holds_doctype(sql, tokens, binds)) return parser + std::string(text::kParsesDoctype);
    for (const auto text : texts)
        if (const auto loader = document_loader(text); !loader.name.empty())
            return loader.writes ? text::writes_markup(parser, loader.name) : text::loads_document(parser, loader.name);
    const auto is_column = [&](std::size_t k, std::size_t& end) {
        bool column = false;
        end = column_chain(sql, tokens, k, statement.sources(), column);
        return column;
    };
    if (auto program = built_program_refusal(statement, is_column); !program.empty()) return program;
    // A column's text is the table's: nothing the statement builds reaches the parser.
    if (text_parser.empty() || input == Input::Column) return {};
    for (const auto text : texts)
        if (const auto hidden = hidden_characters(text); !hidden.empty())
            return text::parses_built_text(text_parser, hidden);
    if (input == Input::Shown) return {};
    if (const auto builder = text_builder(sql, tokens); !builder.empty())
        return text::parses_built_text(text_parser, builder);
    if (const auto reader = text_from_xml(statement); !reader.empty())
        return text::parses_built_text(text_parser, reader);
    if (holds_declaration_start(sql, tokens)) return text::parses_built_text(text_parser, "`<!`");
    return {};
}

}  // namespace qv::mcp
