// query/records.hpp — the records one query run takes: the bind parameter `QueryParam` as the page sends it.
#pragma once
#include <optional>
#include <string>
#include <tuple>

#include "core/json/record.hpp"

namespace qv::query {

struct QueryParam {
    std::string name;        // as the user wrote it, with or without the leading ":"
    std::string value;       // always text
    std::string param_type;  // "NUMBER" and "DATE" are recognised; anything else binds as text
    std::optional<std::string> format;

    static constexpr std::string_view json_name = "QueryParam";
    static constexpr auto json_fields() {
        // As an array all four values must be given; as an object `format` may be left out.
        return std::tuple{
            json::required("name", &QueryParam::name),
            json::required("value", &QueryParam::value),
            json::required("paramType", &QueryParam::param_type),
            json::optional("format", &QueryParam::format),
        };
    }
    bool operator==(const QueryParam&) const = default;
};

}  // namespace qv::query
