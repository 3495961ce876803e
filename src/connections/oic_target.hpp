// connections/oic_target.hpp — where an Integration Cloud connection's REST calls and its session cookie
// live: the design host and, for single sign-on connections, the instance name. Shared by the sign-in and
// the Integration Cloud client, which must agree on it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "connections/records.hpp"

namespace qv::connections {

// The cookie in which the Integration Cloud console keeps its session: the sign-in captures it, and the
// client sends it back with its calls.
inline constexpr std::string_view kOicSessionCookie = "OCI_SPLAT_DOMAIN_OIDC_SESSION";

struct OicTarget {
    std::string base_url;                 // scheme://host[:port], no trailing "/" (or the cleaned base URL)
    std::optional<std::string> instance;  // only when the single sign-on rule applied
};

// Single sign-on connections: "<scheme>://<instance>.<rest>" becomes "<scheme>://design.<rest>" by a text
// rule; the others: the base URL's scheme, host and non-default port as url::read_base_url reads them. A
// base URL neither rule can use comes back cleaned of surrounding white space and trailing "/". Never
// fails: the client reads the result again as a base URL (http::base_for_request) and sends nothing to
// one it refuses.
OicTarget derive_oic_target(const Connection& connection);

}  // namespace qv::connections
