#include "connections/stored_copy.hpp"

#include <sys/stat.h>

#include <ctime>

#include "connections/book.hpp"

namespace qv::connections {

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::optional<StoreFileIdentity> identity_of(const std::filesystem::path& file) {
    struct stat s {};
    if (::stat(file.c_str(), &s) != 0) return std::nullopt;
    return StoreFileIdentity{file,
                             std::uint64_t(s.st_dev),
                             std::uint64_t(s.st_ino),
                             std::int64_t(s.st_size),
                             nanoseconds(s.st_mtim),
                             nanoseconds(s.st_ctim)};
}

std::int64_t wall_clock_ns() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

}  // namespace

Result<ConnectionList> StoredConnectionsCopy::read(const store::DataDir& dir) {
    auto keyring = secret_store();
    // An answer from the copy needs one look at the file (a file that is there has its folder).
    if (auto base = dir.resolve()) {
        const auto now = identity_of(*base / kStoreFile);
        std::lock_guard lock(mutex_);
        if (now && identity_ == now && keyring_ == keyring) return connections_;
    }
    return read_afresh(dir, std::move(keyring));
}

Result<ConnectionList> StoredConnectionsCopy::read_afresh(const store::DataDir& dir,
                                                          std::shared_ptr<SecretStore> keyring) {
    {
        std::lock_guard lock(mutex_);
        forget_locked();  // the secrets of a file that is gone go with it
    }
    auto file = book_path(dir);
    if (!file) return fail(file.error());
    const auto before = identity_of(*file);
    const std::int64_t started = wall_clock_ns();
    auto book = load_book(*file);
    if (!book) return fail(book.error());
    const auto after = identity_of(*file);
    // Kept only when the same file was there before and after the read, settled, and every secret it
    // leaves to the keyring was read (one that could not be may be readable on the next call).
    const bool settled =
        before && started - before->modified_ns >= settle_.count() && started - before->changed_ns >= settle_.count();
    ConnectionList read = shared_list(std::move(book->store.connections));
    if (before && after && *before == *after && settled && book->unread.empty()) {
        std::lock_guard lock(mutex_);
        identity_ = before;
        keyring_ = std::move(keyring);
        connections_ = read;
    }
    return read;
}

void StoredConnectionsCopy::forget() {
    std::lock_guard lock(mutex_);
    forget_locked();
}

void StoredConnectionsCopy::forget_locked() {
    identity_.reset();
    keyring_.reset();
    connections_.reset();
}

}  // namespace qv::connections
