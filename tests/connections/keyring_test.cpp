// Runs against a real Secret Service: tests/connections/with_keyring.sh starts a private session bus
// and an unlocked gnome-keyring for this binary, so the user's own keyring is never touched.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "connections/operations.hpp"
#include "connections/secrets_move.hpp"
#include "connections_fixture.hpp"
#include "platform/secret_store.hpp"

namespace qv::test {
namespace {

namespace cn = connections;

// Locks and unlocks the default keyring through gnome-keyring's own bus calls, as a screen lock and a
// log-in do, without a prompt.
class KeyringDaemon {
public:
    KeyringDaemon() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}
    ~KeyringDaemon() {
        if (bus_) g_object_unref(bus_);
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;

    void lock() {
        const std::string keyring = default_keyring();
        const char* paths[] = {keyring.c_str(), nullptr};
        unref(call(kService, kServiceInterface, "Lock", g_variant_new("(^ao)", paths)));
    }

    // Over a "plain" session of this connection, as the daemon's log-in unlock does.
    void unlock() {
        GVariant* opened =
            call(kService, kServiceInterface, "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (!opened) return;
        const gchar* session = nullptr;
        GVariant* output = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        const std::string session_path = session;
        g_variant_unref(output);
        g_variant_unref(opened);
        const char* password = std::getenv("QV_TEST_KEYRING_PASSWORD");
        ASSERT_NE(password, nullptr);
        GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password, std::strlen(password), 1);
        GVariant* no_parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
        unref(call(kService, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                   g_variant_new("(o(o@ay@ays))", default_keyring().c_str(), session_path.c_str(), no_parameters, value,
                                 "text/plain")));
        unref(call(session_path.c_str(), "org.freedesktop.Secret.Session", "Close", nullptr));
    }

    // The default alias names no keyring (as on a desktop whose keyring was never set up), or the one
    // it named before.
    std::string drop_default() {
        std::string was = default_keyring();
        unref(call(kService, kServiceInterface, "SetAlias", g_variant_new("(so)", "default", "/")));
        return was;
    }
    void set_default(const std::string& keyring) {
        unref(call(kService, kServiceInterface, "SetAlias", g_variant_new("(so)", "default", keyring.c_str())));
    }

private:
    static constexpr const char* kService = "/org/freedesktop/secrets";
    static constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";

    GVariant* call(const char* object, const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", object, interface, method, arguments, nullptr,
                                        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
        if (error) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }
    static void unref(GVariant* v) {
        if (v) g_variant_unref(v);
    }
    std::string default_keyring() {
        GVariant* reply = call(kService, kServiceInterface, "ReadAlias", g_variant_new("(s)", "default"));
        if (!reply) return {};
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        std::string out = path;
        g_variant_unref(reply);
        return out;
    }

    GDBusConnection* bus_;
};

class SecretServiceKeyring : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        ASSERT_NE(std::getenv("QV_TEST_SECRET_SERVICE"), nullptr) << "run through with_keyring.sh";
        fresh_process();
    }
    void TearDown() override {
        daemon_.unlock();  // for the next test, whatever this one left
        ConnectionsTest::TearDown();
    }
    // A new handle has an empty cache, as a new run of the program would. Its clock is the test's.
    void fresh_process() {
        cn::use_secret_store(platform::make_secret_service_store([this] { return now_; }));
    }

    KeyringDaemon daemon_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
};

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST_F(SecretServiceKeyring, TheFileHoldsNoSecretAndAReloadRestoresThem) {
    ::testing::internal::CaptureStderr();
    const auto dev = add(input("Dev", "https://a.example.com", "sso"));
    ASSERT_TRUE(cn::store_sso_token(dir(), dev.id, "tok-\"1\"", "user"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(has(stored_text(), "pw-Dev"));
    EXPECT_FALSE(has(stored_text(), "tok-"));
    EXPECT_EQ(file_mode(store_path()), 0600u);

    fresh_process();
    const auto c = cn::get_connection(dir(), dev.id).value();
    EXPECT_EQ(c.password, "pw-Dev");
    EXPECT_EQ(c.sso_token, "tok-\"1\"");

    // Clearing the token and deleting the connection remove the items.
    auto in = input("Dev", "https://other.example.com", "sso");
    ASSERT_TRUE(cn::update_connection(dir(), dev.id, in));
    auto probe = platform::make_secret_service_store();
    EXPECT_EQ(probe->lookup(dev.id, "ssoToken").value(), std::nullopt);
    EXPECT_EQ(probe->lookup(dev.id, "password").value()->label, "Quorvane: Dev (password)");
    ASSERT_TRUE(cn::delete_connection(dir(), dev.id));
    EXPECT_EQ(platform::make_secret_service_store()->lookup(dev.id, "password").value(), std::nullopt);
}

TEST_F(SecretServiceKeyring, AClearTextFileMigratesAtTheNextSave) {
    plant(R"({"activeId":null,"connections":[{"id":"c9","nickname":"Old","baseUrl":"https://a","username":"u",)"
          R"("password":"hunter2","authType":"sso","ssoToken":"tok","ssoFetchedAt":1700000000}]})");
    EXPECT_EQ(cn::get_connection(dir(), "c9")->password, "hunter2");
    ASSERT_TRUE(cn::set_active_connection(dir(), "c9"));
    EXPECT_FALSE(has(stored_text(), "hunter2"));
    fresh_process();
    const auto c = cn::get_connection(dir(), "c9").value();
    EXPECT_EQ(c.password, "hunter2");
    EXPECT_EQ(c.sso_token, "tok");
    ASSERT_TRUE(cn::delete_connection(dir(), "c9"));
}

TEST_F(SecretServiceKeyring, UnlockingTheKeyringIsEnoughAndWhatWentToTheFileMovesAtTheNextSave) {
    const auto dev = add(input("Dev"));
    daemon_.lock();
    fresh_process();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "");
    const auto typed = add(input("Typed"));  // typed while the keyring is locked: kept in the file
    EXPECT_TRUE(has(stored_text(), "\"password\": \"pw-Typed\""));

    daemon_.unlock();
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "");  // not asked again at once
    now_ += platform::kAskKeyringAgainAfter;
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
    EXPECT_EQ(cn::get_connection(dir(), typed.id)->password, "pw-Typed");
    EXPECT_TRUE(has(stored_text(), "pw-Typed"));  // reading saves nothing
    ASSERT_TRUE(cn::set_active_connection(dir(), typed.id));
    EXPECT_FALSE(has(stored_text(), "pw-Typed"));
    EXPECT_FALSE(has(stored_text(), "pw-Dev"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(log,
                    "[store] the default keyring is locked; passwords and sign-in tokens stay in "
                    "connections.json, readable only by this user\n"))
        << log;
    EXPECT_TRUE(has(log,
                    "[store] the Secret Service is available now; passwords and sign-in tokens move there at "
                    "the next save\n"))
        << log;
    EXPECT_FALSE(has(log, "pw-"));

    fresh_process();
    EXPECT_EQ(cn::get_connection(dir(), typed.id)->password, "pw-Typed");
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
    ASSERT_TRUE(cn::delete_connection(dir(), dev.id));
    ASSERT_TRUE(cn::delete_connection(dir(), typed.id));
}

TEST_F(SecretServiceKeyring, AnItemFoundLockedIsReadAgainOnceThatAnswerIsOld) {
    const auto dev = add(input("Dev"));
    auto keyring = platform::make_secret_service_store([this] { return now_; });
    ASSERT_TRUE(keyring->available());  // the keyring is unlocked when first asked...
    daemon_.lock();                     // ...and locked before the items are read
    EXPECT_FALSE(keyring->lookup(dev.id, "password"));
    daemon_.unlock();
    EXPECT_FALSE(keyring->lookup(dev.id, "password"));
    now_ += platform::kAskKeyringAgainAfter;
    auto found = keyring->lookup(dev.id, "password");
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->secret, "pw-Dev");
    ASSERT_TRUE(cn::delete_connection(dir(), dev.id));
}

