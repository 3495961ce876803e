// The stand-in's runReport: the program's data model emulated on SQLite. The report parameters are
// joined as the data model joins them (only an absent piece is left out), decoded and typed by the
// program's own rules (fakes/data_model_program), the statement runs with its binds, rows before the
// page are fetched and dropped, and the page is limited by the page size or else the row cap.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/codec/base64.hpp"
#include "core/xml/xml.hpp"
#include "fakes/data_model_program.hpp"
#include "fakes/oracle_date.hpp"
#include "fakes/oracle_sql.hpp"
#include "fakes/services.hpp"
#include "query/velisto_archives.hpp"

namespace qv::fakes {

namespace {

// Failures in binding, preparing and fetching leave by this throw, and run_data_model turns them
// into a failed output. The position stays apart from the text because application_error prints it
// as a number; callers without one pass 0.
[[noreturn]] void raise(int parse_position, const std::string& ora) {
    throw program::OraError(ora, parse_position);
}

// RAISE_APPLICATION_ERROR(-20001, …) of the program's protected block.
std::string application_error(const program::OraError& e) {
    // sqlite3_error_offset gives -1 when SQLite knows no position, so negatives become 0 before
    // the doubling: position 7 starts the text with "ORA-20001: 14", -1 with "ORA-20001: 0".
    return "ORA-20001: " + std::to_string(std::max(e.parse_position, 0) * 2) + "\n" + e.what() +
           "\nORA-06512: at \"SYS.DBMS_SQL\", line 1134\nORA-06512: at line 1";
}

// Reads a whole number with blanks around it. Empty text, malformed text and a number beyond 64
// bits all give nullopt, so a caller that must tell blank from malformed has to look at the text
// again.
std::optional<std::int64_t> to_number(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end test refuses a partial read: from_chars takes 12 from "12.5" without an error and
    // stops at the point.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// Owns a prepared statement, so that a raise in data_model still frees it. A copy would finalize
// the same pointer twice; hand on the raw pointer instead. Finalizing null does nothing.
struct Stmt {
    sqlite3_stmt* p = nullptr;
    ~Stmt() { sqlite3_finalize(p); }
};

// DBMS_SQL.BIND_VARIABLE on SQLite: a NUMBER as an integer or a double, a DATE as its ISO text (as the
// stand-in's tables keep dates), VARCHAR2 and CLOB text as text; NULL as NULL.
int bind_value(sqlite3_stmt* stmt, int index, const program::Bind& bind) {
    if (!bind.value) return sqlite3_bind_null(stmt, index);
    const std::string& value = *bind.value;
    if (bind.type == program::BindType::Number) {
        // Whole numbers go in as integers and keep all their digits. "12.5" and whole numbers
        // beyond 64 bits fail to_number and become doubles; "1e400" turns into infinity and is
        // reported as an overflow.
        if (const auto whole = to_number(value)) return sqlite3_bind_int64(stmt, index, *whole);
        const double number = std::strtod(value.c_str(), nullptr);
        if (!std::isfinite(number)) raise(0, "ORA-01426: numeric overflow");
        return sqlite3_bind_double(stmt, index, number);
    }
    // DATE and text share this call. SQLITE_TRANSIENT makes SQLite copy the bytes, so the binds
    // need not live until the statement is stepped.
    return sqlite3_bind_text(stmt, index, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

// Matches binds and variables both ways: a bind the statement does not name raises ORA-01006, a
// variable left without a bind raises ORA-01008. A bind whose value is NULL counts as bound.
void bind_all(sqlite3* db, sqlite3_stmt* stmt, std::string_view p_params) {
    const int count = sqlite3_bind_parameter_count(stmt);
    // SQLite numbers parameters from 1, hence the extra slot.
    std::vector<bool> bound(static_cast<std::size_t>(count) + 1, false);
    if (!p_params.empty()) {
        for (const auto& bind : program::read_binds(p_params, today_utc())) {
            const int index = sqlite3_bind_parameter_index(stmt, bind.name.c_str());
            if (index == 0) raise(0, "ORA-01006: bind variable does not exist");
            if (bind_value(stmt, index, bind) != SQLITE_OK) raise(0, ora_message(sqlite3_errmsg(db)));
            bound[static_cast<std::size_t>(index)] = true;
        }
    }
    for (int i = 1; i <= count; ++i)
        if (!bound[static_cast<std::size_t>(i)]) raise(0, "ORA-01008: not all variables bound");
}

// The text of one cell, or nullopt where data_model leaves the element out. Besides NULL that is
// empty text, since Oracle treats an empty string as NULL, and a double that is not finite.
std::optional<std::string> cell_text(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            return std::to_string(sqlite3_column_int64(stmt, column));
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, column);
            if (!std::isfinite(v)) return std::nullopt;
            char buffer[32];
            // Writes the shortest text that reads back as the same double, at most 24 characters,
            // so the buffer is large enough and the error code needs no test.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            return std::string(buffer, r.ptr);
        }
        case SQLITE_TEXT: {
            std::string text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            if (text.empty()) return std::nullopt;
            return text;
        }
        case SQLITE_BLOB: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
            std::string out;
            // Two digits for each byte, high half first: 0x1F becomes "1F". An empty blob gives an
            // empty string and so, unlike empty text, keeps its element.
            for (int i = 0; i < sqlite3_column_bytes(stmt, column); ++i) {
                out += kHex[p[i] >> 4];
                out += kHex[p[i] & 0xF];
            }
            return out;
        }
        default:
            return std::nullopt;
    }
}

struct Column {
    std::string name;
    int type = 1;
    int max_len = 4000;
};

// The Oracle type code for a declared SQLite type, or for the first value seen when none is declared.
void describe(Column& c, const char* declared, int first_value_type) {
    std::string d;
    for (const char* p = declared ? declared : ""; *p; ++p)
        d += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    // Looks for a part of the upper-cased type, and the first hit wins: NUMBER(10,2) holds NUM and
    // gets 2 and 22. A declared type without a hit, such as VARCHAR2(30), keeps Column's defaults.
    const auto has = [&](std::string_view w) { return d.find(w) != std::string::npos; };
    if (!d.empty()) {
        if (has("TIMESTAMP")) {
            c.type = 180, c.max_len = 11;
        } else if (has("DATE")) {
            c.type = 12, c.max_len = 7;
        } else if (has("INT") || has("NUM") || has("DEC") || has("REAL") || has("FLOA") || has("DOUB")) {
            c.type = 2, c.max_len = 22;
        } else if (has("BLOB") || has("RAW")) {
            c.type = 23, c.max_len = 2000;
        }
        return;
    }
    // Expressions have no declared type. COUNT(*) yields an integer and is described as 2 and 22;
    // with no rows, or NULL in all of them, the defaults stay.
    if (first_value_type == SQLITE_INTEGER || first_value_type == SQLITE_FLOAT) c.type = 2, c.max_len = 22;
}

std::string xml_text(std::string_view s) {
    std::string out;
    for (const char c : s) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Element names as the database's XML generator writes them: characters a name may not hold as _xHHHH_.
std::string xml_name(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Bytes from 0x80 up count as letters, which leaves UTF-8 sequences whole.
        const bool letter = std::isalpha(c) || c == '_' || c >= 0x80;
        // Digits, points and hyphens may not come first: 1A becomes _x0031_A, and COUNT(*) becomes
        // COUNT_x0028__x002A__x0029_.
        const bool allowed = letter || (i > 0 && (std::isdigit(c) || c == '.' || c == '-'));
        if (allowed) {
            out += static_cast<char>(c);
        } else {
            char hex[16];
            std::snprintf(hex, sizeof hex, "_x%04X_", c);
            out += hex;
        }
    }
    return out;
}

std::string upper_ascii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Translates, prepares, binds, skips and fetches, then returns the column set followed by the row
// set. Columns are described last because an undeclared type needs the first value seen. A fetch
// that fails halfway raises and returns none of its rows.
std::string data_model(Database& db, const std::string& statement, std::string_view p_params, std::int64_t max_rows,
                       std::int64_t offset, std::int64_t page_size) {
    // Held to the end of the call, because sqlite3_errmsg reads the connection's last error, which
    // another caller could replace. stmt is declared later and so is finalized before the lock
    // opens.
    std::lock_guard lock(db.mutex());
    sqlite3* handle = db.handle();
    Stmt stmt;
    const std::string sql = oracle_to_sqlite(statement);
    if (sqlite3_prepare_v2(handle, sql.c_str(), static_cast<int>(sql.size()), &stmt.p, nullptr) != SQLITE_OK)
        raise(sqlite3_error_offset(handle), ora_message(sqlite3_errmsg(handle)));
    // SQLite prepares blank or comment-only text without an error and leaves the pointer null.
    if (!stmt.p) raise(0, "ORA-00900: invalid SQL statement");
    bind_all(handle, stmt.p, p_params);

    const int count = sqlite3_column_count(stmt.p);
    std::vector<Column> columns(static_cast<std::size_t>(count));
    std::vector<int> first_type(static_cast<std::size_t>(count), SQLITE_NULL);
    for (int i = 0; i < count; ++i)
        columns[static_cast<std::size_t>(i)].name = upper_ascii(sqlite3_column_name(stmt.p, i));

    const auto step = [&] {
        const int rc = sqlite3_step(stmt.p);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) raise(0, ora_message(sqlite3_errmsg(handle)));
        return rc == SQLITE_ROW;
    };
    // Remembers that the skip ran off the end. Stepping a finished statement starts it again in
    // SQLite, so without this flag an offset past the last row would return rows from the
    // beginning.
    bool exhausted = false;
    for (std::int64_t skipped = 0; skipped < offset; ++skipped) {
        if (!step()) {
            exhausted = true;
            break;
        }
    }
    // A page size of 0 or more wins, then the row cap; -1 means no limit. With page size 10, cap
    // 100 and offset 20, twenty rows are dropped and at most ten written.
    const std::int64_t limit = page_size >= 0 ? page_size : max_rows >= 0 ? max_rows : -1;
    std::string rows;
    std::int64_t fetched = 0;
    while (!exhausted && (limit < 0 || fetched < limit) && step()) {
        ++fetched;
        rows += "<ROW>";
        for (int i = 0; i < count; ++i) {
            auto& type = first_type[static_cast<std::size_t>(i)];
            // Tries again while the type is NULL, so it ends as the type of the first value that
            // is not NULL. It is read before cell_text because SQLite leaves the type undefined
            // after a conversion.
            if (type == SQLITE_NULL) type = sqlite3_column_type(stmt.p, i);
            const auto value = cell_text(stmt.p, i);
            if (!value) continue;
            const std::string name = xml_name(columns[static_cast<std::size_t>(i)].name);
            rows += "<" + name + ">" + xml_text(*value) + "</" + name + ">";
        }
        rows += "</ROW>";
    }

