// fakes/services.hpp — the stand-ins' services behind the server: each turns one recorded request
// into one answer. The server checks credentials and routes; these speak the wire formats.
#pragma once
#include <sqlite3.h>

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_oracle.hpp"

namespace qv::fakes {

// The SQLite database behind ORDS and the Fusion collections. Holds a temporary `dual` table with
// its one row, so the database file is never changed by it.
class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(std::string_view sql);  // throws std::runtime_error with SQLite's message
    sqlite3* handle() { return db_; }
    std::mutex& mutex() { return mutex_; }

private:
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

struct OrdsSettings {
    std::size_t row_cap = 10000;
    bool refuse_binds = false;
};

struct OrdsOutcome {
    CannedResponse reply;
    std::vector<std::string> statements;  // each statement of the script, as it stood there, in order
};

// POST /ords/<schema>/_/sql: a script as "application/sql", or JSON with "statementText" (the script),
// "binds", "offset", "limit" (both for every query of the script).
OrdsOutcome ords_sql(Database& db, const RecordedRequest& request, const OrdsSettings& settings);

// …RestApi/resources/<version>/<resource>: "echo" answers any method with what it received; a table
// of the database answers GET as a collection ("items", "count", "hasMore", "limit", "offset");
// "answers/<kind>" gives one of the other answers of a successful read: "empty" (204, no content type),
// "at-limit" and "over-limit" (JSON of 262144 and 262145 bytes), "html" (a page with 200), "string",
// "number" and "array" (bare JSON values), "not-json" (labelled JSON, cut short), "bytes/<n>" (the n bytes
// of `served_bytes`, up to 512 MiB).
CannedResponse fusion_rest(Database& db, const RecordedRequest& request);

// n bytes that never repeat in step with a transfer's pieces, so a piece lost, doubled or out of place
// shows in the copy.
std::string served_bytes(std::size_t size);

// The report service: the SOAP operation named by the Body's first element goes to its handler; a
// runReport without one goes to `built_in_run_report`.
CannedResponse report_service(const RecordedRequest& request, const std::map<std::string, SoapHandler>& handlers,
                              const SoapHandler& built_in_run_report = {});

// The Oracle error text ("ORA-00942: table or view does not exist", …) for an SQLite message.
std::string ora_message(std::string_view sqlite_message);

// The report service's catalog: objects by absolute path. A user's home folder "/~<user>" always
// exists; any other folder exists while it holds something.
class Catalog {
public:
    struct Object {
        std::string type;   // "xdmz" or "xdoz"
        std::string bytes;  // the archive
    };
    void put(const std::string& path, std::string type, std::string bytes);
    std::optional<Object> get(const std::string& path) const;

    // getFolderContents: the folder's items, or a fault saying it does not exist.
    CannedResponse folder_contents(const RecordedRequest& request, const std::string& user) const;
    // uploadReportObject: stores a well-formed archive under the user's home folder; "Security
    // violation" elsewhere or when `refuse`.
    CannedResponse upload(const RecordedRequest& request, const std::string& user, bool refuse);
    // downloadReportObject: the object's archive in base64, or a fault when there is none.
    CannedResponse download(const RecordedRequest& request) const;
    // deleteReport: removes the object, or the folder with everything in it, under the user's home folder;
    // "false" when nothing stands at the path, "Security violation" outside the home folder.
    CannedResponse remove(const RecordedRequest& request, const std::string& user);
    // Why the report at this path cannot run: it is missing, or its data model reference names no data
    // model in the catalog. None when both are in place.
    std::optional<std::string> report_problem(const std::string& report_path) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Object> objects_;
};

struct ReportSettings {
    std::string username;              // the report lives in this user's folder
    bool report_missing = false;       // as before the program's objects are installed
    bool wrap_base64 = false;          // reportBytes line-wrapped at 76 characters
    const Catalog* catalog = nullptr;  // when set, the report runs only as installed there
    // Told each statement the data model decoded, as it was sent.
    std::function<void(std::string)> record_statement;
};

// runReport of the program's own report: unpacks the report parameters as its data model does, runs
// the statement on SQLite with the binds and the paging window, and answers with the data model's
// column set and row set, base64 inside `reportBytes`. Data set failures are SOAP faults carrying the
// data model's ORA-20001 text.
CannedResponse run_report(Database& db, const RecordedRequest& request, const ReportSettings& settings);

// runReport of any report but the program's own: a canned output per attributeFormat that names the
// report and echoes the parameters received ("xml", "csv", "html", "pdf"; "xlsx" is a binary of
// 2 MiB and one byte, "txt" a text of 204801 bytes); any other format is refused as the service does.
CannedResponse run_other_report(const RecordedRequest& request);

// The data model's output for one page (the text inside its one column), or the ORA- error text.
struct DataModelOutput {
    bool ok = false;
    std::string text;
    std::string statement;  // the decoded statement; empty when it did not decode
};
DataModelOutput run_data_model(Database& db, std::string_view p_qry, std::string_view p_qry1, std::string_view p_qry2,
                               std::string_view p_params, std::string_view p_max_rows, std::string_view p_offset,
                               std::string_view p_page_size);

// A JSON answer with its content type.
CannedResponse json_reply(unsigned status, std::string body);

}  // namespace qv::fakes
