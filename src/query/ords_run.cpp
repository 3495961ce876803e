/*
 * Builds, sends and reads ORDS calls. Every request goes through send_statement, which chooses a
 * plain SQL or a JSON body by whether there are binds, and tells read_ords_answer which element of
 * the reply to read. ords_execute reads element 0, ords_run puts a transaction around the
 * statement and reads element 1, and ords_fetch_page repeats ords_execute to fill a page. The
 * other functions prepare the URL and the typed binds, derive type labels and families from column
 * metadata, and tell a refusal of binds from other failures.
 */
#include "query/ords_run.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/http/client.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "core/json/writer.hpp"
#include "core/unicode/text.hpp"
#include "query/sql_text.hpp"

namespace qv::query {

namespace {

using unicode::trim_white_space;

// Folds A to Z and leaves other bytes alone whatever the locale, so multi-byte UTF-8 characters
// pass through unchanged.
char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The decimal text of a NUMBER bind as a JSON number token, when the value reads as a finite number
// ("+5", ".5" and "5." included). The digits are kept as they are: no trip through a double.
std::optional<std::string> json_number_text(std::string_view v) {
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    const std::size_t int_start = i;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9')
        ++i;
    std::string_view int_digits = v.substr(int_start, i - int_start);
    std::string_view frac_digits;
    if (i < v.size() && v[i] == '.') {
        const std::size_t frac_start = ++i;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9')
            ++i;
        frac_digits = v.substr(frac_start, i - frac_start);
    }
    // Digits on one side of the point are enough; empty text, a lone sign or a lone point has none
    // and is no number.
    if (int_digits.empty() && frac_digits.empty()) return std::nullopt;
    std::string_view exponent;
    long long exponent_value = 0;  // saturated: only its sign and rough size matter
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        const std::size_t exp_start = i++;
        bool exp_negative = false;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) exp_negative = v[i++] == '-';
        const std::size_t digits_start = i;
        // Stops growing at a million or more, so the result is at most 9999999 and a very long
        // exponent cannot overflow the integer.
        for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
            if (exponent_value < 1000000) exponent_value = exponent_value * 10 + (v[i] - '0');
        if (i == digits_start) return std::nullopt;
        if (exp_negative) exponent_value = -exponent_value;
        exponent = v.substr(exp_start, i - exp_start);
    }
    // The whole text must be used up: "12abc" or "1,5" is refused here.
    if (i != v.size()) return std::nullopt;

    // JSON allows no leading zeros, so "-007.50e3" becomes "-7.50e3"; the last digit stays, so
    // "000" becomes "0".
    while (int_digits.size() > 1 && int_digits.front() == '0')
        int_digits.remove_prefix(1);
    std::string out;
    if (negative) out += '-';
    // JSON wants a digit on both sides of a point: ".5" becomes "0.5", and "5." becomes "5".
    out += int_digits.empty() ? "0" : int_digits;
    if (!frac_digits.empty()) {
        out += '.';
        out += frac_digits;
    }
    out += exponent;

