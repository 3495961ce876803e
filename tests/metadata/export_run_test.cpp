/*
 * Exports a scripted SQL result to CSV and workbook files and checks the file, the reply, the
 * pages asked for and the progress events. ScriptedEngine plays the query engine; ExportRunTest
 * hands it to the run through services(), with a recorder for events and a temporary folder. run()
 * goes through export_query, which uses `state_` as the slot for one export at a time, while one
 * test calls run_export directly with its own cancel flag. Engine calls and events add up within a
 * test, so a test that needs fresh counts replaces the engine or clears the events.
 */
#include "metadata/export_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "connections/connections_fixture.hpp"
#include "core/json/json.hpp"
#include "metadata/workbook_reader.hpp"
#include "query/run.hpp"

namespace qv::metadata {
namespace {

// The UTF-8 byte order mark that opens a CSV export, even one that gets no rows.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The family decides the cell type in a workbook: number columns give "n" cells, text columns "s"
// cells.
query::ColumnMeta column(std::string name, std::string_view family) {
    query::ColumnMeta meta = query::unknown_column_meta(std::move(name));
    meta.family = std::string(family);
    return meta;
}

// The cells of row `i` of the scripted statement, by column: an id, a name (null now and then) and an
// amount (null now and then, otherwise a number).
std::string id_of(std::uint64_t i) {
    // Rows count from 0 and ids from 1, so row 0 has id "1".
    return std::to_string(i + 1);
}
std::optional<std::string> name_of(std::uint64_t i) {
    // Null in rows 3, 10, 17 and so on.
    if (i % 7 == 3) return std::nullopt;
    return "name " + std::to_string(i);
}
std::optional<std::string> amount_of(std::uint64_t i) {
    // Null in rows 2, 7, 12 and so on; row 17 has neither name nor amount.
    if (i % 5 == 2) return std::nullopt;
    return std::to_string(i) + ".25";
}

// A query engine that serves a statement of `total` rows page by page, exactly as asked, and can be told
// to refuse a call, to throw in one, or to do something while a call runs (a cancel, a second export).
class ScriptedEngine {
public:
    // What one call asked for, kept so that tests can check paging and the SQL passed on.
    struct Call {
        std::int64_t offset;
        std::int64_t page_size;
        std::uint32_t max_rows;
        std::string sql;
    };

    // Rows in the whole result. The engine doesn't report this number; the run has to find the end
    // from the pages it gets.
    std::uint64_t total = 0;
    std::vector<query::ColumnMeta> columns = {column("ID", query::family::kNumber),
                                              column("NAME", query::family::kText),
                                              column("AMOUNT", query::family::kNumber)};
    std::map<std::size_t, std::string> refusals;  // by call, from 0
    std::optional<std::size_t> throws_at;
    // Runs once the call is recorded and before its page is built, so a cancel raised here arrives
    // while the page is still under way.
    std::function<void(std::size_t call)> during;
    // Later pages list their columns in reverse, as an engine may: the run must find them by name.
    bool reverse_later_pages = false;
    // Its size is also the index of the next call, so a replaced engine counts from 0 again.
    std::vector<Call> calls;

