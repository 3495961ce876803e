// core/url/base_url.hpp — the one reading of a connection's base URL: every request under it goes to the
// URL rebuilt here (scheme, host, port, path), never to the stored text joined as it stands, and every
// "same server" decision compares this reading. Forms on which readers of URLs disagree about the host
// (a "\", user information, white space or control characters) are refused rather than read, and so are
// host names the HTTP client would not send to.
#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::url {

// Why a text is no usable base URL, in the order the reader looks.
enum class BaseUrlFault {
    Backslash,       // a "\" anywhere: the URL standard ends the host there, most HTTP clients do not
    WhiteSpace,      // white space or a control character inside the text
    NotAUrl,         // the URL standard refuses it (or it is not UTF-8)
    UserInfo,        // an "@" before the host: a user name or password in the URL
    NotHttp,         // another scheme than http or https
    HostCharacters,  // the host holds one of kHostCharactersRefused: the URL standard takes it, the HTTP
                     // client refuses every request to it
};

// What the URL standard leaves in a host name (as written, percent-decoded or mapped from another
// Unicode form) and the HTTP client refuses.
inline constexpr std::string_view kHostCharactersRefused = "{}!\"$&'()*+,;=`";

struct BaseUrl {
    std::string scheme;                 // "http" or "https"
    std::string host;                   // as the URL standard serialises it (ASCII, lower case)
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::string path;                   // begins with "/"; dot segments resolved, percent-encoded as the
                                        // standard does; no query or fragment

    // "<scheme>://<host>[:<port>]".
    std::string origin() const;
    // The origin followed by the path.
    std::string text() const;
    // The URL of `tail` (which begins with "/") under this base: the origin, the path without its
    // trailing "/" characters, then `tail`.
    std::string under(std::string_view tail) const;
};

// Reads `text` with surrounding Unicode white space trimmed. The query and fragment are dropped.
std::expected<BaseUrl, BaseUrlFault> read_base_url(std::string_view text);

// Whether a base URL with this fault is refused where a connection's URL is entered. Texts that are no
// http or https URL at all are kept as typed (no request ever goes to them); the forms readers disagree on
// are refused.
bool refused_on_entry(BaseUrlFault fault);

// The reason as it follows "The URL ", "`instance` " or "the base URL ": "isn't valid", "must not contain
// \"\\\"", ...
std::string_view fault_reason(BaseUrlFault fault);

}  // namespace qv::url