    // Finite as a double? An underflow reads as zero and counts; an overflow does not.
    double value = 0;
    // The double is a range test and is never sent, so a 38-digit number keeps all its digits.
    const auto res = std::from_chars(out.data(), out.data() + out.size(), value);
    // This error code covers both too large and too small, so the decimal magnitude has to tell
    // them apart.
    if (res.ec == std::errc::result_out_of_range) {
        // The decimal magnitude: integer digits, or minus the leading zeros of the fraction.
        long long magnitude = 0;
        if (int_digits.find_first_not_of('0') != std::string_view::npos) {
            magnitude = static_cast<long long>(int_digits.size());
        } else {
            const std::size_t first = frac_digits.find_first_not_of('0');
            magnitude = -static_cast<long long>(first == std::string_view::npos ? frac_digits.size() : first);
        }
        // For "1e400" the magnitude is 1 and the sum 401, an overflow, so it is refused. For
        // "0.001e-400" the sum is -2 - 400 = -402, an underflow, and the token is kept.
        if (magnitude + exponent_value > 0) return std::nullopt;
    } else if (res.ec != std::errc() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return out;
}

const boost::json::value* member(const boost::json::object& o, std::string_view key) {
    const auto it = o.find(key);
    return it == o.end() ? nullptr : &it->value();
}

const boost::json::string* string_member(const boost::json::object& o, std::string_view key) {
    const auto* v = member(o, key);
    return v && v->is_string() ? &v->get_string() : nullptr;
}

// Boost.JSON holds an integer as signed or unsigned 64-bit, so both are tried. An unsigned value
// above INT64_MAX and a double such as 10.0 give no result.
std::optional<std::int64_t> integer_member(const boost::json::object& o, std::string_view key) {
    const auto* v = member(o, key);
    if (!v) return std::nullopt;
    if (v->is_int64()) return v->get_int64();
    if (v->is_uint64() && v->get_uint64() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(v->get_uint64());
    return std::nullopt;
}

ColumnMeta column_from_ords(const boost::json::value& entry) {
    // An entry that is not an object reads as an empty one, which yields a column of type UNKNOWN
    // instead of dropping it and shifting the later columns.
    static const boost::json::object kEmpty;
    const auto& o = entry.is_object() ? entry.get_object() : kEmpty;
    ColumnMeta meta;
    if (const auto* s = string_member(o, "jsonColumnName"))
        meta.name = std::string(*s);
    else if (const auto* c = string_member(o, "columnName"))
        meta.name = std::string(*c);
    if (const auto* s = string_member(o, "columnTypeName"))
        meta.type_name = std::string(*s);
    else if (const auto* c = string_member(o, "columnType"))
        meta.type_name = std::string(*c);
    // An integer precision wins over columnSize. The size is kept in max_len even when the label
    // leaves it out: NUMBER with precision 10 is labelled "NUMBER".
    std::optional<std::int64_t> size = integer_member(o, "precision");
    if (!size) size = integer_member(o, "columnSize");
    meta.max_len = size;
    if (!meta.type_name) {
        meta.type_label = "UNKNOWN";
        meta.family = family::kOther;
        return meta;
    }
    const std::string t = ascii_upper(trim_white_space(*meta.type_name));
    // " varchar2 " with size 20 gives "VARCHAR2(20)"; a missing, zero or negative size gives the
    // bare name.
    auto sized = [&](std::string_view fam) {
        meta.family = fam;
        meta.type_label = size && *size > 0 ? t + "(" + std::to_string(*size) + ")" : t;
    };
    auto plain = [&](std::string_view fam) {
        meta.family = fam;
        meta.type_label = t;
    };
    auto one_of = [&](std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), t) != names.end();
    };
    // Names are compared whole, so "LONG RAW" is not taken for "LONG". TIMESTAMP and INTERVAL
    // match by prefix, because longer forms such as "TIMESTAMP WITH TIME ZONE" belong to the same
    // family.
    if (t.empty())
        plain(family::kOther);
    else if (one_of({"CHAR", "NCHAR", "VARCHAR", "VARCHAR2", "NVARCHAR2", "LONG"}))
        sized(family::kText);
    else if (t == "RAW")
        sized(family::kBinary);
    else if (one_of({"LONG RAW", "ROWID", "UROWID"}))
        plain(family::kBinary);
    else if (one_of({"NUMBER", "FLOAT", "INTEGER", "DECIMAL", "BINARY_FLOAT", "BINARY_DOUBLE"}))
        plain(family::kNumber);
    else if (t == "DATE")
        plain(family::kDate);
    else if (one_of({"CLOB", "NCLOB", "BLOB", "BFILE"}))
        plain(family::kLob);
    else if (t.starts_with("TIMESTAMP"))
        plain(family::kTimestamp);
    else if (t.starts_with("INTERVAL"))
        plain(family::kInterval);
    else
        plain(family::kOther);
    return meta;
}

}  // namespace

namespace text {

std::string ords_call_failed(std::uint16_t status, std::string_view body) {
    return "ORDS call failed (" + std::to_string(status) + "): " + http::text::body_snippet(body, 500);
}

std::string ords_binds_refused(std::uint16_t status) {
    return "This ORDS endpoint refused the bind parameters (" + std::to_string(status) +
           "). Autonomous Database connections take binds only if the endpoint's SQL service accepts them \u2014 "
           "put the values into the statement itself, or clear the parameter panel, and run it again.";
}

}  // namespace text

