/*
 * Holds the protocol rules for one JSON-RPC message: which version it declares, whether it belongs
 * to the legacy handshake or to the newer style, and whether its headers repeat what its body
 * says. Versions come from `_meta` in the body or from the MCP-Protocol-Version header, and the
 * body wins where both are consulted. Legacy messages can negotiate through `answer_initialize`,
 * while `check_mcp_headers` demands that newer ones carry matching headers. The functions keep no
 * state, so a session id lives only in the headers exchanged.
 */
#include "mcp/protocol.hpp"

#include <algorithm>
#include <boost/json/array.hpp>

#include "core/codec/base64.hpp"
#include "core/unicode/utf8.hpp"
#include "core/uuid/uuid.hpp"

namespace qv::mcp {

namespace {

constexpr std::string_view kEncodedOpening = "=?base64?";
constexpr std::string_view kEncodedClosing = "?=";

// The `_meta` version of a message: params._meta["io.modelcontextprotocol/protocolVersion"] as a string.
const boost::json::string* meta_version(const boost::json::value& message) {
    // Each level is checked before it is entered, because the message may be any JSON value. A
    // version that is not a string counts as absent, and the returned pointer is into `message`,
    // which must outlive it.
    const auto* object = message.if_object();
    if (!object) return nullptr;
    const auto* params = object->if_contains("params");
    if (!params || !params->is_object()) return nullptr;
    const auto* meta = params->get_object().if_contains("_meta");
    if (!meta || !meta->is_object()) return nullptr;
    const auto* version = meta->get_object().if_contains(kProtocolVersionMetaKey);
    return version ? version->if_string() : nullptr;
}

std::string_view as_view(const boost::json::string& text) {
    return {text.data(), text.size()};
}

// `params.name` when it is a string, else empty.
std::string_view tool_name_of(const boost::json::value& message) {
    const auto* object = message.if_object();
    if (!object) return {};
    const auto* params = object->if_contains("params");
    if (!params || !params->is_object()) return {};
    const auto* name = params->get_object().if_contains("name");
    if (!name || !name->is_string()) return {};
    return as_view(name->get_string());
}

std::string mismatch(std::string_view header, std::string_view header_value, std::string_view body_value) {
    return "Header mismatch: " + std::string(header) + " header value '" + std::string(header_value) +
           "' does not match body value '" + std::string(body_value) + "'";
}

}  // namespace

// Sent whole as `instructions` by `answer_initialize`. Adjacent literals join without a separator,
// so every piece but the last ends in its own space.
const std::string_view kInstructions =
    "Quorvane gives read-only SQL access to Oracle Fusion Cloud instances through connections a person configured "
    "in its desktop window. Start with list_connections to learn the names and which are `connected`; use "
    "search_tables and describe_table to find real table and column names before writing SQL; then run_sql with a "
    "single SELECT and bind variables, and fetch_rows for further pages. Connections with the `bip` role also offer "
    "BI Publisher catalog tools: bip_list_folder, bip_download (opens a report or data model and shows its XML), "
    "bip_run_report, and \u2014 only inside the user's personal folder \u2014 bip_upload and bip_delete. "
    "Connections with the `rest` role offer fusion_rest_get and fusion_setup_export; fusion_rest_post, "
    "fusion_rest_patch, fusion_rest_put and fusion_rest_delete change data and work only for the methods the person "
    "switched on for that connection (`rest_writes` in list_connections) \u2014 say what you will change before "
    "calling them. You cannot log in, confirm connections, allow writes or run anything but SELECT from here \u2014 "
    "when a connection is not `connected`, tell the user to confirm it in Quorvane.";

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

std::vector<std::string_view> supported_protocol_versions() {
    // The current version comes first and the legacy ones follow in their own order, which
    // `supported_versions_array` passes on unchanged.
    std::vector<std::string_view> versions{kCurrentProtocol};
    versions.insert(versions.end(), kLegacyProtocols.begin(), kLegacyProtocols.end());
    return versions;
}

boost::json::array supported_versions_array() {
    boost::json::array versions;
    for (const auto version : supported_protocol_versions())
        versions.emplace_back(version);
    return versions;
}

bool is_supported_protocol(std::string_view version) {
    const auto versions = supported_protocol_versions();
    return std::find(versions.begin(), versions.end(), version) != versions.end();
}

bool is_legacy_message(const Headers& headers, const boost::json::value& message) {
    // A version in `_meta` settles the matter whatever the header says, even if it names a legacy
    // version.
    if (meta_version(message)) return false;
    const auto header = readable_header(headers, "MCP-Protocol-Version");
    // A client that declares no version at all, or sends an unreadable header, is treated as
    // legacy.
    if (!header) return true;
    // Only a value as long as a date such as "2026-07-28" is looked up; an empty header is
    // therefore not legacy, unlike a missing one.
    if (header->size() != 10) return false;
    return std::find(kLegacyProtocols.begin(), kLegacyProtocols.end(), *header) != kLegacyProtocols.end();
}

std::string declared_protocol_version(const Headers& headers, const boost::json::value& message) {
    if (const auto* version = meta_version(message)) return std::string(as_view(*version));
    return std::string(readable_header(headers, "MCP-Protocol-Version").value_or(""));
}

Status check_mcp_headers(const Headers& headers, const boost::json::value& message, std::string_view method) {
    // The checks stop at the first failure, and the body's version comes first because the header
    // is compared with it. Passing proves only that headers and body agree; whether the version is
    // supported is the separate question of `is_supported_protocol`.
    const auto* body_version = meta_version(message);
    if (!body_version)
        return fail(
            "the request body has no `params._meta.io.modelcontextprotocol/protocolVersion`; a 2026-07-28 request "
            "carries its protocol version in _meta and in the MCP-Protocol-Version header");
    const auto version = readable_header(headers, "MCP-Protocol-Version");
    if (!version) return fail("required header MCP-Protocol-Version is missing");
    if (*version != as_view(*body_version))
        return fail(mismatch("MCP-Protocol-Version", *version, as_view(*body_version)));
    const auto method_header = readable_header(headers, "Mcp-Method");
    if (!method_header) return fail("required header Mcp-Method is missing");
    if (*method_header != method) return fail(mismatch("Mcp-Method", *method_header, method));
    // Mcp-Name is required for tools/call alone, so other methods are finished here.
    if (method != "tools/call") return {};
    const auto name_header = readable_header(headers, "Mcp-Name");
    if (!name_header) return fail("required header Mcp-Name is missing on a tools/call request");
    const std::string decoded = decode_header_value(*name_header);
    // A missing or non-string name reads as empty, so a header naming a tool is then reported as
    // not matching body value ''.
    const std::string_view name = tool_name_of(message);
    if (decoded != name) return fail(mismatch("Mcp-Name", decoded, name));
    return {};
}

std::string decode_header_value(std::string_view value) {
    // The length test keeps the two markers from sharing a character: "=?base64?=" has 10
    // characters and both starts and ends correctly, but the markers need 9 + 2 = 11, and the
    // subtraction below would wrap around.
    if (value.size() < kEncodedOpening.size() + kEncodedClosing.size() || !value.starts_with(kEncodedOpening) ||
        !value.ends_with(kEncodedClosing))
        return std::string(value);
    // For "=?base64?cnVuX3NxbA==?=" the length is 23 - 9 - 2 = 12, which leaves "cnVuX3NxbA==",
    // the encoding of "run_sql".
    const auto inner =
        value.substr(kEncodedOpening.size(), value.size() - kEncodedOpening.size() - kEncodedClosing.size());
    auto decoded = codec::base64_decode(inner);
    // Text that looks wrapped but does not decode is returned as it came, so the caller compares
    // the raw header instead of failing here.
    if (!decoded) return std::string(value);
    return unicode::lossy_utf8(std::move(*decoded));
}

boost::json::object answer_initialize(const boost::json::value& params) {
    // An unknown, missing or non-string version is not an error: the answer then offers this
    // default, and the client decides whether to go on.
    std::string_view negotiated = kDefaultLegacyProtocol;
    if (const auto* object = params.if_object()) {
        if (const auto* asked = object->if_contains("protocolVersion"); asked && asked->is_string()) {
            const std::string_view text = as_view(asked->get_string());
            if (std::find(kLegacyProtocols.begin(), kLegacyProtocols.end(), text) != kLegacyProtocols.end())
                negotiated = text;
        }
    }
    boost::json::object tools;
    // Clients are told not to expect notices of a changed tool list, which fits an endpoint
    // without a server-to-client stream.
    tools["listChanged"] = false;
    boost::json::object capabilities;
    capabilities["tools"] = std::move(tools);
    boost::json::object result;
    result["protocolVersion"] = negotiated;
    result["capabilities"] = std::move(capabilities);
    result["serverInfo"] = server_info();
    result["instructions"] = kInstructions;
    return result;
}

std::string legacy_versions_text() {
    std::string legacy;
    for (const auto version : kLegacyProtocols) {
        // The separator goes in before every version but the first, so the text neither starts nor
        // ends with a comma.
        if (!legacy.empty()) legacy += ", ";
        legacy += version;
    }
    return legacy;
}

std::string initialize_refusal_text(std::string_view declared_version) {
    return "method not found: initialize \u2014 a request declaring protocol " + std::string(declared_version) +
           " has no handshake; call any method directly, or use a legacy version (" + legacy_versions_text() +
           ") with initialize";
}

std::pair<std::string, std::string> ensure_session_id(const Headers& headers) {
    // An id the client sent is returned as it is, so the session keeps its name across requests;
    // only a request without the header gets a new random UUID.
    if (auto sent = first_header(headers, "Mcp-Session-Id")) return {std::string(kSessionHeader), std::string(*sent)};
    return {std::string(kSessionHeader), uuid::simple(uuid::new_v4())};
}

}  // namespace qv::mcp
