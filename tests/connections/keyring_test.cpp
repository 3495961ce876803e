// Runs against a real Secret Service: tests/connections/with_keyring.sh starts a private session bus
// and an unlocked gnome-keyring for this binary, so the user's own keyring is never touched.
#include <gtest/gtest.h>

#include <cstdlib>

#include "connections/operations.hpp"
#include "connections_fixture.hpp"
#include "platform/secret_store.hpp"

namespace qv::test {
namespace {

namespace cn = connections;

class SecretServiceKeyring : public ConnectionsTest {
protected:
    void SetUp() override {
        ConnectionsTest::SetUp();
        ASSERT_NE(std::getenv("QV_TEST_SECRET_SERVICE"), nullptr) << "run through with_keyring.sh";
        fresh_process();
    }
    // A new handle has an empty cache, as a new run of the program would.
    void fresh_process() { cn::use_secret_store(platform::make_secret_service_store()); }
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

}  // namespace
}  // namespace qv::test
