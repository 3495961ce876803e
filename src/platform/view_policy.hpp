// platform/view_policy.hpp — what the main view refuses: navigating anywhere but the embedded page, new
// windows, downloads, and the context-menu entries that would open, load or save something.
#pragma once
#include <webkit2/webkit2.h>

namespace qv::platform {

void apply_view_policy(WebKitWebView* view);

}  // namespace qv::platform
