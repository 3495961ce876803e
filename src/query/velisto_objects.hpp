// query/velisto_objects.hpp — the BI Publisher catalog call: one SOAP 1.2 POST of a whole envelope to a
// pod's public report service with the connection's credentials, its answer read into the body text or
// one error text; on top of it the existence test of one catalog object and the upload of one object.
// Every call blocks its (task) thread, builds its own HTTP client and keeps nothing.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "connections/records.hpp"
#include "core/result.hpp"

namespace qv::query {

namespace text {
inline constexpr std::string_view kCatalogSsoNotLoggedIn = "This connection uses SSO but hasn't logged in yet.";
inline constexpr std::string_view kPermissionDenied =
    "Permission denied: this account isn't allowed to create catalog objects here.";
inline constexpr std::string_view kMalformedCatalogPath = "Malformed catalog path: ";
inline constexpr std::string_view kParseFolderContentsFailed = "Failed to parse getFolderContents response: ";
}  // namespace text

// The answer body of a 2xx answer (a fault inside one included), else the error text.
Result<std::string> catalog_soap_post(const connections::Connection& connection, std::string envelope,
                                      std::string_view operation);
// The same call in the argument order the assistant's report tools use.
Result<std::string> catalog_soap_call(const connections::Connection& connection, std::string_view operation,
                                      std::string envelope);

// Whether the object at `path` exists (false too when its folder does not).
Result<bool> catalog_folder_contents(const connections::Connection& connection, std::string_view path);
// Whether a getFolderContents answer lists an item whose `fileName` (trimmed) is `object`.
Result<bool> folder_lists_object(std::string_view answer, std::string_view object);
// Stores `archive` at `path` as an object of `object_type` ("xdmz" or "xdoz").
Status catalog_upload_object(const connections::Connection& connection, std::string_view path,
                             std::string_view object_type, std::string_view archive);

// The fault text of an answer body, trimmed; "Security violation" becomes the permission text.
std::optional<std::string> catalog_fault_message(std::string_view body);
// Whether an error text says that something does not exist.
bool is_not_found_fault(std::string_view message);

// A catalog envelope for `operation` with its parameters in order; values are escaped here.
using CatalogParam = std::pair<std::string, std::string>;
std::string catalog_envelope(std::string_view operation, const std::vector<CatalogParam>& params);

}  // namespace qv::query
