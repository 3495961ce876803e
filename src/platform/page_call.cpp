/*
 * Packs named texts into a dictionary of variants and starts an asynchronous script call with it;
 * the finishing function collects the outcome and frees whichever of value or error came back.
 */
#include "platform/page_call.hpp"

#include <string>

namespace qv::platform {

namespace {

// A GVariant string is NUL-terminated valid UTF-8.
GVariant* text_variant(std::string_view text) {
    // The length is passed because a view need not end in NUL. With a length given, validation
    // also rejects a NUL inside the text, so such text takes the repairing branch rather than
    // being cut short.
    const auto size = static_cast<gssize>(text.size());
    if (g_utf8_validate(text.data(), size, nullptr))
        return g_variant_new_take_string(g_strndup(text.data(), text.size()));
    return g_variant_new_take_string(g_utf8_make_valid(text.data(), size));
}

}  // namespace

void call_page_function(WebKitWebView* view, std::string_view body, std::initializer_list<PageArgument> arguments,
                        GAsyncReadyCallback done, gpointer data) {
    GVariantBuilder builder;
    // Naming the type up front lets a call without arguments still end in a valid empty
    // dictionary.
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, text] : arguments) g_variant_builder_add(&builder, "{sv}", name, text_variant(text));
    const std::string body_text(body);
    webkit_web_view_call_async_javascript_function(view, body_text.c_str(), static_cast<gssize>(body_text.size()),
                                                   g_variant_builder_end(&builder), nullptr, nullptr, nullptr, done,
                                                   data);
}

void finish_page_function(GObject* view, GAsyncResult* result) {
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    g_clear_error(&error);
}

}  // namespace qv::platform