    Result<query::QueryResult> run(const query::QueryRequest& request) {
        const std::size_t call = calls.size();
        // Recorded before anything can go wrong, so refused and throwing calls are counted too.
        calls.push_back({request.offset, request.page_size, request.max_rows, request.sql});
        if (during) during(call);
        // An empty `throws_at` equals no index, so by default nothing is thrown.
        if (throws_at == call) throw std::runtime_error("engine fell over");
        if (auto refused = refusals.find(call); refused != refusals.end()) return fail(refused->second);
        query::QueryResult page;
        page.column_meta = columns;
        if (reverse_later_pages && call > 0) std::reverse(page.column_meta.begin(), page.column_meta.end());
        page.columns = query::column_names(page.column_meta);
        // Finds a column's place by name in this page, so cells follow the columns when they are
        // reversed. With two columns of one name it gives the first, and the second gets no cell.
        const auto at = [&](std::string_view name) {
            return static_cast<std::uint32_t>(std::find(page.columns.begin(), page.columns.end(), name) -
                                              page.columns.begin());
        };
        const auto first = static_cast<std::uint64_t>(request.offset);
        // An offset at or past the end gives an empty page: with total 5000 and offset 5000, `end`
        // is 5000 and the loop doesn't run.
        const std::uint64_t end = std::min<std::uint64_t>(total, first + request.max_rows);
        for (std::uint64_t i = first; i < end; ++i) {
            page.rows.add_row();
            page.rows.add_cell(at("ID"), id_of(i));
            // A null name is added as an explicit null cell, whereas a null amount below adds no
            // cell. Both must come out as an empty field.
            page.rows.add_cell(at("NAME"), name_of(i));
            if (auto amount = amount_of(i)) page.rows.add_cell(at("AMOUNT"), *amount);  // a missing cell
        }
        page.row_count = page.rows.size();
        page.max_rows = request.max_rows;
        return page;
    }
};

// The CSV text the scripted statement's first `rows` rows give.
std::string csv_of(std::uint64_t rows) {
    // Null fields are empty and lines end in a bare line feed: row 2 gives "3,name 2,". The
    // scripted values hold no comma or quote, so no quoting is needed.
    std::string text = std::string(kBom) + "ID,NAME,AMOUNT\n";
    for (std::uint64_t i = 0; i < rows; ++i)
        text += id_of(i) + "," + name_of(i).value_or("") + "," + amount_of(i).value_or("") + "\n";
    return text;
}

// Gives each test one stored connection, an output folder and an idle export state.
class ExportRunTest : public test::ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        // The requests carry no connection id unless a test sets one, so the run has to find this
        // stored connection.
        connection_ = add(input("Pod"));
        std::filesystem::create_directories(root_ / "out");
    }

    // The callbacks reach the engine through `this`, so assigning a new ScriptedEngine to
    // `engine_` takes effect for later runs without further wiring.
    ExportServices services() {
        return ExportServices{
            .run_query = [this](const query::QueryRequest& r) { return engine_.run(r); },
            .emit =
                [this](std::string_view name, std::string payload) {
                    // The event is recorded before the status is returned, so a refused event
                    // still counts in `events_`.
                    events_.push_back(std::string(name) + " " + payload);
                    return emit_status_;
                },
            .temp_dir = store::DataDir::at(root_ / "cache" / "export"),
        };
    }

    // The format doubles as the file extension, unchanged. A different `name` keeps a second
    // export's file apart from the first.
    ExportRequest request(std::string_view format, std::uint64_t max_rows, std::string_view name = "out") const {
        ExportRequest r;
        r.sql = "select id, name, amount from t order by id";
        r.path = (root_ / "out" / (std::string(name) + "." + std::string(format))).string();
        r.format = std::string(format);
        r.max_rows = max_rows;
        return r;
    }

    Result<ExportResult> run(const ExportRequest& r) { return export_query(dir(), state_, r, services()); }

    // Offset and size of each engine call, in order.
    std::vector<std::pair<std::int64_t, std::uint32_t>> pages_asked() const {
        std::vector<std::pair<std::int64_t, std::uint32_t>> out;
        for (const auto& call : engine_.calls) {
            EXPECT_EQ(call.page_size, call.max_rows);  // exactly the rows wanted
            out.emplace_back(call.offset, call.max_rows);
        }
        return out;
    }

    // The exact event text. Both numbers are running totals, not those of the page just written.
    static std::string progress(std::uint64_t rows, std::uint32_t pages) {
        return "export://progress {\"rows\":" + std::to_string(rows) + ",\"pages\":" + std::to_string(pages) + "}";
    }

    connections::Connection connection_;
    ScriptedEngine engine_;
    ExportState state_;
    std::vector<std::string> events_;
    Status emit_status_;
};