namespace {

// Sends the statement (or script) and reads the element `read_item` of the answer's "items".
Result<OrdsAnswer> send_statement(const connections::Connection& connection, std::string_view statement,
                                  const std::vector<QueryParam>& params, std::size_t read_item) {
    auto url = ords_sql_url(connection);
    // A base URL that cannot be used fails here, before anything is sent.
    if (!url) return fail(url.error());
    http::Request request;
    request.method = "POST";
    request.url = std::move(*url);
    request.verify_certificates = !connection.allow_invalid_certs;
    request.headers = {
        {"Authorization", http::basic_authorization(connection.username, connection.password)},
        {"Accept", "application/json"},
    };
    if (params.empty()) {
        request.headers.push_back({"Content-Type", "application/sql"});
        request.body = terminate_statement(statement);
    } else {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = ords_bind_request_body(statement, params);
    }

    auto response = http::send(request);
    if (!response) return fail(response.error().text());
    // This has to come before the range test below, which would report a 3xx status as a plain
    // failed call.
    if (response->is_redirect()) return fail(http::text::redirected(response->status));
    const std::string body = http::lossy_utf8(std::move(response->body));
    if (response->status < 200 || response->status > 299) {
        // The advice about binds makes sense only when some were sent; otherwise the status and a
        // piece of the body are reported.
        if (!params.empty() && ords_refused_binds(response->status, body))
            return fail(text::ords_binds_refused(response->status));
        return fail(text::ords_call_failed(response->status, body));
    }
    auto answer = read_ords_answer(body, read_item);
    if (!answer) return fail(std::string(text::kNotJson) + answer.error());
    return answer;
}

// The statements sent around an assistant's one: a read-only transaction begun before it and ended after.
constexpr std::string_view kBeginReadOnly = "set transaction read only;\n";
// The leading newline gives the rollback a line of its own, so a line comment at the end of the
// statement cannot swallow it.
constexpr std::string_view kEndReadOnly = "\nrollback;";
// Must match the number of statements in the two texts above, since ords_run subtracts it from the
// count of answered statements.
constexpr std::size_t kWrappingStatements = 2;

}  // namespace

Result<OrdsAnswer> ords_execute(const connections::Connection& connection, std::string_view statement,
                                const std::vector<QueryParam>& params) {
    return send_statement(connection, statement, params, 0);
}

Result<OrdsAnswer> ords_run(const connections::Connection& connection, std::string_view statement,
                            const std::vector<QueryParam>& params) {
    const std::string script = std::string(kBeginReadOnly) + terminate_statement(statement) + std::string(kEndReadOnly);
    // Element 0 answers "set transaction", so the caller's statement is element 1.
    auto answer = send_statement(connection, script, params, 1);
    if (!answer) return answer;
    // A complete run gives at least three elements. The test also keeps the unsigned subtraction
    // below from reaching zero or wrapping.
    if (answer->statement_count <= kWrappingStatements) return fail(text::kReadOnlyNotRun);
    // What the caller sent: one statement unless it held more (which the caller refuses as such).
    answer->statement_count -= kWrappingStatements;
    // With one statement left, a refusal outside element 1 can come only from the two wrapping
    // statements. With more, it may belong to the caller's own extra ones, so the answer goes back
    // with its count.
    if (answer->statement_count == 1 && answer->other_error)
        return fail(std::string(text::kReadOnlyRefused) + *answer->other_error);
    return answer;
}

