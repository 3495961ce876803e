#include "connections/secrets.hpp"

#include <mutex>

namespace qv::connections {

namespace {

std::mutex chosen_mutex;
std::shared_ptr<SecretStore>& chosen() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

}  // namespace

std::shared_ptr<SecretStore> secret_store() {
    {
        std::lock_guard guard(chosen_mutex);
        if (chosen()) return chosen();
    }
    return system_secret_store();
}

void use_secret_store(std::shared_ptr<SecretStore> store) {
    std::lock_guard guard(chosen_mutex);
    chosen() = std::move(store);
}

std::string secret_label(std::string_view nickname, std::string_view field) {
    return "Quorvane: " + std::string(nickname) +
           (field == secret_field::kPassword ? " (password)" : " (sign-in token)");
}

}  // namespace qv::connections
