// platform/page_scheme.hpp — the app:// scheme of the main view's context: serves the embedded page's
// files, decompressed per request, with their MIME type and the content security policy.
#pragma once
#include <webkit2/webkit2.h>

namespace qv::platform {

// Registers app:// on `context` as a secure, CORS-enabled scheme.
void register_page_scheme(WebKitWebContext* context);

}  // namespace qv::platform
