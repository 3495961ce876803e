// metadata/states.hpp — the shared state of the catalog cache (the export's is in export_state.hpp).
#pragma once
#include <mutex>

namespace qv::metadata {

struct MetadataCache {
    std::mutex mutex;
};

}  // namespace qv::metadata
