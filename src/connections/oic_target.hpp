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
    std::string base_url;                 // scheme://host[:port], no trailing "/" (or the base URL as read)
    std::optional<std::string> instance;  // only when the single sign-on rule applied
};

// Both rules work on the base URL as url::read_base_url reads it (the reading every request and every
// same-server check goes by), so two spellings of one server never lead a session cookie to two hosts.
// Single sign-on connections: a host "<instance>.<rest>" of at least three labels gives
// "<scheme>://design.<rest>[:<port>]" and the instance (as written when only its letter case differs from
// the reading); a host that is the design host already, or has fewer labels, gives the base URL as read
// without trailing "/" and no instance. The others: the base URL's scheme, host and non-default port. A
// text that is no base URL comes back cleaned of surrounding white space and trailing "/". Never fails: the
// client reads the result again as a base URL (http::base_for_request) and sends nothing to one it refuses.
OicTarget derive_oic_target(const Connection& connection);

}  // namespace qv::connections
