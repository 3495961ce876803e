// An Integration Cloud instance behind the fake backend, for the Integration Cloud tools: paged lists
// that honour `limit` and `offset` (and the integrations' `q` code filter, unless told to refuse it with
// 400), resources by exact path, failures by path, and every request the tools sent, whole.
#pragma once
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mcp/fake_backend.hpp"
#include "mcp/tools/tool_harness.hpp"
#include "oic/paths.hpp"

namespace qv::test {

class OicInstanceBackend : public FakeBackend {
public:
    // Items of the three paged lists, served 100 (or `limit`) at a time.
    std::map<std::string, boost::json::array> lists{
        {oic::oic_integrations_path(), {}}, {oic::oic_connections_path(), {}}, {oic::oic_lookups_path(), {}}};
    // Answers by exact path, and failures by exact path (the error text the client would give).
    std::map<std::string, std::string> bodies;
    std::map<std::string, std::string> failures;
    bool refuse_q = false;     // a page asked with `q` fails as the client reports a 400
    bool always_more = false;  // every page says `hasMore` true, the empty one past the end too
    // Called with the count of requests so far as each one comes, before it is answered: the instance's
    // items can change between the pages of a walk.
    std::function<void(std::size_t sent)> on_request;

    std::vector<oic::OicRequest> sent() const {
        std::lock_guard lock(sent_mutex_);
        return sent_;
    }

    mcp::Task<std::string> oic_request(connections::Connection, mcp::OicRequest request) override {
        std::size_t count = 0;
        {
            std::lock_guard lock(sent_mutex_);
            sent_.push_back(request);
            count = sent_.size();
        }
        if (on_request) on_request(count);
        co_return answer(request);
    }

    // One integration item as the instance lists it.
    static boost::json::object integration(std::string code, std::string version, std::string status,
                                           std::string name = "") {
        return {{"id", code + "|" + version},
                {"code", code},
                {"name", name.empty() ? code : name},
                {"version", version},
                {"status", status}};
    }

private:
    Result<std::string> answer(const oic::OicRequest& request) const {
        if (auto failed = failures.find(request.path); failed != failures.end()) return fail(failed->second);
        auto listed = lists.find(request.path);
        if (listed == lists.end()) {
            if (auto body = bodies.find(request.path); body != bodies.end()) return body->second;
            return fail("OIC call failed (404): no such resource");
        }
        std::size_t limit = 100, offset = 0;
        std::string code;
        for (const auto& [key, value] : request.query) {
            if (key == "limit") limit = std::stoul(value);
            if (key == "offset") offset = std::stoul(value);
            if (key == "q") {
                if (refuse_q) return fail("OIC call failed (400): q is not supported");
                code = value.substr(7, value.size() - 9);  // {code:'…'}
            }
        }
        boost::json::array matching;
        for (const auto& item : listed->second)
            if (code.empty() || item.as_object().at("code").as_string() == code) matching.push_back(item);
        boost::json::array page;
        for (std::size_t i = offset; i < matching.size() && i < offset + limit; ++i)
            page.push_back(matching[i]);
        const bool more = offset + limit < matching.size() || always_more;
        return boost::json::serialize(
            boost::json::object{{"items", page}, {"hasMore", more}, {"totalResults", matching.size()}});
    }

    mutable std::mutex sent_mutex_;
    std::vector<oic::OicRequest> sent_;
};

// A harness whose backend is an Integration Cloud instance, with the connection "OIC UAT" (kind "oic",
// role "oic") stored and reported connected.
struct OicHarness : ToolHarness {
    OicHarness() {
        backend = instance;
        context.backend = instance;
        add(tool_connection("OIC UAT", "oic-id", {"oic"}, "oic"));
    }
    std::shared_ptr<OicInstanceBackend> instance = std::make_shared<OicInstanceBackend>();
};

// The query value of `key` in the request, or "" when it has none.
inline std::string query_value(const oic::OicRequest& request, std::string_view key) {
    for (const auto& [name, value] : request.query)
        if (name == key) return value;
    return "";
}

}  // namespace qv::test