// 10 MiB is 10485760 bytes. Divided by 1000 bytes a row it gives 10485, rounded down. At 17 bytes
// it would be 616809 and is cut to 25000; at 102400 it would be 102 and is raised to 2000. A row
// larger than the whole target divides to 0 and gets 2000 as well.
TEST(ExportPageSize, AimsAtTenMebibytesAPageWithinItsBounds) {
    EXPECT_EQ(page_size_for(1000), 10485u);
    EXPECT_EQ(page_size_for(17), 25000u);
    EXPECT_EQ(page_size_for(102400), 2000u);
    EXPECT_EQ(page_size_for(10485761), 2000u);
    EXPECT_EQ(page_size_for(1), 25000u);

    // Columns "ID" and "NAME": (2·2 + 5) + (2·4 + 5) = 22; values (1 + 3 + 2) / 2 rows = 3.
    query::QueryResult page;
    page.column_meta = {column("ID", query::family::kNumber), column("NAME", query::family::kText)};
    page.columns = query::column_names(page.column_meta);
    page.rows.add_row();
    page.rows.add_cell(0, "1");
    page.rows.add_cell(1, "abc");
    page.rows.add_row();
    page.rows.add_cell(0, "22");
    // A null adds nothing to the bytes but its row still counts in the average.
    page.rows.add_cell(1, std::nullopt);
    EXPECT_EQ(row_byte_estimate(page), 25u);
    // At least 1 even without columns or rows, so the estimate can be divided by.
    EXPECT_EQ(row_byte_estimate(query::QueryResult{}), 1u);
}

// A page shorter than asked for ends the run. A full one doesn't prove the end, so 5000 rows take
// a second, empty page, which counts in `pages` and sends an event. `capped` says that the limit
// was reached, not that rows were left behind: 3 rows under a limit of 3 are capped. With a limit
// of 7000 the second page asks for 2000.
TEST_F(ExportRunTest, PagesUntilTheResultEndsOrTheLimitIsReached) {
    struct Case {
        const char* name;
        std::uint64_t total;
        std::uint64_t max_rows;
        std::uint64_t rows;
        std::uint32_t pages;
        bool capped;
        std::vector<std::int64_t> offsets;
    };
    const Case cases[] = {
        {"a full first page, then an empty one", 5000, 200000, 5000, 2, false, {0, 5000}},
        {"a full page reaches the limit", 3, 3, 3, 1, true, {0}},
        {"the last page asks only for what the limit allows", 100000, 7000, 7000, 2, true, {0, 5000}},
        {"an empty result", 0, 200000, 0, 1, false, {0}},
        {"a short first page", 10, 200000, 10, 1, false, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the call list afresh, as the page checks below read it from its first entry.
        engine_ = ScriptedEngine{};
        engine_.total = c.total;
        events_.clear();
        const auto r = request("csv", c.max_rows);
        auto result = run(r);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, (ExportResult{.rows = c.rows, .pages = c.pages, .path = r.path, .capped = c.capped}));
        std::vector<std::int64_t> offsets;
        for (const auto& [offset, size] : pages_asked())
            offsets.push_back(offset);
        EXPECT_EQ(offsets, c.offsets);
        EXPECT_EQ(engine_.calls.front().max_rows, std::min<std::uint64_t>(c.max_rows, kFirstPageRows));
        EXPECT_EQ(engine_.calls.front().sql, r.sql);
        ASSERT_EQ(events_.size(), c.pages);
        EXPECT_EQ(events_.back(), progress(c.rows, c.pages));
        EXPECT_EQ(read(r.path), csv_of(c.rows));
        // `cancel` is set while an export holds the slot; empty means the next one may start.
        EXPECT_FALSE(state_.cancel);
    }
}

// The estimate is far below the 419 bytes a row at which 10 MiB would still fill 25000 rows, so
// later pages ask for that maximum. The last page starts at 55000, gets 5000 of 25000 rows and so
// ends the run.
TEST_F(ExportRunTest, LaterPagesTakeTheEstimatedSizeAndAreWrittenAgainstTheFirstPagesColumns) {
    engine_.total = 60000;
    // Written by position, the later rows would come out as amount, name, id; comparing the whole
    // file below catches that.
    engine_.reverse_later_pages = true;
    const auto r = request("csv", 200000);
    testing::internal::CaptureStderr();
    auto result = run(r);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->rows, 60000u);
    // The first page's rows are small, so later pages take the most a page may hold.
    EXPECT_EQ(pages_asked(), (std::vector<std::pair<std::int64_t, std::uint32_t>>{
                                 {0, 5000}, {5000, 25000}, {30000, 25000}, {55000, 25000}}));
    EXPECT_EQ(events_, (std::vector<std::string>{progress(5000, 1), progress(30000, 2), progress(55000, 3),
                                                 progress(60000, 4)}));
    EXPECT_NE(log.find("[export] page 1: 5000 rows (5000 total), next page size 25000\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[export] page 4: 5000 rows (60000 total), next page size 25000\n"), std::string::npos);
    EXPECT_EQ(read(r.path), csv_of(60000));
}

