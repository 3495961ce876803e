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
        std::memset(&s, 0, sizeof s);
        s.name = kSecretSchema;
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

class SecretServiceStore final : public connections::SecretStore {
public:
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
        if (!loaded_) {
            // A failed search is not repeated for every lookup: the fields stay unread for this run.
            if (!load_error_) {
                if (Status loaded = load_all_locked(); !loaded) load_error_ = loaded.error();
            }
            if (load_error_) return fail(*load_error_);
        }
        auto found = items_.find(Key{id, field});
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
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        ErrorBox e;
        const gboolean ok = secret_service_store_sync(service_, &schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                      label_text.c_str(), value, nullptr, &e.error);
        secret_value_unref(value);
        if (!ok) return fail(e.text());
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

private:
    enum class State { Unknown, Ready, Absent };

    bool ready_locked() {
        if (state_ == State::Unknown) state_ = probe_locked() ? State::Ready : State::Absent;
        return state_ == State::Ready;
    }

    // The service must answer and hold an unlocked default collection; nothing here prompts.
    bool probe_locked() {
        ErrorBox e;
        service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error);
        std::string why;
        if (!service_) {
            why = "no Secret Service on the session bus (" + e.text() + ")";
        } else {
            ErrorBox c;
            SecretCollection* collection = secret_collection_for_alias_sync(service_, SECRET_COLLECTION_DEFAULT,
                                                                            SECRET_COLLECTION_NONE, nullptr, &c.error);
            if (!collection) {
                why = c.error ? "the Secret Service did not answer (" + c.text() + ")"
                              : "the Secret Service has no default keyring";
            } else {
                if (secret_collection_get_locked(collection)) why = "the default keyring is locked";
                g_object_unref(collection);
            }
        }
        if (why.empty()) return true;
        log::line("store", why + "; passwords and sign-in tokens stay in connections.json, readable only by this user");
        return false;
    }

    // Every item of the schema in one search, with the secrets of the unlocked ones.
    Status load_all_locked() {
        Attributes none;
        ErrorBox e;
        GList* found = secret_service_search_sync(
            service_, &schema(), none.table,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &e.error);
        if (e.error) return fail(e.text());
        for (GList* l = found; l; l = l->next) {
            auto* item = static_cast<SecretItem*>(l->data);
            GHashTable* attributes = secret_item_get_attributes(item);
            const auto* id = static_cast<const char*>(g_hash_table_lookup(attributes, "connection"));
            const auto* field = static_cast<const char*>(g_hash_table_lookup(attributes, "field"));
            if (id && field) {
                Key key{id, field};
                SecretValue* value = secret_item_get_secret(item);
                if (value) {
                    gsize length = 0;
                    const gchar* bytes = secret_value_get(value, &length);
                    gchar* label = secret_item_get_label(item);
                    items_[key] = connections::KeptSecret{std::string(bytes, length), label ? label : ""};
                    g_free(label);
                    secret_value_unref(value);
                } else if (!items_.contains(key)) {
                    items_[key] = std::nullopt;  // locked: present, but its secret cannot be read now
                }
            }
            g_hash_table_unref(attributes);
        }
        g_list_free_full(found, g_object_unref);
        loaded_ = true;
        return {};
    }

    std::mutex mutex_;  // held across the bus calls: the cache must change in step with the keyring
    State state_ = State::Unknown;
    SecretService* service_ = nullptr;
    bool loaded_ = false;
    std::optional<std::string> load_error_;
    std::map<Key, std::optional<connections::KeptSecret>, std::less<>> items_;
};

}  // namespace

std::shared_ptr<connections::SecretStore> make_secret_service_store() {
    return std::make_shared<SecretServiceStore>();
}

}  // namespace qv::platform

namespace qv::connections {

std::shared_ptr<SecretStore> system_secret_store() {
    static const std::shared_ptr<SecretStore> store = platform::make_secret_service_store();
    return store;
}

}  // namespace qv::connections
