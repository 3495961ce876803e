// The ORDS REST-enabled SQL stand-in: a request's body is a script, cut into statements where a script
// runner cuts it (";" outside literals, q-quotes, quoted names and comments, a line holding only "/", a
// blank line); each statement runs on SQLite after the Oracle-isms are rewritten and has its own element
// of "items", in ORDS's own shape (upper-case column names, lower-case JSON names, numeric error codes,
// a row cap that sets hasMore). A query's columns of one name keep that name, each: the metadata lists it
// twice and every row gives the key twice, in column order. A statement the database refuses does not
// stop the ones after it. A read-only transaction ("set transaction read only" up to "commit",
// "rollback" or DDL) refuses DML.
#include <algorithm>
#include <boost/json.hpp>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/json/writer.hpp"
#include "fakes/oracle_sql.hpp"
#include "fakes/services.hpp"
#include "support/script_splitter.hpp"

namespace qv::fakes {

Database::Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and the message lives in it,
        // so it is copied before the close. A null handle means that SQLite could not allocate
        // one.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        // The destructor does not run for a constructor that throws, so the handle is closed here.
        sqlite3_close(db_);
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    // A temporary table belongs to the connection and not to the file, so opening an existing
    // database again does not collide with an earlier dual.
    exec("CREATE TEMP TABLE dual (DUMMY VARCHAR2(1)); INSERT INTO temp.dual VALUES ('X');");
}

Database::~Database() {
    sqlite3_close(db_);
}

