// platform/secret_store.hpp — the Secret Service (libsecret over the session bus) as the keyring of the
// connection book: items under the program's own schema with the attributes "connection" (the id) and
// "field" ("password" or "ssoToken"), in the default collection. It never prompts: a missing service,
// a missing or locked default collection all mean "not available", and the secrets stay in the file.
#pragma once
#include <memory>

#include "connections/secrets.hpp"

namespace qv::platform {

inline constexpr const char* kSecretSchema = "com.quorvane.desktop.Connection";

// A new handle that asks the session bus on first use. `connections::system_secret_store()` is the
// process-wide one.
std::shared_ptr<connections::SecretStore> make_secret_service_store();

}  // namespace qv::platform