// A Secret Service without a default keyring: the secrets stay in the file, with the reason for the
// window; a later start whose service has one moves them there, and a load after that reads them back.
TEST_F(SecretServiceKeyring, WithoutADefaultKeyringTheyStayInTheFileAndALaterStartWithOneMovesThem) {
    const std::string clear =
        R"({"activeId":null,"connections":[{"id":"c7","nickname":"Old","baseUrl":"https://a","username":"u",)"
        R"("password":"hunter2","authType":"sso","ssoToken":"tok","ssoFetchedAt":1700000000}]})";
    plant(clear);
    const std::string keyring = daemon_.drop_default();
    ASSERT_FALSE(keyring.empty());
    fresh_process();
    ::testing::internal::CaptureStderr();
    auto moved = cn::move_secrets_to_keyring(dir());
    const std::string log = ::testing::internal::GetCapturedStderr();
    daemon_.set_default(keyring);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->moved, 0u);
    EXPECT_EQ(moved->in_file, 2u);
    EXPECT_EQ(
        moved->why,
        (std::vector<cn::InClear>{{cn::InClearBecause::NoKeyring, "the Secret Service has no default keyring", 2}}));
    EXPECT_EQ(log,
              "[store] the Secret Service has no default keyring; passwords and sign-in tokens stay in "
              "connections.json, readable only by this user\n");
    EXPECT_EQ(stored_text(), clear);

    fresh_process();  // the later start
    moved = cn::move_secrets_to_keyring(dir());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->moved, 2u);
    EXPECT_EQ(moved->in_file, 0u);
    EXPECT_FALSE(has(stored_text(), "hunter2"));
    EXPECT_FALSE(has(stored_text(), "\"tok\""));
    fresh_process();
    const auto c = cn::get_connection(dir(), "c7").value();
    EXPECT_EQ(c.password, "hunter2");
    EXPECT_EQ(c.sso_token, "tok");
    ASSERT_TRUE(cn::delete_connection(dir(), "c7"));
}

// A keyring locked after it was found open: giving it a secret raises its unlock prompt (refused here,
// with no display for it), so the secrets stay in the file with the reason, and nothing is left in the
// keyring; once it is unlocked, the next start moves them.
TEST_F(SecretServiceKeyring, AKeyringLockedAtTheMoveKeepsNothingAndTheFileSaysWhy) {
    const std::string clear =
        R"({"activeId":null,"connections":[{"id":"c8","nickname":"Old","baseUrl":"https://a","username":"u",)"
        R"("password":"hunter2","authType":"sso","ssoToken":"tok","ssoFetchedAt":1700000000}]})";
    plant(clear);
    ASSERT_TRUE(cn::secret_store()->available());
    daemon_.lock();
    auto moved = cn::move_secrets_to_keyring(dir());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->moved, 0u);
    EXPECT_EQ(moved->why,
              (std::vector<cn::InClear>{{cn::InClearBecause::NotKept, "the Secret Service did not keep them", 2}}));
    EXPECT_EQ(stored_text(), clear);

    daemon_.unlock();
    fresh_process();
    moved = cn::move_secrets_to_keyring(dir());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->moved, 2u);
    EXPECT_FALSE(has(stored_text(), "hunter2"));
    fresh_process();
    EXPECT_EQ(cn::get_connection(dir(), "c8")->sso_token, "tok");
    ASSERT_TRUE(cn::delete_connection(dir(), "c8"));
}

}  // namespace
}  // namespace qv::test
