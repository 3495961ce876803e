// metadata/states.hpp — the shared states of the catalog cache and of the running export.
#pragma once
#include <mutex>

#include "metadata/metadata_cache.hpp"  // MetadataCache

namespace qv::metadata {

struct ExportState {
    std::mutex mutex;
};

}  // namespace qv::metadata
