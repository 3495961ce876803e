// platform/automation.hpp — the test-automation hook, built only into the end-to-end test build (QV_E2E).
// When WebKitWebDriver started the program, the main view's context accepts an automation session and
// hands the driver the main view itself.
#pragma once
#include <webkit2/webkit2.h>

#include <string>

namespace qv::platform {

// True when WebKitWebDriver launched this process (it points WebKit's inspector server at itself).
bool automation_requested();

// Allows automation on `context`; `view` answers the session's request for a browsing context and must
// have been created with "is-controlled-by-automation" set.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

// For bench/startup.sh: with QV_STARTUP_PROBE set, the first command from the page writes one
// "[shell] first command at <ns since the epoch>" line; with QV_BENCH_SCRIPT naming a file, that file's
// script then runs in the page, once (the benchmark's scenario, driven without a driver's session).
void note_command_received(WebKitWebView* view);

// The whole display as a PNG file's bytes in base64 (native dialogs included, which the driver's
// screenshots of the page leave out); empty when it cannot be taken.
std::string display_png_base64();

}  // namespace qv::platform
