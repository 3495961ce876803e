/*
 * Exercises the sinks that write query results to CSV and XLSX files, from the export request to
 * the file on disk. A typical test builds a request, gets a sink from make_export_sink and calls
 * header, row and finish in that order, or drops the sink early to stand for a failed run. CSV
 * output is then compared byte by byte, while XLSX output is read back through a workbook reader.
 * Targets and temporary files live in two folders under one root, so leftovers can be looked for
 * in both. The last test checks the zip64 decision without a sink.
 */
#include "metadata/export_sink.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "metadata/workbook_reader.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::metadata {
namespace {

using Values = std::vector<std::optional<std::string_view>>;

// The family decides whether an XLSX cell may become a number, so the text default keeps a value
// such as 42 a string unless a test asks for another family.
query::ColumnMeta column(std::string name, std::string_view family = query::family::kText) {
    query::ColumnMeta meta = query::unknown_column_meta(std::move(name));
    meta.family = std::string(family);
    return meta;
}

std::vector<query::ColumnMeta> columns_named(std::vector<std::string> names) {
    std::vector<query::ColumnMeta> out;
    for (auto& name : names)
        out.push_back(column(std::move(name)));
    return out;
}

// Targets go under out and the sink's temporary folder is cache/export, so a test can count the
// files in one without seeing those of the other.
class ExportSinkTest : public test::TempDataDirTest {
protected:
    std::filesystem::path out(std::string_view name) const { return root_ / "out" / name; }
    store::DataDir temp_dir() const { return store::DataDir::at(root_ / "cache" / "export"); }

    // Without a delimiter the CSV sink falls back to a comma. The sink does not enforce max_rows:
    // the release test below writes 5000 rows through a request that says 1000.
    ExportRequest request(std::string_view format, const std::filesystem::path& path,
                          std::optional<std::string> delimiter = std::nullopt) const {
        ExportRequest r;
        r.sql = "select 1 from dual";
        r.path = path.string();
        r.format = std::string(format);
        r.max_rows = 1000;
        r.delimiter = std::move(delimiter);
        return r;
    }

    // Returns null after a non-fatal failure, because a fatal gtest assertion can't be used in a
    // function that returns a value. Callers must therefore assert the pointer before using it.
    // Tests that expect a refusal call make_export_sink themselves, since this helper would count
    // the refusal as a failure.
    std::unique_ptr<ExportSink> make(const ExportRequest& r) {
        std::filesystem::create_directories(root_ / "out");
        auto sink = make_export_sink(r, temp_dir());
        EXPECT_TRUE(sink) << sink.error();
        return sink ? std::move(*sink) : nullptr;
    }

    // Writes the header and rows and finishes; the sink's first failure, if any.
    static Status write_all(ExportSink& sink, const std::vector<query::ColumnMeta>& columns,
                            const std::vector<Values>& rows) {
        // Only the row count is real here; the ten bytes per row are a rough figure, which is all
        // an estimate needs to be.
        if (auto h = sink.header(columns, SizeEstimate{.rows = rows.size(), .value_bytes_per_row = 10}); !h) return h;
        for (const auto& row : rows)
            if (auto r = sink.row(columns, row); !r) return r;
        return sink.finish();
    }

