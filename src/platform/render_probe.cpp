/*
 * Decides whether the default display draws in software and turns accelerated compositing off for
 * web views when it does. A probe opens a second connection to the display, asks EGL what device
 * stands behind it, and closes the connection again. The answer is yes, no or unknown; unknown
 * counts as no, and the first answer is kept for the life of the process.
 */
#include "platform/render_probe.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#include <wayland-client.h>
#endif

#include <optional>
#include <string_view>

#include "core/log/log.hpp"

namespace qv::platform {

namespace {

// Compares whole space-separated names, so "EGL_EXT_device" is not found in
// "EGL_EXT_device_query". A null list, as EGL returns on failure, holds nothing.
bool has_extension(const char* list, std::string_view name) {
    std::string_view rest = list ? list : "";
    while (!rest.empty()) {
        const auto end = rest.find(' ');
        if (rest.substr(0, end) == name) return true;
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return false;
}

// The device behind an initialised EGL display: software, hardware, or unknown (no device query).
std::optional<bool> device_is_software(EGLDisplay display) {
    if (!has_extension(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_device_query")) return std::nullopt;
    auto query_display =
        reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(eglGetProcAddress("eglQueryDisplayAttribEXT"));
    auto query_device = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    EGLAttrib device = 0;
    if (!query_display || !query_device || !query_display(display, EGL_DEVICE_EXT, &device) || !device)
        return std::nullopt;
    const char* extensions = query_device(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS);
    return has_extension(extensions, "EGL_MESA_device_software");
}

std::optional<bool> platform_display_is_software(EGLenum platform, void* native) {
    EGLDisplay display = eglGetPlatformDisplay(platform, native, nullptr);
    // A display that EGL cannot open or initialise has no accelerated drawing to offer, so it
    // counts as software, not as unknown.
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return true;
    const auto software = device_is_software(display);
    eglTerminate(display);
    return software;
}

std::optional<bool> probe() {
    GdkDisplay* gdk = gdk_display_get_default();
    if (!gdk) return std::nullopt;
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(gdk)) {
        // EGL gives the same EGLDisplay for the same native connection, so eglTerminate on GDK's
        // own connection would end EGL for its other users too.
        Display* own = XOpenDisplay(DisplayString(gdk_x11_display_get_xdisplay(gdk)));
        if (!own) return std::nullopt;
        const auto software = platform_display_is_software(EGL_PLATFORM_X11_KHR, own);
        XCloseDisplay(own);
        return software;
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    if (GDK_IS_WAYLAND_DISPLAY(gdk)) {
        wl_display* own = wl_display_connect(nullptr);
        if (!own) return std::nullopt;
        const auto software = platform_display_is_software(EGL_PLATFORM_WAYLAND_KHR, own);
        wl_display_disconnect(own);
        return software;
    }
#endif
    return std::nullopt;
}

}  // namespace

bool display_renders_in_software() {
    // The static is set at the first call: without a GDK display at that moment, false stays for
    // good.
    static const bool software = probe().value_or(false);
    return software;
}

void apply_render_policy(WebKitSettings* settings) {
    if (!display_renders_in_software()) return;
    static bool said = false;
    if (!said) {
        said = true;
        log::line("shell", "the display renders in software: web views draw without accelerated compositing");
    }
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace qv::platform
