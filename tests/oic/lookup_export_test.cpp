// Lookup exports: the ZIP around them, the domain value map document, and the CSV header rules.
#include "oic/lookup_export.hpp"

#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/zip/zip.hpp"

namespace qv::test {
namespace {

using Names = std::vector<std::string>;

// Builds the archive in memory through the project's own ZIP writer. A failed write is reported as
// a test failure and gives an empty string, so the case that asked for it still runs and reports
// its own mismatch.
std::string zipped(std::vector<zip::Member> members) {
    auto archive = zip::write_archive(members);
    EXPECT_TRUE(archive) << archive.error();
    return archive.value_or("");
}

// The rows as one compact JSON array, or the error text.
std::string rows_of(std::string_view bytes, const Names& known = {}) {
    // Error text and rows come back through the same string, which lets each table below hold
    // successes and failures in one `outcome` column. Message wording is therefore part of what
    // these tests fix.
    auto rows = oic::parse_lookup_export(bytes, known);
    if (!rows) return rows.error();
    json::Writer writer;
    writer.begin_array();
    // Keys are written sorted, not in column order: a row whose second column has an empty name is
    // expected as {"":"<c>","SRC":"a&b"}.
    for (const auto& row : *rows)
        json::write_json(writer, boost::json::value(row));
    writer.end_array();
    return writer.take();
}

TEST(LookupExport, ZipArchives) {
    const std::string csv = "SRC,TGT\nA,B\n";
    // This map has no TGT column while the CSV has one, so the outcome shows which member was
    // read.
    const std::string dvm =
        R"(<dvm><columns><column name="SRC"/></columns><rows><row><cell>A</cell></row></rows></dvm>)";
    const std::string nested = zipped({{"readme.txt", "x"}, {"ORDER_STATUS.csv", csv}});
    struct Case {
        const char* name;
        std::string bytes;
        std::string outcome;
    };
    // The contents, not the name, tell that a member is itself a ZIP: both inner archives are
    // called .csv. One archive inside another is opened, a third level is an error. Extensions are
    // matched with their dot and in lower case, so "csv", "a.dv" and "ORDER.DVM" are passed over.
    // The two bytes "PK" are enough to be taken for a ZIP; read as CSV they would be a header
    // alone and give [].
    const Case cases[] = {
        {"a readme first", nested, R"([{"SRC":"A","TGT":"B"}])"},
        {"a DVM member", zipped({{"x/ORDER.dvm", dvm}, {"b.csv", csv}}), R"([{"SRC":"A"}])"},
        {"an XML member", zipped({{"ORDER.xml", dvm}}), R"([{"SRC":"A"}])"},
        {"capital .DVM is not taken", zipped({{"ORDER.DVM", dvm}}), "lookup export zip holds no .dvm or .csv file"},
        {"nothing usable", zipped({{"a.dv", dvm}, {"csv", csv}}), "lookup export zip holds no .dvm or .csv file"},
        {"a ZIP inside", zipped({{"inner.csv", nested}}), R"([{"SRC":"A","TGT":"B"}])"},
        {"a ZIP inside a ZIP inside", zipped({{"outer.csv", zipped({{"inner.csv", nested}})}}),
         "lookup export zip nests too deeply"},
        {"not an archive", "PK\x03\x04 broken", "lookup export is not a readable zip: Not a zip archive"},
        {"PK alone", "PK", "lookup export is not a readable zip: Not a zip archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_of(c.bytes), c.outcome);
    }
}

TEST(LookupExport, DomainValueMaps) {
    struct Case {
        const char* name;
        std::string text;
        std::string outcome;
    };
    const std::string columns = R"(<columns><column name="SRC"/><column name="TGT"/></columns>)";
    // Cells pair with columns by position. With SRC and TGT, a third cell is dropped, a missing
    // cell leaves its key out, and an empty cell gives "". Other children such as <note> use up no
    // position. Element prefixes are ignored, but a prefixed d:name attribute does not name the
    // column, which then gets the key "". Of two columns called K the later cell wins. The
    // mismatch offset 12 is where the name in </dvm> starts, after 10 characters of opening tags
    // and "</".
    const Case cases[] = {
        {"two cells", "<dvm>" + columns + "<rows><row><cell>A</cell><cell>B</cell></row></rows></dvm>",
         R"([{"SRC":"A","TGT":"B"}])"},
        {"one cell, an empty one, none",
         "<dvm>" + columns +
             "<rows><row><cell>A</cell></row><row><cell/><cell> b </cell><cell>x</cell></row><row/></rows></dvm>",
         R"([{"SRC":"A"},{"SRC":"","TGT":" b "},{}])"},
        {"prefixes, entities, other children",
         R"(<d:dvm xmlns:d="urn:dvm"><d:column name="SRC"/><d:column d:name="x"/><d:row><d:cell>a&amp;b</d:cell>)"
         R"(<note>n</note><d:cell><![CDATA[<c>]]></d:cell></d:row></d:dvm>)",
         R"([{"":"<c>","SRC":"a&b"}])"},
        {"duplicate columns",
         R"(<dvm><column name="K"/><column name="K"/><row><cell>1</cell><cell>2</cell></row></dvm>)", R"([{"K":"2"}])"},
        {"BOMs and blanks before <",
         "\xEF\xBB\xBF\xEF\xBB\xBF \n<dvm><column name=\"A\"/><row><cell>1</cell></row></dvm>", R"([{"A":"1"}])"},
        {"a document type", R"(<!DOCTYPE dvm [<!ENTITY x "y">]><dvm/>)",
         "lookup export is not well-formed XML: document type declarations are not allowed"},
        {"not well-formed", "<dvm><row></dvm>",
         "lookup export is not well-formed XML: Start-end tags mismatch at offset 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_of(c.text), c.outcome);
    }
}

TEST(LookupExport, CsvHeaderRules) {
    struct Case {
        const char* name;
        std::string text;
        // Column names the caller already has; an empty list leaves the choice of header to the
        // default rules.
        Names known;
        std::string outcome;
    };
    // Without known columns the header is the first line, or the second when the first line's
    // leading field is "dvm" in either case, blanks trimmed. Known columns can find it further
    // down: "x,y,z" is skipped for "SRC,TGT". That match is case-sensitive, so "src,tgt" is not
    // found and the default rule applies again, which is why the DVM line does not become the
    // header there. A lone \r ends a line, while a line break inside quotes stays in the value.
    const Case cases[] = {
        {"empty input", "", {}, "[]"},
        {"a dvm line first", "DVM,ORDER_STATUS\nSRC,TGT\nA,B\n", {}, R"([{"SRC":"A","TGT":"B"}])"},
        {"a dvm line alone", " dvm \n", {}, "[]"},
        {"header alone", "SRC,TGT\r\n", {}, "[]"},
        // The line of two empty fields is skipped; a short line keeps what it has.
        {"empty and short lines", "SRC,TGT\nA,B\n,\nC\n", {}, R"([{"SRC":"A","TGT":"B"},{"SRC":"C"}])"},
        {"names trimmed, values not", " SRC , TGT \n a ,b\n", {}, R"([{"SRC":" a ","TGT":"b"}])"},
        {"a blank field is not empty", "K\n \n", {}, R"([{"K":" "}])"},
        {"known columns find the header", "x,y,z\nSRC,TGT\nA,B\n", {"SRC", "TGT"}, R"([{"SRC":"A","TGT":"B"}])"},
        {"known columns compared trimmed", "DVM,L\n SRC ,TGT\nA,B\n", {"SRC", "TGT"}, R"([{"SRC":"A","TGT":"B"}])"},
        {"known columns not found", "DVM,L\nsrc,tgt\nA,B\n", {"SRC", "TGT"}, R"([{"src":"A","tgt":"B"}])"},
        {"duplicate columns", "SRC,SRC\n1,2\n", {}, R"([{"SRC":"2"}])"},
        {"quotes and line ends",
         "A,B\r\"x,\"\"y\"\"\",\"two\nlines\"\r\r\n",
         {},
         R"([{"A":"x,\"y\"","B":"two\nlines"}])"},
        {"invalid UTF-8 replaced", "A\n\xFF\n", {}, "[{\"A\":\"\uFFFD\"}]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_of(c.text, c.known), c.outcome);
    }
}

}  // namespace
}  // namespace qv::test