// Runs one or more statements separated by ";" and drops any rows. SQLite stops at the first one
// that fails, and what ran before it stays in effect unless the text opened a transaction itself.
// The mutex is held throughout.
void Database::exec(std::string_view sql) {
    std::lock_guard lock(mutex_);
    char* error = nullptr;
    // sqlite3_exec needs a terminating NUL, which a string_view does not promise.
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        // SQLite allocated the message, so it is copied before it is freed and the exception
        // carries the copy.
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

CannedResponse json_reply(unsigned status, std::string body) {
    return {status, {{"Content-Type", "application/json"}}, std::move(body)};
}

namespace {

// `code` is the number that also stands in the message: 942 goes with ORA-00942.
struct OraError {
    int code;
    std::string message;
};

// Picks the Oracle error by the wording of SQLite's message, as SQLite's result code is the same
// for many kinds of bad SQL. For example "no such column: foo" becomes 904 with "FOO" in the text.
// Unmatched messages become 20000 with SQLite's wording kept.
OraError ora_error(std::string_view sqlite_message) {
    if (sqlite_message.starts_with("no such table")) return {942, "ORA-00942: table or view does not exist"};
    if (sqlite_message.starts_with("no such column")) {
        const auto colon = sqlite_message.find(": ");
        std::string name(colon == std::string_view::npos ? "" : sqlite_message.substr(colon + 2));
        for (char& c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return {904, "ORA-00904: \"" + name + "\": invalid identifier"};
    }
    // Searched for anywhere in the message, because SQLite puts the offending token first, as in:
    // near "x": syntax error.
    if (sqlite_message.find("syntax error") != std::string_view::npos ||
        sqlite_message.find("incomplete input") != std::string_view::npos)
        return {900, "ORA-00900: invalid SQL statement"};
    return {20000, "ORA-20000: " + std::string(sqlite_message)};
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// True for empty text as well. It serves both to skip cuts that hold no statement and to check
// what SQLite left uncompiled after the first statement. An unclosed block comment counts as
// reaching the end.
bool only_space_and_comments(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (std::isspace(static_cast<unsigned char>(s[i]))) {
            ++i;
        } else if (s.substr(i, 2) == "--") {
            const auto lf = s.find('\n', i);
            i = lf == std::string_view::npos ? s.size() : lf;
        } else if (s.substr(i, 2) == "/*") {
            const auto close = s.find("*/", i + 2);
            i = close == std::string_view::npos ? s.size() : close + 2;
        } else {
            return false;
        }
    }
    return true;
}

// The line (from 1) of the script on which the character at `at` stands.
std::uint64_t line_at(std::string_view script, std::size_t at) {
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < at && i < script.size(); ++i)
        line += script[i] == '\n';
    return line;
}

// A value detached from the statement: SQLite's type code and the text to be written for it. The
// text is empty for a NULL.
struct Cell {
    int type = SQLITE_NULL;
    std::string text;
};

// Precision and scale stay 0 when the declaration gives none.
struct ColumnType {
    std::string name;
    long long precision = 0;
    long long scale = 0;
};

// The Oracle type ORDS would report for a SQLite column: by its declared type, else by its values.
ColumnType column_type(const char* declared, const std::vector<std::vector<Cell>>& rows, int column) {
    ColumnType t;
    // SQLite gives a declared type only for a result column taken straight from a table column;
    // expressions such as count(*) have none and are judged by their values below.
    if (declared && *declared) {
        std::string_view d(declared);
        const auto paren = d.find('(');
        std::string base = upper(d.substr(0, paren));
        // Takes off the blank left by a declaration such as "NUMBER (10)".
        while (!base.empty() && base.back() == ' ')
            base.pop_back();
        if (paren != std::string_view::npos) {
            const char* p = d.data() + paren + 1;
            const char* end = d.data() + d.size();
            // DECIMAL(10,2) gives precision 10 and scale 2. Where no number follows the
            // parenthesis, as in VARCHAR(MAX), from_chars leaves the 0 in place.
            auto r = std::from_chars(p, end, t.precision);
            if (r.ptr < end && *r.ptr == ',') std::from_chars(r.ptr + 1, end, t.scale);
        }
        if (base.find("INT") != std::string::npos || base == "NUMERIC" || base == "REAL" || base == "FLOAT" ||
            base == "DOUBLE" || base == "DECIMAL")
            t.name = "NUMBER";
        else if (base == "TEXT" || base == "VARCHAR")
            t.name = "VARCHAR2";
        else
            t.name = base;
        return t;
    }
    // The first value that is not NULL decides. A column with no rows or only NULLs stays
    // VARCHAR2.
    t.name = "VARCHAR2";
    for (const auto& row : rows) {
        const int type = row[static_cast<std::size_t>(column)].type;
        if (type == SQLITE_NULL) continue;
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) t.name = "NUMBER";
        if (type == SQLITE_BLOB) t.name = "BLOB";
        break;
    }
    return t;
}

Cell read_cell(sqlite3_stmt* stmt, int column) {
    Cell cell;
    // The type is asked for before the value, since SQLite leaves it undefined once a read has
    // converted the column.
    cell.type = sqlite3_column_type(stmt, column);
    switch (cell.type) {
        case SQLITE_INTEGER:
            cell.text = std::to_string(sqlite3_column_int64(stmt, column));
            break;
        case SQLITE_FLOAT: {
            const double v = sqlite3_column_double(stmt, column);
            // JSON has no form for infinity or NaN, so such a value is reported as NULL.
            if (!std::isfinite(v)) {
                cell.type = SQLITE_NULL;
                break;
            }
            // The shortest form of a double that reads back the same takes at most 24 characters,
            // so 32 suffice. to_chars writes no terminator, hence the assign up to r.ptr.
            char buffer[32];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
            cell.text.assign(buffer, r.ptr);
            break;
        }
        case SQLITE_TEXT:
            // The length comes from SQLite and not from a terminator, so text with a NUL inside is
            // kept whole.
            cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
            if (cell.text.empty()) cell.type = SQLITE_NULL;  // Oracle keeps no empty strings
            break;
        case SQLITE_BLOB: {
            static constexpr char kHex[] = "0123456789ABCDEF";
            const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
            const int n = sqlite3_column_bytes(stmt, column);
            // Two digits per byte, high half first: 0x4F becomes "4F".
            for (int i = 0; i < n; ++i) {
                cell.text += kHex[p[i] >> 4];
                cell.text += kHex[p[i] & 0xF];
            }
            break;
        }
        default:
            break;
    }
    return cell;
}

void write_cell(json::Writer& w, const Cell& cell) {
    switch (cell.type) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            // Number text goes out unquoted and as it is, so a large 64-bit integer keeps all its
            // digits instead of passing through a double.
            w.raw(cell.text);
            break;
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            w.string(cell.text);
            break;
        default:
            w.null();
    }
}

// One entry of the request's "binds". `value` is JSON null until set, and `data_type` matters only
// when the value is a string.
struct Bind {
    std::string name;
    std::string data_type;
    boost::json::value value;
};

bool iequals(std::string_view a, std::string_view b) {
    return lower(a) == lower(b);
}

