// platform/uri_rules.hpp — which URLs the main view may load (only the embedded page under app://main/),
// how such a URL maps to a stored file, which URLs the system opener may hand out, and the page's
// content security policy. No GTK here.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform::uri {

inline constexpr std::string_view kScheme = "app";
inline constexpr std::string_view kPageOrigin = "app://main";

// Scripts, styles, fonts and workers from the page itself only; inline styles for the UI components
// that set them at run time; blob: workers and data: fonts for the code editor. No network at all.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' app:; script-src 'self' app:; style-src 'self' app: 'unsafe-inline'; "
    "img-src 'self' app: data: blob:; font-src 'self' app: data:; worker-src 'self' app: blob:; "
    "connect-src 'self' app:; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'";

namespace text {
inline constexpr std::string_view kSchemeNotAllowed = "Only http, https, mailto and tel links can be opened";
}

// "app://main/<page>".
std::string page_url(std::string_view page);

// True for app://main/… only: the one place the main view may navigate to.
bool is_page_url(std::string_view url);

// The stored file a page URL asks for ("/" for the document itself gives "/index.html"); query and
// fragment are ignored. None for a URL outside the page.
std::optional<std::string> asset_path_of(std::string_view url);

// True when the URL's scheme is http, https, mailto or tel (in any letter case).
bool is_openable_url(std::string_view url);

}  // namespace qv::platform::uri
