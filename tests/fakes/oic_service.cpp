// The Integration Cloud stand-in's answers: listings paged by limit and offset, single resources by their
// percent-encoded segment, and the faults that stand in for an instance answering badly.
#include "fakes/oic_service.hpp"

#include <boost/json.hpp>
#include <optional>

#include "core/zip/zip.hpp"
#include "fakes/services.hpp"
#include "oic/worked_flow.hpp"

namespace qv::fakes {

namespace {

namespace json = boost::json;

// Takes either letter case. A result of -1 marks a character that is no hex digit; `decode` tests
// for it before it uses a value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoded (a malformed escape stays as it is); `plus` also turns "+" into a blank, as in a query.
std::string decode(std::string_view text, bool plus) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and valid before anything is consumed, so "%4" at the end or
        // "%zz" passes through literally.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
            // For "%7C" this is 7 * 16 + 12 = 124, the "|" between code and version in an
            // integration's id. The index then skips the two digits, and the loop steps over the
            // last character of the escape.
            out += static_cast<char>(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
            i += 2;
        } else {
            out += plus && text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// The decoded value of the query pair `name`; none when it is not there.
std::optional<std::string> query_value(const RecordedRequest& request, std::string_view name) {
    // The query is cut at "&" and "=" before anything is decoded, so an encoded %26 or %3D stays
    // part of its value. Where a name occurs twice, the first pair wins.
    const std::size_t mark = request.target.find('?');
    if (mark == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(request.target).substr(mark + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // A pair without "=" counts as present with an empty value, which callers can tell from a
        // name that is not there.
        if (decode(pair.substr(0, eq), true) == name)
            return eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true);
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

// Anything but plain digits, such as "-1", "1.5" or an empty value, gives the fallback instead of
// an error.
std::size_t number_or(const std::optional<std::string>& text, std::size_t fallback) {
    if (!text || text->empty() || text->find_first_not_of("0123456789") != std::string::npos) return fallback;
    return static_cast<std::size_t>(std::stoull(*text));
}

// The value of `name:'…'` inside a filter such as {code:'X',status:'Y'}; none when the part is missing.
std::optional<std::string> filter_part(std::string_view filter, std::string_view name) {
    const std::string opening = std::string(name) + ":'";
    const std::size_t at = filter.find(opening);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + opening.size();
    // In {code:'O'Neil',status:'Y'} the first quote found is followed by "N", so the search moves
    // on to the one before the comma and the value is O'Neil. A quote that ends the filter closes
    // the value too.
    std::size_t end = filter.find("'", start);
    // A quote inside the value is not escaped: the value runs to the quote before "," or "}".
    while (end != std::string_view::npos && end + 1 < filter.size() && filter[end + 1] != ',' && filter[end + 1] != '}')
        end = filter.find("'", end + 1);
    // A value that is never closed counts as absent, so the caller does not filter by it.
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(filter.substr(start, end - start));
}

// The status goes out twice, as the HTTP status and inside the body, so the two always agree.
CannedResponse error_json(unsigned status, std::string_view title, std::string_view detail) {
    return json_reply(status, json::serialize(json::object{{"status", status}, {"title", title}, {"detail", detail}}));
}

// An absent key and a value that is no string both read as empty, so callers can compare without
// checking the type first. Items without an "id" therefore share the key "".
std::string text_of(const json::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// One page of `all` as the instance lists it.
CannedResponse page(const std::vector<json::object>& all, const RecordedRequest& request) {
    // Offset 200 and limit 100 over 250 items give items 200 to 249, and hasMore is false because
    // 300 is not below 250. An offset past the end gives an empty page with hasMore false, not an
    // error. The limit in the request is not capped.
    const std::size_t limit = number_or(query_value(request, "limit"), 100);
    const std::size_t offset = number_or(query_value(request, "offset"), 0);
    json::array items;
    for (std::size_t i = offset; i < all.size() && i < offset + limit; ++i)
        items.push_back(all[i]);
    json::object answer{
        {"items", std::move(items)}, {"hasMore", offset + limit < all.size()}, {"limit", limit}, {"offset", offset}};
    // Taken from the array inside the answer, since `items` has been moved from by now. It counts
    // this page only.
    answer["count"] = answer["items"].get_array().size();
    // The total over all pages is left out unless the request asks for it with exactly "true".
    if (query_value(request, "totalResults") == "true") answer["totalResults"] = all.size();
    return json_reply(200, json::serialize(answer));
}

// The id is built as code|version, for instance ORDER_SYNC|01.02.0000. Stored archives are looked
// up by that same string, and a client has to percent-encode its "|" in a path. People and times
// are fixed, so answers are the same on each run.
json::object make_integration(const std::string& code, const std::string& version, const std::string& name,
                              const std::string& status, const std::string& pattern) {
    return json::object{
        {"id", code + "|" + version},
        {"code", code},
        {"version", version},
        {"name", name},
        {"status", status},
        {"pattern", "ORCHESTRATION"},
        {"patternDescription", pattern},
        {"description", name + " (demo)"},
        {"lockedFlag", false},
        {"createdBy", "casey"},
        {"created", "2026-01-05T09:30:00.000+0000"},
        {"lastUpdatedBy", "dana"},
        {"lastUpdated", "2026-02-11T16:45:12.000+0000"},
        {"links", json::array{json::object{{"href", "/ic/api/integration/v1/integrations/" + code}, {"rel", "self"}}}},
    };
}

// Puts `item` in the place of the one with the same key, or at the end.
template <class T, class Key>
void replace_or_add(std::vector<T>& items, T item, Key key) {
    // A replaced item keeps its position, so the order of a listing and its page borders do not
    // shift. The function returns right after the move because `item` must not be read again.
    for (auto& existing : items) {
        if (key(existing) != key(item)) continue;
        existing = std::move(item);
        return;
    }
    items.push_back(std::move(item));
}

// Builds the export for a lookup without stored bytes: a CSV file inside a ZIP. For ORDER_STATUS
// it begins with the lines "DVM,ORDER_STATUS", "SHOP,ERP" and "new,ENTERED". Fields are joined as
// they are, without quoting, so a name or value with a comma would read as two fields. If the
// archive cannot be written, the result is empty.
std::string default_lookup_export(const OicLookup& lookup) {
    std::string csv = "DVM," + lookup.name + "\n";
    const auto line = [&csv](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            csv += (i ? "," : "") + fields[i];
        csv += "\n";
    };
    line(lookup.columns);
    for (const auto& row : lookup.rows)
        line(row);
    auto archive = zip::write_archive({{lookup.name + ".csv", csv}});
    return archive ? *archive : std::string();
}

// Builds a minimal archive for an integration without a stored one. Its single member is a
// project.xml under a folder named after code and version, such as
// icspackage/project/HELLO_WORLD_01.00.0000/PROJECT-INF/. If writing fails, the result is empty.
std::string default_integration_archive(const json::object& integration) {
    const std::string code = text_of(integration, "code");
    const std::string version = text_of(integration, "version");
    const std::string project = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<icsproject><projectCode>" + code +
                                "</projectCode><projectName>" + text_of(integration, "name") +
                                "</projectName><projectVersion>" + version + "</projectVersion></icsproject>\n";
    auto archive =
        zip::write_archive({{"icspackage/project/" + code + "_" + version + "/PROJECT-INF/project.xml", project}});
    return archive ? *archive : std::string();
}

// Packs the members of the worked flow in the order they are given, so this archive holds a whole
// flow where the generated one holds just a project.xml. Empty if writing fails.
std::string worked_flow_archive() {
    std::vector<zip::Member> members;
    for (auto& [name, bytes] : test::worked_flow_members())
        members.push_back({std::move(name), std::move(bytes)});
    auto archive = zip::write_archive(members);
    return archive ? *archive : std::string();
}

}  // namespace

OicService::OicService() {
    // The order matters: the lock below is set by position. ORDER_SYNC has three versions, so a
    // filter by its code finds three items, and its versions run newest first while those of
    // INVOICE_IMPORT run oldest first.
    integrations_ = {
        make_integration("HELLO_WORLD", "01.00.0000", "Hello World", "ACTIVATED", "App Driven Orchestration"),
        make_integration("ORDER_SYNC", "01.02.0000", "Order Sync", "ACTIVATED", "App Driven Orchestration"),
        make_integration("ORDER_SYNC", "01.01.0000", "Order Sync", "CONFIGURED", "App Driven Orchestration"),
        make_integration("ORDER_SYNC", "01.00.0000", "Order Sync", "INPROGRESS", "App Driven Orchestration"),
        make_integration("INVOICE_IMPORT", "01.00.0000", "Invoice Import", "CONFIGURED", "Scheduled Orchestration"),
        make_integration("INVOICE_IMPORT", "02.00.0000", "Invoice Import", "ACTIVATED", "Scheduled Orchestration"),
    };
    // The key must match the integration's id to the letter. The other integrations have no entry
    // and get a generated archive.
    archives_["ORDER_SYNC|01.02.0000"] = worked_flow_archive();
    // Position 1 is ORDER_SYNC 01.02.0000, the version that also has the stored archive and the
    // demo runs.
    integrations_[1]["lockedFlag"] = true;
    integrations_[1]["lockedBy"] = "casey";
    integrations_[1]["lockedDate"] = "2026-03-01T08:00:00.000+0000";
    // Name, description, column names, then the rows; each row holds one value per column in the
    // same order.
    lookups_ = {
        {"ORDER_STATUS",
         "Order status codes between the shop and ERP",
         {"SHOP", "ERP"},
         {{"new", "ENTERED"}, {"paid", "BOOKED"}, {"shipped", "CLOSED"}}},
        {"CURRENCY_MAP", "Currencies", {"ISO", "ERP", "SYMBOL"}, {{"EUR", "EUR", "\xE2\x82\xAC"}, {"USD", "USD", "$"}}},
        {"REGION_MAP", "Regions", {"COUNTRY", "REGION"}, {{"DE", "EU"}, {"US", "AMER"}}},
    };
    // Exported bare, as older instances send them: a CSV file and a domain value map document.
    lookup_exports_["CURRENCY_MAP"] = "DVM,CURRENCY_MAP\nISO,ERP,SYMBOL\nEUR,EUR,\xE2\x82\xAC\nUSD,USD,$\n";
    // These bytes are sent as they stand and are not derived from the lookup above, so a change to
    // its rows has to be made here as well.
    lookup_exports_["REGION_MAP"] =
        R"(<?xml version="1.0" encoding="UTF-8"?><dvm name="REGION_MAP"><columns><column name="COUNTRY"/>)"
        R"(<column name="REGION"/></columns><rows><row><cell>DE</cell><cell>EU</cell></row>)"
        R"(<row><cell>US</cell><cell>AMER</cell></row></rows></dvm>)";
    // The adapter type comes in three shapes: an object with a display name, a bare string, and an
    // object with nothing but a type. Only the first connection says who created it and when, so a
    // reader has to cope with absent fields.
    connections_ = {
        json::object{
            {"id", "ERP_CLOUD"},
            {"name", "ERP Cloud"},
            {"status", "CONFIGURED"},
            {"adapterType", json::object{{"name", "erp"}, {"displayName", "Oracle ERP Cloud"}, {"type", "PREBUILT"}}},
            {"createdBy", "casey"},
            {"createdDate", "2025-11-02T10:00:00.000+0000"}},
        json::object{{"id", "SHOP_REST"}, {"name", "Shop REST"}, {"status", "CONFIGURED"}, {"adapterType", "REST"}},
        json::object{{"id", "ATP_DB"},
                     {"name", "Orders database"},
                     {"status", "INPROGRESS"},
                     {"adapterType", json::object{{"type", "ATP"}}}},
    };
    // Both runs belong to ORDER_SYNC 01.02.0000 and differ in id, status, duration and the value
    // of the primary tracking. The second tracking, shop = web, is the same in both.
    const auto run = [](std::string id, std::string status, json::value duration, std::string primary) {
        return json::object{
            {"id", std::move(id)},
            {"integrationId", "ORDER_SYNC"},
            {"integrationName", "Order Sync"},
            {"integrationVersion", "01.02.0000"},
            {"status", std::move(status)},
            {"creationDate", "2026-03-02T07:15:00.000+0000"},
            {"lastTrackedTime", "2026-03-02T07:15:02.000+0000"},
            {"duration", std::move(duration)},
            {"hasRecoverableFaults", false},
            {"invokedBy", "casey"},
            {"trackings",
             json::array{json::object{{"name", "orderId"}, {"primary", true}, {"value", std::move(primary)}},
                         json::object{{"name", "shop"}, {"primary", false}, {"value", "web"}}}}};
    };
    instances_ = {run("run-1001", "COMPLETED", 1234, "ORD-1"), run("run-1002", "FAILED", 87, "ORD-2")};
    // Position 1 is the failed run, run-1002; the flag is false for the completed one.
    instances_[1]["hasRecoverableFaults"] = true;
}

// The "/" after the root is required, so a path that merely begins with the same characters, such
// as the root followed by a digit, is not taken. `answer` cuts the root off without checking again
// and therefore counts on this test having passed.
bool OicService::serves(std::string_view path) {
    return path == kOicApiRoot || path.starts_with(std::string(kOicApiRoot) + "/");
}

// The kind of fault and its body size change under one lock, so no request sees the new fault with
// the old size. The size matters only for the Unauthorized and NotFound bodies. The fault stays on
// until it is set to None.
void OicService::set_fault(OicFault fault, std::size_t fault_body_bytes) {
    std::lock_guard lock(mutex_);
    fault_ = fault;
    fault_body_bytes_ = fault_body_bytes;
}

// Affects the integrations listing alone; the listing of runs goes on taking q.
void OicService::set_refuse_q(bool on) {
    std::lock_guard lock(mutex_);
    refuse_q_ = on;
}

// Replaces the whole list, the demo integrations included, while stored archives and submitted
// jobs stay. The items are built before the lock is taken, so requests wait only for the final
// swap.
void OicService::set_integration_count(std::size_t count) {
    std::vector<json::object> generated;
    generated.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        // Pads to five digits, so 42 becomes "00042" and the code CODE_00042. Longer numbers stay
        // as they are.
        n.insert(0, n.size() < 5 ? 5 - n.size() : 0, '0');
        // Every third item, starting with the first, is CONFIGURED: of ten items, 0, 3, 6 and 9
        // are, and the other six are ACTIVATED.
        generated.push_back(make_integration("CODE_" + n, "01.00.0000", "Integration " + n,
                                             i % 3 ? "ACTIVATED" : "CONFIGURED", "App Driven Orchestration"));
    }
    std::lock_guard lock(mutex_);
    integrations_ = std::move(generated);
}

// A new version of a known code has another id, so it is added beside the old one instead of
// replacing it.
void OicService::put_integration(json::object integration) {
    std::lock_guard lock(mutex_);
    replace_or_add(integrations_, std::move(integration), [](const json::object& i) { return text_of(i, "id"); });
}

// The id is not checked here. The archive is served once an integration with that id is in the
// list; until then the request gets 404.
void OicService::put_integration_archive(const std::string& id, std::string archive) {
    std::lock_guard lock(mutex_);
    archives_[id] = std::move(archive);
}

// An export already stored under this name stays in force, so replacing CURRENCY_MAP changes its
// columns and rows but not the bytes of its archive. Those change through `put_lookup_export`.
void OicService::put_lookup(OicLookup lookup) {
    std::lock_guard lock(mutex_);
    replace_or_add(lookups_, std::move(lookup), [](const OicLookup& l) { return l.name; });
}

void OicService::put_lookup_export(const std::string& name, std::string bytes) {
    std::lock_guard lock(mutex_);
    lookup_exports_[name] = std::move(bytes);
}

// Returns a copy made under the lock, so a test can go through the jobs while the server takes new
// ones.
std::vector<OicSubmittedJob> OicService::submitted_jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

// A status of 0 means that the fault does not concern this request, and `answer` then goes on as
// usual. The method reads the fault settings without locking, because its caller already holds the
// mutex.
CannedResponse OicService::fault_answer(const RecordedRequest& request) const {
    // Repeats the words until the size is reached, then cuts to it exactly: 20 bytes of
    // "Unauthorized. " become "Unauthorized. Unauth". Size 0 gives an empty body.
    const auto long_body = [this](std::string_view words) {
        std::string body;
        while (body.size() < fault_body_bytes_)
            body += words;
        body.resize(fault_body_bytes_);
        return body;
    };
    switch (fault_) {
        case OicFault::None:
            break;
        // Status 200 with a sign-in page: the status alone looks like success, and a client can
        // tell only by the media type or the body.
        case OicFault::Html:
            return {200,
                    {{"Content-Type", "text/html; charset=utf-8"}},
                    "<!DOCTYPE html><html><body><form>Sign in to Oracle Integration</form></body></html>"};
        // Announces JSON but sends nothing, which a parser has to refuse; the 204 below is the
        // proper way to send no body.
        case OicFault::EmptyBody:
            return {200, {{"Content-Type", "application/json"}}, ""};
        case OicFault::NoContent:
            return {204, {}, ""};
        case OicFault::Redirect:
            return {302, {{"Location", std::string(kOicRedirectLocation)}}, ""};
        case OicFault::RedirectNoLocation:
            return {302, {}, ""};
        case OicFault::Unauthorized:
            return {401, {{"Content-Type", "text/plain"}}, long_body("Unauthorized. ")};
        case OicFault::NotFound:
            return {404, {{"Content-Type", "text/plain"}}, long_body("Resource not found. ")};
        case OicFault::ServerError:
            // The bytes are deliberately not valid UTF-8: one that can never occur, a lead byte
            // without its continuation, and a three-byte sequence cut short. A client that shows
            // this text must get by without decoding it strictly.
            return {500, {{"Content-Type", "text/plain"}}, "Internal \xFF error \xC3\x28 in \xE2\x82 flow"};
        case OicFault::EndlessPages: {
            const std::string path = request.path();
            // Each listing answers with no items but hasMore true, whatever the offset, so a
            // client that pages until hasMore turns false would never stop. Single resources are
            // still answered normally.
            const bool listing = path.ends_with("/integrations") || path.ends_with("/lookups") ||
                                 path.ends_with("/connections") || path.ends_with("/monitoring/instances");
            if (listing) return json_reply(200, R"({"items":[],"hasMore":true,"count":0})");
            break;
        }
    }
    return {0, {}, ""};
}

CannedResponse OicService::answer(const RecordedRequest& request) {
    // Held for the whole request. The methods called below read the lists without locking, and the
    // reference an integration lookup keeps into its list stays valid until the answer is built.
    std::lock_guard lock(mutex_);
    // Faults come before routing, so they also strike unknown paths and submitted jobs.
    if (fault_ != OicFault::None) {
        CannedResponse faulty = fault_answer(request);
        if (faulty.status != 0) return faulty;
    }
    const std::string path = request.path();
    // A view into `path`, as is `tail` below, so `path` has to outlive both.
    std::string_view rest = std::string_view(path).substr(kOicApiRoot.size());
    // The resource, then the segment after it (percent-decoded) and whatever follows that.
    const auto split = [&rest](std::string_view collection, std::string& segment, std::string_view& tail) {
        // For "/integrations/ORDER_SYNC%7C01.02.0000/archive" the segment becomes
        // "ORDER_SYNC|01.02.0000" and the tail "/archive". The next "/" is looked for before
        // decoding, so an encoded %2F stays inside the segment. A path that ends right after the
        // "/" has no segment and does not match.
        if (!rest.starts_with(collection)) return false;
        std::string_view after = rest.substr(collection.size());
        if (after.empty() || after.front() != '/') return false;
        after.remove_prefix(1);
        const std::size_t slash = after.find('/');
        segment = decode(after.substr(0, slash), false);
        tail = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
        return !segment.empty();
    };
    const bool get = request.method == "GET";
    std::string segment;
    std::string_view tail;
    // The listings match the path exactly. Another method on one of them finds no segment to split
    // off and ends at the 404 below.
    if (rest == "/integrations" && get) return integrations(request);
    if (rest == "/lookups" && get) return lookups(request);
    if (rest == "/connections" && get) return page(connections_, request);
    if (rest == "/monitoring/instances" && get) return instances(request);
    // The one branch without a check for GET, because jobs are submitted by POST; `integration`
    // answers 405 itself for what it does not take.
    if (split("/integrations", segment, tail)) return integration(segment, tail, request);
    if (split("/lookups", segment, tail) && get) return lookup(segment, tail);
    if (split("/monitoring/instances", segment, tail) && get) return instance(segment, tail);
    return error_json(404, "Not Found", "No resource at " + path);
}

CannedResponse OicService::integrations(const RecordedRequest& request) const {
    const auto q = query_value(request, "q");
    if (!q) return page(integrations_, request);
    // Comes after the case without q, so a plain listing still works while filters are refused.
    if (refuse_q_) return error_json(400, "Bad Request", "The query parameter q is not supported");
    // Only the code part counts; a status in the filter is ignored, and a filter without a code
    // lets the whole list through.
    const auto code = filter_part(*q, "code");
    std::vector<json::object> matching;
    for (const auto& integration : integrations_)
        if (!code || text_of(integration, "code") == *code) matching.push_back(integration);
    // Filtering comes before paging, so offset, hasMore and the total refer to the matching items.
    return page(matching, request);
}

CannedResponse OicService::integration(const std::string& id, std::string_view rest, const RecordedRequest& request) {
    const json::object* found = nullptr;
    for (const auto& integration : integrations_)
        if (text_of(integration, "id") == id) found = &integration;
    // Checked before path and method, so an unknown id gets 404 whatever is asked of it.
    if (!found) return error_json(404, "Not Found", "Integration " + id + " was not found");
    if (rest.empty() && request.method == "GET") return json_reply(200, json::serialize(*found));
    if (rest == "/archive" && request.method == "GET") {
        const auto kept = archives_.find(id);
        return {200,
                {{"Content-Type", "application/octet-stream"}},
                kept != archives_.end() ? kept->second : default_integration_archive(*found)};
    }
    if (rest == "/schedule/jobs" && request.method == "POST") {
        // Recorded with the body as sent and before it is parsed, so a test can look at a
        // malformed body too. The number is taken after the job is added, so the first one is
        // job-1.
        jobs_.push_back({id, request.body});
        json::object job{{"id", "job-" + std::to_string(jobs_.size())}, {"status", "SUBMITTED"}, {"integration", id}};
        // With an error code the parser reports a bad body instead of throwing. Such a job is
        // still answered as submitted, just without parameter values.
        boost::system::error_code ec;
        if (auto body = json::parse(request.body, ec); !ec && body.is_object())
            if (const auto* values = body.get_object().if_contains("parameterValues")) job["parameterValues"] = *values;
        return json_reply(200, json::serialize(job));
    }
    // Also the answer to a GET on a path below the integration that is not served.
    return error_json(405, "Method Not Allowed", request.method + " " + request.path());
}

// Columns and rows are left out here; a client gets the columns from the single lookup and the
// rows from its archive.
CannedResponse OicService::lookups(const RecordedRequest& request) const {
    std::vector<json::object> items;
    for (const auto& lookup : lookups_)
        items.push_back(json::object{{"name", lookup.name},
                                     {"description", lookup.description},
                                     {"createdBy", "casey"},
                                     {"lastUpdatedDate", "2026-01-20T12:00:00.000+0000"}});
    return page(items, request);
}

CannedResponse OicService::lookup(const std::string& name, std::string_view rest) const {
    for (const auto& lookup : lookups_) {
        if (lookup.name != name) continue;
        // Stored bytes win over a generated export. They may be a bare CSV or XML file, so the
        // media type does not promise a ZIP.
        if (rest == "/archive") {
            const auto kept = lookup_exports_.find(name);
            return {200,
                    {{"Content-Type", "application/octet-stream"}},
                    kept != lookup_exports_.end() ? kept->second : default_lookup_export(lookup)};
        }
        // An unknown path below a known lookup leaves the loop and gets the same 404 as an unknown
        // name.
        if (!rest.empty()) break;
        json::array columns;
        for (const auto& column : lookup.columns)
            columns.push_back(json::string(column));
        return json_reply(200, json::serialize(json::object{{"name", lookup.name},
                                                            {"description", lookup.description},
                                                            {"columns", std::move(columns)},
                                                            {"rowCount", lookup.rows.size()}}));
    }
    return error_json(404, "Not Found", "Lookup " + name + " was not found");
}

CannedResponse OicService::instances(const RecordedRequest& request) const {
    std::vector<json::object> matching;
    // Without q the filter is empty, so none of the four parts is found and each run passes.
    const std::string filter = query_value(request, "q").value_or("");
    const auto code = filter_part(filter, "code");
    const auto version = filter_part(filter, "version");
    const auto status = filter_part(filter, "status");
    const auto primary = filter_part(filter, "primaryValue");
    // The parts given must all hold: {code:'ORDER_SYNC',status:'FAILED'} leaves run-1002 alone. A
    // version is compared as text, so it has to be written in full, as in 01.02.0000.
    for (const auto& run : instances_) {
        if (code && text_of(run, "integrationId") != *code) continue;
        if (version && text_of(run, "integrationVersion") != *version) continue;
        if (status && text_of(run, "status") != *status) continue;
        if (primary) {
            bool found = false;
            // Relies on each run having a "trackings" array, as the constructor gives them. With
            // primaryValue ORD-2 this finds run-1002.
            for (const auto& tracking : run.at("trackings").get_array())
                found = found || text_of(tracking.get_object(), "value") == *primary;
            if (!found) continue;
        }
        matching.push_back(run);
    }
    return page(matching, request);
}

CannedResponse OicService::instance(const std::string& id, std::string_view rest) const {
    for (const auto& run : instances_) {
        if (text_of(run, "id") != id) continue;
        if (rest.empty()) return json_reply(200, json::serialize(run));
        // The stream is the same two messages for any known run, whatever its status.
        if (rest == "/activityStream")
            return json_reply(
                200,
                json::serialize(json::object{{"items", json::array{json::object{{"message", "Message received"}},
                                                                   json::object{{"message", "Invoke ERP Cloud"}}}}}));
        // The run is known but the path below it is not, which ends in the same 404 as an unknown
        // id.
        break;
    }
    return error_json(404, "Not Found", "Instance " + id + " was not found");
}

}  // namespace qv::fakes
