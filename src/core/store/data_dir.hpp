// core/store/data_dir.hpp — where the program keeps its files: a resolver the app hands in (the
// platform's per-user folder; tests a fixed one), asked afresh on every use (the store keeps no state).
#pragma once
#include <filesystem>
#include <functional>
#include <utility>

#include "core/result.hpp"

namespace qv::store {

class DataDir {
public:
    using Resolver = std::function<Result<std::filesystem::path>()>;

    explicit DataDir(Resolver resolver) : resolver_(std::move(resolver)) {}
    // A data directory at a fixed place.
    static DataDir at(std::filesystem::path path) {
        return DataDir([path = std::move(path)]() -> Result<std::filesystem::path> { return path; });
    }

    // The directory's path, or the platform's reason why there is none (not yet created).
    Result<std::filesystem::path> resolve() const { return resolver_(); }

private:
    Resolver resolver_;
};

}  // namespace qv::store
