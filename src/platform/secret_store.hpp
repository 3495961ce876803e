// platform/secret_store.hpp — the Secret Service (libsecret over the session bus) as the keyring of the
// connection book: items under the program's own schema with the attributes "connection" (the id) and
// "field" ("password" or "ssoToken"), in the default collection. It asks for no unlock itself: a missing
// service, a missing or locked default collection all mean "not available", and the secrets stay in the
// file. (A store into a collection locked since it was found open makes the keyring raise its own unlock
// prompt, and waits for it.) Such an answer, and a locked item, are asked again on a later use, so
// unlocking the keyring (or starting its service) is enough.
#pragma once
#include <chrono>
#include <functional>
#include <memory>

#include "connections/secrets.hpp"

namespace qv::platform {

inline constexpr const char* kSecretSchema = "com.quorvane.desktop.Connection";

// How long "not available" or "locked" stands before the next use asks again: soon enough that an
// unlocked keyring is used at once, seldom enough that every command does not pay for a bus call.
inline constexpr std::chrono::seconds kAskKeyringAgainAfter{5};

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// A new handle that asks the session bus on first use; the app makes one at start-up and hands it to the
// connection book. `clock` tells when to ask again (tests move it by hand).
std::shared_ptr<connections::SecretStore> make_secret_service_store(SteadyClock clock = [] {
    return std::chrono::steady_clock::now();
});

}  // namespace qv::platform
