/*
 * Runs a statement over ORDS as an HTTP POST and turns the reply into an OrdsAnswer or a failure
 * text. ords_execute makes the whole round trip: it builds the request, sends it, sorts out
 * redirects and error statuses, then parses the body. ords_fetch_page calls it with a moving
 * offset and gathers the rows in the first answer.
 */
#include "query/ords_client.hpp"

#include "core/http/client.hpp"
#include "core/http/encoding.hpp"
#include "core/http/remote_texts.hpp"
#include "query/ords_text.hpp"

namespace qv::query {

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

Result<OrdsAnswer> ords_execute(const connections::Connection& connection, std::string_view statement,
                                const std::vector<QueryParam>& params) {
    http::Request request;
    request.method = "POST";
    request.url = ords_sql_url(connection);
    request.verify_certificates = !connection.allow_invalid_certs;
    request.headers = {
        {"Authorization", http::basic_authorization(connection.username, connection.password)},
        {"Accept", "application/json"},
    };
    // Without binds the statement itself is the body; binds need the JSON form, which carries the
    // statement and its values together.
    if (params.empty()) {
        request.headers.push_back({"Content-Type", "application/sql"});
        request.body = terminate_statement(statement);
    } else {
        request.headers.push_back({"Content-Type", "application/json"});
        request.body = ords_bind_request_body(statement, params);
    }

    auto response = http::send(request);
    if (!response) return fail(response.error().text());
    // Tested before the status range, where a 3xx status would end in the generic call-failed
    // text.
    if (response->is_redirect()) return fail(http::text::redirected(response->status));
    const std::string body = http::lossy_utf8(std::move(response->body));
    if (response->status < 200 || response->status > 299) {
        if (!params.empty() && ords_refused_binds(response->status, body))
            return fail(text::ords_binds_refused(response->status));
        return fail(text::ords_call_failed(response->status, body));
    }
    auto answer = read_ords_answer(body);
    if (!answer) return fail(std::string(text::kNotJson) + answer.error());
    return answer;
}

Result<OrdsAnswer> ords_run(const connections::Connection& connection, std::string_view statement,
                            const std::vector<QueryParam>& params) {
    return ords_execute(connection, statement, params);
}

Result<OrdsAnswer> ords_fetch_page(const connections::Connection& connection, std::string_view query,
                                   const std::vector<QueryParam>& params, std::int64_t offset, std::int64_t count) {
    // A count below 1 means one wanted row, which also keeps a negative from becoming a huge
    // unsigned target.
    const auto wanted = static_cast<std::size_t>(count >= 1 ? count : 1);
    auto page = ords_execute(connection, paged_sql(query, offset, count), params);
    if (!page || page->error) return page;
    // Each round asks only for the rows still missing, so a row cap on the server never ends the page
    // early; an answer without rows ends the loop, whatever it says about more.
    while (page->has_more && !page->items.empty() && page->items.size() < wanted) {
        // For offset 100 and count 500 with replies of 200 rows, the rounds ask for (100, 500),
        // (300, 300) and (500, 100).
        const std::size_t got = page->items.size();
        auto more = ords_execute(
            connection,
            paged_sql(query, offset + static_cast<std::int64_t>(got), static_cast<std::int64_t>(wanted - got)), params);
        // A failed or refused later round replaces the whole result, so a partly filled page is
        // not passed off as complete.
        if (!more || more->error) return more;
        if (more->items.empty()) break;
        page->items.append(more->items);
        page->has_more = more->has_more;
    }
    return page;
}

}  // namespace qv::query
