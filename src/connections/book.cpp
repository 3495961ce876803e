#include "connections/book.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <tuple>
#include <vector>

#include "connections/secrets.hpp"
#include "core/json/record.hpp"
#include "core/log/log.hpp"

namespace qv::connections {

namespace {

// One entry of the leftovers file.
struct KeyringItem {
    std::string connection;
    std::string field;
    static constexpr std::string_view json_name = "KeyringItem";
    static constexpr auto json_fields() {
        return std::tuple{json::required("connection", &KeyringItem::connection),
                          json::required("field", &KeyringItem::field)};
    }
    bool operator==(const KeyringItem&) const = default;
};
struct KeyringLeftovers {
    std::vector<KeyringItem> items;
    static constexpr std::string_view json_name = "KeyringLeftovers";
    static constexpr auto json_fields() { return std::tuple{json::defaulted("items", &KeyringLeftovers::items)}; }
    bool operator==(const KeyringLeftovers&) const = default;
};

// Said once for each keyring the program uses (one in the program's life; a test installs its own).
void note_unread_once(const std::shared_ptr<SecretStore>& keyring) {
    static std::mutex mutex;
    static std::weak_ptr<SecretStore> noted;
    {
        std::lock_guard lock(mutex);
        if (noted.lock() == keyring) return;
        noted = keyring;
    }
    log::line("store",
              "connections.json leaves passwords or sign-in tokens to the Secret Service, which cannot give them "
              "now; they read as empty and stay there");
}

// The items the start-up move has claimed (see ClaimedItems).
std::mutex claims_mutex;
std::set<SecretKey>& claims() {
    static std::set<SecretKey> keys;
    return keys;
}

bool claimed(const SecretKey& key) {
    std::lock_guard guard(claims_mutex);
    return claims().contains(key);
}

// Fills one field the file left to the keyring.
class SecretFiller {
public:
    explicit SecretFiller(Book& book) : book_(book) {}

    void fill(const std::string& id, std::string_view field, auto&& assign) {
        SecretKey key{id, std::string(field)};
        if (!keyring_) {
            keyring_ = secret_store();
            available_ = keyring_->available();
        }
        if (!available_) return unread(std::move(key));
        auto found = keyring_->lookup(id, field);
        if (!found) return unread(std::move(key));
        if (!*found) return;  // no item: the field is empty, and the next save writes it so
        assign(std::move((*found)->secret));
        book_.kept.insert(std::move(key));
    }

private:
    void unread(SecretKey key) {
        note_unread_once(keyring_);
        book_.kept.insert(key);
        book_.unread.insert(std::move(key));
    }

    Book& book_;
    std::shared_ptr<SecretStore> keyring_;
    bool available_ = false;
};

class SecretPlacer {
public:
    explicit SecretPlacer(const Book& book) : book_(book) {}

    // Decides what the file holds for one secret field: null when the keyring holds the secret, else
    // the field as it is. `holds_items`: this record is the first with its id (one item per id and field).
    std::optional<std::string> place(const Connection& c, std::string_view field,
                                     const std::optional<std::string>& value, bool may_hold_unread, bool holds_items) {
        if (!holds_items) return value;
        SecretKey key{c.id, std::string(field)};
        if (!value || value->empty()) {
            if (may_hold_unread && book_.unread.contains(key)) {
                held_.insert(std::move(key));
                return std::nullopt;
            }
            return value;
        }
        // Claimed by the start-up move: the file keeps the secret as the change left it.
        if (claimed(key) || !ready()) return value;
        auto given = give_to_keyring(*keyring_, c.id, field, secret_label(c.nickname, field), *value);
        if (!given) return value;
        if (given->stored) replaced_.push_back(std::move(*given));
        held_.insert(std::move(key));
        return std::nullopt;
    }

    // After a failed file write: the items this save created or replaced go back to what they were.
    void undo() {
        for (auto it = replaced_.rbegin(); it != replaced_.rend(); ++it)
            put_back(*keyring_, *it);
    }

    // After a successful write: items the saved file no longer relies on are removed; those the keyring
    // did not remove now, and those left by earlier saves, are kept in the leftovers file until it does.
    void drop_unneeded(const std::set<SecretKey>& kept_before, const std::filesystem::path& book_file) {
        std::set<SecretKey> left;
        for (const auto& key : kept_before) {
            if (held_.contains(key)) continue;
            if (claimed(key) || !ready()) {
                left.insert(key);
                continue;
            }
            if (Status erased = keyring_->erase(key.first, key.second); !erased) {
                log::line("store", "Could not remove a secret of connection {} from the Secret Service ({})", key.first,
                          erased.error());
                left.insert(key);
            }
        }
        settle_leftovers(book_file.parent_path() / kKeyringLeftoversFile, std::move(left));
    }