    // A folder that was not created counts as empty. The exists check has to come first, since
    // is_empty throws on a missing path.
    bool temp_folder_is_empty() const {
        const auto folder = root_ / "cache" / "export";
        return !std::filesystem::exists(folder) || std::filesystem::is_empty(folder);
    }
};

// The UTF-8 byte-order mark that starts the CSV files. Expected bodies leave it out, and the
// comparisons put it in front.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

TEST_F(ExportSinkTest, CsvWritesFieldsBareUnlessTheyMustBeQuoted) {
    struct Case {
        const char* name;
        std::optional<std::string> delimiter;
        std::vector<std::string> columns;
        std::vector<Values> rows;
        std::string_view body;  // after the byte-order mark
    };
    // A field is quoted when it holds the delimiter, a quote, CR or LF, and inner quotes are
    // doubled: say "hi" becomes "say ""hi""". Blanks and formulas stay bare. A row whose one field
    // is null or empty is written as two quotes, since it would otherwise be a blank line; three
    // nulls need no quotes because the commas already mark the row. Of a longer delimiter such as
    // |; just the first byte counts, so y;z stays bare.
    const std::vector<Case> cases = {
        {"quoting",
         std::nullopt,
         {"A", "B", "C", "D", "E"},
         {{"x,y", "say \"hi\"", "a\rb", "a\nb", "plain"}},
         "A,B,C,D,E\n\"x,y\",\"say \"\"hi\"\"\",\"a\rb\",\"a\nb\",plain\n"},
        {"long fields: the byte that needs quotes anywhere",
         std::nullopt,
         {"A", "B", "C", "D", "E"},
         {{"a long text, with a comma", "no special byte in \xC3\xA9 sixteen+", "twelve bytes\"", "0123456789abcdef\r",
           "0123456789abcdef;"}},
         "A,B,C,D,E\n\"a long text, with a comma\",no special byte in \xC3\xA9 sixteen+,\"twelve bytes\"\"\","
         "\"0123456789abcdef\r\",0123456789abcdef;\n"},
        {"quotes at either end and side by side",
         std::nullopt,
         {"A", "B"},
         {{"\"\"a\"\"\"", "\""}},
         "A,B\n\"\"\"\"\"a\"\"\"\"\"\"\",\"\"\"\"\n"},
        {"semicolon leaves commas bare", ";", {"A", "B"}, {{"1,5", "a;b"}}, "A;B\n1,5;\"a;b\"\n"},
        {"comma quotes them", ",", {"A", "B"}, {{"1,5", "a;b"}}, "A,B\n\"1,5\",a;b\n"},
        {"tab", "\t", {"A", "B"}, {{"a b", "c\td"}}, "A\tB\na b\t\"c\td\"\n"},
        {"several characters: the first byte", "|;", {"A", "B"}, {{"x", "y;z"}}, "A|B\nx|y;z\n"},
        {"empty means comma", "", {"A", "B"}, {{"x", "y"}}, "A,B\nx,y\n"},
        {"blanks, leading zeros and formulas as they are",
         std::nullopt,
         {"A", "B", "C"},
         {{"   ", "007", "=1+1"}},
         "A,B,C\n   ,007,=1+1\n"},
        {"one null or empty field is two quotes",
         std::nullopt,
         {"A"},
         {{std::nullopt}, {""}, {"x"}},
         "A\n\"\"\n\"\"\nx\n"},
        {"three nulls", std::nullopt, {"A", "B", "C"}, {{std::nullopt, std::nullopt, std::nullopt}}, "A,B,C\n,,\n"},
        {"no rows", std::nullopt, {"A"}, {}, "A\n"},
    };
    // The cases share one path, so from the second on the export also replaces the file of the
    // case before it. The sink is still alive when the file is read, which shows that finish alone
    // puts the file in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = out("t.csv");
        auto sink = make(request("csv", path, c.delimiter));
        ASSERT_TRUE(sink);
        ASSERT_TRUE(write_all(*sink, columns_named(c.columns), c.rows));
        EXPECT_EQ(read(path), std::string(kBom) + std::string(c.body));
    }
}

