#include "mcp/protocol.hpp"

namespace qv::mcp {

boost::json::object server_info() {
    boost::json::object info;
    info["name"] = kServerName;
    info["version"] = kServerVersion;
    return info;
}

boost::json::object server_info_meta() {
    boost::json::object meta;
    meta[kServerInfoMetaKey] = server_info();
    return meta;
}

}  // namespace qv::mcp