    std::string out = "<__TELKACOLSET__ CNT=\"" + std::to_string(count) + "\">";
    for (int i = 0; i < count; ++i) {
        auto& c = columns[static_cast<std::size_t>(i)];
        describe(c, sqlite3_column_decltype(stmt.p, i), first_type[static_cast<std::size_t>(i)]);
        out += "<COL><NAME>" + xml_text(c.name) + "</NAME><TYPE>" + std::to_string(c.type) +
               "</TYPE><TYPENAME/><MAXLEN>" + std::to_string(c.max_len) + "</MAXLEN></COL>";
    }
    out += "</__TELKACOLSET__>";
    // A row of NULLs still adds an empty ROW, so rows is empty only when nothing was fetched.
    out += rows.empty() ? "<__TELKAROWSET__/>" : "<__TELKAROWSET__>" + rows + "</__TELKAROWSET__>";
    return out;
}

CannedResponse soap(unsigned status, std::string body) {
    return {status, {{"Content-Type", "application/soap+xml; charset=utf-8"}}, std::move(body)};
}

}  // namespace

DataModelOutput run_data_model(Database& db, std::string_view p_qry, std::string_view p_qry1, std::string_view p_qry2,
                               std::string_view p_params, std::string_view p_max_rows, std::string_view p_offset,
                               std::string_view p_page_size) {
    // Declared outside the try so that the handler can return it: a statement that fails to run is
    // still handed back for recording. It is empty when uncompress itself raised.
    std::string statement;
    try {
        // Only an absent piece is left out; a piece of blanks is joined in as it arrives.
        std::string joined(p_qry);
        joined += p_qry1;
        joined += p_qry2;
        statement = program::uncompress(joined);
        const auto number = [](std::string_view s, std::int64_t fallback) {
            // to_number gives nullopt for blank and malformed text alike, so the second test
            // separates them: blanks take the fallback, "ten" raises ORA-01722.
            if (const auto n = to_number(s)) return *n;
            if (s.find_first_not_of(' ') == std::string_view::npos) return fallback;
            raise(0, "ORA-01722: invalid number");
        };
        // A blank parameter is NULL on the pod; NULL compares as neither above nor below 0.
        const std::int64_t max_rows = number(p_max_rows, -1);
        const std::int64_t offset = number(p_offset, 0);
        const std::int64_t page_size = number(p_page_size, -1);
        const bool no_params = p_params.find_first_not_of(' ') == std::string_view::npos;
        return {true, data_model(db, statement, no_params ? std::string_view() : p_params, max_rows, offset, page_size),
                statement};
    } catch (const program::OraError& e) {
        return {false, application_error(e), statement};
    }
}

