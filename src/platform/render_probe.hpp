// platform/render_probe.hpp — whether the display draws with a graphics processor, and the web views'
// drawing settings that follow from it.
#pragma once
#include <webkit2/webkit2.h>

namespace qv::platform {

// True when the default display's EGL device is a software renderer (Mesa's llvmpipe under Xvfb or a VNC
// server), or when the display offers no EGL at all. Asked once, through a display connection of its own,
// so WebKit's own EGL display is never touched. False when the device cannot be told.
bool display_renders_in_software();

// On a software-rendered display, accelerated compositing draws each layer through the software renderer
// into buffers of its own: the page's process holds about 100 MB more and draws no faster, so the view
// draws without it. Elsewhere WebKit's default stays.
void apply_render_policy(WebKitSettings* settings);

}  // namespace qv::platform