// Chooses the SQLite type from the JSON type first and from the declared data type second. `index`
// counts from 1, as SQLite's parameters do.
int bind_value(sqlite3_stmt* stmt, int index, const Bind& bind) {
    const auto& v = bind.value;
    if (v.is_int64()) return sqlite3_bind_int64(stmt, index, v.get_int64());
    // The parser yields an unsigned value only for numbers above the signed 64-bit range, which
    // sqlite3_bind_int64 cannot take; a double holds the size but may lose low digits.
    if (v.is_uint64()) return sqlite3_bind_double(stmt, index, static_cast<double>(v.get_uint64()));
    if (v.is_double()) return sqlite3_bind_double(stmt, index, v.get_double());
    if (v.is_bool()) return sqlite3_bind_int(stmt, index, v.get_bool() ? 1 : 0);
    // An empty string is bound as NULL, matching what oracle_to_sqlite does to an empty literal.
    // JSON null, arrays and objects end here too.
    if (!v.is_string() || v.get_string().empty()) return sqlite3_bind_null(stmt, index);
    const std::string text(v.get_string());
    // The whole string must parse for it to count as a number: "42" binds as an integer, "4.5"
    // fails the integer test at the point and binds as a double, and "12abc" falls through to
    // text.
    if (upper(bind.data_type) == "NUMBER") {
        long long i = 0;
        const auto ri = std::from_chars(text.data(), text.data() + text.size(), i);
        if (ri.ec == std::errc() && ri.ptr == text.data() + text.size()) return sqlite3_bind_int64(stmt, index, i);
        double d = 0;
        const auto rd = std::from_chars(text.data(), text.data() + text.size(), d);
        if (rd.ec == std::errc() && rd.ptr == text.data() + text.size()) return sqlite3_bind_double(stmt, index, d);
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes; `text` is gone when this returns, before the
    // statement is stepped.
    return sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Where a statement stands in the script, as its element of "items" tells.
struct ScriptPlace {
    // `id` counts only the cuts that hold a statement, so a cut with nothing but a comment uses up
    // no number. Both lines are inclusive.
    std::uint64_t id = 1;
    std::uint64_t start_line = 1;
    std::uint64_t end_line = 1;
};

// Writes keys into an object the caller has already opened and will close. `text` is the statement
// as the script has it, not the SQL rewritten for SQLite.
void write_head(json::Writer& w, const ScriptPlace& place, std::string_view text) {
    w.key("statementId");
    w.unsigned_integer(place.id);
    w.key("statementType");
    w.string(statement_type(text));
    w.key("statementPos");
    w.begin_object();
    w.key("startLine");
    w.unsigned_integer(place.start_line);
    w.key("endLine");
    w.unsigned_integer(place.end_line);
    w.end_object();
    w.key("statementText");
    w.string(text);
}

void write_error(json::Writer& w, const OraError& e) {
    w.key("errorCode");
    w.unsigned_integer(static_cast<std::uint64_t>(e.code));
    w.key("errorLine");
    w.unsigned_integer(1);
    w.key("errorColumn");
    w.unsigned_integer(1);
    w.key("errorMessage");
    w.string(e.message);
    w.key("response");
    w.begin_array();
    w.end_array();
    w.key("result");
    w.unsigned_integer(0);
}

// Lets unique_ptr finalize the statement on every way out, early refusals included.
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Shared by all statements of one request: the same binds, offset and limit apply to each query in
// the script.
struct ScriptOptions {
    std::vector<Bind> binds;
    std::size_t offset = 0;
    std::size_t limit = 0;
};

// The rows a statement gave, or why the database refused it.
struct StatementResult {
    // When this is set the other fields are not to be used; rows read before a failure may still
    // be in them.
    std::optional<OraError> error;
    int columns = 0;
    std::vector<std::vector<Cell>> rows;
    bool has_more = false;
    int changes = 0;
};

// Whether the columns hold a name that SQLite made unique ("n:1") for a `*` over a subquery whose columns
// share a name: Oracle refuses such a query, as `select * from (select a.n, b.n …)` is refused.
bool star_over_names_alike(sqlite3_stmt* stmt, int columns) {
    std::vector<std::string> names;
    for (int c = 0; c < columns; ++c)
        names.push_back(upper(sqlite3_column_name(stmt, c)));
    // A name counts only if digits alone follow its last colon and the part before it is a column
    // too. "N:1" beside "N" is a clash, while an alias "N:1" with no "N" passes.
    for (const auto& name : names) {
        const auto colon = name.rfind(':');
        if (colon == std::string::npos || colon + 1 == name.size() ||
            name.find_first_not_of("0123456789", colon + 1) != std::string::npos)
            continue;
        if (std::find(names.begin(), names.end(), name.substr(0, colon)) != names.end()) return true;
    }
    return false;
}

// Prepares, binds and steps one statement, turning a failed step into an OraError. `stmt` belongs
// to the caller because the column names and declared types are read from it after this returns.
StatementResult execute(Database& db, std::string_view text, const ScriptOptions& options,
                        std::unique_ptr<sqlite3_stmt, StmtDeleter>& stmt) {
    StatementResult result;
    auto refuse = [&](OraError e) {
        result.error = std::move(e);
        return result;
    };
    // Must outlive the checks below: `tail` points into this string.
    const std::string sql = oracle_to_sqlite(text);
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
        return refuse(ora_error(sqlite3_errmsg(db.handle())));
    stmt.reset(raw);
    // Preparing succeeds with a null statement when the text has nothing to compile.
    if (!stmt) return refuse({900, "ORA-00900: invalid SQL statement"});
    // SQLite compiles just the first statement of the text. Anything but space and comments after
    // it is refused before a step is taken, so nothing of the text has run.
    if (!only_space_and_comments(tail)) return refuse({933, "ORA-00933: SQL command not properly ended"});

    // Parameters count from 1, and a name used twice in the SQL shares one index. Supplied binds
    // that the SQL does not mention are ignored.
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt.get()); ++i) {
        const char* name = sqlite3_bind_parameter_name(stmt.get(), i);
        const Bind* match = nullptr;
        for (const auto& b : options.binds) {
            std::string_view bn = b.name;
            if (bn.starts_with(':')) bn.remove_prefix(1);
            // `name + 1` drops the colon SQLite keeps in the name, and a colon in the request's
            // name was dropped above, so ":o" and "O" both match :o. The search runs on, so the
            // last of several equal names wins. A bare "?" has no name and ends as ORA-01008.
            if (name && iequals(bn, name + 1)) match = &b;
        }
        if (!match) return refuse({1008, "ORA-01008: not all variables bound"});
        bind_value(stmt.get(), i, *match);
    }

    result.columns = sqlite3_column_count(stmt.get());
    if (star_over_names_alike(stmt.get(), result.columns))
        return refuse({918, "ORA-00918: column ambiguously defined"});
    std::size_t seen = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (result.columns == 0) continue;
        // With offset 2 and limit 3, rows 1 and 2 are skipped, rows 3 to 5 are kept, and a sixth
        // row sets has_more and ends the loop. With exactly five rows has_more stays false.
        if (seen++ < options.offset) continue;
        if (result.rows.size() == options.limit) {
            result.has_more = true;
            break;
        }
        std::vector<Cell> row;
        row.reserve(static_cast<std::size_t>(result.columns));
        for (int c = 0; c < result.columns; ++c)
            row.push_back(read_cell(stmt.get(), c));
        result.rows.push_back(std::move(row));
    }
    // Leaving the loop at the limit keeps `rc` at SQLITE_ROW, so that is no error. A failure after
    // some rows refuses the whole statement.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return refuse(ora_error(sqlite3_errmsg(db.handle())));
    result.changes = sqlite3_changes(db.handle());
    return result;
}