TEST_F(ExportSinkTest, CsvRefusesADelimiterThatBreaksTheFileBeforeCreatingIt) {
    // A quote, CR or LF as delimiter could not be told from the quoting or the line ends. The last
    // two start with a byte above 0x7F: since one byte is used, \xC3\xA9 would put half a
    // character between the fields.
    for (const std::string delimiter : {"\"", "\r", "\n", "\xC3\xA9", "\x80"}) {
        SCOPED_TRACE(delimiter);
        const auto path = out("refused.csv");
        // With the folder in place, a missing parent can't be the reason for the refusal, and the
        // later check that no file exists means something.
        std::filesystem::create_directories(path.parent_path());
        auto sink = make_export_sink(request("csv", path, delimiter), temp_dir());
        ASSERT_FALSE(sink);
        EXPECT_TRUE(sink.error().starts_with("Unsupported delimiter")) << sink.error();
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// The CSV file is written beside the target and takes its place at the end; a run that fails before its
// first row leaves a file that was there whole, one that fails later leaves the rows written so far.
TEST_F(ExportSinkTest, CsvReplacesTheTargetOnlyOnceARowIsWrittenOrTheRunIsWhole) {
    // Being longer than the new contents, the old text would leave a visible tail if the target
    // were overwritten in place without being cut.
    const std::string old_file = "an older and much longer file than what follows\n";
    const std::string header = std::string(kBom) + "ID,NAME\n";
    struct Case {
        std::string_view what;
        bool old;       // a file is there before
        int rows;       // rows written; -1: not even the header
        bool finished;  // finish, else released without it
        std::string after;
    };
    // An old file gives way when the run finishes or at least one row was written, so header plus
    // zero rows without finish keeps it. Where no file was there, nothing can be lost, and
    // whatever was written stays, even if that is the mark alone.
    const Case cases[] = {
        {"a whole run replaces the file", true, 1, true, header + "1,one\n"},
        {"a whole run without rows replaces it too", true, 0, true, header},
        {"a failure after a row keeps the rows written", true, 2, false, header + "1,one\n2,one\n"},
        {"a failure after the header and before a row keeps the old file", true, 0, false, old_file},
        {"a failure at the first page keeps the old file", true, -1, false, old_file},
        {"a new file keeps the header of a run that failed before a row", false, 0, false, header},
        {"a new file keeps the mark of a run that failed at the first page", false, -1, false, std::string(kBom)},
    };
    const auto columns = columns_named({"ID", "NAME"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty folder lets the count at the end of the loop expect exactly one
        // entry.
        std::filesystem::remove_all(root_ / "out");
        std::filesystem::create_directories(root_ / "out");
        const auto path = out("kept.csv");
        if (c.old) {
            put(path, old_file);
            // A new file under the common umask of 022 would get 0644, so finding 0640 afterwards
            // shows that the replacement took over the old file's permissions.
            std::filesystem::permissions(path, std::filesystem::perms(0640));
        }
        auto sink = make(request("csv", path));
        ASSERT_TRUE(sink);
        // Nothing reaches the target yet.
        if (c.old) {
            EXPECT_EQ(read(path), old_file);
        } else {
            EXPECT_FALSE(std::filesystem::exists(path));
        }
        if (c.rows >= 0) {
            ASSERT_TRUE(sink->header(columns, {}));
        }
        for (int i = 0; i < c.rows; ++i) {
            // Values holds views, so the digits need a named string that lives until row returns.
            const std::string id = std::to_string(i + 1);
            ASSERT_TRUE(sink->row(columns, Values{id, "one"}));
        }
        if (c.finished) {
            ASSERT_TRUE(sink->finish());
        }
        // Releasing the sink settles an unfinished run, so the target is read and the folder
        // counted only after this.
        sink.reset();
        EXPECT_EQ(read(path), c.after);
        if (c.old) {
            EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "out"), {}), 1)
            << "a temporary file was left";
    }
}

// What is at the path decides before any work: a folder, a FIFO or a device is refused with a text that
// says so (a FIFO once hung the export for ever), a link is followed to the file it replaces.
TEST_F(ExportSinkTest, ATargetThatIsNoRegularFileIsRefusedBeforeAnyWork) {
    std::filesystem::create_directories(root_ / "out");
    const auto fifo = out("pipe");
    // The four entries made here cover a FIFO, a folder, and links to a device and to the FIFO.
    // The links show that the kind of the file at the far end is what counts.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(out("folder"));
    std::filesystem::create_symlink("/dev/null", out("device"));
    std::filesystem::create_symlink(fifo, out("link-to-pipe"));
    struct Case {
        std::filesystem::path path;
        std::string error;  // after "Can't create <path>: "
    };
    // The message names the path that was asked for, not the one a link leads to. The folder's
    // text is the system's own, 21 being EISDIR on Linux.
    const Case cases[] = {
        {fifo, "it is a named pipe, not a regular file"},
        {out("link-to-pipe"), "it is a named pipe, not a regular file"},
        {out("device"), "it is a device, not a regular file"},
        {out("folder"), "Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        for (const std::string_view format : {"csv", "xlsx"}) {
            SCOPED_TRACE(c.path.string() + " as " + std::string(format));
            // Both formats must refuse here, at creation. For XLSX this matters because its target
            // is otherwise not written until finish, after all the rows have been fetched.
            auto sink = make_export_sink(request(format, c.path), temp_dir());
            ASSERT_FALSE(sink);
            EXPECT_EQ(sink.error(), "Can't create " + c.path.string() + ": " + c.error);
        }
    }
    // Four is the pipe, the folder and the two links; a fifth entry would be a target or temporary
    // file the refused exports had left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_ / "out"), {}), 4);  // nothing was made

    // A link to a regular file: the file it leads to takes the export, and the link stays.
    for (const std::string_view format : {"csv", "xlsx"}) {
        const auto real = out("real." + std::string(format));
        const auto link = out("link." + std::string(format));
        put(real, "old");
        std::filesystem::create_symlink(real, link);
        auto sink = make(request(format, link));
        ASSERT_TRUE(sink);
        ASSERT_TRUE(write_all(*sink, columns_named({"ID"}), {{"7"}}));
        // A rename onto the link's own path would have replaced the link with a regular file and
        // left the real one old, so both checks are needed.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_NE(read(real), "old");
    }
}

// A FIFO put at the path while the run goes on is replaced at the end, never opened: its reader gets
// nothing, and the file is there whole.
TEST_F(ExportSinkTest, AFifoPutAtThePathDuringTheRunIsReplacedNotWrittenInto) {
    for (const std::string_view format : {"csv", "xlsx"}) {
        SCOPED_TRACE(format);
        const auto path = out("swapped." + std::string(format));
        // Nothing is at the path yet, so the check at creation passes and the FIFO made further
        // down appears only after it.
        auto sink = make(request(format, path));
        ASSERT_TRUE(sink);
        const auto columns = columns_named({"ID"});
        ASSERT_TRUE(sink->header(columns, {}));
        ASSERT_TRUE(sink->row(columns, Values{"1"}));
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // A reader, so that a writer's open of the FIFO would not block the test.
        const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ASSERT_TRUE(sink->finish());
        char byte = 0;
        // The descriptor still refers to the FIFO after its name has been replaced. With no writer
        // and no data, read returns 0; it would return 1 if a byte had been written, and -1 if a
        // writer still had the FIFO open.
        EXPECT_EQ(::read(reader, &byte, 1), 0) << "the export wrote into the FIFO";
        ::close(reader);
        // symlink_status looks at the entry itself, so a link to a regular file would not pass.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
        if (format == "csv") {
            EXPECT_EQ(read(path), std::string(kBom) + "ID\n1\n");
        } else {
            // Row 0 holds the headers, so row 1 is the first data row. The value 1 comes back as
            // text because the column is of the text family.
            EXPECT_EQ(test::read_workbook(path).cell(1, 0), (boost::json::array{"s", "1"}));
        }
    }
}

// CSV needs a file beside the target from the start, so a missing folder shows at creation. XLSX
// reports the same mistake only from finish, as a later test shows.
TEST_F(ExportSinkTest, CsvCreationFailureNamesThePath) {
    const auto path = root_ / "missing" / "x.csv";
    auto sink = make_export_sink(request("csv", path), temp_dir());
    ASSERT_FALSE(sink);
    EXPECT_TRUE(sink.error().starts_with("Can't create " + path.string() + ": No such file or directory"))
        << sink.error();
}

// Upper case is not folded, and an empty format is unknown rather than a default.
TEST_F(ExportSinkTest, FormatIsComparedExactly) {
    for (const std::string_view format : {"XLSX", "Csv", "xls", ""}) {
        auto sink = make_export_sink(request(format, out("f")), temp_dir());
        ASSERT_FALSE(sink);
        EXPECT_EQ(sink.error(), "Unknown export format: " + std::string(format));
    }
}

// What each value becomes in a cell, read back from the saved workbook.
TEST_F(ExportSinkTest, XlsxCellsReadBackAsNumbersOnlyForPlainNumbersInNumberColumns) {
    struct Case {
        std::optional<std::string_view> value;
        std::string_view family;
        const char* type;             // openpyxl's data type; nullptr: no cell
        boost::json::value expected;  // the number, or the text as a spreadsheet shows it
    };
    const std::string twenty_digits = "12345678901234567890";
    // The explicit length keeps all three bytes; built from the literal alone, the string would
    // end at the NUL. For the same reason the expected value below is made from the string and not
    // from c_str.
    const std::string nul_inside("a\0b", 3);
    // A cell is a number only if the column is of the number family and the whole text is a plain
    // decimal that a double can take. So 1e400, which overflows, stays text, while 1e-400
    // underflows to 0. Fifteen digits become a number, but twenty would lose digits in a double
    // and stay text. Text that looks like an escape, such as _x0041_, is stored as _x005F_x0041_,
    // as a reader would otherwise turn it into A. Invalid UTF-8 comes back as U+FFFD.
    const std::vector<Case> cases = {
        {"42", query::family::kNumber, "n", 42},
        {"-3.5", query::family::kNumber, "n", -3.5},
        {"1e3", query::family::kNumber, "n", 1000},
        {"+7", query::family::kNumber, "n", 7},
        {".5", query::family::kNumber, "n", 0.5},
        {"5.", query::family::kNumber, "n", 5},
        {" 42", query::family::kNumber, "s", " 42"},
        {"1,000", query::family::kNumber, "s", "1,000"},
        {"0x10", query::family::kNumber, "s", "0x10"},
        {"NaN", query::family::kNumber, "s", "NaN"},
        {"inf", query::family::kNumber, "s", "inf"},
        {"1e400", query::family::kNumber, "s", "1e400"},
        {"1e-400", query::family::kNumber, "n", 0},
        {"123456789012345", query::family::kNumber, "n", 123456789012345.0},
        {twenty_digits, query::family::kNumber, "s", twenty_digits.c_str()},
        {"=1+1", query::family::kNumber, "s", "=1+1"},
        {"=1+1", query::family::kText, "s", "=1+1"},
        {"42", query::family::kText, "s", "42"},
        {"42", query::family::kDate, "s", "42"},
        {"_x0041_", query::family::kText, "s", "_x0041_"},
        {"a_x005F_x0041_b", query::family::kText, "s", "a_x005F_x0041_b"},
        // Characters XML forbids or a reader would change come back as they were.
        {nul_inside, query::family::kText, "s", boost::json::string(nul_inside)},
        {"\xEF\xBF\xBE and \xEF\xBF\xBF", query::family::kText, "s", "\xEF\xBF\xBE and \xEF\xBF\xBF"},
        {"cr\r\nlf \x01\x1F\t", query::family::kText, "s", "cr\r\nlf \x01\x1F\t"},
        {"_x0041\x01", query::family::kText, "s", "_x0041\x01"},
        {"\xFF not UTF-8", query::family::kText, "s", "\xEF\xBF\xBD not UTF-8"},
        {"", query::family::kText, nullptr, nullptr},
        {std::nullopt, query::family::kNumber, nullptr, nullptr},
    };
    // One column per case, so each cell's column tells its case; a second, all-null row follows, then a
    // row with one value, which must land below the empty one.
    std::vector<query::ColumnMeta> columns;
    Values values;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        columns.push_back(column("C" + std::to_string(i), cases[i].family));
        values.push_back(cases[i].value);
    }
    // A sized Values holds empty optionals, so this is a row of nulls as wide as the header.
    const Values nulls(cases.size());
    Values last(cases.size());
    // Column 0 is of the number family, so the 7 must come back as a number in row 3.
    last[0] = "7";
    const auto path = out("cells.xlsx");
    auto sink = make(request("xlsx", path));
    ASSERT_TRUE(sink);
    ASSERT_TRUE(write_all(*sink, columns, {values, nulls, last}));
    sink.reset();
    EXPECT_TRUE(temp_folder_is_empty());

    const auto book = test::read_workbook(path);
    EXPECT_EQ(book.sheets, std::vector<std::string>{"Sheet1"});
    // Header, values, nulls and last row: the row without cells still takes up its place.
    ASSERT_EQ(book.rows.size(), 4u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("value " + std::string(c.value.value_or("(null)")) + ", family " + std::string(c.family));
        EXPECT_EQ(book.cell(0, i), (boost::json::array{"s", columns[i].name.c_str()}));
        const auto cell = book.cell(1, i);
        // Null and the empty string both leave the cell out, so the two can't be told apart in the
        // workbook.
        if (!c.type) {
            EXPECT_TRUE(cell.is_null()) << cell;
            continue;
        }
        ASSERT_TRUE(cell.is_array()) << cell;
        EXPECT_EQ(cell.as_array()[0], c.type);
        // Numbers are compared as doubles because the expected values mix integers such as 42 with
        // floating-point ones, and JSON equality would distinguish the kinds.
        if (c.expected.is_number()) {
            EXPECT_EQ(cell.as_array()[1].to_number<double>(), c.expected.to_number<double>());
        } else {
            EXPECT_EQ(cell.as_array()[1], c.expected);
        }
        EXPECT_TRUE(book.cell(2, i).is_null());
    }
    EXPECT_EQ(book.cell(3, 0), (boost::json::array{"n", 7}));
    // Never a formula, and the escape as the format writes it.
    EXPECT_EQ(book.xml.find("<f>"), std::string::npos);
    EXPECT_NE(book.xml.find("_x005F_x0041_"), std::string::npos);
}

