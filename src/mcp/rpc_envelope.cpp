#include "mcp/rpc_envelope.hpp"

#include <boost/json/object.hpp>

#include "core/json/json.hpp"
#include "core/json/writer.hpp"
#include "mcp/protocol.hpp"

namespace qv::mcp {

namespace {

// What every object result carries unless its method set it.
constexpr std::string_view kResultType = "resultType";
constexpr std::string_view kComplete = "complete";
constexpr std::string_view kMeta = "_meta";

}  // namespace

boost::json::value wrap_rpc_result(boost::json::value id, boost::json::value result) {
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
    if (!members.contains(kResultType)) members.emplace(kResultType, json::sorted_json(boost::json::value(kComplete)));
    if (!members.contains(kMeta)) members.emplace(kMeta, json::sorted_json(server_info_meta()));
    std::size_t size = 64;
    for (const auto& [key, text] : members)
        size += key.size() + text.size() + 4;
    json::Writer w;
    w.reserve(size);
    w.begin_object();
    w.key("id");
    w.raw(json::sorted_json(id));
    w.key("jsonrpc");
    w.string("2.0");
    w.key("result");
    w.begin_object();
    for (const auto& [key, text] : members) {
        w.key(key);
        w.raw(text);
    }
    w.end_object();
    w.end_object();
    return w.take();
}

boost::json::value rpc_error(boost::json::value id, std::int64_t code, std::string_view message,
                             std::optional<boost::json::value> data) {
    boost::json::object error;
    error["code"] = code;
    if (data) error["data"] = std::move(*data);
    error["message"] = message;
    boost::json::object envelope;
    envelope["error"] = std::move(error);
    envelope["id"] = std::move(id);
    envelope["jsonrpc"] = "2.0";
    return envelope;
}

}  // namespace qv::mcp
