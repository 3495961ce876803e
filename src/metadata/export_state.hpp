// metadata/export_state.hpp — the shared state of the running export: the one export slot, which holds
// the running export's cancel flag while an export runs and is empty otherwise.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>

namespace qv::metadata {

struct ExportState {
    std::mutex mutex;
    // Shared between the running export (which reads it before each page) and `cancel_export`.
    std::shared_ptr<std::atomic<bool>> cancel;
};

}  // namespace qv::metadata
