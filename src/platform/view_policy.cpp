/*
 * Restricts a web view through three signal handlers that share no state. Each navigation is
 * either used or ignored by the URL test in uri_rules, the context menu is cut down to a list of
 * permitted stock actions just before it shows, and downloads are cancelled as they start.
 */
#include "platform/view_policy.hpp"

#include "platform/uri_rules.hpp"

namespace qv::platform {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves the decision to WebKit's default handling, so responses to loads already let
    // through are not ignored below.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
        const char* url = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        // The null test must come first, as a string_view cannot be built from a null pointer.
        if (url && uri::is_page_url(url)) {
            webkit_policy_decision_use(decision);
            return TRUE;
        }
    }
    // Other places and new windows: links reach the system opener through the page instead.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// Editing and spelling only; no entry that opens, downloads, reloads, navigates or inspects.
bool kept(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
            return true;
        default:
            return false;
    }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    // Removing an item changes the menu's own list, so the loop walks a shallow copy; only the
    // list cells are freed afterwards, not the items.
    GList* items = g_list_copy(webkit_context_menu_get_items(menu));
    bool previous_kept = false;  // drops separators that would lead, trail or repeat
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<WebKitContextMenuItem*>(l->data);
        const bool separator = webkit_context_menu_item_is_separator(item);
        // Open, separator, Copy, separator, Reload: the first separator goes because nothing was
        // kept before it, the second stays because Copy was, and Reload goes.
        const bool keep = separator ? previous_kept : kept(webkit_context_menu_item_get_stock_action(item));
        if (!keep) webkit_context_menu_remove(menu, item);
        previous_kept = keep && !separator;
    }
    g_list_free(items);
    const guint count = webkit_context_menu_get_n_items(menu);
    if (count > 0) {
        WebKitContextMenuItem* last = webkit_context_menu_get_item_at_position(menu, count - 1);
        // The loop cannot know that nothing kept will follow a separator, so one left at the end
        // is taken off here.
        if (webkit_context_menu_item_is_separator(last)) webkit_context_menu_remove(menu, last);
    }
    return webkit_context_menu_get_n_items(menu) == 0;  // true: no menu at all
}

}  // namespace

void apply_view_policy(WebKitWebView* view) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
    // This signal belongs to the context, not the view, so downloads of every view sharing that
    // context are cancelled too.
    g_signal_connect(
        webkit_web_view_get_context(view), "download-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) { webkit_download_cancel(download); }),
        nullptr);
}

}  // namespace qv::platform
