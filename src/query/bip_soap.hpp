// query/bip_soap.hpp — the one SOAP 1.2 POST to a pod's BI Publisher report service, shared by the
// runReport call and the catalog calls: Bearer authentication with the sign-in token for an "sso"
// connection and Basic for any other, the not-signed-in check, the SOAP content type, certificates
// always verified (the connection's switch never applies to BI Publisher), and the lines a failed
// send writes under the caller's area. What the answer means is the caller's to read; the pieces both
// callers read it with (the fault text, the body's head, the failed-call text) are here.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "connections/records.hpp"
#include "core/http/client.hpp"

namespace qv::query {

namespace text {
// "SOAP call failed (500 Internal Server Error). Response:\n" and the body's first 4000 characters.
std::string soap_call_failed(std::uint16_t status, std::string_view body);
}  // namespace text

struct BipPost {
    std::string_view log_area;     // "fusion_client" or "velisto_objects"
    std::string_view soap_action;  // the SOAPAction header; empty sends none
    std::string envelope;
};

// An "sso" connection without its token: nothing was sent.
struct NotSignedIn {};
using BipPostError = std::variant<NotSignedIn, http::SendError>;

// Whether the connection can authenticate: an "sso" connection needs its token.
bool bip_signed_in(const connections::Connection& connection);

// Sends the envelope to the connection's report service and gives the answer, whatever its status. A
// failed send has written "[<area>] request failed: <e>" or "[<area>] failed to read response body: <e>".
std::expected<http::Response, BipPostError> bip_soap_post(const connections::Connection& connection, BipPost post);

// The failure as the page reads it: `not_signed_in` (each caller words it its own way) or the send's text.
std::string bip_post_error_text(const BipPostError& error, std::string_view not_signed_in);

// The text of a SOAP 1.1 (`faultstring`) or 1.2 (`Reason`/`Text`) fault, trimmed; none when there is
// no fault or the text is not XML.
std::optional<std::string> soap_fault_text(std::string_view text);

// The longest beginning of `text` with at most 4000 characters.
std::string_view head_chars(std::string_view text);

}  // namespace qv::query
