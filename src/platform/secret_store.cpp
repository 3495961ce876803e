/*
 * Keeps connection secrets in the desktop keyring through libsecret, each item found by its
 * connection id and field. Calls through the store interface take the mutex and first make sure
 * the keyring is usable; after a failed probe they ask again only once a waiting time is over.
 * Lookups are answered from a map that one search fills on first use. Storing and erasing change
 * the keyring first and then the map, while read_back goes to the keyring itself.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "core/log/log.hpp"

namespace qv::platform {

namespace {

const SecretSchema& schema() {
    static const SecretSchema value = [] {
        SecretSchema s;
        // Zeroing leaves the attribute after the last one with a null name, which is how libsecret
        // finds the end of the list.
        std::memset(&s, 0, sizeof s);
        s.name = kSecretSchema;
        // With no flags the schema's name is part of each match; the search without attributes in
        // load_all_locked depends on that to find only this schema's items.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"connection", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"field", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return value;
}

// Owners of the GLib objects met here.
struct ErrorBox {
    GError* error = nullptr;
    ~ErrorBox() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error && error->message ? error->message : "unknown error"; }
};

// The table holds bare pointers: no copies and no free functions. The strings given to the
// constructor must outlive it, which is why callers first turn their string_views into local
// strings; those are also null-terminated, as GLib needs.
struct Attributes {
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    Attributes() = default;
    Attributes(const std::string& id, const std::string& field) {
        g_hash_table_insert(table, const_cast<char*>("connection"), const_cast<char*>(id.c_str()));
        g_hash_table_insert(table, const_cast<char*>("field"), const_cast<char*>(field.c_str()));
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { g_hash_table_unref(table); }
};

using Key = std::pair<std::string, std::string>;

using Items = std::map<Key, std::optional<connections::KeptSecret>, std::less<>>;

// Methods ending in _locked expect the caller to hold mutex_. It is not recursive, so they must
// not call the public ones.
class SecretServiceStore final : public connections::SecretStore {
public:
    explicit SecretServiceStore(SteadyClock clock) : clock_(std::move(clock)) {}

    ~SecretServiceStore() override {
        if (service_) g_object_unref(service_);
    }

    bool available() override {
        std::lock_guard guard(mutex_);
        return ready_locked();
    }

    Result<std::optional<connections::KeptSecret>> lookup(std::string_view id, std::string_view field) override {
        std::lock_guard guard(mutex_);
        if (!ready_locked()) return fail("the Secret Service is not available");
        // load_error_ is set whenever items_read_locked returns false, so it can be dereferenced
        // here.
        if (!items_read_locked()) return fail(*load_error_);
        auto found = items_.find(Key{id, field});
        // Locked when last read: read again once that answer is old enough.
        if (found != items_.end() && !found->second && due(loaded_at_)) {
            (void)reload_locked();
            // A reload swaps in a new map, so the old iterator must not be used again. If the
            // reload failed, the old map is still there and the item still reads as locked.
            found = items_.find(Key{id, field});
        }
        if (found == items_.end()) return std::optional<connections::KeptSecret>{};
        if (!found->second) return fail("the item is locked");
        return found->second;
    }

    Status store(std::string_view id, std::string_view field, std::string_view label,
                 std::string_view secret) override {
        std::lock_guard guard(mutex_);
        if (!ready_locked()) return fail("the Secret Service is not available");
        const std::string id_text(id), field_text(field), label_text(label);
        Attributes attributes(id_text, field_text);
        // The length is passed along, so a secret may contain null bytes; libsecret takes its own
        // copy.
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        ErrorBox e;
        const gboolean ok = secret_service_store_sync(service_, &schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                      label_text.c_str(), value, nullptr, &e.error);
        secret_value_unref(value);
        if (!ok) return fail(e.text());
        // Before the first load the map stays empty, since the coming search reads this item from
        // the keyring anyway.
        if (loaded_) items_[Key{id_text, field_text}] = connections::KeptSecret{std::string(secret), label_text};
        return {};
    }

    Status erase(std::string_view id, std::string_view field) override {
        std::lock_guard guard(mutex_);
        if (!ready_locked()) return fail("the Secret Service is not available");
        const std::string id_text(id), field_text(field);
        Attributes attributes(id_text, field_text);
        ErrorBox e;
        // False without an error: there was nothing to remove.
        if (!secret_service_clear_sync(service_, &schema(), attributes.table, nullptr, &e.error) && e.error) {
            return fail(e.text());
        }
        items_.erase(Key{id_text, field_text});
        return {};
    }

    std::string unavailable_because() override {
        std::lock_guard guard(mutex_);
        // ready_locked runs first because it may probe again and change the reason; an old reason
        // stays in absent_because_ even after the keyring has become ready.
        return ready_locked() ? std::string() : absent_because_;
    }

    // One search with the item's attributes, its secret loaded: the cache is neither read nor changed.
    Result<std::optional<connections::KeptSecret>> read_back(std::string_view id, std::string_view field) override {
        std::lock_guard guard(mutex_);
        if (!ready_locked()) return fail("the Secret Service is not available");
        const std::string id_text(id), field_text(field);
        Attributes attributes(id_text, field_text);
        ErrorBox e;
        // Without SECRET_SEARCH_ALL at most one item comes back, and without the unlock flag a
        // locked one comes back with no secret.
        GList* found = secret_service_search_sync(service_, &schema(), attributes.table, SECRET_SEARCH_LOAD_SECRETS,
                                                  nullptr, &e.error);
        if (e.error) return fail(e.text());
        Result<std::optional<connections::KeptSecret>> out = std::optional<connections::KeptSecret>{};
        if (found) {
            auto* item = static_cast<SecretItem*>(found->data);
            if (SecretValue* value = secret_item_get_secret(item)) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                gchar* label = secret_item_get_label(item);
                out = std::optional(connections::KeptSecret{std::string(bytes, length), label ? label : ""});
                g_free(label);
                secret_value_unref(value);
            } else {
                out = fail("the item is locked");
            }
        }
        g_list_free_full(found, g_object_unref);
        return out;
    }

private:
    enum class State { Unknown, Ready, Absent };

    bool due(std::chrono::steady_clock::time_point since) const { return clock_() - since >= kAskKeyringAgainAfter; }

    // Ready stays ready; "not available" is asked again once it is old enough.
    bool ready_locked() {
        // Nothing moves the state from Ready back to Absent: a service that stops answering later
        // shows up as the error of the call that needed it.
        if (state_ == State::Ready) return true;
        if (state_ == State::Absent && !due(probed_at_)) return false;
        probed_at_ = clock_();
        const std::string why = probe_locked();
        if (why.empty()) {
            if (state_ == State::Absent) {
                log::line("store",
                          "the Secret Service is available now; passwords and sign-in tokens move there "
                          "at the next save");
            }
            state_ = State::Ready;
            forget_items_locked();  // what was locked or missing before may be readable now
            return true;
        }
        // One line per reason, not one per attempt.
        if (why != absent_because_) {
            log::line("store",
                      why + "; passwords and sign-in tokens stay in connections.json, readable only by this user");
        }
        absent_because_ = why;
        state_ = State::Absent;
        return false;
    }

    // Why the keyring cannot be used now; empty when it can. The service must answer and hold an
    // unlocked default collection; nothing here prompts.
    std::string probe_locked() {
        // The proxy is kept once obtained, so later probes ask only for the default collection.
        if (!service_) {
            ErrorBox e;
            service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error);
            if (!service_) return "no Secret Service on the session bus (" + e.text() + ")";
        }
        ErrorBox c;
        // A new proxy each time, so its Locked property is read afresh.
        SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                        SECRET_COLLECTION_NONE, nullptr, &c.error);
        if (!collection) {
            return c.error ? "the Secret Service did not answer (" + c.text() + ")"
                           : "the Secret Service has no default keyring";
        }
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        return locked ? "the default keyring is locked" : "";
    }

    // Dropping load_error_ also ends its waiting time, so the next lookup searches at once.
    void forget_items_locked() {
        items_.clear();
        loaded_ = false;
        load_error_.reset();
    }

    // The items are read in one search on first use; a failed search is tried again once it is old enough.
    bool items_read_locked() {
        if (loaded_) return true;
        if (load_error_ && !due(loaded_at_)) return false;
        return reload_locked();
    }

    bool reload_locked() {
        // Set before the search and kept when it fails, so failed searches and locked items alike
        // wait the full time before the next one.
        loaded_at_ = clock_();
        if (Status loaded = load_all_locked(); !loaded) {
            load_error_ = loaded.error();
            return false;
        }
        load_error_.reset();
        return true;
    }

    // Every item of the schema in one search, with the secrets of the unlocked ones. A secret read
    // before stays known while its item is locked.
    Status load_all_locked() {
        Attributes none;
        ErrorBox e;
        GList* found = secret_service_search_sync(
            service_, &schema(), none.table,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &e.error);
        if (e.error) return fail(e.text());
        Items fresh;
        for (GList* l = found; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            GHashTable* attributes = secret_item_get_attributes(item);
            // Both pointers lead into the attribute table, which is therefore released only after
            // key has copied the strings.
            const auto* id = static_cast<const char*>(g_hash_table_lookup(attributes, "connection"));
            const auto* field = static_cast<const char*>(g_hash_table_lookup(attributes, "field"));
            if (id && field) {
                Key key{id, field};
                SecretValue* value = secret_item_get_secret(item);
                if (value) {
                    gsize length = 0;
                    const gchar* bytes = secret_value_get(value, &length);
                    gchar* label = secret_item_get_label(item);
                    // Two items may share one key, say a locked and an unlocked one for ("c1",
                    // "password"): the readable one wins in either order, because it overwrites
                    // here and a locked one is taken only while the key is missing. Of two
                    // readable ones the last listed stays.
                    fresh[key] = connections::KeptSecret{std::string(bytes, length), label ? label : ""};
                    g_free(label);
                    secret_value_unref(value);
                } else if (!fresh.contains(key)) {
                    // A secret known from earlier is carried over from items_, which is still the
                    // previous map until the swap below.
                    auto known = items_.find(key);
                    // Locked: present, but its secret cannot be read now.
                    fresh[key] = known != items_.end() ? known->second : std::nullopt;
                }
            }
            g_hash_table_unref(attributes);
        }
        g_list_free_full(found, g_object_unref);
        // Reached only after a search without an error, so a failed one leaves the previous items
        // and loaded_ as they were.
        items_.swap(fresh);
        loaded_ = true;
        return {};
    }

    const SteadyClock clock_;
    std::mutex mutex_;  // held across the bus calls: the cache must change in step with the keyring
    State state_ = State::Unknown;
    std::chrono::steady_clock::time_point probed_at_{};
    std::string absent_because_;
    SecretService* service_ = nullptr;
    bool loaded_ = false;
    std::chrono::steady_clock::time_point loaded_at_{};
    std::optional<std::string> load_error_;
    // A missing key means there is no such item; a key with an empty value means an item that was
    // locked when read and whose secret is not known.
    Items items_;
};

}  // namespace

// Nothing is asked of the bus here: the first call on the store does the first probe.
std::shared_ptr<connections::SecretStore> make_secret_service_store(SteadyClock clock) {
    return std::make_shared<SecretServiceStore>(std::move(clock));
}

}  // namespace qv::platform
