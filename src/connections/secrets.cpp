#include "connections/secrets.hpp"

#include <mutex>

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

std::mutex chosen_mutex;
std::shared_ptr<SecretStore>& chosen() {
    static std::shared_ptr<SecretStore> store;
    return store;
}

}  // namespace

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
    return "Quorvane: " + std::string(nickname) +
           (field == secret_field::kPassword ? " (password)" : " (sign-in token)");
}

}  // namespace qv::connections