// Runs one statement of the script and writes its element of "items".
void run_statement(Database& db, json::Writer& w, const ScriptPlace& place, std::string_view text,
                   const ScriptOptions& options) {
    // Lives to the end of the function, as the metadata below still reads names and declared types
    // from it.
    std::unique_ptr<sqlite3_stmt, StmtDeleter> stmt;
    const StatementResult result = execute(db, text, options, stmt);
    w.begin_object();
    write_head(w, place, text);
    if (result.error) {
        write_error(w, *result.error);
        w.end_object();
        return;
    }
    // Having columns, not the statement type, decides the shape: whatever yields columns gets a
    // resultSet, and the rest report a change count.
    if (result.columns > 0) {
        std::vector<std::string> json_names;
        w.key("resultSet");
        w.begin_object();
        w.key("metadata");
        w.begin_array();
        for (int c = 0; c < result.columns; ++c) {
            const std::string name = upper(sqlite3_column_name(stmt.get(), c));
            json_names.push_back(lower(name));
            // The rows are passed along because an undeclared type is guessed from the values,
            // which is why all rows are read before the metadata is written.
            const ColumnType type = column_type(sqlite3_column_decltype(stmt.get(), c), result.rows, c);
            w.begin_object();
            w.key("columnName");
            w.string(name);
            w.key("jsonColumnName");
            w.string(json_names.back());
            w.key("columnTypeName");
            w.string(type.name);
            w.key("precision");
            w.signed_integer(type.precision);
            w.key("scale");
            w.signed_integer(type.scale);
            w.key("isNullable");
            w.unsigned_integer(1);
            w.end_object();
        }
        w.end_array();
        w.key("items");
        w.begin_array();
        for (const auto& row : result.rows) {
            w.begin_object();
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Names go by position, so a row's keys line up with the metadata even when two
                // are equal.
                w.key(json_names[c]);
                write_cell(w, row[c]);
            }
            w.end_object();
        }
        w.end_array();
        w.key("hasMore");
        w.boolean(result.has_more);
        w.key("limit");
        w.unsigned_integer(options.limit);
        w.key("offset");
        w.unsigned_integer(options.offset);
        w.key("count");
        // The number of rows in this reply after offset and limit, not the number the query has in
        // all.
        w.unsigned_integer(result.rows.size());
        w.end_object();
        w.key("response");
        w.begin_array();
        w.end_array();
        w.key("result");
        w.unsigned_integer(0);
    } else {
        w.key("response");
        w.begin_array();
        w.end_array();
        w.key("result");
        w.unsigned_integer(static_cast<std::uint64_t>(result.changes));
    }
    w.end_object();
}

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The statement's words in lower case, one space apart: how the transaction statements are told.
std::string words_of(std::string_view text) {
    // "SET  TRANSACTION\n READ ONLY" becomes "set transaction read only". Leading blanks are
    // dropped because `out` is still empty, and the one possible trailing blank is removed at the
    // end.
    std::string out;
    for (const char c : text) {
        if (is_space(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

enum class Transaction { None, ReadOnly };

// A transaction statement, answered as the database does without running anything on SQLite: "set
// transaction read only" starts a read-only transaction, "commit" and "rollback" end it. Inside it DML is
// refused with ORA-01456, and DDL ends it (its implicit commit) before it runs. True when the statement
// was answered here.
bool run_transaction_statement(json::Writer& w, const ScriptPlace& place, std::string_view text,
                               Transaction& transaction) {
    const std::string words = words_of(text);
    const bool begins = words == "set transaction read only";
    const bool ends = words == "commit" || words == "rollback";
    const std::string type = statement_type(text);
    // Only one of `begins`, `ends` and `refused` can hold: "set", "commit" and "rollback" all have
    // the type "other", never "dml".
    const bool refused = transaction == Transaction::ReadOnly && type == "dml";
    if (type == "ddl") transaction = Transaction::None;
    // Nothing has been written to `w` yet, so on false the caller must run the statement itself to
    // produce its element. DDL leaves here with the transaction already ended.
    if (!begins && !ends && !refused) return false;
    w.begin_object();
    write_head(w, place, text);
    if (refused) {
        write_error(w,
                    {1456, "ORA-01456: may not perform insert/delete/update operation inside a READ ONLY transaction"});
    } else {
        // A commit or rollback with no open transaction is answered as a success too.
        transaction = begins ? Transaction::ReadOnly : Transaction::None;
        w.key("response");
        w.begin_array();
        w.end_array();
        w.key("result");
        w.unsigned_integer(0);
    }
    w.end_object();
    return true;
}

}  // namespace

std::string ora_message(std::string_view sqlite_message) {
    return ora_error(sqlite_message).message;
}

// Checks the request, then runs its script statement by statement into one JSON document. A
// request of the wrong shape gets 400 or 415 before the database is locked; a statement that fails
// still gives 200, with the error inside its element.
OrdsOutcome ords_sql(Database& db, const RecordedRequest& request, const OrdsSettings& settings) {
    OrdsOutcome outcome;
    // A missing header reads as empty and ends in the 415 below. Comparing by prefix lets
    // parameters such as "; charset=utf-8" through.
    const std::string content_type = lower(request.header("content-type").value_or(""));
    std::string script;
    ScriptOptions options;
    options.limit = settings.row_cap;
    if (content_type.starts_with("application/sql")) {
        script = request.body;
    } else if (content_type.starts_with("application/json")) {
        boost::system::error_code ec;
        const auto doc = boost::json::parse(request.body, ec);
        // The parse error is tested first; after it the document holds nothing to look into.
        if (ec || !doc.is_object() || !doc.get_object().contains("statementText") ||
            !doc.at("statementText").is_string()) {
            outcome.reply = json_reply(400, R"({"code":"BadRequest","message":"statementText is missing"})");
            return outcome;
        }
        const auto& o = doc.get_object();
        script = std::string(o.at("statementText").get_string());
        if (const auto* b = o.if_contains("binds"); b && b->is_array()) {
            // An empty list is accepted even when binds are refused.
            if (settings.refuse_binds && !b->get_array().empty()) {
                outcome.reply = {415, {{"Content-Type", "text/plain"}}, "Unsupported Media Type"};
                return outcome;
            }
            for (const auto& entry : b->get_array()) {
                if (!entry.is_object()) continue;
                Bind bind;
                if (const auto* n = entry.get_object().if_contains("name"); n && n->is_string())
                    bind.name = std::string(n->get_string());
                if (const auto* t = entry.get_object().if_contains("data_type"); t && t->is_string())
                    bind.data_type = std::string(t->get_string());
                // An entry without a value stays JSON null and is bound as NULL.
                if (const auto* v = entry.get_object().if_contains("value")) bind.value = *v;
                options.binds.push_back(std::move(bind));
            }
        }
        // Zero, negative and non-integer offsets are ignored and leave 0 in place; the limit below
        // keeps its cap in the same way.
        if (const auto* v = o.if_contains("offset"); v && v->is_int64() && v->get_int64() > 0)
            options.offset = static_cast<std::size_t>(v->get_int64());
        // The request can only lower the cap: with a cap of 500, a limit of 20 gives 20 and a
        // limit of 1000 gives 500.
        if (const auto* v = o.if_contains("limit"); v && v->is_int64() && v->get_int64() > 0)
            options.limit = std::min(options.limit, static_cast<std::size_t>(v->get_int64()));
    } else {
        outcome.reply = {415, {{"Content-Type", "text/plain"}}, "Unsupported Media Type"};
        return outcome;
    }

    json::Writer w;
    w.begin_object();
    w.key("env");
    w.begin_object();
    w.key("defaultTimeZone");
    w.string("UTC");
    w.end_object();
    w.key("items");
    w.begin_array();
    // Held over the whole script, so that statements of requests on the same Database do not mix.
    // The error text and the change count are read from the connection after each step and would
    // otherwise tell of another request's work.
    std::lock_guard lock(db.mutex());
    ScriptPlace place;
    Transaction transaction = Transaction::None;  // one session per request, as ORDS gives each
    for (const auto& cut : test::script_statements(script)) {
        std::size_t begin = cut.begin;
        std::size_t end = cut.end;
        // Trimming comes before the line numbers are taken, so that startLine is the first line
        // with text and not a blank one above it.
        while (begin < end && is_space(script[begin]))
            ++begin;
        while (end > begin && is_space(script[end - 1]))
            --end;
        const std::string_view text = std::string_view(script).substr(begin, end - begin);
        if (only_space_and_comments(text)) continue;  // a comment is no statement
        // Recorded as it stands in the script, with the ";" that ended it.
        const bool semicolon = cut.end < script.size() && script[cut.end] == ';';
        // For "select 1 ;" the record runs to the semicolon, blank included; with no semicolon it
        // stops at the trimmed end.
        outcome.statements.push_back(script.substr(begin, (semicolon ? cut.end + 1 : end) - begin));
        place.start_line = line_at(script, begin);
        // `end - 1` cannot fall before `begin`, as an empty text was skipped above.
        place.end_line = line_at(script, end - 1);
        // The transaction check goes first because it may refuse DML, which then never reaches
        // SQLite. Either call writes exactly one element.
        if (!run_transaction_statement(w, place, text, transaction)) run_statement(db, w, place, text, options);
        ++place.id;
    }
    w.end_array();
    w.end_object();
    outcome.reply = json_reply(200, w.take());
    return outcome;
}

}  // namespace qv::fakes
