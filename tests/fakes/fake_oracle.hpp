// fakes/fake_oracle.hpp — local stand-ins for the Oracle services, on 127.0.0.1 only: ORDS REST-enabled
// SQL running the statements on SQLite, Fusion REST (an echo resource and list-style collections read
// from the same database's tables), the BI Publisher report service's SOAP endpoint, whose
// operations are handlers put in by the tests, and an Integration Cloud instance's REST API. Every request is recorded;
// switches inject faults. Plain HTTP, or HTTPS with a certificate made at start-up (no client trusts it). As a forward
// proxy it serves the sign-in hosts of fakes/sign_in_hosts.hpp, so a sign-in window reaches nothing else.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::fakes {

class SignInHosts;
class OicService;
class SetupExportService;

using Headers = std::vector<std::pair<std::string, std::string>>;

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    Headers headers;     // in arrival order
    std::string body;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
    std::string path() const;
};

struct CannedResponse {
    unsigned status = 200;
    Headers headers;
    std::string body;
};

// Answers one SOAP operation of the report service: the recorded request in, the answer out.
using SoapHandler = std::function<CannedResponse(const RecordedRequest&)>;

struct FakeOracleOptions {
    std::string db_path = ":memory:";  // the SQLite database behind ORDS and the collections
    // A database that does not exist yet starts with the demo tables (fakes/demo_schema.hpp); an
    // existing file is left as it is. Either way the data dictionary's views are there, over the
    // database's own tables (temporary, so the file is not changed).
    bool demo_schema = false;
    bool tls = false;
    std::uint16_t port = 0;  // 0: any free port
    std::string username = "ADMIN";
    std::string password = "Welcome1";
    // A bearer token Fusion REST and the reports take as `username`, besides the unexpired tokens the pod
    // stand-in issued (as their users); empty: only those.
    std::string token = "fake-sso-token";
    std::string schema = "admin";  // the ORDS schema alias (letter case ignored)
    // runReport runs the program's report only once it and its data model stand in the catalog, as
    // the installer puts them there; off, the report is taken as installed.
    bool require_installed_report = false;
};

class FakeOracle {
public:
    explicit FakeOracle(FakeOracleOptions options = {});
    ~FakeOracle();
    FakeOracle(const FakeOracle&) = delete;
    FakeOracle& operator=(const FakeOracle&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" (or https).
    std::string base_url() const;
    const FakeOracleOptions& options() const;

    // What arrived, oldest first.
    std::vector<RecordedRequest> requests() const;
    // Every statement ORDS and the report's data model received, as sent: each statement of an ORDS script
    // (with the ";" that ended it), the one statement of a report run.
    std::vector<std::string> statements() const;
    void clear_records();
    // Waits until at least `count` requests have arrived (false after `timeout_ms`).
    bool wait_for_requests(std::size_t count, int timeout_ms) const;

    // Runs SQLite statements directly, to seed the database; throws on an error.
    void exec(std::string_view sql);

    // Fault switches.
    void push_canned(CannedResponse response);  // answers the next request instead of the services
    void set_ords_row_cap(std::size_t rows);    // rows per ORDS answer before hasMore (ORDS's 10000)
    void set_refuse_binds(bool on);             // ORDS answers 415 to requests with binds
    void set_gzip(bool on);                     // answers gzip-compressed when the client accepts it
    void set_truncate_body(bool on);            // announces the whole body, sends half, hangs up
    void set_hold(bool on);                     // keeps answers back until `release_held`
    void release_held();
    void set_answer_delay(std::chrono::milliseconds delay);  // every answer goes out this long after its request
    void set_soap_handler(std::string operation, SoapHandler handler);
    // runReport (served by the stand-in's own data model unless a handler is set): the report is
    // missing, as before the program's objects are installed; or reportBytes comes line-wrapped.
    void set_report_missing(bool on);
    void set_wrap_report_bytes(bool on);
    // The catalog (getFolderContents, uploadReportObject, unless a handler is set): uploads refused
    // with "Security violation"; an object put in place directly, as if imported earlier.
    void set_refuse_uploads(bool on);
    void put_catalog_object(const std::string& path, std::string type, std::string archive);

    // The proxy front: a request with an absolute-form target (as a client sends to its proxy) goes to the
    // virtual host it names, these sign-in hosts; an unknown host gets 502 and CONNECT is refused.
    SignInHosts& sign_in_hosts();
    // The Integration Cloud REST API: at this origin for the basic credentials, and on the design host of
    // the proxy front for a signed-in console session.
    OicService& oic_service();
    // The setup-data export resources of the Fusion REST API, and their settings.
    SetupExportService& setup_export_service();

    struct Impl;  // the server itself, defined with it

private:
    std::unique_ptr<Impl> impl_;
};

// The text with "&", "<" and ">" as entities, to stand as an element's text.
std::string xml_text(std::string_view text);

// A SOAP 1.2 fault envelope with `reason` as its text.
std::string soap_fault(std::string_view reason);

}  // namespace qv::fakes
