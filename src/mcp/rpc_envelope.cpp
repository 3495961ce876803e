#include "mcp/rpc_envelope.hpp"

#include <boost/json/object.hpp>

#include "mcp/protocol.hpp"

namespace qv::mcp {

boost::json::value wrap_rpc_result(boost::json::value id, boost::json::value result) {
    if (result.is_object()) {
        auto& object = result.get_object();
        if (!object.contains("resultType")) object["resultType"] = "complete";
        if (!object.contains("_meta")) object["_meta"] = server_info_meta();
    }
    boost::json::object envelope;
    envelope["id"] = std::move(id);
    envelope["jsonrpc"] = "2.0";
    envelope["result"] = std::move(result);
    return envelope;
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