// Settles which report is meant and whether it exists for this user before it reads parameters or
// runs SQL. Its own refusals answer 500 with a SOAP fault; requests for other reports are handed
// on whole.
CannedResponse run_report(Database& db, const RecordedRequest& request, const ReportSettings& settings) {
    pugi::xml_document doc;
    if (!xml::parse(doc, request.body)) return soap(500, soap_fault("Unmarshalling Error: the request is not XML"));
    const auto path_element = xml::find_element(doc, "reportAbsolutePath");
    const std::string path = path_element ? std::string(xml::element_text(path_element).value_or("")) : "";
    // Ties the report to the settings' user: for casey only /~casey/Velisto/VelistoReport.xdo
    // passes, and the same report in another folder is answered as not found.
    const std::string expected = "/~" + settings.username + "/Velisto/VelistoReport.xdo";
    const std::string not_found =
        "oracle.xdo.webservice.exception.OperationFailedException: "
        "PublicReportService::executeRunReport Failure: Report not found: " +
        path;
    // Any other report is the catalog's, with its canned outputs.
    if (!path.ends_with("/" + std::string(query::kReportObjectName))) return run_other_report(request);
    if (settings.report_missing || path != expected)
        return soap(500, soap_fault(not_found + " (report definition not found)"));
    if (settings.catalog) {
        if (auto problem = settings.catalog->report_problem(path))
            return soap(500, soap_fault("oracle.xdo.webservice.exception.OperationFailedException: "
                                        "PublicReportService::executeRunReport Failure: " +
                                        *problem));
    }

    std::map<std::string, std::string, std::less<>> values;
    if (const auto list = xml::find_element(doc, "parameterNameValues")) {
        for (auto item = list.first_child(); item; item = item.next_sibling()) {
            if (item.type() != pugi::node_element || xml::local_name(item) != "item") continue;
            const auto name = xml::find_element(item, "name");
            const auto vals = xml::find_element(item, "values");
            // Takes the first value of a parameter. One without values is stored as empty, which
            // get cannot tell from one that was not sent; a repeated name keeps its last value.
            const auto value = vals ? xml::find_element(vals, "item") : pugi::xml_node();
            if (!name) continue;
            values[std::string(xml::element_text(name).value_or(""))] =
                std::string(value ? xml::element_text(value).value_or("") : "");
        }
    }
    // The views point into values, which must stay unchanged until run_data_model returns.
    const auto get = [&](std::string_view key) -> std::string_view {
        const auto it = values.find(key);
        return it == values.end() ? std::string_view() : std::string_view(it->second);
    };
    const auto output = run_data_model(db, get("P_QRY"), get("P_QRY1"), get("P_QRY2"), get("P_PARAMS"),
                                       get("P_MAX_ROWS"), get("P_OFFSET"), get("P_PAGE_SIZE"));
    // Comes before the success test, so statements that failed are recorded too.
    if (settings.record_statement && !output.statement.empty()) settings.record_statement(output.statement);
    if (!output.ok)
        return soap(500, soap_fault("PublicReportService::generateReport Failure: oracle.xdo.XDOException: "
                                    "java.sql.SQLException: " +
                                    output.text));

    // The output is already markup with its cell text escaped, so it goes in as it is. The fault
    // above carries plain text, which soap_fault escapes.
    const std::string data =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DATA_DS><Brindle><R>" + output.text + "</R></Brindle></DATA_DS>";
    std::string encoded = codec::base64_encode(data);
    if (settings.wrap_base64) {
        std::string wrapped;
        // Each line ends in a newline, the last included: 100 characters become lines of 76 and
        // 24. A reader must skip this whitespace when it decodes.
        for (std::size_t at = 0; at < encoded.size(); at += 76)
            wrapped += encoded.substr(at, 76) + "\n";
        encoded = std::move(wrapped);
    }
    return soap(200,
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Header/><env:Body>"
                "<ns2:runReportResponse xmlns:ns2=\"http://xmlns.oracle.com/oxp/service/PublicReportService\">"
                "<ns2:runReportReturn><ns2:metaDataList xsi:nil=\"true\" "
                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/><ns2:reportBytes>" +
                    encoded +
                    "</ns2:reportBytes><ns2:reportContentType>text/xml</ns2:reportContentType>"
                    "<ns2:reportFileID xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>"
                    "<ns2:reportLocale xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>"
                    "</ns2:runReportReturn></ns2:runReportResponse></env:Body></env:Envelope>");
}

}  // namespace qv::fakes