TEST_F(ExportSinkTest, XlsxLimitsFailWithTheirTexts) {
    {
        std::vector<query::ColumnMeta> wide;
        // The loop includes 16384 and so makes 16385 columns, one more than the sheet can hold.
        for (int i = 0; i <= 16384; ++i)
            wide.push_back(column("C" + std::to_string(i)));
        auto sink = make(request("xlsx", out("wide.xlsx")));
        ASSERT_TRUE(sink);
        EXPECT_EQ(sink->header(wide, {}).error(), "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).");
    }
    {
        const auto columns = columns_named({"LONG"});
        auto sink = make(request("xlsx", out("long.xlsx")));
        ASSERT_TRUE(sink);
        ASSERT_TRUE(sink->header(columns, {}));
        // The longest text that fits is followed by one a single character longer. In plain ASCII,
        // bytes and characters are the same number, so this pins the limit but not the unit for
        // other text.
        const std::string at_limit(32767, 'a');
        EXPECT_TRUE(sink->row(columns, Values{at_limit}));
        const std::string over(32768, 'a');
        EXPECT_EQ(sink->row(columns, Values{over}).error(), "String exceeds Excel's limit of 32,767 characters.");
    }
    // Both sinks were released without finish at the end of their blocks, so neither a target nor
    // a temporary file may remain.
    EXPECT_FALSE(std::filesystem::exists(out("wide.xlsx")));
    EXPECT_FALSE(std::filesystem::exists(out("long.xlsx")));
    EXPECT_TRUE(temp_folder_is_empty());
}

