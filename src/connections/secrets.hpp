// connections/secrets.hpp — the keyring that holds passwords and sign-in tokens at rest: one item per
// connection id and field, labelled with the nickname. The app hands in the Secret Service one
// (platform/secret_store.cpp) at start-up, tests their own; with none given, secrets stay in the file.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/result.hpp"

namespace qv::connections {

// The two secret fields, by their JSON keys (also the keyring items' "field" attribute).
namespace secret_field {
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kSsoToken = "ssoToken";
}  // namespace secret_field

struct KeptSecret {
    std::string secret;
    std::string label;
    bool operator==(const KeptSecret&) const = default;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // Whether secrets can be kept here; when not, they stay in connections.json. A keyring that was not
    // available may be on a later call (unlocked, or its service started).
    virtual bool available() = 0;
    // The item of one connection and field; none when there is no item; an error when the keyring
    // could not tell (unavailable, locked or failing), which a later call may. Implementations keep
    // lookups cheap.
    virtual Result<std::optional<KeptSecret>> lookup(std::string_view connection_id, std::string_view field) = 0;
    // Creates or replaces the item.
    virtual Status store(std::string_view connection_id, std::string_view field, std::string_view label,
                         std::string_view secret) = 0;
    // Removes the item; no item is no error.
    virtual Status erase(std::string_view connection_id, std::string_view field) = 0;
    // Why secrets cannot be kept here now, as one clause ("the Secret Service has no default keyring");
    // empty when they can.
    virtual std::string unavailable_because() { return available() ? std::string() : "no keyring is available"; }
    // The item as the keyring itself holds it now, past any copy kept here: a save confirms with it that
    // a secret arrived before the file lets go of it.
    virtual Result<std::optional<KeptSecret>> read_back(std::string_view connection_id, std::string_view field) {
        return lookup(connection_id, field);
    }
};

// The keyring the connection operations use: the one put in, else one that is never available, so
// passwords and sign-in tokens stay in connections.json.
std::shared_ptr<SecretStore> secret_store();
// Puts in the keyring (the app at start-up, tests their own); null takes it out again.
void use_secret_store(std::shared_ptr<SecretStore> store);

// The item's label: "Quorvane: <nickname> (password)" or "Quorvane: <nickname> (sign-in token)".
std::string secret_label(std::string_view nickname, std::string_view field);

// (connection id, field) of one keyring item.
using SecretKey = std::pair<std::string, std::string>;

// A secret the keyring holds now, and what its item held before, so that it can be put back.
struct GivenSecret {
    SecretKey key;
    Result<std::optional<KeptSecret>> before;  // an error when the keyring could not tell
    bool stored = false;                       // false: the item held it already
};

// Gives the keyring one secret: stored (unless its item holds it already with that label) and read back
// straight from the keyring. When the keyring refuses it, or does not hold it read back, the item is put
// back as it was, one "[store] " line says so (never the secret), and the error tells why.
Result<GivenSecret> give_to_keyring(SecretStore& keyring, std::string_view connection_id, std::string_view field,
                                    std::string_view label, std::string_view secret);
// The item goes back to what it held before it was given the secret; left alone when that is not known.
void put_back(SecretStore& keyring, const GivenSecret& given);

}  // namespace qv::connections
