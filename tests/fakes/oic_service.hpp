// fakes/oic_service.hpp — the Integration Cloud design-time REST API (/ic/api/integration/v1) as the
// stand-in serves it: integrations (paged, `q` on the code, archives, schedule jobs), lookups with their
// exports, adapter connections, and monitored runs with their activity streams. One handler answers at the stand-in's
// own origin (Basic credentials) and on the design host of its proxy front (the console's session cookie). It starts
// with a small demo instance (ORDER_SYNC in three versions, the active one's archive the worked flow of
// tests/oic/worked_flow.hpp; lookups exported as a ZIP, a bare CSV and a bare DVM document; runs with
// trackings); switches make it answer each way the real one can. Thread-safe.
#pragma once
#include <boost/json/object.hpp>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_oracle.hpp"

namespace qv::fakes {

inline constexpr std::string_view kOicApiRoot = "/ic/api/integration/v1";
// Where a redirecting instance sends the caller: a quote and a non-ASCII byte in it.
inline constexpr std::string_view kOicRedirectLocation =
    "https://login.example.test/sso?next=\"home\"&lang=fran\xC3\xA7";

// How every request is answered while the switch is on.
enum class OicFault {
    None,                // the service itself
    Html,                // 200 with a sign-in page
    EmptyBody,           // 200 with nothing
    NoContent,           // 204
    Redirect,            // 302 to kOicRedirectLocation
    RedirectNoLocation,  // 302 without a Location
    Unauthorized,        // 401, the body `fault_body_bytes` long
    NotFound,            // 404, the body `fault_body_bytes` long
    ServerError,         // 500 whose body is not valid UTF-8
    EndlessPages,        // every listing says hasMore with no items
};

// A schedule job as it was submitted: the integration's id and the POST body as sent.
struct OicSubmittedJob {
    std::string integration;
    std::string body;
};

struct OicLookup {
    std::string name;
    std::string description;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
};

class OicService {
public:
    OicService();  // the demo instance

    static bool serves(std::string_view path);
    // The answer to a request whose path is under the API root; the caller has checked who sent it.
    CannedResponse answer(const RecordedRequest& request);

    void set_fault(OicFault fault, std::size_t fault_body_bytes = 2000);
    // 400 to a listing that filters with `q`, as older instances answer.
    void set_refuse_q(bool on);
    // Replaces the integrations with `count` generated ones (CODE_00000 … in version 01.00.0000).
    void set_integration_count(std::size_t count);
    void put_integration(boost::json::object integration);  // keyed by its `id`
    void put_integration_archive(const std::string& id, std::string archive);
    void put_lookup(OicLookup lookup);
    // The lookup's export as the instance sends it (by default a ZIP of "DVM,<name>", the columns and rows).
    void put_lookup_export(const std::string& name, std::string bytes);
    std::vector<OicSubmittedJob> submitted_jobs() const;

private:
    CannedResponse fault_answer(const RecordedRequest& request) const;
    CannedResponse integrations(const RecordedRequest& request) const;
    CannedResponse integration(const std::string& id, std::string_view rest, const RecordedRequest& request);
    CannedResponse lookups(const RecordedRequest& request) const;
    CannedResponse lookup(const std::string& name, std::string_view rest) const;
    CannedResponse instances(const RecordedRequest& request) const;
    CannedResponse instance(const std::string& id, std::string_view rest) const;

    mutable std::mutex mutex_;
    OicFault fault_ = OicFault::None;
    std::size_t fault_body_bytes_ = 2000;
    bool refuse_q_ = false;
    std::vector<boost::json::object> integrations_;
    std::map<std::string, std::string> archives_;  // integration id → archive
    std::vector<OicLookup> lookups_;
    std::map<std::string, std::string> lookup_exports_;
    std::vector<boost::json::object> connections_;
    std::vector<boost::json::object> instances_;
    std::vector<OicSubmittedJob> jobs_;
};

}  // namespace qv::fakes
