// connections/stored_copy.hpp — the stored connections, secrets filled in, kept between reads while
// connections.json stays the very same file, for callers that read the store on every request. Every
// read looks at the file first (device, inode, size, change and modification times in nanoseconds): any
// difference, a failed look, or a file changed too recently for its times to tell reads it afresh, so a
// read sees exactly what a fresh load would. Every save renames a new file into place.
#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "connections/records.hpp"
#include "connections/secrets.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"

namespace qv::connections {

struct StoreFileIdentity {
    std::filesystem::path file;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    bool operator==(const StoreFileIdentity&) const = default;
};

class StoredConnectionsCopy {
public:
    // A file changed less than `settle` ago is read afresh every time: a rewrite in place within one
    // tick of the file system's clock leaves the times as they were.
    explicit StoredConnectionsCopy(std::chrono::nanoseconds settle = std::chrono::seconds(1)) : settle_(settle) {}

    // As all_connections: a missing file is the empty list, a damaged one an error.
    Result<ConnectionList> read(const store::DataDir& dir);
    // Drops the copy (its secrets with it), as after a save through the same door.
    void forget();

private:
    Result<ConnectionList> read_afresh(const store::DataDir& dir, std::shared_ptr<SecretStore> keyring);
    void forget_locked();

    const std::chrono::nanoseconds settle_;
    std::mutex mutex_;  // over the members below; the server's threads read at once
    std::optional<StoreFileIdentity> identity_;
    // The keyring the secrets came from: another one put in reads afresh.
    std::shared_ptr<SecretStore> keyring_;
    ConnectionList connections_;
};

}  // namespace qv::connections
