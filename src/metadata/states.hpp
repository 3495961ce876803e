// metadata/states.hpp — the shared states of the catalog cache and of the running export.
#pragma once
#include <mutex>

namespace qv::metadata {

struct MetadataCache {
    std::mutex mutex;
};

struct ExportState {
    std::mutex mutex;
};

}  // namespace qv::metadata
