/*
 * Answers the REST calls of a CSV export job from settings and a poll counter, with no real job
 * behind them. serves() decides whether a path belongs here, and answer() relies on that check: it
 * cuts off the base path and routes by the number of segments left. Starting a job zeroes polls_,
 * reads of the process record raise it, and the result record compares it with polls_to_finish.
 * One mutex guards settings, counter and recorded bodies.
 */
#include "fakes/setup_export_service.hpp"

#include "core/codec/base64.hpp"
#include "core/zip/zip.hpp"
#include "fakes/services.hpp"

namespace qv::fakes {

namespace {

constexpr std::string_view kBase = "/fscmRestApi/resources/11.13.18.05/";
constexpr std::string_view kCollections[] = {"setupTaskCSVExports", "setupTaskCSVTemplateExports",
                                             "setupOfferingCSVExports", "setupOfferingCSVTemplateExports"};

// A trailing slash adds no empty piece, but a double slash does: "a//b/" gives "a", "" and "b".
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> out;
    while (!path.empty()) {
        const auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return out;
}

// Gives the decoded value of the first parameter with this name; a missing parameter and an empty
// one look the same. The match includes the "=", so "q" does not find "query=1".
std::string query_value(const RecordedRequest& request, std::string_view name) {
    const auto q = request.target.find('?');
    if (q == std::string::npos) return {};
    std::string_view rest = std::string_view(request.target).substr(q + 1);
    while (!rest.empty()) {
        const std::string_view pair = rest.substr(0, rest.find('&'));
        if (pair.starts_with(std::string(name) + "=")) {
            std::string out;
            const std::string_view value = pair.substr(name.size() + 1);
            for (std::size_t i = 0; i < value.size(); ++i) {
                // Form decoding: "TaskCode%3D%27A%27" becomes "TaskCode='A'". The bound still
                // admits an escape that ends the value, and a "%" with fewer than two characters
                // after it stays as it is.
                if (value[i] == '+') {
                    out += ' ';
                } else if (value[i] == '%' && i + 2 < value.size()) {
                    out += static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16));
                    i += 2;
                } else {
                    out += value[i];
                }
            }
            return out;
        }
        if (rest.find('&') == std::string_view::npos) break;
        rest.remove_prefix(rest.find('&') + 1);
    }
    return {};
}

CannedResponse not_found(std::string_view what) {
    return json_reply(404, R"({"title":"Not Found","detail":")" + std::string(what) + R"("})");
}

bool wants_json_only(const RecordedRequest& request) {
    const std::string accept = request.header("accept").value_or("");
    return accept == "application/json";
}

}  // namespace

bool SetupExportService::serves(std::string_view path) {
    if (!path.starts_with(kBase)) return false;
    const std::string_view resource = path.substr(kBase.size(), path.substr(kBase.size()).find('/'));
    // The look-up is served at its own path alone, a collection with whatever follows its name.
    if (resource == "setupTasks") return path.size() == kBase.size() + resource.size();
    for (const auto collection : kCollections)
        if (resource == collection) return true;
    return false;
}

void SetupExportService::set(SetupExportSettings settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
    // The job starts over, but the bodies already recorded stay.
    polls_ = 0;
}

std::vector<std::string> SetupExportService::started_bodies() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::string SetupExportService::archive() {
    return *zip::write_archive({{"ASM_SETUP_CSV_METADATA.xml", "<metadata/>"},
                                {"AP_PAYMENT_TERMS.csv", "TERM_NAME,DESCRIPTION\nNET30,Net 30 days\n"}});
}