// The second ID column has no cell of its own in the page, so a writer that looked only at its
// index would leave it empty.
TEST_F(ExportRunTest, DuplicateColumnNamesShareTheirOneValue) {
    // Two columns named ID: a page carries their one cell at the first of them.
    engine_.columns = {column("ID", query::family::kNumber), column("ID", query::family::kNumber),
                       column("NAME", query::family::kText), column("AMOUNT", query::family::kNumber)};
    engine_.total = 2;
    const auto csv = request("csv", 10);
    ASSERT_TRUE(run(csv));
    EXPECT_EQ(read(csv.path), std::string(kBom) + "ID,ID,NAME,AMOUNT\n1,1,name 0,0.25\n2,2,name 1,1.25\n");

    const auto xlsx = request("xlsx", 10);
    ASSERT_TRUE(run(xlsx));
    const auto book = test::read_workbook(xlsx.path);
    EXPECT_EQ(book.rows[0], (boost::json::array{boost::json::array{"s", "ID"}, boost::json::array{"s", "ID"},
                                                boost::json::array{"s", "NAME"}, boost::json::array{"s", "AMOUNT"}}));
    // Row 0 of the sheet is the header, so this is the second data row. Ids and amounts are stored
    // as numbers, not as text.
    EXPECT_EQ(book.rows[2], (boost::json::array{boost::json::array{"n", 2}, boost::json::array{"n", 2},
                                                boost::json::array{"s", "name 1"}, boost::json::array{"n", 1.25}}));
}

// A cancelled export is a success with `cancelled` set, not an error, and its file must still be
// complete in its format.
TEST_F(ExportRunTest, CancelBeforeTheFirstPageFinishesAnEmptyFile) {
    std::atomic<bool> raised = true;
    for (const std::string_view format : {"csv", "xlsx"}) {
        SCOPED_TRACE(format);
        engine_.total = 100;
        const auto r = request(format, 200000, "cancelled");
        // Called below export_query, because the flag has to be up before the run starts, and
        // cancel_export does nothing while no export holds the slot.
        auto result = run_export(connection_, r, services(), raised);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(*result, (ExportResult{.rows = 0, .pages = 0, .path = r.path, .cancelled = true}));
        EXPECT_TRUE(engine_.calls.empty());
        EXPECT_TRUE(events_.empty());
    }
    // No header line either: the column names come with the first page, which was not asked for.
    EXPECT_EQ(read(root_ / "out" / "cancelled.csv"), kBom);
    const auto book = test::read_workbook(root_ / "out" / "cancelled.xlsx");
    EXPECT_EQ(book.sheets, std::vector<std::string>{"Sheet1"});
}

TEST_F(ExportRunTest, CancelIsSeenBeforeTheNextPageOnly) {
    // Raised during the third page: that page is written, the fourth is never asked for.
    engine_.total = 100000;
    engine_.during = [this](std::size_t call) {
        // Calls count from 0, so 2 is the third page. The rows written are 5000 + 25000 + 25000 =
        // 55000.
        if (call == 2) cancel_export(state_);
    };
    const auto r = request("csv", 200000);
    auto result = run(r);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, (ExportResult{.rows = 55000, .pages = 3, .path = r.path, .cancelled = true}));
    EXPECT_EQ(engine_.calls.size(), 3u);
    EXPECT_EQ(read(r.path), csv_of(55000));

    // Raised during the last, short page: nothing is left to stop.
    engine_ = ScriptedEngine{};
    // The second page brings 1000 of the 25000 rows asked for and ends the run as finished, so the
    // raised flag is not reported as a cancel.
    engine_.total = 6000;
    engine_.during = [this](std::size_t call) {
        if (call == 1) cancel_export(state_);
    };
    result = run(request("csv", 200000));
    ASSERT_TRUE(result) << result.error();
    EXPECT_FALSE(result->cancelled);
    EXPECT_EQ(result->rows, 6000u);
}

