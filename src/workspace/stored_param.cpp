/*
 * Copies bind parameters into stored records by position, so the member order of StoredParam
 * matters here.
 */
#include "workspace/stored_param.hpp"

namespace qv::workspace {

std::vector<StoredParam> stored_params(const std::vector<query::QueryParam>& params) {
    std::vector<StoredParam> out;
    out.reserve(params.size());
    for (const auto& p : params)
        out.push_back({p.name, p.value, p.param_type, p.format});
    return out;
}

}  // namespace qv::workspace
