// metadata/states.hpp — the shared state of the catalog cache (the export's is in export_state.hpp).
#pragma once
#include "metadata/metadata_cache.hpp"  // MetadataCache
