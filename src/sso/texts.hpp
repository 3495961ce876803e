// sso/texts.hpp — the sign-in's texts: the failures the page sorts by their openings, the window titles,
// and the diagnostic lines. Written once here, never retyped at a call site.
#pragma once
#include <string_view>

namespace qv::sso::text {

// The in-flight guard.
inline constexpr std::string_view kStillRunning = "Another sign-in for this connection is still running";

// Before the window opens.
inline constexpr std::string_view kInvalidBaseUrl = "Invalid base URL: ";
inline constexpr std::string_view kNoHost = "Base URL has no host";
inline constexpr std::string_view kInvalidLoginUrl = "Invalid login URL: ";
inline constexpr std::string_view kInvalidInstanceUrl = "Invalid instance URL: ";
inline constexpr std::string_view kSessionDirFailed = "Failed to create session dir: ";
inline constexpr std::string_view kInvalidConnectionId = "invalid connection id";
inline constexpr std::string_view kOpenFailed = "Failed to open login window: ";
// What follows the openings above when the URL parser refuses a URL.
inline constexpr std::string_view kNotAnAbsoluteUrl = "not a valid absolute URL";

// Waiting for the capture.
inline constexpr std::string_view kSilentTimedOut = "Silent refresh timed out";
inline constexpr std::string_view kChannelClosed = "SSO login channel closed unexpectedly";
inline constexpr std::string_view kWindowClosed = "Login window closed before completing";
inline constexpr std::string_view kSessionExpired = "SSO session expired";

// The Fusion token fetch.
inline constexpr std::string_view kStartFetchFailed = "Failed to start token fetch: ";
inline constexpr std::string_view kFetchTimedOut = "Timed out waiting for the SSO token fetch to complete";
inline constexpr std::string_view kParseFailed = "Failed to parse token-fetch result: ";
inline constexpr std::string_view kRawOpen = " (raw: ";
inline constexpr std::string_view kNoToken = "No token in successful result";
inline constexpr std::string_view kUnknownError = "Unknown SSO error";

// The Integration Cloud cookie (ten blanks after the full stop, as the page has always shown it).
inline constexpr std::string_view kOicTimedOut =
    "Timed out waiting for the Integration Cloud session cookie (OCI_SPLAT_DOMAIN_OIDC_SESSION).          If you "
    "did sign in, the console may live at a different path than /ic/home.";

// Window titles, followed by the connection's nickname.
inline constexpr std::string_view kFusionTitle = "SSO Login — ";
inline constexpr std::string_view kOicTitle = "Integration Cloud Login — ";

// Diagnostic lines: "[sso] …" and "[token_refresh] …".
inline constexpr std::string_view kSsoArea = "sso";
inline constexpr std::string_view kRefreshArea = "token_refresh";

}  // namespace qv::sso::text
