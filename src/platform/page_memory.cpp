#include "platform/page_memory.hpp"

namespace qv::platform {

namespace {

// The budget and the point where compiled code goes are the engine's own defaults: in the engine this
// program runs on, dropping compiled code while its compiler threads work crashed the page's process.
constexpr unsigned kBudgetMiB = 3072;
constexpr unsigned kReleaseCodeMiB = 1536;
constexpr unsigned kReleaseCachesMiB = 120;  // the engine's default is a third of the budget
// The engine's default. A check reads the process's whole memory map: every second it cost the page's
// process about 1.5 % of a core with nothing happening, more than all else a window at rest does, and a
// closed large result left no less behind than with checks every thirty seconds.
constexpr double kCheckEverySeconds = 30;

WebKitMemoryPressureSettings* page_memory_budget() {
    WebKitMemoryPressureSettings* budget = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(budget, kBudgetMiB);
    // The engine takes the thresholds as fractions of the budget.
    webkit_memory_pressure_settings_set_conservative_threshold(budget, double(kReleaseCachesMiB) / kBudgetMiB);
    webkit_memory_pressure_settings_set_strict_threshold(budget, double(kReleaseCodeMiB) / kBudgetMiB);
    webkit_memory_pressure_settings_set_kill_threshold(budget, 0);  // never end the page
    webkit_memory_pressure_settings_set_poll_interval(budget, kCheckEverySeconds);
    return budget;
}

}  // namespace

WebKitWebContext* new_page_context() {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitMemoryPressureSettings* budget = page_memory_budget();
    auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                                    "memory-pressure-settings", budget, nullptr));
    webkit_memory_pressure_settings_free(budget);
    g_object_unref(data);
    return context;
}

}  // namespace qv::platform