CannedResponse SetupExportService::answer(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const auto parts = segments(std::string_view(request.path()).substr(kBase.size()));
    if (parts[0] == "setupTasks") {
        if (request.method != "GET") return {405, {{"Content-Type", "text/plain"}}, "Method Not Allowed"};
        const std::string q = query_value(request, "q");
        std::string items;
        // The filter is compared as whole text, quotes included, and the codes are map keys, so at
        // most one row matches.
        for (const auto& [code, row] : settings_.tasks)
            if (q == "TaskCode='" + code + "'") items = row;
        return json_reply(
            200, R"({"items":[)" + items + R"(],"count":)" + (items.empty() ? "0" : "1") + R"(,"hasMore":false})");
    }
    // <collection>                                                     POST: the job starts
    // <collection>/<code>/child/<process>/<pid>                        the process record
    // <collection>/<code>/child/<process>/<pid>/child/<result>         the result records
    // <collection>/<code>/child/<process>/<pid>/child/<result>/<pid>/enclosure/<name>
    if (parts.size() == 1) {
        if (request.method != "POST") return {405, {{"Content-Type", "text/plain"}}, "Method Not Allowed"};
        started_.push_back(request.body);
        polls_ = 0;
        // The process child's name is the one the request used.
        const auto open = request.body.find("\"Setup");
        // In a body that begins {"SetupX": the quote is found at 1 and the name is the 6
        // characters from 2 on. A body without such a name gives an empty member name.
        const std::string child =
            open == std::string::npos ? "" : request.body.substr(open + 1, request.body.find('"', open + 1) - open - 1);
        // process_id goes in unquoted, so the setting decides between a JSON number and a string;
        // the later records echo the id from the path as a string.
        return {201,
                {{"Content-Type", "application/vnd.oracle.adf.resourceitem+json"}},
                R"({")" + child + R"(":[{"ProcessId":)" + settings_.process_id + R"(}]})"};
    }
    if (parts.size() < 5 || parts[2] != "child" || request.method != "GET") return not_found(request.path());
    // Serves the result record, whose own reads do not advance the job.
    const bool done_now = polls_ >= settings_.polls_to_finish;
    if (parts.size() == 5) {
        // The read counts itself first: with polls_to_finish at 3, two reads answer false and the
        // third true.
        ++polls_;
        const bool done = polls_ >= settings_.polls_to_finish;
        return json_reply(200, R"({"ProcessId":")" + std::string(parts[4]) + R"(","ProcessCompletedFlag":)" +
                                   (done && settings_.completed_flag ? "true" : "false") + "}");
    }
    if (parts.size() == 7 && parts[5] == "child") {
        std::string item = R"({"ProcessId":")" + std::string(parts[4]) + "\"";
        if (!done_now)
            item += R"(,"StatusCode":"PROCESSING")";
        else if (!settings_.status.empty())
            item += R"(,"StatusCode":")" + settings_.status + "\"";
        return json_reply(200, R"({"items":[)" + item + "]}");
    }
    if (parts.size() == 10 && parts[8] == "enclosure") {
        // An enclosure is a file: asked for JSON only, the pod refuses.
        if (wants_json_only(request)) return {406, {{"Content-Type", "text/plain"}}, "Not Acceptable"};
        // The enclosures ignore the poll count, so they can be read while the job still reports
        // PROCESSING.
        if (parts[9] == "ProcessLog") return {200, {{"Content-Type", "text/plain"}}, settings_.process_log};
        if (parts[9] != "FileContent") return not_found(request.path());
        switch (settings_.content) {
            case SetupExportSettings::Content::Zip:
                return {200, {{"Content-Type", "application/octet-stream"}}, archive()};
            case SetupExportSettings::Content::Base64Lines: {
                const std::string text = codec::base64_encode(archive());
                std::string wrapped;
                // 200 characters give lines of 76, 76 and 48, with CRLF after the last one too.
                for (std::size_t i = 0; i < text.size(); i += 76)
                    wrapped += text.substr(i, 76) + "\r\n";
                return {200, {{"Content-Type", "text/plain"}}, wrapped};
            }
            case SetupExportSettings::Content::JsonError:
                // The failure comes with HTTP status 200, so a reader must look at the body to
                // tell it from a file.
                return json_reply(200, R"({"title":"Export file is not available","status":"500"})");
        }
    }
    return not_found(request.path());
}

}  // namespace qv::fakes