TEST_F(ExportSinkTest, XlsxWritesNothingBeforeFinishAndDiscardsOnRelease) {
    const auto path = out("kept.xlsx");
    put(path, "the file that was there");
    const auto columns = columns_named({"ID"});
    auto sink = make(request("xlsx", path));
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->header(columns, {}));
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(sink->row(columns, Values{"row"}));
    EXPECT_EQ(read(path), "the file that was there");
    // Unlike CSV, which keeps the rows written before a failure, an unfinished workbook is dropped
    // even after 5000 rows and the old file stays.
    sink.reset();
    EXPECT_EQ(read(path), "the file that was there");
    EXPECT_TRUE(temp_folder_is_empty());
}

TEST_F(ExportSinkTest, XlsxFinishWithoutHeaderSavesOneEmptySheet) {
    const auto path = out("empty.xlsx");
    auto sink = make(request("xlsx", path));
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->finish());
    const auto book = test::read_workbook(path);
    EXPECT_EQ(book.sheets, std::vector<std::string>{"Sheet1"});
    // A reader may report a sheet without cells as no rows or as one row with a single null;
    // either is accepted.
    EXPECT_TRUE(book.rows.empty() || book.rows == boost::json::array{boost::json::array{nullptr}});
}

TEST_F(ExportSinkTest, XlsxFinishFailureNamesThePath) {
    const auto path = root_ / "missing" / "x.xlsx";
    // make creates the out folder but not missing, so creation succeeds and the bad path comes to
    // light only when finish writes the target.
    auto sink = make(request("xlsx", path));
    ASSERT_TRUE(sink);
    ASSERT_TRUE(sink->header(columns_named({"ID"}), {}));
    const auto finished = sink->finish();
    ASSERT_FALSE(finished);
    EXPECT_TRUE(finished.error().starts_with("Can't write " + path.string() + ": ")) << finished.error();
    // The sink is still alive here, so the failed finish must have cleaned up by itself.
    EXPECT_TRUE(temp_folder_is_empty());
}

// Four GiB is 4,294,967,296 bytes. With about a million rows, 400 bytes a row give some 0.4 GB,
// while 4000 give about 4.2 GB, which the markup around the cells carries over the limit. At 16384
// columns a full sheet has some 17 billion cells and passes it with no value bytes at all, yet 100
// such rows make only 1.6 million cells and fit.
TEST(SheetNeedsZip64, OnlyWhenTheSheetPartMayPassFourGigabytes) {
    EXPECT_FALSE(sheet_needs_zip64(10, {.rows = kXlsxMaxDataRows, .value_bytes_per_row = 400}));
    EXPECT_TRUE(sheet_needs_zip64(10, {.rows = kXlsxMaxDataRows, .value_bytes_per_row = 4000}));
    EXPECT_TRUE(sheet_needs_zip64(16384, {.rows = kXlsxMaxDataRows, .value_bytes_per_row = 0}));
    EXPECT_FALSE(sheet_needs_zip64(16384, {.rows = 100, .value_bytes_per_row = 0}));
}

}  // namespace
}  // namespace qv::metadata
