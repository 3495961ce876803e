// oic/client.hpp — the one call through which the program talks to an Integration Cloud instance's
// design-time API: the design host and instance from the connection, Basic or session-cookie
// authentication, no redirects, certificates always verified (the connection's switch is not applied
// here), and the answer's body bytes or one error text. It reads nothing in the answer.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "connections/records.hpp"
#include "core/result.hpp"
#include "oic/request.hpp"

namespace qv::oic {

namespace text {  // the page sorts errors by these openings
inline constexpr std::string_view kSsoNotSignedIn = "This connection uses SSO but hasn't logged in yet.";
// One line, with two runs of 18 blanks where an older layout broke it.
inline constexpr std::string_view kNeedsInstanceUrl =
    "This SSO connection needs the instance URL, not the design host \u2014                  "
    "e.g. https://myinstance.integration.us-ashburn-1.ocp.oraclecloud.com.                  "
    "The design host and the instance parameter are derived from it.";
inline constexpr std::string_view kUserNameControl = "the user name holds a control character";
// "OIC call failed (<code>): " and at most 500 bytes of the body.
std::string oic_call_failed(std::uint16_t status, std::string_view body);
}  // namespace text

// Sends one request and gives the answer's body exactly as received (possibly empty) for a 2xx status.
// Blocks until the whole answer is in; run it on a task thread. Writes nothing to standard error.
Result<std::string> send_oic_request(const connections::Connection& connection, OicRequest request);

}  // namespace qv::oic