TEST_F(ExportRunTest, RefusedPageEndsTheRunAndKeepsWhatWasWritten) {
    engine_.total = 100000;
    // Index 1 is the second page, so the first 5000 rows are written and announced before the
    // refusal.
    engine_.refusals[1] = std::string(query::text::kCannotPage);
    const auto r = request("csv", 200000);
    auto result = run(r);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Export failed after 5000 rows: " + std::string(query::text::kCannotPage));
    // Compared inside EXPECT_TRUE so that a failure prints the message and not thousands of CSV
    // lines.
    EXPECT_TRUE(read(r.path) == csv_of(5000)) << "the rows written before the failure were not kept";
    EXPECT_EQ(events_.size(), 1u);
    EXPECT_FALSE(state_.cancel);

    // A refused first page leaves the file of the earlier run whole; a new file holds the mark alone.
    engine_ = ScriptedEngine{};
    engine_.refusals[0] = "ORA-00942: table or view does not exist";
    result = run(r);
    EXPECT_EQ(result.error(), "Export failed after 0 rows: ORA-00942: table or view does not exist");
    EXPECT_TRUE(read(r.path) == csv_of(5000)) << "the earlier file was not kept whole";
    auto fresh = r;
    // A path no earlier run has written, "out.csv.new.csv", to show what a refused first page
    // leaves there.
    fresh.path += ".new.csv";
    engine_ = ScriptedEngine{};
    engine_.refusals[0] = "ORA-00942: table or view does not exist";
    result = run(fresh);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Export failed after 0 rows: ORA-00942: table or view does not exist");
    EXPECT_EQ(read(fresh.path), kBom);
}

// The workbook is put in its place only at the end. Both pages, 5000 and 7000 rows, are fetched
// and announced before the missing folder is noticed, and the error therefore counts 12000 rows.
TEST_F(ExportRunTest, UnwritableWorkbookFolderFailsOnlyAtFinish) {
    engine_.total = 12000;
    auto r = request("xlsx", 200000);
    r.path = (root_ / "missing" / "out.xlsx").string();
    auto result = run(r);
    ASSERT_FALSE(result);
    // What follows the last colon is the system's own wording, so only the beginning is compared.
    EXPECT_TRUE(result.error().starts_with("Export failed after 12000 rows: Can't write " + r.path + ": "))
        << result.error();
    EXPECT_EQ(engine_.calls.size(), 2u);
    EXPECT_EQ(events_.size(), 2u);
    // The temporary parts must be gone after a failed finish too.
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "cache" / "export"));
    EXPECT_FALSE(state_.cancel);
}

TEST_F(ExportRunTest, OneExportAtATime) {
    engine_.total = 10;
    std::optional<Result<ExportResult>> second;
    engine_.during = [&](std::size_t call) {
        // Starts the second export from inside the first one's query, when the slot is certainly
        // taken. The test on `call` keeps it to one attempt even if the second export were to
        // reach the engine.
        if (call == 0) second = run(request("csv", 10, "second"));
    };
    auto first = run(request("csv", 200000));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->rows, 10u);
    // The refused export must not raise or clear the cancel flag of the one that is running.
    EXPECT_FALSE(first->cancelled);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->error(), "An export is already running.");
    EXPECT_FALSE(std::filesystem::exists(request("csv", 10, "second").path));

    // Idle: a cancel changes nothing, and the next export runs to its end.
    cancel_export(state_);
    // A cancel without a running export leaves nothing behind that could stop the next one.
    EXPECT_FALSE(state_.cancel);
    engine_.during = nullptr;
    auto next = run(request("csv", 200000));
    ASSERT_TRUE(next) << next.error();
    EXPECT_FALSE(next->cancelled);
}

