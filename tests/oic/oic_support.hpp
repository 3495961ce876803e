// Connections to the Integration Cloud stand-in, built in memory for the client's tests.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "connections/records.hpp"
#include "fakes/fake_oracle.hpp"

namespace qv::test {

inline connections::Connection oic_connection(std::string base_url, std::string auth_type = "basic") {
    connections::Connection c;
    c.id = "oic-1";
    c.nickname = "Integrations";
    c.base_url = std::move(base_url);
    c.username = "ADMIN";
    c.password = "Welcome1";
    c.auth_type = std::move(auth_type);
    c.kind = "oic";
    return c;
}

// The request's headers among `names`, in the order they arrived (name as sent, value).
inline std::vector<std::pair<std::string, std::string>> headers_among(const fakes::RecordedRequest& request,
                                                                      std::vector<std::string_view> names) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::string_view wanted : names)
            if (lower == wanted) out.emplace_back(name, value);
    }
    return out;
}

}  // namespace qv::test
