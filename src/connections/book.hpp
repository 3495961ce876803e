// connections/book.hpp — connections.json between a load and a save. The file keeps a password or
// sign-in token as null when the Secret Service holds it; loading fills those fields from the keyring,
// saving moves every secret there (or leaves it in the 0600 file when there is no Secret Service) and
// removes the items the saved file no longer needs.
#pragma once
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "connections/records.hpp"
#include "connections/secrets.hpp"
#include "core/result.hpp"
#include "core/store/data_dir.hpp"
#include "core/store/file_store.hpp"

namespace qv::connections {

// Beside connections.json: the keyring items that a save found no longer needed but could not remove
// (the keyring did not answer, or refused); a later save that finds the keyring removes them.
inline constexpr std::string_view kKeyringLeftoversFile = "keyring-leftovers.json";

struct Book {
    std::filesystem::path file;
    Store store;
    // Items the file as loaded relies on (it holds null in their fields).
    std::set<SecretKey> kept;
    // Of those, the ones the keyring could not give now: their fields read as empty, and a save that
    // leaves them empty writes null again, so the secret is not dropped.
    std::set<SecretKey> unread;
};

Result<std::filesystem::path> book_path(const store::DataDir& dir);
// Reads the file strictly (a missing file is the empty store) and fills in the secrets.
Result<Book> load_book(const std::filesystem::path& file);
Result<Book> load_book(const store::DataDir& dir);
// The store for reading one connection: the one with that id, or the active one without an id. Only its
// secrets are filled in (every other connection's password and token read as empty), since each secret is
// a call to the keyring and a page of rows must not pay for every stored connection. Never saved.
Result<Store> read_store_for(const store::DataDir& dir, std::optional<std::string_view> id);
// Writes the store; the caller holds the file's lock (store::lock_store_file). On failure the file and
// the keyring keep what they held.
Status save_book(Book& book);

// Keyring items that the start-up move gives the keyring outside the file's lock, so that an unlock prompt
// holds up no change of the file. While an item is claimed, saves leave it alone: the secret it would
// hold stays in the file as the change left it, and the move writes back only what still matches.
class ClaimedItems {
public:
    ClaimedItems() = default;
    ClaimedItems(const ClaimedItems&) = delete;
    ClaimedItems& operator=(const ClaimedItems&) = delete;
    ClaimedItems(ClaimedItems&& other) noexcept : keys_(std::move(other.keys_)) { other.keys_.clear(); }
    ClaimedItems& operator=(ClaimedItems&& other) noexcept;
    ~ClaimedItems() { release_all(); }

    // Saves may use the item again.
    void release(const SecretKey& key);

private:
    void release_all() noexcept;

    friend ClaimedItems claim_keyring_items(std::set<SecretKey> keys);
    std::set<SecretKey> keys_;
};

// Claims the items; the caller holds the file's lock, so that no save is under way meanwhile.
ClaimedItems claim_keyring_items(std::set<SecretKey> keys);

// Load, change and save under the file's lock. `change(Store&)` returns a Result<T>; when it fails,
// nothing is written and its error is returned.
template <class T, class Change>
Result<T> change_book(const store::DataDir& dir, Change&& change) {
    auto file = book_path(dir);
    if (!file) return fail(file.error());
    auto guard = store::lock_store_file(*file);
    auto book = load_book(*file);
    if (!book) return fail(book.error());
    Result<T> changed = change(book->store);
    if (!changed) return changed;
    if (Status saved = save_book(*book); !saved) return fail(saved.error());
    return changed;
}

}  // namespace qv::connections
