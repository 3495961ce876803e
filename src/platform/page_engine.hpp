// platform/page_engine.hpp — the script engine's settings for the page's process.
#pragma once

namespace qv::platform {

// The script engine reads its settings from the environment of each page process it starts, and those
// processes inherit ours. Three of its defaults cost this page memory without serving it:
//   - on a machine with plenty of memory the heap may grow to about four times what stayed live after the
//     last full collection before the old objects are collected again; twice is enough for this page;
//   - every script evaluated is kept compiled in a cache for the day the same text runs again, and every
//     reply and event the back end hands the page is a script of its own that never runs twice;
//   - a function is compiled to machine code after 500 runs and optimised after 1,000, and each compiled
//     function keeps its code and profiles; ten times those counts leaves the editor as quick.
// Paging a large result into the grid left the page's process about 50, 15 and 25 MiB fuller after the
// result was closed. A value the environment already sets is kept (someone tuning the engine by hand).
// Call before any thread or web view starts: it changes the process environment.
void tune_page_engine();

}  // namespace qv::platform
