// The main page's web context on real WebKitGTK, under a virtual display.
#include "platform/page_memory.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace qv::platform {
namespace {

// The memory budget comes with a context made by hand instead of the engine's ephemeral shortcut; the
// page must still keep nothing in the web view's own storage.
TEST(PageContext, KeepsNothingOnDisk) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    WebKitWebContext* context = new_page_context();
    EXPECT_TRUE(webkit_web_context_is_ephemeral(context));
    EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(webkit_web_context_get_website_data_manager(context)));
    g_object_unref(context);
}

}  // namespace
}  // namespace qv::platform