    const std::set<SecretKey>& held() const { return held_; }

private:
    void settle_leftovers(const std::filesystem::path& file, std::set<SecretKey> left) {
        const auto stored = store::read_json_or_default<KeyringLeftovers>(file);
        std::set<SecretKey> before;
        for (const auto& item : stored.items)
            before.emplace(item.connection, item.field);
        left.insert(before.begin(), before.end());
        // An item the saved file relies on again is no leftover.
        std::erase_if(left, [&](const SecretKey& key) { return held_.contains(key); });
        if (!left.empty() && ready()) {
            std::erase_if(left, [&](const SecretKey& key) {
                return !claimed(key) && keyring_->erase(key.first, key.second).has_value();
            });
        }
        if (left == before) return;
        if (left.empty()) {
            std::error_code ec;
            std::filesystem::remove(file, ec);
            return;
        }
        KeyringLeftovers out;
        for (const auto& [id, field] : left)
            out.items.push_back({id, field});
        if (Status written = store::write_json_atomic(file, out); !written) {
            log::line("store", "The keyring items no longer needed could not be noted for later removal: {}",
                      written.error());
            return;
        }
        log::line("store", "{} keyring items no longer needed wait for the Secret Service to remove them", left.size());
    }

    bool ready() {
        if (!keyring_) {
            keyring_ = secret_store();
            available_ = keyring_->available();
        }
        return available_;
    }

    const Book& book_;
    std::shared_ptr<SecretStore> keyring_;
    bool available_ = false;
    std::set<SecretKey> held_;
    std::vector<GivenSecret> replaced_;
};

}  // namespace

ClaimedItems& ClaimedItems::operator=(ClaimedItems&& other) noexcept {
    if (this == &other) return *this;
    release_all();
    keys_ = std::move(other.keys_);
    other.keys_.clear();
    return *this;
}

void ClaimedItems::release_all() noexcept {
    std::lock_guard guard(claims_mutex);
    for (const auto& key : keys_)
        claims().erase(key);
    keys_.clear();
}

void ClaimedItems::release(const SecretKey& key) {
    if (keys_.erase(key) == 0) return;
    std::lock_guard guard(claims_mutex);
    claims().erase(key);
}

ClaimedItems claim_keyring_items(std::set<SecretKey> keys) {
    {
        std::lock_guard guard(claims_mutex);
        claims().insert(keys.begin(), keys.end());
    }
    ClaimedItems items;
    items.keys_ = std::move(keys);
    return items;
}

Result<std::filesystem::path> book_path(const store::DataDir& dir) {
    return store::store_file_path(dir, kStoreFile);
}

namespace {

// Whose secrets a load looks up in the keyring.
enum class SecretsOf { Everyone, OneConnection, ActiveConnection };

Result<Book> read_book(const std::filesystem::path& file, SecretsOf whose, std::string_view id = {}) {
    auto stored = store::read_json_strict<StoredStore>(file);
    if (!stored) return fail(stored.error());
    std::optional<std::string> only;
    if (whose == SecretsOf::OneConnection) only = std::string(id);
    if (whose == SecretsOf::ActiveConnection) only = stored->active_id.value_or("");
    Book book;
    book.file = file;
    book.store.active_id = std::move(stored->active_id);
    book.store.connections.reserve(stored->connections.size());
    SecretFiller filler(book);
    for (auto& s : stored->connections) {
        if (only && s.id != *only) {
            copy_same_keys(book.store.connections.emplace_back(), std::move(s));
            continue;
        }
        const bool password_kept = !s.password;
        // A token is stored only together with its time; without one there is nothing to look up.
        const bool token_kept = !s.sso_token && s.sso_fetched_at;
        Connection& c = book.store.connections.emplace_back();
        copy_same_keys(c, std::move(s));
        if (password_kept) {
            filler.fill(c.id, secret_field::kPassword, [&](std::string secret) { c.password = std::move(secret); });
        }
        if (token_kept) {
            filler.fill(c.id, secret_field::kSsoToken, [&](std::string secret) { c.sso_token = std::move(secret); });
        }
    }
    return book;
}

}  // namespace

Result<Book> load_book(const std::filesystem::path& file) {
    return read_book(file, SecretsOf::Everyone);
}

Result<Book> load_book(const store::DataDir& dir) {
    auto file = book_path(dir);
    if (!file) return fail(file.error());
    return load_book(*file);
}

Result<Store> read_store_for(const store::DataDir& dir, std::optional<std::string_view> id) {
    auto file = book_path(dir);
    if (!file) return fail(file.error());
    auto book = id ? read_book(*file, SecretsOf::OneConnection, *id) : read_book(*file, SecretsOf::ActiveConnection);
    if (!book) return fail(book.error());
    return std::move(book->store);
}

Status save_book(Book& book) {
    StoredStore out;
    out.active_id = book.store.active_id;
    out.connections.reserve(book.store.connections.size());
    SecretPlacer placer(book);
    std::set<std::string> ids;
    for (const Connection& c : book.store.connections) {
        const bool holds_items = ids.insert(c.id).second;
        StoredConnection& s = out.connections.emplace_back();
        copy_same_keys(s, c);
        s.password = placer.place(c, secret_field::kPassword, s.password, true, holds_items);
        s.sso_token = placer.place(c, secret_field::kSsoToken, s.sso_token, c.sso_fetched_at.has_value(), holds_items);
    }
    if (Status written = store::write_json_atomic(book.file, out); !written) {
        placer.undo();
        return written;
    }
    placer.drop_unneeded(book.kept, book.file);
    book.kept = placer.held();
    std::erase_if(book.unread, [&](const SecretKey& key) { return !book.kept.contains(key); });
    return {};
}

}  // namespace qv::connections
