// An in-memory keyring for the connection tests: counts its calls and can be switched off or made to fail,
// to say it kept a secret that it then does not hold, or to hold a store call while the test acts (as a
// keyring that asks the person to unlock it first, or answers slowly).
#pragma once
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "connections/secrets.hpp"

namespace qv::test {

class FakeSecretStore : public connections::SecretStore {
public:
    using Key = std::pair<std::string, std::string>;

    bool available() override { return available_; }

    Result<std::optional<connections::KeptSecret>> lookup(std::string_view id, std::string_view field) override {
        ++lookups;
        if (!available_ || failing_lookups) return fail("keyring unavailable");
        auto found = items.find(Key{id, field});
        if (found == items.end()) return std::optional<connections::KeptSecret>{};
        return std::optional<connections::KeptSecret>{found->second};
    }

    Status store(std::string_view id, std::string_view field, std::string_view label,
                 std::string_view secret) override {
        ++stores;
        if (on_store) on_store();
        if (!available_ || failing_stores) return fail("keyring refused");
        if (!losing_stores) items[Key{id, field}] = {std::string(secret), std::string(label)};
        return {};
    }

    Status erase(std::string_view id, std::string_view field) override {
        ++erases;
        if (!available_) return fail("keyring unavailable");
        items.erase(Key{id, field});
        return {};
    }

    std::optional<std::string> secret(const std::string& id, const std::string& field) const {
        auto found = items.find(Key{id, field});
        if (found == items.end()) return std::nullopt;
        return found->second.secret;
    }

    void set_available(bool on) { available_ = on; }

    std::map<Key, connections::KeptSecret, std::less<>> items;
    bool failing_lookups = false;
    bool failing_stores = false;
    bool losing_stores = false;      // a store answers that it kept the secret, and keeps nothing
    std::function<void()> on_store;  // runs before a store call answers: the person at an unlock prompt
    int lookups = 0;
    int stores = 0;
    int erases = 0;

private:
    bool available_ = true;
};

}  // namespace qv::test
