/*
 * Builds the JSON-RPC envelopes, either as a Boost.JSON tree or directly as text. wrap_rpc_result
 * and write_rpc_result fill in the same two defaults, so a change to one needs the same change in
 * the other. The text path takes members that are already JSON, puts them in key order and copies
 * them into one string; rpc_error builds only a tree.
 */
#include "mcp/rpc_envelope.hpp"

#include <algorithm>
#include <boost/json/object.hpp>
#include <vector>

#include "core/json/json.hpp"
#include "core/json/writer.hpp"
#include "mcp/protocol.hpp"

namespace qv::mcp {

namespace {

// What every object result carries unless its method set it.
constexpr std::string_view kResultType = "resultType";
constexpr std::string_view kComplete = "complete";
constexpr std::string_view kMeta = "_meta";

// Where a tools/call result carries the tool's answer: once as the text of its one content item, once
// as it is.
constexpr std::string_view kContent = "content";
constexpr std::string_view kStructuredContent = "structuredContent";
// "text" sorts before "type", so these fixed pieces keep the key order with the escaped answer
// between them.
constexpr std::string_view kTextItemOpen = R"([{"text":)";
constexpr std::string_view kTextItemClose = R"(,"type":"text"}])";

// The envelope around written members, in key order.
constexpr std::string_view kOpenId = R"({"id":)";
constexpr std::string_view kOpenResult = R"(,"jsonrpc":"2.0","result":{)";

}  // namespace

boost::json::value wrap_rpc_result(boost::json::value id, boost::json::value result) {
    // A result that is not an object goes into the envelope unchanged, as it has nowhere to hold
    // the defaults.
    if (result.is_object()) {
        auto& object = result.get_object();
        if (!object.contains(kResultType)) object[kResultType] = kComplete;
        if (!object.contains(kMeta)) object[kMeta] = server_info_meta();
    }
    boost::json::object envelope;
    envelope["id"] = std::move(id);
    envelope["jsonrpc"] = "2.0";
    envelope["result"] = std::move(result);
    return envelope;
}

std::string write_rpc_result(const boost::json::value& id, WrittenResult result) {
    auto& members = result.members;
    // Member values are JSON text, so the word must be written as JSON first to gain its quotes;
    // the bare word would make the answer invalid.
    if (!members.contains(kResultType)) members.emplace(kResultType, json::sorted_json(boost::json::value(kComplete)));
    if (!members.contains(kMeta)) members.emplace(kMeta, json::sorted_json(server_info_meta()));

    // The members in key order, each as its written text or as the tool answer's text content.
    struct Member {
        std::string_view key;
        std::string_view json;
        bool text_content = false;
    };
    // Holds views into result.members and result.tool_answer, so neither may change until the last
    // member is written.
    std::vector<Member> order;
    order.reserve(members.size() + 2);
    for (const auto& [key, text] : members)
        order.push_back({key, text});
    std::size_t answer_escaped = 0;
    if (result.tool_answer) {
        order.push_back({kContent, *result.tool_answer, true});
        order.push_back({kStructuredContent, *result.tool_answer});
        // The map's own members are already sorted, but the two added at the end are not in place.
        // A tool result with _meta, isError and resultType comes out as _meta, content, isError,
        // resultType, structuredContent.
        std::sort(order.begin(), order.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
        answer_escaped = json::escaped_size(*result.tool_answer);
    }

    // Written once into room reserved from the known sizes.
    const std::string id_text = json::sorted_json(id);
    // The 2 is for the closing braces, and the 2 per member below is for its colon and comma. The
    // sum only sets the reservation: a member missed here would cost a reallocation, not a wrong
    // answer.
    std::size_t size = kOpenId.size() + id_text.size() + kOpenResult.size() + 2;
    for (const auto& member : order)
        size +=
            json::escaped_size(member.key) + 2 +
            (member.text_content ? kTextItemOpen.size() + answer_escaped + kTextItemClose.size() : member.json.size());
    std::string out;
    out.reserve(size);
    out += kOpenId;
    out += id_text;
    out += kOpenResult;
    bool first = true;
    for (const auto& member : order) {
        if (!first) out += ',';
        first = false;
        json::append_escaped(out, member.key);
        out += ':';
        if (member.text_content) {
            out += kTextItemOpen;
            json::append_escaped(out, member.json, answer_escaped);
            out += kTextItemClose;
        } else {
            out += member.json;
        }
    }
    out += "}}";
    return out;
}

boost::json::value rpc_error(boost::json::value id, std::int64_t code, std::string_view message,
                             std::optional<boost::json::value> data) {
    boost::json::object error;
    error["code"] = code;
    // Without data the key is left out, not written as null. The keys go in alphabetically here,
    // as in the envelope below.
    if (data) error["data"] = std::move(*data);
    error["message"] = message;
    boost::json::object envelope;
    envelope["error"] = std::move(error);
    envelope["id"] = std::move(id);
    envelope["jsonrpc"] = "2.0";
    return envelope;
}

}  // namespace qv::mcp
