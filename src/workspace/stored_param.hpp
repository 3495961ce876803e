// workspace/stored_param.hpp — one bind parameter as session.json and history.json keep it: the stored
// twin of `QueryParam`, so a restored list can be sent back to a run unchanged.
#pragma once
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/record.hpp"
#include "query/records.hpp"

namespace qv::workspace {

struct StoredParam {
    std::string name;
    std::string value;
    std::string param_type;
    std::optional<std::string> format;  // written as null when absent

    static constexpr std::string_view json_name = "StoredParam";
    static constexpr auto json_fields() {
        // As an array: three values (no format) or four.
        return std::tuple{
            json::required("name", &StoredParam::name),
            json::required("value", &StoredParam::value),
            json::required("paramType", &StoredParam::param_type),
            json::defaulted("format", &StoredParam::format),
        };
    }
    bool operator==(const StoredParam&) const = default;
};

// A field-for-field copy, in order.
std::vector<StoredParam> stored_params(const std::vector<query::QueryParam>& params);

}  // namespace qv::workspace
