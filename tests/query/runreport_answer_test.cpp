// Reading runReport answers: the reportBytes scanner (checked against RE2), name decoding, column
// types, rows, and every failure text.
#include "query/runreport_answer_detail.hpp"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <algorithm>
#include <random>

#include "core/codec/base64.hpp"
#include "core/unicode/text.hpp"
#include "core/xml/xml.hpp"
#include "query/rows_of.hpp"

namespace qv::test {
namespace {

using query::ColumnMeta;
using query::Row;

// Puts the report, base64-encoded, where a runReport answer carries it. The open and close tags
// can be replaced to try other prefixes and attributes; they are inserted as given and must match
// each other for the envelope to stay well-formed.
std::string soap_with(std::string_view report_xml, std::string_view open = "<ns2:reportBytes>",
                      std::string_view close = "</ns2:reportBytes>") {
    return "<?xml version=\"1.0\"?><env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body>"
           "<ns2:runReportResponse xmlns:ns2=\"urn:x\"><ns2:runReportReturn>" +
           std::string(open) + codec::base64_encode(report_xml) + std::string(close) +
           "</ns2:runReportReturn></ns2:runReportResponse></env:Body></env:Envelope>";
}

// TYPE and MAXLEN are taken as text, not as numbers, so a test can also pass "abc" or " +2 ". The
// default MAXLEN of 0 leaves the length out of the type label.
std::string col(std::string_view name, std::string_view type, std::string_view maxlen = "0",
                std::string_view type_name = "") {
    return "<COL><NAME>" + std::string(name) + "</NAME><TYPE>" + std::string(type) + "</TYPE><TYPENAME>" +
           std::string(type_name) + "</TYPENAME><MAXLEN>" + std::string(maxlen) + "</MAXLEN></COL>";
}

http::Response response(std::uint16_t status, std::string body, std::vector<http::Header> headers = {}) {
    http::Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

TEST(RunReportAnswer, ScannerAgreesWithTheRegularExpression) {
    // The expression defines what the scanner must find: the first opening tag with any prefix or
    // none, then the shortest content up to the first closing tag. (?s) lets the content span
    // lines. The two prefixes needn't agree, and [^>]* accepts anything between the name and the
    // bracket.
    const RE2 pattern("(?s)<(?:[^:>]+:)?reportBytes[^>]*>(.*?)</(?:[^:>]+:)?reportBytes>");
    ASSERT_TRUE(pattern.ok());
    // Fragments such as "<", ":" and "reportBytes" produce half-built and malformed tags, while
    // the whole tags make real matches frequent enough to compare.
    const std::string_view tokens[] = {"<", "</", ">",    ":",       "reportBytes",        "reportBytes>",  "a",
                                       " ", "\n", "ns2:", "x=\"1\"", "</ns2:reportBytes>", "<reportBytes>", "QUJD",
                                       "/"};
    // The seed is fixed, so a failing text comes up again on the next run. The standard fixes the
    // output of mt19937 but not that of its distributions, so taking remainders gives the same
    // texts with every standard library.
    std::mt19937 rng(20240601);
    int matched = 0;
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = 1 + static_cast<int>(rng() % 14);
        for (int i = 0; i < length; ++i)
            text += tokens[rng() % std::size(tokens)];
        // The group is a view into text, not a copy, which is why subtracting the data pointers
        // below gives its offset.
        re2::StringPiece group;
        const bool expected = RE2::PartialMatch(text, pattern, &group);
        const auto span = query::find_report_bytes(text);
        ASSERT_EQ(span.has_value(), expected) << text;
        if (!expected) continue;
        ++matched;
        // The span is half open: in "<reportBytes>QUJD</reportBytes>" it begins at 13 and ends at
        // 17.
        ASSERT_EQ(span->begin, static_cast<std::size_t>(group.data() - text.data())) << text;
        ASSERT_EQ(span->end - span->begin, group.size()) << text;
    }
    EXPECT_GT(matched, 1000);  // the generator reaches the interesting cases
}

TEST(RunReportAnswer, DecodesEscapedElementNames) {
    struct Case {
        std::string_view name, decoded;
    };
    // An escape is _x, four or eight hex digits in either case, and a closing underscore. In the
    // second case _x005F_ turns into an underscore, and the text then reads _x0041_, which must
    // stay as it is. Whatever isn't a complete escape of a valid character is copied unchanged,
    // including one without its last underscore.
    const Case cases[] = {
        {"A_x0020_B", "A B"},
        {"_x005F_x0041_", "_x0041_"},  // the output is not scanned again
        {"SALES_X", "SALES_X"},
        {"A_xyz", "A_xyz"},
        {"_x00e9_t_x00C9_", "\u00e9t\u00c9"},
        {"X_x0001F600_Y", "X\U0001F600Y"},
        {"X_xD800_Y", "X_xD800_Y"},        // a surrogate is no character
        {"X_x00110000_", "X_x00110000_"},  // beyond Unicode; its first four digits are no escape either
        {"_x0020", "_x0020"},
        {"_x", "_x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(query::decode_xml_name(c.name), c.decoded) << c.name;
}

TEST(RunReportAnswer, ColumnTypesFromTheColumnSet) {
    struct Case {
        std::string col;
        std::string_view label, family;
    };
    // A length above 0 is added to the label for the types that show one, as in VARCHAR2(30), and
    // a 0 is left out. For 109 and for codes without a label of their own, the type name is the
    // label if there is one, otherwise OBJECT or TYPE with the code. A missing or unreadable TYPE
    // gives UNKNOWN, while spaces and a plus sign around a number are accepted.
    const Case cases[] = {
        {col("A", "1", "30"), "VARCHAR2(30)", "text"},
        {col("A", "1", "0"), "VARCHAR2", "text"},
        {col("A", "2"), "NUMBER", "number"},
        {col("A", "8"), "LONG", "text"},
        {col("A", "12"), "DATE", "date"},
        {col("A", "23", "16"), "RAW(16)", "binary"},
        {col("A", "24"), "LONG RAW", "binary"},
        {col("A", "69"), "ROWID", "binary"},
        {col("A", "96", "1"), "CHAR(1)", "text"},
        {col("A", "100"), "BINARY_FLOAT", "number"},
        {col("A", "101"), "BINARY_DOUBLE", "number"},
        {col("A", "109", "0", "MDSYS.SDO_GEOMETRY"), "MDSYS.SDO_GEOMETRY", "other"},
        {col("A", "109"), "OBJECT", "other"},
        {col("A", "112"), "CLOB", "lob"},
        {col("A", "113"), "BLOB", "lob"},
        {col("A", "114"), "BFILE", "lob"},
        {col("A", "180"), "TIMESTAMP", "timestamp"},
        {col("A", "181"), "TIMESTAMP WITH TIME ZONE", "timestamp"},
        {col("A", "182"), "INTERVAL YEAR TO MONTH", "interval"},
        {col("A", "183"), "INTERVAL DAY TO SECOND", "interval"},
        {col("A", "208"), "UROWID", "binary"},
        {col("A", "231"), "TIMESTAMP WITH LOCAL TIME ZONE", "timestamp"},
        {col("A", "187"), "TYPE 187", "other"},
        {col("A", "187", "0", "XMLTYPE"), "XMLTYPE", "other"},
        {col("A", "abc"), "UNKNOWN", "other"},
        {col("A", " +2 "), "NUMBER", "number"},
        {"<COL><NAME>A</NAME></COL>", "UNKNOWN", "other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col);
        // The report has no row set at all: the columns come from the column set alone.
        auto page =
            query::parse_run_report_answer(soap_with("<R><__TELKACOLSET__>" + c.col + "</__TELKACOLSET__></R>"));
        ASSERT_TRUE(page) << page.error();
        ASSERT_EQ(page->columns.size(), 1u);
        EXPECT_EQ(page->columns[0].type_label, c.label);
        EXPECT_EQ(page->columns[0].family, c.family);
    }
}

TEST(RunReportAnswer, RowsKeepBlankCellsAndRevealUnknownColumns) {
    // The column set describes ID, NAME, GONE, a padded PAD and a blank name. The rows then bring
    // in an undescribed element, an escaped name, a repeated cell, an empty element, loose text
    // and an element that isn't a ROW.
    const std::string report =
        "<?xml version=\"1.0\"?><DATA_DS><R><__TELKACOLSET__ CNT=\"5\">" + col("ID", "2") + col("NAME", "1", "30") +
        col("GONE", "1") + col(" PAD ", "1") + col("", "1") +
        "</__TELKACOLSET__><__TELKAROWSET__>"
        "<ROW><ID>1</ID><NAME>  two spaces  </NAME><EXTRA_x0020_ONE>e</EXTRA_x0020_ONE></ROW>"
        "<other/>"
        "<ROW><NAME> </NAME><ID>2</ID><ID>3</ID><_x0020_PAD_x0020_>p</_x0020_PAD_x0020_><NAME2/>text</ROW>"
        "</__TELKAROWSET__></R></DATA_DS>";
    auto page = query::parse_run_report_answer(soap_with(report));
    ASSERT_TRUE(page) << page.error();
    std::vector<std::string> names;
    for (const auto& c : page->columns)
        names.push_back(c.name);
    // The blank-named COL gives no column; the padded alias's cells arrive under its untrimmed name.
    EXPECT_EQ(names, (std::vector<std::string>{"ID", "NAME", "GONE", "PAD", "EXTRA ONE", " PAD ", "NAME2"}));
    // A column first seen in a row has no COL to describe it, so it gets the same metadata as any
    // unknown column.
    EXPECT_EQ(page->columns[4], query::unknown_column_meta("EXTRA ONE"));
    // The element named other doesn't count as a row.
    ASSERT_EQ(page->rows.size(), 2u);
    const auto rows = rows_of(*page);
    // The first row also has nulls for " PAD " and NAME2, which only the second row introduces.
    // GONE stays a column though no row carries it.
    EXPECT_EQ(rows[0], (Row{"1", "  two spaces  ", std::nullopt, std::nullopt, "e", std::nullopt, std::nullopt}));
    // ID appears twice and the last value, 3, wins. The single space in NAME is kept as a value,
    // while the empty NAME2 is null but still adds its column.
    EXPECT_EQ(rows[1], (Row{"3", " ", std::nullopt, std::nullopt, std::nullopt, "p", std::nullopt}));
    // A row keeps only the cells it carries.
    EXPECT_EQ(page->rows.cell_count(0), 3u);
    // The repeated ID counts once and the empty NAME2 counts too: ID, NAME, " PAD " and NAME2 make
    // 4.
    EXPECT_EQ(page->rows.cell_count(1), 4u);
}

TEST(RunReportAnswer, CellsGoByLocalNameAndColumnTextsTrimUnicodeWhiteSpace) {
    // NO-BREAK SPACE, EM SPACE, HAIR SPACE and IDEOGRAPHIC SPACE around the texts of the column set.
    const std::string report =
        "<R xmlns:d=\"urn:d\"><__TELKACOLSET__>"
        "<COL><NAME>\u00a0ID\u3000</NAME><TYPE>\u2003 2\u00a0</TYPE></COL>"
        "<COL><NAME>\u200aNAME</NAME><TYPE>1</TYPE><MAXLEN>\u300030\u00a0</MAXLEN></COL>"
        "<COL><NAME>GEO</NAME><TYPE>109</TYPE><TYPENAME>\u3000MDSYS.SDO_GEOMETRY\u00a0</TYPENAME></COL>"
        "<COL><NAME>\u3000</NAME><TYPE>1</TYPE></COL>"
        "</__TELKACOLSET__><__TELKAROWSET__>"
        "<d:ROW><d:ID>1</d:ID><x:NAME xmlns:x=\"urn:x\">a</x:NAME></d:ROW>"
        "<ROW><ID>2</ID><NAME>b</NAME><y:GEO xmlns:y=\"urn:y\">g</y:GEO></ROW>"
        "</__TELKAROWSET__></R>";
    // None of these characters is an ASCII space, so trimming only ASCII white space would leave
    // them in the names and make the numbers unreadable.
    auto page = query::parse_run_report_answer(soap_with(report));
    ASSERT_TRUE(page) << page.error();
    ASSERT_EQ(page->columns.size(), 3u);  // a name of white space only gives no column
    EXPECT_EQ(page->columns[0].name, "ID");
    EXPECT_EQ(page->columns[0].type_label, "NUMBER");
    EXPECT_EQ(page->columns[1].name, "NAME");
    EXPECT_EQ(page->columns[1].type_label, "VARCHAR2(30)");
    // The length is read as a number after the same trimming, and the label above is built from
    // it.
    EXPECT_EQ(page->columns[1].max_len, 30);
    EXPECT_EQ(page->columns[2].type_name, "MDSYS.SDO_GEOMETRY");
    EXPECT_EQ(page->columns[2].type_label, "MDSYS.SDO_GEOMETRY");
    // Prefixes are dropped before matching, so d:ID, x:NAME and y:GEO land in the described
    // columns instead of adding new ones. The first row has no GEO and gets a null.
    EXPECT_EQ(rows_of(*page), (std::vector<Row>{{"1", "a", std::nullopt}, {"2", "b", "g"}}));
}

TEST(RunReportAnswer, AQueryHasAtMostAThousandColumns) {
    // The column set is empty and each row introduces one new name, c0, c1 and so on, so the
    // columns grow only while rows are being read.
    const auto rows_naming = [](int names) {
        std::string rows;
        for (int i = 0; i < names; ++i)
            rows += "<ROW><c" + std::to_string(i) + "/></ROW>";
        return "<R><__TELKACOLSET__/><__TELKAROWSET__>" + rows + "</__TELKAROWSET__></R>";
    };
    // Here all the columns come from the column set and there are no rows, which reaches the limit
    // by the other route.
    const auto described = [](int count) {
        std::string cols;
        for (int i = 0; i < count; ++i)
            cols += col("C" + std::to_string(i), "1");
        return "<R><__TELKACOLSET__>" + cols + "</__TELKACOLSET__></R>";
    };
    // The limit is inclusive: 1000 columns are accepted by either route, and 1001 are refused by
    // both with the same text.
    auto thousand = query::parse_run_report_answer(soap_with(rows_naming(1000)));
    ASSERT_TRUE(thousand) << thousand.error();
    EXPECT_EQ(thousand->columns.size(), 1000u);
    EXPECT_EQ(thousand->rows.size(), 1000u);
    // Rows store only the cells they carry. Spelled out in full, 1000 rows of 1000 columns would
    // make a million cells, while here there are 1000.
    EXPECT_EQ(thousand->rows.cell_count(999), 1u);
    EXPECT_EQ(thousand->rows.value(999, 999), std::nullopt);
    ASSERT_TRUE(query::parse_run_report_answer(soap_with(described(1000))));

    for (const std::string& report : {rows_naming(1001), described(1001)}) {
        auto page = query::parse_run_report_answer(soap_with(report));
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error(), query::text::kTooManyColumns);
    }
    // The same name again and again is one column, however many rows carry it.
    std::string repeated = "<R><__TELKACOLSET__/><__TELKAROWSET__>";
    // The names repeat as c0 to c6, so the columns must stop at 7 while the rows go on to 5000.
    // Row 4999 has its cell in column 4999 % 7, which is 1.
    for (int i = 0; i < 5000; ++i)
        repeated +=
            "<ROW><c" + std::to_string(i % 7) + ">" + std::to_string(i) + "</c" + std::to_string(i % 7) + "></ROW>";
    auto many_rows = query::parse_run_report_answer(soap_with(repeated + "</__TELKAROWSET__></R>"));
    ASSERT_TRUE(many_rows) << many_rows.error();
    EXPECT_EQ(many_rows->columns.size(), 7u);
    EXPECT_EQ(many_rows->rows.value(4999, 4999 % 7), "4999");
}

// The reading done on a tree, straight from the description of the format: the reference that the
// one-pass reader is checked against.
struct TreePage {
    // Described columns come first, in document order, followed by the names that rows introduce,
    // in the order they are met.
    std::vector<std::string> names;
    std::vector<Row> rows;
    // Names and cells must both match exactly, so a null and a blank text count as different.
    bool operator==(const TreePage&) const = default;
    // gtest finds this function through the argument's type and uses it when a comparison fails.
    // Texts are quoted and missing cells print as null, so a blank cell can be told from an absent
    // one.
    friend void PrintTo(const TreePage& page, std::ostream* os) {
        for (const auto& n : page.names)
            *os << "[" << n << "]";
        for (const auto& row : page.rows) {
            *os << "\n";
            for (const auto& cell : row)
                *os << (cell ? "\"" + *cell + "\" " : "null ");
        }
    }
};

// An empty optional stands for a report that has to be refused, either because it doesn't parse or
// because it has no column set. Otherwise the result lists the columns and rows the reader under
// test must produce.
std::optional<TreePage> read_on_a_tree(const std::string& report) {
    pugi::xml_document doc;
    if (!xml::parse(doc, report)) return std::nullopt;
    const auto colset = xml::find_element(doc, "__TELKACOLSET__");
    if (!colset) return std::nullopt;
    // Only the first child with the wanted name counts. If its text is missing or blank, the field
    // is missing, even when a later child of the same name has a value.
    const auto field = [](const pugi::xml_node& col, std::string_view name) -> std::optional<std::string> {
        for (auto child = col.first_child(); child; child = child.next_sibling()) {
            if (child.type() != pugi::node_element || xml::local_name(child) != name) continue;
            const auto text = xml::element_text(child);
            if (!text) return std::nullopt;
            const auto trimmed = unicode::trim_white_space(*text);
            if (trimmed.empty()) return std::nullopt;
            return std::string(trimmed);
        }
        return std::nullopt;
    };
    TreePage page;
    // Two COLs with the same name make two columns. Cells of that name go to the first of them,
    // because the search below stops at the first match.
    for (auto c = colset.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && xml::local_name(c) == "COL")
            if (auto name = field(c, "NAME")) page.names.push_back(*name);
    // The row set may be absent. The loop then ends at once and the page has columns but no rows.
    const auto rowset = xml::find_element(doc, "__TELKAROWSET__");
    // A cell is kept as a column index and a value, because later rows may still add columns and
    // the final width isn't known yet.
    std::vector<std::vector<std::pair<std::size_t, std::optional<std::string>>>> cells;
    for (auto row = rowset.first_child(); rowset && row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || xml::local_name(row) != "ROW") continue;
        auto& out = cells.emplace_back();
        for (auto cell = row.first_child(); cell; cell = cell.next_sibling()) {
            if (cell.type() != pugi::node_element) continue;
            // The decoded name isn't trimmed, unlike the names in the column set, so
            // _x0020_A_x0020_ doesn't match a column A.
            const std::string name = query::decode_xml_name(xml::local_name(cell));
            const auto at = std::find(page.names.begin(), page.names.end(), name);
            // The index has to be taken before the push_back below, which may move the vector's
            // storage and leave the iterator dangling. For a new name it equals the old size,
            // which is exactly where the name is then stored.
            const std::size_t column = static_cast<std::size_t>(at - page.names.begin());
            if (at == page.names.end()) page.names.push_back(name);
            const auto text = xml::element_text(cell);
            out.emplace_back(column, text ? std::optional<std::string>(*text) : std::nullopt);
        }
    }
    for (const auto& row : cells) {
        // Now that all names are known, each row starts with a null for every column. The cells
        // then go in by document order, so the last of several for one column wins, even if it is
        // null.
        Row& out = page.rows.emplace_back(page.names.size());
        for (const auto& [column, value] : row)
            out[column] = value;
    }
    return page;
}

// Random well-formed documents from the pieces a report output and a hostile server may use: the
// column set and the row set in any place (also inside each other or twice), prefixes, escaped names,
// texts split by comments, CDATA, references, blank and nested first children.
class ReportMaker {
public:
    // The seed alone decides the document, so a failing seed can be run again by itself.
    explicit ReportMaker(std::uint32_t seed) : rng_(seed) {}

    // The declaration and a comment come before the root element, so the reader has to pass over
    // both.
    std::string document() {
        out_ = "<?xml version=\"1.0\"?>\n<!-- a report -->";
        element("DATA_DS", [&] { content(0); });
        return out_;
    }

private:
    // Gives a number from 0 to n - 1. n must not be 0, since it is used as a divisor.
    std::size_t pick(std::size_t n) { return rng_() % n; }

    template <class Fn>
    void element(std::string_view name, Fn&& body) {
        // Three of the five entries are empty, so most elements have no prefix.
        static constexpr std::string_view kPrefixes[] = {"", "", "", "d:", "ns2:"};
        const std::string qualified = std::string(kPrefixes[pick(std::size(kPrefixes))]) + std::string(name);
        // A prefix is declared on the very element that uses it, so the document stays well-formed
        // wherever the element is nested.
        out_ += "<" + qualified +
                (qualified.find(':') != std::string::npos
                     ? " xmlns:" + qualified.substr(0, qualified.find(':')) + "=\"urn:p\""
                     : "") +
                ">";
        // The body appends its content to out_ between the two tags. The qualified name is a local
        // copy, so nested elements can't change the closing tag.
        body();
        out_ += "</" + qualified + ">";
    }

    void text() {
        // The entries vary what comes first inside an element: plain or blank text, nothing,
        // CDATA, a comment or a child element. The references and the \r\n check that both
        // readings resolve text in the same way.
        static constexpr std::string_view kTexts[] = {"1",
                                                      "  two  ",
                                                      " ",
                                                      "",
                                                      "a &amp; b",
                                                      "&#x20AC;&lt;",
                                                      "x\r\ny",
                                                      "\u00a0v",
                                                      "<![CDATA[c<d]]>",
                                                      "<![CDATA[]]>",
                                                      "<!-- c -->t",
                                                      "t<!-- c -->u",
                                                      "<E/>e",
                                                      "<E>f</E>"};
        out_ += kTexts[pick(std::size(kTexts))];
    }

    void column() {
        // A is listed twice and " A " trims to it, so duplicate columns are common. The escape in
        // C_x0020_D isn't decoded in a COL, so a cell element of that name decodes to "C D" and
        // gets a separate column.
        static constexpr std::string_view kNames[] = {"A", " A ", "B", "\u3000", "", "C_x0020_D", "A"};
        static constexpr std::string_view kFields[] = {"NAME", "TYPE", "TYPENAME", "MAXLEN", "OTHER"};
        static constexpr std::string_view kValues[] = {"1", " 2 ", "x", "", "\u00a012\u00a0", "-7", "+3"};
        element("COL", [&] {
            // A COL gets up to four fields in any order. NAME may therefore be missing, in which
            // case there is no column, or repeated, in which case the first one counts.
            for (std::size_t n = pick(5); n > 0; --n) {
                const std::string_view f = kFields[pick(std::size(kFields))];
                if (pick(6) == 0) {
                    out_ += "<" + std::string(f) + "/>";
                    continue;
                }
                element(f, [&] {
                    out_ += f == "NAME" ? kNames[pick(std::size(kNames))] : kValues[pick(std::size(kValues))];
                });
            }
        });
    }

    void row() {
        // _x0041_ decodes to A and so shares a column with the plain cell A, while _x0020_A_x0020_
        // decodes to a name that keeps its spaces. N and M are never described by a COL.
        static constexpr std::string_view kCells[] = {"A", "B", "C_x0020_D", "_x0041_", "_x0020_A_x0020_", "N", "M"};
        // About one element in eight isn't a ROW, and both readings must skip it.
        element(pick(8) ? "ROW" : "OTHER", [&] {
            for (std::size_t n = pick(5); n > 0; --n) {
                const std::string_view name = kCells[pick(std::size(kCells))];
                if (pick(5) == 0)
                    out_ += "<" + std::string(name) + "/>";
                else
                    element(name, [&] { text(); });
                // This can put loose text between the cells, which is ignored. Some of the texts
                // contain an element E, though, and directly inside a ROW that counts as one more
                // cell.
                if (pick(4) == 0) text();
            }
        });
    }

    void content(int depth) {
        for (std::size_t n = 1 + pick(4); n > 0; --n) {
            // Above depth 3, half of the draws open a G and go deeper. From depth 3 on only the
            // first three cases are left, so nesting can go on only through the one in six chance
            // of content inside a column set or row set.
            switch (pick(depth < 3 ? 6 : 3)) {
                case 0:
                    element("__TELKACOLSET__", [&] {
                        // About one child in six is arbitrary content instead of a COL, which is
                        // how a row set or a second column set ends up inside this one.
                        for (std::size_t c = pick(5); c > 0; --c)
                            pick(6) ? column() : content(depth + 1);
                    });
                    break;
                case 1:
                    element("__TELKAROWSET__", [&] {
                        for (std::size_t r = pick(5); r > 0; --r)
                            pick(6) ? row() : content(depth + 1);
                    });
                    break;
                case 2:
                    text();
                    break;
                default:
                    element("G", [&] { content(depth + 1); });
            }
        }
    }

    // Each draw moves the generator on, so changing a list or adding a draw gives different
    // documents for the same seeds.
    std::mt19937 rng_;
    std::string out_;
};

TEST(RunReportAnswer, ReadsAsTheTreeDoesOnRandomDocuments) {
    int with_rows = 0;
    for (std::uint32_t seed = 1; seed <= 3000; ++seed) {
        const std::string report = ReportMaker(seed).document();
        SCOPED_TRACE(report);
        const auto expected = read_on_a_tree(report);
        auto page = query::parse_run_report_answer(soap_with(report));
        // Both readings must agree on whether the report can be read at all before their contents
        // are compared.
        ASSERT_EQ(page.has_value(), expected.has_value()) << (page ? "" : page.error());
        if (!page) {
            // The generated documents are well-formed, so the one reason left to refuse them is a
            // missing column set.
            EXPECT_EQ(page.error(), query::text::kNotVelistoFormat);
            continue;
        }
        TreePage got;
        for (const auto& c : page->columns)
            got.names.push_back(c.name);
        // The reader's rows hold only the cells they carry, so they are filled out to full width
        // to compare with the reference.
        got.rows = rows_of(*page);
        ASSERT_EQ(got, *expected);
        with_rows += !got.rows.empty();
    }
    EXPECT_GT(with_rows, 500);  // the generator reaches rows
}

TEST(RunReportAnswer, ReportBytesForms) {
    // The two sets stand side by side with no common root element, and the reader accepts that as
    // well.
    const std::string report = "<__TELKACOLSET__>" + col("N", "2") + "</__TELKACOLSET__><__TELKAROWSET__/>";
    std::string wrapped = codec::base64_encode(report);
    // Breaks the text after every 76 characters. The step is 77 because each inserted newline
    // takes up a place itself: the first goes to 76 and the second to 153.
    for (std::size_t at = 76; at < wrapped.size(); at += 77)
        wrapped.insert(at, "\n");
    struct Case {
        std::string body;
    };
    const Case cases[] = {
        {soap_with(report)},
        {soap_with(report, "<reportBytes>", "</reportBytes>")},
        {soap_with(report, "<p:reportBytes xmlns:p=\"urn:x\" a=\"1\">", "</p:reportBytes>")},
        {"<a><reportBytes>\n  " + codec::base64_encode(report) + " \r\n</reportBytes></a>"},
        {"<a><reportBytes>" + wrapped + "</reportBytes></a>"},  // line-wrapped base64 is read as one text
    };
    for (const auto& c : cases) {
        auto page = query::parse_run_report_answer(c.body);
        ASSERT_TRUE(page) << page.error() << "\n" << c.body;
        EXPECT_EQ(page->columns.size(), 1u);
        EXPECT_TRUE(page->rows.empty());
    }
    // A report without a row set is still a valid answer with no rows. Only a missing column set
    // is refused.
    auto no_rowset =
        query::parse_run_report_answer(soap_with("<__TELKACOLSET__>" + col("N", "2") + "</__TELKACOLSET__>"));
    ASSERT_TRUE(no_rowset);
    EXPECT_TRUE(no_rowset->rows.empty());
}

TEST(RunReportAnswer, FailureTexts) {
    // The reason is trimmed at both ends, but the line break between the two messages is kept.
    const std::string fault12 =
        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault><env:Reason>"
        "<env:Text xml:lang=\"en\">  ORA-20001: 0\nORA-00942: table or view does not exist \n</env:Text>"
        "</env:Reason></env:Fault></env:Body></env:Envelope>";
    const std::string fault11 =
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
        "<faultcode>s:Server</faultcode><faultstring> Invalid user &amp; password </faultstring></s:Fault>"
        "</s:Body></s:Envelope>";
    // A fault whose reason is blank gives an empty error text. It doesn't fall back to the message
    // with the status code.
    const std::string blank_fault =
        "<Envelope><Body><Fault><Reason><Text>   </Text></Reason></Fault></Body></Envelope>";
    // The page is longer than 4000 characters, so the expected text shows that only the first 4000
    // of the body are quoted.
    const std::string html = "<html><body>" + std::string(5000, 'x') + "</body></html>";
    struct Case {
        std::string_view what;
        http::Response answer;
        std::string error;
    };
    const std::string not_velisto = std::string(query::text::kNotVelistoFormat);
    // The cases follow the answer through its stages: status, fault, reportBytes, base64, UTF-8,
    // XML and column set. Each of the later ones is valid up to the stage it tests. Offsets count
    // within the text of that stage: in QUJ* the star is at 3, and in the decoded bytes <a> takes
    // up 0 to 2, so the broken sequence starts at 3.
    const Case cases[] = {
        {"redirect with location", response(302, "", {{"Location", "https://login.example.com/?a=\"b\""}}),
         "Server redirected (302 Found) instead of answering \u2014 location: "
         "Some(\"https://login.example.com/?a=\\\"b\\\"\")"},
        {"redirect without location", response(307, ""),
         "Server redirected (307 Temporary Redirect) instead of answering \u2014 location: None"},
        {"SOAP 1.2 fault", response(500, fault12), "ORA-20001: 0\nORA-00942: table or view does not exist"},
        {"SOAP 1.1 fault", response(500, fault11), "Invalid user & password"},
        {"blank fault", response(500, blank_fault), ""},
        {"401 with no body", response(401, ""), "SOAP call failed (401 Unauthorized). Response:\n"},
        {"404 HTML page", response(404, html), "SOAP call failed (404 Not Found). Response:\n" + html.substr(0, 4000)},
        {"200 with a fault", response(200, fault12), "ORA-20001: 0\nORA-00942: table or view does not exist"},
        {"200 without reportBytes", response(200, "<a/>"), "No reportBytes in response"},
        {"not base64", response(200, "<reportBytes>QUJ*</reportBytes>"),
         "Failed to decode reportBytes: invalid byte 0x2A at offset 3"},
        {"bad padding", response(200, "<reportBytes>QUI</reportBytes>"),
         "Failed to decode reportBytes: missing padding at the end"},
        {"not UTF-8", response(200, "<reportBytes>" + codec::base64_encode("<a>\xC3(</a>") + "</reportBytes>"),
         "reportBytes was not UTF-8: invalid UTF-8 sequence at byte 3"},
        {"not XML", response(200, "<reportBytes>" + codec::base64_encode("<a>") + "</reportBytes>"),
         "Failed to parse report XML: unexpected end of the document: an element is not closed at offset 3"},
        {"DOCTYPE",
         response(200,
                  "<reportBytes>" + codec::base64_encode("<!DOCTYPE a [<!ENTITY e \"x\">]><a/>") + "</reportBytes>"),
         "Failed to parse report XML: document type declarations are not allowed"},
        {"no column set", response(200, soap_with("<DATA_DS><R/></DATA_DS>")), not_velisto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // This takes the whole response, since redirects and failed calls are told apart by status
        // and headers, which parse_run_report_answer doesn't get.
        auto page = query::read_run_report_response(c.answer);
        ASSERT_FALSE(page);
        EXPECT_EQ(page.error(), c.error);
    }
}

}  // namespace
}  // namespace qv::test
