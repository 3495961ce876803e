// platform/page_memory.hpp — the main page's web context and the memory budget of its process.
#pragma once
#include <webkit2/webkit2.h>

namespace qv::platform {

// A new ephemeral context (the page keeps nothing in the web view's own storage) whose page processes
// give back what they no longer need much sooner than the engine's defaults would have them: a page
// process releases nothing until its private memory passes a third of three gigabytes, and checks only
// every thirty seconds, so a large result paged in and closed again left the page's process about 100 MiB
// fuller than at start-up, much of it caches and freed memory its allocators kept. Here the process drops
// its caches above 120 MiB (start-up takes about 100; the editor with a script of a few thousand lines about
// 150), checking as often as the engine does by default. The process is never ended for its memory: that
// would lose the person's unsaved work.
WebKitWebContext* new_page_context();

}  // namespace qv::platform
