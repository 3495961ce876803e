// The stand-in's counterpart of the data model's query program: its rules hold the lines of the document
// the program is installed from, and behave as those lines do on a pod.
#include "fakes/data_model_program.hpp"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <boost/json.hpp>
#include <functional>
#include <random>

#include "core/codec/base64.hpp"
#include "core/codec/gzip.hpp"
#include "core/xml/xml.hpp"
#include "core/zip/zip.hpp"
#include "query/velisto_archives.hpp"

namespace qv::test {
namespace {

using fakes::program::BindType;
using fakes::program::JsonColumn;
using fakes::program::OraError;

constexpr std::chrono::year_month_day kToday{std::chrono::year(2026), std::chrono::month(3), std::chrono::day(15)};

std::string collapse_spaces(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const bool space = c == ' ' || c == '\n' || c == '\r' || c == '\t';
        if (space && (out.empty() || out.back() == ' ')) continue;
        out += space ? ' ' : c;
    }
    return out;
}

// The query program of the data model document inside the archive the installer uploads.
std::string installed_program() {
    auto reader = zip::Reader::open(query::datamodel_archive());
    EXPECT_TRUE(reader) << reader.error();
    for (std::size_t i = 0; reader && i < reader->size(); ++i) {
        if (reader->name(i) != "_datamodel.xdm") continue;
        const std::string document = reader->read(i).value();
        pugi::xml_document doc;
        EXPECT_TRUE(xml::parse(doc, document));
        std::string program;
        for (const auto& part : xml::find_element(doc, "sql").children())
            if (part.type() == pugi::node_cdata) program += part.value();
        return collapse_spaces(program);
    }
    ADD_FAILURE() << "no _datamodel.xdm";
    return {};
}

std::string gzip_base64(std::string_view text) {
    return codec::base64_encode(codec::gzip_compress(text).value());
}

std::string ora_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const OraError& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(DataModelProgram, ItsRulesAreTheDocumentsLines) {
    const std::string program = installed_program();
    ASSERT_FALSE(program.empty());
    for (const auto& line : fakes::program::mirrored_program_lines()) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(program.contains(collapse_spaces(line))) << "the document's program lacks this line";
    }
    // Every column the document reads from the bind document is one the stand-in reads the same way.
    std::size_t columns = 0;
    for (auto at = program.find("PATH '$."); at != std::string::npos; at = program.find("PATH '$.", at + 1))
        ++columns;
    EXPECT_EQ(columns, std::size(fakes::program::kBindColumns));
}

TEST(DataModelProgram, ColumnRulesDecideWhatALongValueBecomes) {
    const std::string long_value(4001, 'x');
    const auto element = boost::json::value{{"VAL", long_value}};
    // VARCHAR2(4000) with the default NULL ON ERROR turned every longer value into NULL.
    EXPECT_EQ(fakes::program::column_value({"VAL", 4000, false}, element), std::nullopt);
    EXPECT_EQ(ora_error_of([&] {
                  fakes::program::column_value({"VAL", 4000, true}, element);
              }),
              "ORA-40478: output value too large (maximum: 4000)");
    EXPECT_EQ(fakes::program::column_value({"VAL", 0, true}, element), long_value);
    EXPECT_EQ(fakes::program::column_declaration({"VAL", 0, true}),
              "VAL CLOB PATH '$.VAL' ERROR ON ERROR NULL ON EMPTY");
    EXPECT_EQ(fakes::program::column_declaration({"VAL", 4000, false}), "VAL VARCHAR2(4000) PATH '$.VAL'");

    // The rules in use: NAME, TYPE and FORMAT raise when too long; VAL takes any length.
    for (const auto& column : fakes::program::kBindColumns) {
        SCOPED_TRACE(column.name);
        const auto with = [&](boost::json::value v) { return boost::json::value{{column.name, std::move(v)}}; };
        EXPECT_EQ(fakes::program::column_value(column, with("ok")), "ok");
        EXPECT_EQ(fakes::program::column_value(column, with(nullptr)), std::nullopt);
        EXPECT_EQ(fakes::program::column_value(column, with("")), std::nullopt);
        EXPECT_EQ(fakes::program::column_value(column, boost::json::object{}), std::nullopt);  // NULL ON EMPTY
        EXPECT_EQ(ora_error_of([&] { fakes::program::column_value(column, with(boost::json::array{1})); }),
                  "ORA-40456: JSON_VALUE evaluated to non-scalar value");
        if (column.name == "VAL")
            EXPECT_EQ(fakes::program::column_value(column, with(boost::json::string(100000, 'v')))->size(), 100000u);
        else
            EXPECT_NE(
                ora_error_of([&] { fakes::program::column_value(column, with(boost::json::string(long_value))); }),
                "(no error)");
    }
}