Result<OrdsAnswer> ords_fetch_page(const connections::Connection& connection, std::string_view query,
                                   const std::vector<QueryParam>& params, std::int64_t offset, std::int64_t count) {
    // At least one row is wanted, so a negative count does not turn into a huge unsigned target.
    const auto wanted = static_cast<std::size_t>(count >= 1 ? count : 1);
    auto page = ords_execute(connection, paged_sql(query, offset, count), params);
    if (!page || page->error) return page;
    // Each round asks only for the rows still missing, so a row cap on the server never ends the page
    // early; an answer without rows ends the loop, whatever it says about more.
    while (page->has_more && !page->items.empty() && page->items.size() < wanted) {
        // With offset 0, count 50 and 20 rows in so far, the next round asks for 30 rows from
        // offset 20.
        const std::size_t got = page->items.size();
        auto more = ords_execute(
            connection,
            paged_sql(query, offset + static_cast<std::int64_t>(got), static_cast<std::int64_t>(wanted - got)), params);
        if (!more || more->error) return more;
        if (more->items.empty()) break;
        // Only the rows are merged; the columns and other fields stay those of the first answer.
        page->items.append(more->items);
        // The latest reply decides whether more rows exist; keeping the first flag would leave the
        // page claiming more after the last row.
        page->has_more = more->has_more;
    }
    return page;
}

Result<std::string> ords_sql_url(const connections::Connection& connection) {
    auto base = http::base_for_request(connection.base_url);
    if (!base) return fail(base.error().text());
    std::string_view schema = trim_white_space(connection.atp_schema);
    // White space is already gone, so the slashes are at the very ends: " /hr/ " becomes "hr" and
    // the path "/ords/hr/_/sql".
    while (!schema.empty() && schema.front() == '/')
        schema.remove_prefix(1);
    while (!schema.empty() && schema.back() == '/')
        schema.remove_suffix(1);
    return base->under("/ords/" + http::percent_encode_segment(schema) + "/_/sql");
}

// The type is matched without regard to case, and a type other than DATE or NUMBER is sent as
// VARCHAR2.
OrdsBind atp_bind_object(const QueryParam& param) {
    OrdsBind bind;
    bind.name = param.name;
    const std::string type = ascii_upper(param.param_type);
    if (type == "DATE") {
        bind.data_type = "DATE";
        bind.value = param.value;
    } else if (type == "NUMBER") {
        bind.data_type = "NUMBER";
        if (auto number = json_number_text(trim_white_space(param.value))) {
            bind.value = std::move(*number);
            bind.number = true;
        } else {
            // Text that is no finite number still goes out typed as NUMBER, but as a JSON string
            // holding the original, untrimmed value.
            bind.value = param.value;
        }
    } else {
        bind.data_type = "VARCHAR2";
        bind.value = param.value;
    }
    return bind;
}

std::vector<OrdsBind> ords_binds(const std::vector<QueryParam>& params) {
    std::vector<OrdsBind> binds;
    binds.reserve(params.size());
    for (const auto& p : params)
        binds.push_back(atp_bind_object(p));
    return binds;
}

std::string ords_bind_request_body(std::string_view statement, const std::vector<QueryParam>& params) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("binds");
    w.begin_array();
    for (const auto& bind : ords_binds(params)) {
        w.begin_object();
        w.key("data_type");
        w.string(bind.data_type);
        w.key("name");
        w.string(bind.name);
        w.key("value");
        // A number is written unquoted exactly as json_number_text built it, which is why that
        // function must return a valid JSON token; everything else is quoted as a string.
        if (bind.number)
            w.raw(bind.value);
        else
            w.string(bind.value);
        w.end_object();
    }
    w.end_array();
    w.key("statementText");
    w.string(terminate_statement(statement));
    w.end_object();
    return w.take();
}

std::vector<ColumnMeta> column_meta_from_ords(const std::vector<boost::json::value>& metadata) {
    std::vector<ColumnMeta> columns;
    columns.reserve(metadata.size());
    for (const auto& entry : metadata)
        columns.push_back(column_from_ords(entry));
    return columns;
}

bool ords_refused_binds(std::uint16_t status, std::string_view body) {
    // These statuses count as a refusal whatever the body says. The caller checks first that binds
    // were sent.
    if (status == 400 || status == 405 || status == 406 || status == 415) return true;
    // For other statuses the body decides. It is lowercased first, so an error that quotes the
    // request's "statementText" field matches in any case.
    std::string lower(body);
    std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
    return lower.find("statementtext") != std::string::npos ||
           lower.find("unsupported media type") != std::string::npos;
}

}  // namespace qv::query