// These checks come before the engine and the file: a refused request makes no call, creates no
// file and leaves the slot free.
TEST_F(ExportRunTest, RefusedBeforeAnyFileIsTouched) {
    struct Case {
        std::string_view format;
        std::uint64_t max_rows;
        std::string error;
    };
    const Case cases[] = {
        {"csv", 0, "Row limit must be at least 1."},
        {"xlsx", 0, "Row limit must be at least 1."},
        // Compared exactly: upper case is not capped as a workbook and is refused as unknown.
        {"XLSX", 2000000, "Unknown export format: XLSX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const auto r = request(c.format, c.max_rows);
        auto result = run(r);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
        EXPECT_FALSE(std::filesystem::exists(r.path));
        EXPECT_TRUE(engine_.calls.empty());
        EXPECT_FALSE(state_.cancel);
    }
}

TEST_F(ExportRunTest, MissingConnectionIsTheReplyAndTakesNoSlot) {
    auto r = request("csv", 10);
    r.connection_id = "no-such-id";
    auto result = run(r);
    ASSERT_FALSE(result);
    // The expected text comes from get_connection itself: its error is passed on unchanged,
    // without the "Export failed after" prefix that errors during the run get.
    EXPECT_EQ(result.error(), connections::get_connection(dir(), "no-such-id").error());
    EXPECT_FALSE(std::filesystem::exists(r.path));
}

// The exception passes through to the caller instead of becoming an error result, so the slot and
// the temporary files have to be released while the stack unwinds.
TEST_F(ExportRunTest, ExceptionInTheRunFreesTheSlot) {
    engine_.total = 100000;
    // The second call throws, when the first page's 5000 rows have already been taken.
    engine_.throws_at = 1;
    EXPECT_THROW(static_cast<void>(run(request("xlsx", 200000))), std::runtime_error);
    EXPECT_FALSE(state_.cancel);
    // The workbook had not reached its final place yet. The request is built only for its path,
    // which doesn't depend on the row limit.
    EXPECT_FALSE(std::filesystem::exists(request("xlsx", 0).path));
    EXPECT_TRUE(std::filesystem::is_empty(root_ / "cache" / "export"));

    engine_ = ScriptedEngine{};
    engine_.total = 10;
    // A slot still held would answer "An export is already running." here.
    auto next = run(request("csv", 200000));
    ASSERT_TRUE(next) << next.error();
    EXPECT_EQ(next->rows, 10u);
}

// Progress is only a notice: the run tries to send it, disregards the refusal and reports success.
TEST_F(ExportRunTest, FailedProgressEventChangesNothing) {
    engine_.total = 10;
    emit_status_ = fail("no window");
    auto result = run(request("csv", 200000));
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->rows, 10u);
    EXPECT_EQ(events_.size(), 1u);
}

TEST(ExportRecords, RequestInBothFormsWithAWholeRowLimit) {
    // The object form, by key names. A null `connectionId` reads as no connection given.
    const auto object = json::parse_text<ExportRequest>(
        R"({"sql":"select 1 from dual","params":[{"name":"a","value":"1","paramType":"NUMBER"}],"path":"/tmp/x.csv",)"
        R"("format":"csv","maxRows":200000,"delimiter":";","connectionId":null})");
    ASSERT_TRUE(object) << object.error();
    EXPECT_EQ(object->max_rows, 200000u);
    EXPECT_EQ(object->params.size(), 1u);
    EXPECT_EQ(object->delimiter, ";");
    EXPECT_FALSE(object->connection_id);

    // The array form goes by position: sql, params, path, format, row limit. The delimiter and the
    // connection id may be left off the end.
    const auto array = json::parse_text<ExportRequest>(R"(["select 1 from dual",[],"/tmp/x.xlsx","xlsx",5])");
    ASSERT_TRUE(array) << array.error();
    EXPECT_EQ(array->format, "xlsx");
    EXPECT_EQ(array->max_rows, 5u);

    // The limit must be written as a plain unsigned integer: "5.0" and "5e0" are refused although
    // their value is whole, and so are a negative number, a quoted one and 2^64, one more than 64
    // bits can hold.
    for (const std::string_view rows : {"5.0", "5e0", "-1", "\"5\"", "18446744073709551616"}) {
        SCOPED_TRACE(rows);
        const std::string text = R"({"sql":"s","path":"p","format":"csv","maxRows":)" + std::string(rows) + "}";
        EXPECT_FALSE(json::parse_text<ExportRequest>(text));
        // The command channel reads its arguments from a parsed value.
        if (const auto value = json::parse_value_text(text)) {
            EXPECT_FALSE(json::parse_value<ExportRequest>(*value));
        }
    }
    // 2^64 - 1, the largest value that fits, is accepted.
    EXPECT_TRUE(
        json::parse_text<ExportRequest>(R"({"sql":"s","path":"p","format":"csv","maxRows":18446744073709551615})"));

    // Both flags are written even when false, so a reader can count on the keys being there.
    EXPECT_EQ(json::to_json(ExportResult{.rows = 3, .pages = 1, .path = "/p", .capped = true}, json::Layout::Compact),
              R"({"rows":3,"pages":1,"path":"/p","cancelled":false,"capped":true})");
}

}  // namespace
}  // namespace qv::metadata
