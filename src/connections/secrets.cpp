/*
 * Holds the process-wide choice of keyring and hands it a single secret in a way that can be
 * undone. give_to_keyring notes what the item held, stores the secret, then compares a fresh read
 * of it; on a mismatch it calls put_back, which a caller may also call later with the returned
 * GivenSecret. The chosen keyring is shared state behind one mutex, held only while the pointer is
 * copied or replaced, not during keyring calls.
 */
#include "connections/secrets.hpp"

#include <mutex>

#include "core/log/log.hpp"

namespace qv::connections {

namespace {

// What the book uses when no keyring was put in: never available, so secrets stay in the file.
class NoKeyring final : public SecretStore {
public:
    bool available() override { return false; }
    Result<std::optional<KeptSecret>> lookup(std::string_view, std::string_view) override { return fail(kNone); }
    Status store(std::string_view, std::string_view, std::string_view, std::string_view) override {
        return fail(kNone);
    }
    Status erase(std::string_view, std::string_view) override { return fail(kNone); }
    std::string unavailable_because() override { return "no keyring was given to this program"; }

private:
    static constexpr const char* kNone = "no keyring";
};

// Why the keyring, read back, does not hold `secret` for the item; none when it does.
std::optional<std::string> not_held(SecretStore& keyring, std::string_view id, std::string_view field,
                                    std::string_view secret) {
    auto back = keyring.read_back(id, field);
    if (!back) return "read back: " + back.error();
    if (!*back) return std::string("read back: no item");
    if ((*back)->secret != secret) return std::string("read back: another secret");
    return std::nullopt;
}

std::mutex chosen_mutex;
// Call with chosen_mutex held, since the reference reaches the shared pointer itself.
std::shared_ptr<SecretStore>& chosen() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

}  // namespace

// The caller gets its own shared_ptr, so a keyring replaced meanwhile lives on until that caller
// is done with it.
std::shared_ptr<SecretStore> secret_store() {
    static const std::shared_ptr<SecretStore> none = std::make_shared<NoKeyring>();
    std::lock_guard guard(chosen_mutex);
    return chosen() ? chosen() : none;
}

void use_secret_store(std::shared_ptr<SecretStore> store) {
    std::lock_guard guard(chosen_mutex);
    chosen() = std::move(store);
}

std::string secret_label(std::string_view nickname, std::string_view field) {
    // A field other than kPassword gets the token wording.
    return "Quorvane: " + std::string(nickname) +
           (field == secret_field::kPassword ? " (password)" : " (sign-in token)");
}

Result<GivenSecret> give_to_keyring(SecretStore& keyring, std::string_view connection_id, std::string_view field,
                                    std::string_view label, std::string_view secret) {
    GivenSecret given{{std::string(connection_id), std::string(field)}, keyring.lookup(connection_id, field)};
    const auto& before = given.before;
    // A changed label alone, as after a new nickname, still stores again. On this early return
    // `stored` stays false, so a later put_back leaves the item alone.
    if (before && *before && (*before)->secret == secret && (*before)->label == label) return given;
    std::optional<std::string> why;
    if (Status stored = keyring.store(connection_id, field, label, secret); !stored) {
        why = stored.error();
    } else {
        // Set before the check below, because put_back does nothing while it is false.
        given.stored = true;
        // The file lets go of the secret only once the keyring is seen to hold it.
        why = not_held(keyring, connection_id, field, secret);
        if (why) put_back(keyring, given);
    }
    if (!why) return given;
    log::line("store", "The Secret Service did not keep a secret of connection {} ({}); it stays in connections.json",
              connection_id, *why);
    return fail(std::move(*why));
}

void put_back(SecretStore& keyring, const GivenSecret& given) {
    const auto& [id, field] = given.key;
    // When the first lookup failed, erasing could destroy an item that was there all along.
    if (!given.stored || !given.before) return;  // nothing changed, or unknown before: leave it
    if (*given.before)
        keyring.store(id, field, (*given.before)->label, (*given.before)->secret);
    else
        keyring.erase(id, field);
}

}  // namespace qv::connections