TEST(DataModelProgram, TypesEachBindAsTheProgramDoes) {
    using Opt = std::optional<std::string>;
    struct Case {
        Opt value, type, format;
        BindType bind_type;
        Opt bound;
    };
    const std::string four_thousand(4000, 'a');
    const std::string over_in_bytes = [] {
        std::string s;
        for (int i = 0; i < 2001; ++i)
            s += "é";  // 2001 characters, 4002 bytes
        return s;
    }();
    const Case cases[] = {
        {"41", "NUMBER", {}, BindType::Number, "41"},
        {" -1.5e3 ", "NUMBER", {}, BindType::Number, "-1.5e3"},
        {{}, "NUMBER", {}, BindType::Number, {}},
        {"31-JAN-24", "DATE", {}, BindType::Date, "2024-01-31"},  // no format: the session's DD-MON-RR
        {"31/01/2024 13:05", "DATE", "DD/MM/YYYY HH24:MI", BindType::Date, "2024-01-31 13:05:00"},
        {{}, "DATE", "YYYY-MM-DD", BindType::Date, {}},
        {"hello", "STRING", {}, BindType::Varchar2, "hello"},
        {"date", "date", {}, BindType::Varchar2, "date"},  // the type is matched exactly
        {{}, "STRING", {}, BindType::Varchar2, {}},
        {four_thousand, "STRING", {}, BindType::Varchar2, four_thousand},
        {four_thousand + "a", "STRING", {}, BindType::Clob, four_thousand + "a"},
        {over_in_bytes, {}, {}, BindType::Clob, over_in_bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("NULL").substr(0, 40) + " " + c.type.value_or("NULL"));
        const auto bind = fakes::program::typed_bind(":x", c.value, c.type, c.format, kToday);
        EXPECT_EQ(bind.name, ":x");
        EXPECT_EQ(bind.type, c.bind_type);
        EXPECT_EQ(bind.value, c.bound);
    }
    const auto error = [](Opt value, Opt type, Opt format) {
        return ora_error_of([&] { fakes::program::typed_bind(":x", value, type, format, kToday); });
    };
    EXPECT_EQ(error("four", "NUMBER", {}), "ORA-01722: invalid number");
    EXPECT_EQ(error("0x10", "NUMBER", {}), "ORA-01722: invalid number");
    EXPECT_EQ(error("2024-01-31", "DATE", {}), "ORA-01843: not a valid month");
    EXPECT_EQ(error("2024-02-30", "DATE", "YYYY-MM-DD"), "ORA-01839: date not valid for month specified");
}

TEST(DataModelProgram, ReadsTheBindDocumentInArrayOrder) {
    const std::string long_text(5000, 'z');
    const std::string document = R"({"params":[{"FORMAT":null,"NAME":":a","TYPE":"STRING","VAL":")" + long_text +
                                 R"("},{"FORMAT":null,"NAME":":b","TYPE":"DATE","VAL":"01-FEB-25"}]})";
    const auto binds = fakes::program::read_binds(gzip_base64(document), kToday);
    ASSERT_EQ(binds.size(), 2u);
    EXPECT_EQ(binds[0].name, ":a");
    EXPECT_EQ(binds[0].type, BindType::Clob);
    EXPECT_EQ(binds[0].value, long_text);
    EXPECT_EQ(binds[1].name, ":b");
    EXPECT_EQ(binds[1].value, "2025-02-01");
    EXPECT_TRUE(fakes::program::read_binds(gzip_base64(R"({"params":[]})"), kToday).empty());
    EXPECT_TRUE(ora_error_of([&] { fakes::program::read_binds(gzip_base64("{"), kToday); }).starts_with("ORA-40441: "));
}

// Random bytes do not compress: gzip stores them, so the encoded length grows with the input and each
// length the decoder cares about can be hit exactly.
std::string encoded_of_length(std::size_t target) {
    std::mt19937 rng(5);
    std::string random(target, '\0');
    for (char& c : random)
        c = static_cast<char>(rng() & 0xFF);
    std::size_t lo = 0, hi = target;  // the shortest prefix whose encoded form reaches the target
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (gzip_base64(std::string_view(random).substr(0, mid)).size() < target)
            lo = mid + 1;
        else
            hi = mid;
    }
    std::string encoded = gzip_base64(std::string_view(random).substr(0, lo));
    EXPECT_EQ(encoded.size(), target);
    return encoded;
}

TEST(DataModelProgram, DecodesPiecesAsThePodDoes) {
    // A blank piece decodes to NULL, which WRITEAPPEND refuses: what a lone " " in the last report
    // parameter did before blank pieces were skipped.
    std::string blob;
    EXPECT_EQ(fakes::program::base64_decode(" "), std::nullopt);
    EXPECT_EQ(ora_error_of([&] { fakes::program::write_append(blob, fakes::program::base64_decode(" ")); }),
              "ORA-21560: argument 2 is null, invalid, or out of range");
    // Blanks inside a piece are passed over, as the pod's decoder does with the pieces' trailing blanks.
    EXPECT_EQ(fakes::program::base64_decode("QUJD  "), "ABC");

    const std::string plain = "select 1 from dual";
    EXPECT_EQ(fakes::program::uncompress(gzip_base64(plain) + "  "), plain);
    // Lengths over 32000 decode in pieces of 7700; at a multiple of 7700 the joined blank is a piece of
    // its own.
    for (const std::size_t length : {32000u, 32004u, 38500u, 46200u}) {
        SCOPED_TRACE(length);
        const std::string encoded = encoded_of_length(length);
        const std::string expected = codec::gzip_decompress(codec::base64_decode(encoded).value()).value();
        for (const std::string_view tail : {"", " ", "  "})
            EXPECT_EQ(fakes::program::uncompress(encoded + std::string(tail)), expected);
    }
    EXPECT_TRUE(ora_error_of([] { fakes::program::uncompress("not base64!"); }).starts_with("ORA-29261: "));
    EXPECT_TRUE(ora_error_of([] { fakes::program::uncompress("QUJD"); }).starts_with("ORA-29294: "));
}

}  // namespace
}  // namespace qv::test
