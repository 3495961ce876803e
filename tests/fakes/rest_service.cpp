// The Fusion REST stand-in (an echo resource, collections read from the database's tables and rows created
// in them by POST) and the report service's SOAP endpoint, whose operations the tests put in.
#include <algorithm>
#include <charconv>
#include <memory>
#include <vector>

#include <boost/json.hpp>

#include "core/json/writer.hpp"
#include "fakes/services.hpp"

namespace qv::fakes {

namespace {

// Returns -1 for any other character, by which form_decode tells an escape from a stray percent
// sign.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns "a+b%3Dc" into "a b=c". An escape that is cut short or malformed, such as "%4" at the end
// or "%zz", is kept as it stands.
std::string form_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Splits before it decodes, so an escaped & or = stays inside its name or value. Order and
// repeated names are kept; a name without = gets an empty value.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view target) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto q = target.find('?');
    if (q == std::string_view::npos) return pairs;
    std::string_view rest = target.substr(q + 1);
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        pairs.emplace_back(form_decode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return pairs;
}

// The first pair with this name and a readable number wins. Text that from_chars refuses, such as
// "abc", "-1" or a number too large, is passed over, which can leave the fallback.
std::size_t number_param(const std::vector<std::pair<std::string, std::string>>& pairs, std::string_view name,
                         std::size_t fallback) {
    for (const auto& [k, v] : pairs) {
        std::size_t n = 0;
        if (k == name && std::from_chars(v.data(), v.data() + v.size(), n).ec == std::errc()) return n;
    }
    return fallback;
}

CannedResponse not_found(std::string_view what) {
    json::Writer w;
    w.begin_object();
    w.key("title");
    w.string("Not Found");
    w.key("status");
    w.string("404");
    w.key("detail");
    w.string(what);
    w.end_object();
    return json_reply(404, w.take());
}

// The query goes out as an array of pairs and not as an object, so that order and repeated names
// survive. A listed header that was not sent is written as null.
CannedResponse echo(const RecordedRequest& request) {
    json::Writer w;
    w.begin_object();
    w.key("method");
    w.string(request.method);
    w.key("path");
    w.string(request.path());
    w.key("query");
    w.begin_array();
    for (const auto& [k, v] : query_pairs(request.target)) {
        w.begin_array();
        w.string(k);
        w.string(v);
        w.end_array();
    }
    w.end_array();
    for (const char* name : {"accept", "content-type", "rest-framework-version"}) {
        w.key(name);
        if (auto value = request.header(name))
            w.string(*value);
        else
            w.null();
    }
    w.key("body");
    w.string(request.body);
    w.end_object();
    return json_reply(200, w.take());
}

// …/answers/<kind>: the answers a pod can give to a read that succeeds, beyond JSON objects.
CannedResponse answer_of_kind(std::string_view kind) {
    // A JSON document of exactly `size` bytes: a string member padded to fit.
    const auto json_of_size = [](std::size_t size) {
        // The opening takes 9 bytes and the closing 2, so a size of 262144 leaves 262133 letters.
        // size must be at least 11, or the subtraction wraps round.
        const std::string open = R"({"text":")";
        return open + std::string(size - open.size() - 2, 'x') + "\"}";
    };
    if (kind == "empty") return {204, {}, ""};
    if (kind == "at-limit") return json_reply(200, json_of_size(262144));
    if (kind == "over-limit") return json_reply(200, json_of_size(262145));
    if (kind == "html") return {200, {{"Content-Type", "text/html"}}, "<html><body>Sign in</body></html>"};
    if (kind == "string") return json_reply(200, R"("just text")");
    if (kind == "number") return json_reply(200, "42.5");
    if (kind == "array") return json_reply(200, R"([1,"two",null])");
    if (kind == "not-json") return json_reply(200, R"({"items": [1, 2)");
    // bytes/<n>: a large read, for the benchmarks and the saved-file checks.
    std::size_t size = 0;
    // starts_with comes first because it makes the offset of 6 valid. The number must run to the
    // end of the kind, so "bytes/10x" gets the 404, as does a size above 512 MiB.
    if (kind.starts_with("bytes/") &&
        std::from_chars(kind.data() + 6, kind.data() + kind.size(), size).ptr == kind.data() + kind.size() &&
        size <= (std::size_t{512} << 20))
        return {200, {{"Content-Type", "application/octet-stream"}}, served_bytes(size)};
    return not_found(kind);
}

// Gates the names that go into SQL text: ASCII letters, digits and underscores, with no digit in
// front. A quote cannot pass, so an accepted name cannot end the double quotes put round it.
bool is_plain_identifier(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// Lets unique_ptr finalize a statement on each return path.
struct StmtDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Looks the name up among the tables, then reads one page. It asks for one row more than the
// limit, so that hasMore is known without counting the table.
CannedResponse collection(Database& db, const RecordedRequest& request, std::string_view name) {
    if (!is_plain_identifier(name)) return not_found(std::string(name));
    std::lock_guard lock(db.mutex());
    // Only a table that exists is read, and its name is quoted: the path never becomes SQL.
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE",
                       -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtDeleter> lookup(raw);
    sqlite3_bind_text(lookup.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(lookup.get()) != SQLITE_ROW) return not_found(std::string(name));
    // Copied because SQLite's pointer lasts only while the lookup stays on this row. The lookup
    // ignores case, so this is the table's own spelling and may differ from the path's.
    const std::string table(reinterpret_cast<const char*>(sqlite3_column_text(lookup.get(), 0)));

    const auto pairs = query_pairs(request.target);
    const std::size_t limit = number_param(pairs, "limit", 25);
    const std::size_t offset = number_param(pairs, "offset", 0);
    const std::string sql = "SELECT * FROM \"" + table + "\" LIMIT ?1 OFFSET ?2";
    raw = nullptr;
    sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &raw, nullptr);
    std::unique_ptr<sqlite3_stmt, StmtDeleter> rows(raw);
    // A limit of 25 asks for 26 rows; the 26th is not written, and its arrival sets hasMore.
    sqlite3_bind_int64(rows.get(), 1, static_cast<sqlite3_int64>(limit + 1));
    sqlite3_bind_int64(rows.get(), 2, static_cast<sqlite3_int64>(offset));

    json::Writer w;
    w.begin_object();
    w.key("items");
    w.begin_array();
    std::size_t count = 0;
    bool has_more = false;
    while (sqlite3_step(rows.get()) == SQLITE_ROW) {
        // Tested before the row is written, so a limit of 0 on a table with rows gives no items
        // and hasMore true.
        if (count == limit) {
            has_more = true;
            break;
        }
        ++count;
        w.begin_object();
        for (int c = 0; c < sqlite3_column_count(rows.get()); ++c) {
            w.key(sqlite3_column_name(rows.get(), c));
            // Asked for each cell, since SQLite can hold values of different types in one column.
            switch (sqlite3_column_type(rows.get(), c)) {
                case SQLITE_INTEGER:
                    w.signed_integer(sqlite3_column_int64(rows.get(), c));
                    break;
                case SQLITE_FLOAT:
                    w.floating(sqlite3_column_double(rows.get(), c));
                    break;
                case SQLITE_NULL:
                    w.null();
                    break;
                default:
                    w.string(reinterpret_cast<const char*>(sqlite3_column_text(rows.get(), c)));
            }
        }
        w.end_object();
    }
    w.end_array();
    w.key("count");
    w.unsigned_integer(count);
    w.key("hasMore");
    w.boolean(has_more);
    // These are the values used, not those asked for: an unreadable limit shows as 25.
    w.key("limit");
    w.unsigned_integer(limit);
    w.key("offset");
    w.unsigned_integer(offset);
    w.key("links");
    w.begin_array();
    w.begin_object();
    w.key("rel");
    w.string("self");
    w.key("href");
    w.string(request.path());
    w.key("name");
    w.string(name);
    w.key("kind");
    w.string("collection");
    w.end_object();
    w.end_array();
    w.end_object();
    return {200, {{"Content-Type", "application/vnd.oracle.adf.resourcecollection+json"}}, w.take()};
}

// A POST to a collection creates one row from the body's members (names of existing columns; strings,
// numbers or null) and answers 201 with the body, as the pod answers with the created item. Names are
// plain identifiers and quoted, values bound: the body never becomes SQL.
CannedResponse create_row(Database& db, const RecordedRequest& request, std::string_view name) {
    if (!is_plain_identifier(name)) return not_found(std::string(name));
    boost::system::error_code ec;
    const boost::json::value body = boost::json::parse(request.body, ec);
    // Parsing with an error code keeps malformed JSON from throwing. An empty object is refused
    // because it would leave the INSERT without columns.
    if (ec || !body.is_object() || body.as_object().empty())
        return json_reply(400, R"({"title":"Bad Request","detail":"the body is no JSON object with members"})");
    // Builds two lists of equal length: members ID and NAME give "ID", "NAME" and ?, ?. The
    // binding loop walks the same unchanged object, so each mark gets the value of its own member.
    std::string columns;
    std::string marks;
    for (const auto& member : body.as_object()) {
        if (!is_plain_identifier(member.key()))
            return json_reply(400, R"({"title":"Bad Request","detail":"a member is no attribute"})");
        columns += (columns.empty() ? "\"" : ", \"") + std::string(member.key()) + "\"";
        marks += marks.empty() ? "?" : ", ?";
    }
    std::lock_guard lock(db.mutex());
    const std::string sql = "INSERT INTO \"" + std::string(name) + "\" (" + columns + ") VALUES (" + marks + ")";
    sqlite3_stmt* raw = nullptr;
    // Tables and columns are not looked up beforehand; a name that does not exist fails here and
    // is answered 404 with SQLite's message.
    if (sqlite3_prepare_v2(db.handle(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);  // no such table or column
        return not_found(std::string(name) + ": " + sqlite3_errmsg(db.handle()));
    }
    std::unique_ptr<sqlite3_stmt, StmtDeleter> insert(raw);
    int index = 0;
    for (const auto& member : body.as_object()) {
        const boost::json::value& v = member.value();
        ++index;
        // A null needs no call, since a parameter left unbound is NULL. Booleans, arrays and
        // objects answer 400 before the statement is stepped, so nothing is inserted.
        if (v.is_string())
            sqlite3_bind_text(insert.get(), index, v.as_string().data(), static_cast<int>(v.as_string().size()),
                              SQLITE_TRANSIENT);
        else if (v.is_int64())
            sqlite3_bind_int64(insert.get(), index, v.as_int64());
        else if (v.is_double())
            sqlite3_bind_double(insert.get(), index, v.as_double());
        else if (!v.is_null())
            return json_reply(400, R"({"title":"Bad Request","detail":"a member is no string, number or null"})");
    }
    // A broken constraint shows here, when the row is written, and not at prepare.
    if (sqlite3_step(insert.get()) != SQLITE_DONE)
        return json_reply(400, R"({"title":"Bad Request","detail":"the row was not created"})");
    return {201, {{"Content-Type", "application/vnd.oracle.adf.resourceitem+json"}}, request.body};
}

// The local name of the first element inside the envelope's Body (prefixes dropped).
std::string soap_operation(std::string_view envelope) {
    // Scans the text without an XML parser: a Body that opens with pub:runReport gives runReport.
    // An empty result means no operation, which report_service answers with a fault.
    std::size_t at = 0;
    for (;;) {
        at = envelope.find("Body", at);
        if (at == std::string_view::npos) return {};
        // Takes Body only as a whole tag name, after the bracket or a prefix's colon and before
        // the end of the name, so SoapBody and BodyPart do not match.
        const bool tag_start = at > 0 && (envelope[at - 1] == '<' || envelope[at - 1] == ':');
        const char after = at + 4 < envelope.size() ? envelope[at + 4] : '\0';
        at += 4;
        if (tag_start && (after == '>' || after == ' ' || after == '\t' || after == '\n' || after == '\r')) break;
    }
    at = envelope.find('>', at);
    while (at != std::string_view::npos) {
        at = envelope.find('<', at);
        if (at == std::string_view::npos) return {};
        // Comments ahead of the operation are skipped. One that is not closed sets at to npos,
        // which ends the loop with an empty result.
        if (envelope.substr(at, 4) == "<!--") {
            at = envelope.find("-->", at);
            continue;
        }
        // A closing tag at this point means that the Body holds no element.
        if (at + 1 < envelope.size() && (envelope[at + 1] == '?' || envelope[at + 1] == '/')) return {};
        const auto end = envelope.find_first_of(" \t\r\n/>", at + 1);
        // When the text breaks off inside the name, the name is taken as empty.
        std::string_view name = envelope.substr(at + 1, end == std::string_view::npos ? 0 : end - at - 1);
        const auto colon = name.find(':');
        if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
        return std::string(name);
    }
    return {};
}

}  // namespace

// Quotes are left alone, so the result belongs between tags and not in an attribute.
std::string xml_text(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Escapes the reason itself, so callers pass plain text; entities written beforehand would be
// escaped twice.
std::string soap_fault(std::string_view reason) {
    const std::string escaped = xml_text(reason);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\"><env:Body><env:Fault>"
           "<env:Code><env:Value>env:Receiver</env:Value></env:Code>"
           "<env:Reason><env:Text xml:lang=\"en\">" +
           escaped + "</env:Text></env:Reason></env:Fault></env:Body></env:Envelope>";
}

// Equal sizes give equal bytes, so a test can work out what it should receive. The 251-byte
// pattern is altered by the number of the 64 KiB block: byte 251 is 0, byte 65536 is 25 ^ 1 = 24.
std::string served_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i % 251) ^ (i >> 16));
    return bytes;
}

// Routes by what follows the version: /fscmRestApi/resources/latest/echo/x leaves echo/x, with
// echo as the resource. echo and answers are settled before the method is looked at; other names
// are taken as tables, with GET and POST only and no paths below them.
CannedResponse fusion_rest(Database& db, const RecordedRequest& request) {
    const std::string path = request.path();
    const auto resources = path.find("RestApi/resources/");
    if (resources == std::string::npos) return not_found(path);
    // …/resources/<version>/<resource>[/…]
    std::string_view rest = std::string_view(path).substr(resources + std::string_view("RestApi/resources/").size());
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return not_found(path);
    rest.remove_prefix(slash + 1);
    const std::string_view resource = rest.substr(0, rest.find('/'));
    if (resource == "echo") return echo(request);
    // A path that ends at answers has no slash to step over, and substr would throw past the end.
    // min turns that into an empty kind, which gets a 404.
    if (resource == "answers") return answer_of_kind(rest.substr(std::min(rest.size(), resource.size() + 1)));
    if (resource.size() != rest.size()) return not_found(path);
    if (request.method == "POST") return create_row(db, request, resource);
    if (request.method != "GET") return {405, {{"Content-Type", "text/plain"}}, "Method Not Allowed"};
    return collection(db, request, resource);
}

CannedResponse report_service(const RecordedRequest& request, const std::map<std::string, SoapHandler>& handlers,
                              const SoapHandler& built_in_run_report) {
    const auto soap = [](unsigned status, std::string body) {
        return CannedResponse{status, {{"Content-Type", "application/soap+xml; charset=utf-8"}}, std::move(body)};
    };
    if (request.method != "POST") return {405, {{"Content-Type", "text/plain"}}, "Method Not Allowed"};
    // Searches inside the header, since it may carry parameters such as a charset.
    if (request.header("content-type").value_or("").find("application/soap+xml") == std::string::npos)
        return {415, {{"Content-Type", "text/plain"}}, "Unsupported Media Type"};
    const std::string operation = soap_operation(request.body);
    if (operation.empty()) return soap(500, soap_fault("The request holds no SOAP operation"));
    const auto handler = handlers.find(operation);
    // A handler put in for runReport goes first and so replaces the built-in one. An empty
    // built-in counts as none and leads to the fault below.
    if (handler == handlers.end() && operation == "runReport" && built_in_run_report)
        return built_in_run_report(request);
    if (handler == handlers.end()) return soap(500, soap_fault("The stand-in does not serve " + operation + " yet"));
    return handler->second(request);
}

}  // namespace qv::fakes
