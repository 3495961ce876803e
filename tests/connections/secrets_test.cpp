#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "connections/book.hpp"
#include "connections/operations.hpp"
#include "connections_fixture.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using Secrets = ConnectionsTest;
constexpr std::string_view kPw = "password";
constexpr std::string_view kToken = "ssoToken";

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Secrets, TheKeyringHoldsThemAndTheFileHoldsNull) {
    const auto dev = add(input("Dev", "https://a.example.com", "sso"));
    auto no_password = input("Empty");
    no_password.password = "";
    const auto empty = add(no_password);
    ASSERT_TRUE(cn::store_sso_token(dir(), dev.id, "tok-1", "user"));

    const std::string file = stored_text();
    EXPECT_FALSE(has(file, "pw-Dev"));
    EXPECT_FALSE(has(file, "tok-1"));
    EXPECT_TRUE(has(file, "\"password\": null"));
    EXPECT_TRUE(has(file, "\"ssoToken\": null"));
    EXPECT_TRUE(has(file, "\"password\": \"\""));  // nothing secret to keep
    EXPECT_EQ(keyring_->items.size(), 2u);
    EXPECT_EQ(keyring_->items.at({dev.id, std::string(kPw)}), (cn::KeptSecret{"pw-Dev", "Quorvane: Dev (password)"}));
    EXPECT_EQ(keyring_->items.at({dev.id, std::string(kToken)}).label, "Quorvane: Dev (sign-in token)");

    // Every reader gets them back in clear, and the page's reply carries them.
    const auto book = cn::list_connections(dir()).value();
    EXPECT_EQ(book.connections[0].password, "pw-Dev");
    EXPECT_EQ(book.connections[0].sso_token, "tok-1");
    EXPECT_EQ(book.connections[1].password, "");
    EXPECT_TRUE(has(cn::serialize_store(book, json::Layout::Compact), R"("password":"pw-Dev")"));
    EXPECT_EQ(cn::get_connection(dir(), empty.id)->password, "");

    // A rename relabels; an unchanged save writes nothing to the keyring.
    auto renamed = input("Renamed", "https://a.example.com", "sso");
    renamed.password = "pw-Dev";
    ASSERT_TRUE(cn::update_connection(dir(), dev.id, renamed));
    EXPECT_EQ(keyring_->items.at({dev.id, std::string(kPw)}).label, "Quorvane: Renamed (password)");
    const int stores = keyring_->stores;
    ASSERT_TRUE(cn::set_active_connection(dir(), empty.id));
    EXPECT_EQ(keyring_->stores, stores);
}

TEST_F(Secrets, ItemsGoWhenTheirFieldEmptiesOrTheConnectionIsDeleted) {
    const auto dev = add(input("Dev", "https://a.example.com", "sso"));
    ASSERT_TRUE(cn::store_sso_token(dir(), dev.id, "tok", "u"));
    auto in = input("Dev", "https://a.example.com", "basic");  // a changed sign-in method clears the token
    in.password = "";
    ASSERT_TRUE(cn::update_connection(dir(), dev.id, in));
    EXPECT_TRUE(keyring_->items.empty());

    const auto other = add(input("Other"));
    ASSERT_EQ(keyring_->items.size(), 1u);
    ASSERT_TRUE(cn::delete_connection(dir(), other.id));
    EXPECT_TRUE(keyring_->items.empty());
}

// Deleted while the keyring did not answer: the connection's items are noted beside the file and go at
// the first save that finds the keyring again; reading alone removes nothing.
TEST_F(Secrets, ItemsOfAConnectionDeletedWhileTheKeyringIsAwayGoWhenItAnswersAgain) {
    const auto dev = add(input("Dev", "https://a.example.com", "sso"));
    ASSERT_TRUE(cn::store_sso_token(dir(), dev.id, "tok", "u"));
    const auto other = add(input("Other"));
    ASSERT_EQ(keyring_->items.size(), 3u);
    const auto leftovers = data_path() / cn::kKeyringLeftoversFile;

    keyring_->set_available(false);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(cn::delete_connection(dir(), dev.id));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has(log, "[store] 2 keyring items no longer needed wait for the Secret Service to remove them\n"))
        << log;
    EXPECT_EQ(keyring_->items.size(), 3u);
    ASSERT_TRUE(std::filesystem::exists(leftovers));
    EXPECT_EQ(file_mode(leftovers), 0600u);
    EXPECT_FALSE(has(read(leftovers), "tok"));  // names the items, never their secrets

    keyring_->set_available(true);
    EXPECT_EQ(cn::get_connection(dir(), other.id)->password, "pw-Other");
    EXPECT_EQ(keyring_->items.size(), 3u);
    ASSERT_TRUE(cn::set_active_connection(dir(), other.id));
    EXPECT_EQ(keyring_->items.size(), 1u);
    EXPECT_EQ(keyring_->secret(other.id, "password"), "pw-Other");
    EXPECT_FALSE(std::filesystem::exists(leftovers));
}

TEST_F(Secrets, AClearTextFileLoadsAsBeforeAndMovesAtTheNextSave) {
    const std::string clear =
        R"({"activeId":null,"connections":[{"id":"c1","nickname":"Old","baseUrl":"https://a","username":"u",)"
        R"("password":"hunter2","authType":"sso","ssoToken":"tok","ssoFetchedAt":1700000000}]})";
    plant(clear);
    auto c = cn::get_connection(dir(), "c1");
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->password, "hunter2");
    EXPECT_EQ(c->sso_token, "tok");
    EXPECT_EQ(stored_text(), clear);  // reading saves nothing

    ASSERT_TRUE(cn::set_active_connection(dir(), "c1"));
    EXPECT_FALSE(has(stored_text(), "hunter2"));
    EXPECT_FALSE(has(stored_text(), "\"tok\""));
    EXPECT_EQ(keyring_->secret("c1", "password"), "hunter2");
    EXPECT_EQ(keyring_->secret("c1", "ssoToken"), "tok");
    EXPECT_EQ(cn::get_connection(dir(), "c1").value(), *c);
}

TEST_F(Secrets, WithoutAKeyringTheyStayInTheFileAndMoveThereWhenItIsBack) {
    const auto kept = add(input("Kept"));
    keyring_->set_available(false);
    const auto dev = add(input("Dev"));
    EXPECT_TRUE(has(stored_text(), "\"password\": \"pw-Dev\""));
    EXPECT_EQ(file_mode(store_path()), 0600u);
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
    // A password typed now for a connection whose old one is in the keyring goes to the file too.
    auto retyped = input("Kept");
    retyped.password = "new-Kept";
    ASSERT_TRUE(cn::update_connection(dir(), kept.id, retyped));
    EXPECT_TRUE(has(stored_text(), "\"password\": \"new-Kept\""));
    EXPECT_EQ(keyring_->secret(kept.id, "password"), "pw-Kept");

    // Back: reading changes nothing; the next save moves both, replacing the old item.
    keyring_->set_available(true);
    EXPECT_EQ(cn::get_connection(dir(), kept.id)->password, "new-Kept");
    EXPECT_TRUE(has(stored_text(), "new-Kept"));
    ASSERT_TRUE(cn::set_active_connection(dir(), dev.id));
    EXPECT_FALSE(has(stored_text(), "pw-Dev"));
    EXPECT_FALSE(has(stored_text(), "new-Kept"));
    EXPECT_EQ(keyring_->secret(dev.id, "password"), "pw-Dev");
    EXPECT_EQ(keyring_->secret(kept.id, "password"), "new-Kept");
    EXPECT_EQ(cn::get_connection(dir(), kept.id)->password, "new-Kept");
}

TEST_F(Secrets, ASecretTheKeyringCannotGiveNowIsNotDropped) {
    const auto dev = add(input("Dev"));
    keyring_->failing_lookups = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "");
    // Changes to other fields, and an update that sends the empty password back, keep the item and the null.
    auto in = input("Dev renamed");
    in.password = "";
    ASSERT_TRUE(cn::update_connection(dir(), dev.id, in));
    add(input("Other"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.starts_with("[store] connections.json leaves passwords or sign-in tokens to the Secret Service"))
        << log;
    EXPECT_TRUE(has(stored_text(), "\"password\": null"));
    EXPECT_EQ(keyring_->secret(dev.id, "password"), "pw-Dev");

    keyring_->failing_lookups = false;
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->nickname, "Dev renamed");
}

TEST_F(Secrets, ReadingOneConnectionAsksTheKeyringForItsSecretsAlone) {
    std::vector<cn::Connection> added;
    for (const char* name : {"Dev", "Test", "Prod", "Other"})
        added.push_back(add(input(name)));
    ASSERT_TRUE(cn::set_active_connection(dir(), added[1].id));

    keyring_->lookups = 0;
    EXPECT_EQ(cn::get_connection(dir(), added[2].id)->password, "pw-Prod");
    EXPECT_EQ(keyring_->lookups, 1);
    keyring_->lookups = 0;
    EXPECT_EQ(cn::active_connection(dir(), std::nullopt)->password, "pw-Test");
    EXPECT_EQ(keyring_->lookups, 1);
    keyring_->lookups = 0;
    EXPECT_FALSE(cn::get_connection(dir(), "no-such-id"));
    EXPECT_EQ(keyring_->lookups, 0);

    // A change still reads and keeps every secret.
    auto in = input("Prod renamed");
    in.password = added[2].password;
    ASSERT_TRUE(cn::update_connection(dir(), added[2].id, in));
    const auto all = cn::all_connections(dir());
    ASSERT_TRUE(all);
    for (std::size_t i = 0; i < added.size(); ++i)
        EXPECT_EQ((*all)[i].password, added[i].password);
}

TEST_F(Secrets, ARefusingKeyringLeavesTheSecretInTheFile) {
    keyring_->failing_stores = true;
    ::testing::internal::CaptureStderr();
    const auto dev = add(input("Dev"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[store] The Secret Service did not keep a secret of connection " + dev.id +
                       " (keyring refused); it stays in connections.json\n");
    EXPECT_FALSE(has(log, "pw-Dev"));
    EXPECT_TRUE(has(stored_text(), "\"password\": \"pw-Dev\""));
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
}

TEST_F(Secrets, AFailedFileWriteTakesBackTheKeyringChanges) {
    const auto dev = add(input("Dev"));
    const std::string before = stored_text();
    // A folder where the temporary file goes makes the write fail after the keyring was written.
    std::filesystem::create_directories(data_path() / "connections.json.tmp" / "x");
    auto in = input("Dev");
    in.password = "changed";
    EXPECT_TRUE(cn::update_connection(dir(), dev.id, in).error().starts_with("Failed to write "));
    EXPECT_TRUE(cn::add_connection(dir(), input("New")).error().starts_with("Failed to write "));
    EXPECT_EQ(stored_text(), before);
    EXPECT_EQ(keyring_->items.size(), 1u);
    EXPECT_EQ(keyring_->secret(dev.id, "password"), "pw-Dev");
}

TEST_F(Secrets, RecordsSharingAnIdKeepTheirOwnPasswords) {
    plant(R"({"activeId":null,"connections":[)"
          R"({"id":"same","nickname":"A","baseUrl":"b","username":"u","password":"first"},)"
          R"({"id":"same","nickname":"B","baseUrl":"b","username":"u","password":"second"}]})");
    ASSERT_TRUE(cn::set_active_connection(dir(), "same"));
    const auto all = cn::all_connections(dir()).value();
    EXPECT_EQ(all.at(0).password, "first");
    EXPECT_EQ(all.at(1).password, "second");
}

TEST_F(Secrets, WithNoKeyringGivenTheyStayInThePrivateFile) {
    cn::use_secret_store(nullptr);  // what a program that hands in no keyring has
    const auto dev = add(input("Dev", "https://a.example.com", "sso"));
    ASSERT_TRUE(cn::store_sso_token(dir(), dev.id, "tok-1", "user"));
    EXPECT_TRUE(has(stored_text(), "\"password\": \"pw-Dev\""));
    EXPECT_TRUE(has(stored_text(), "\"ssoToken\": \"tok-1\""));
    EXPECT_EQ(file_mode(store_path()), 0600u);
    EXPECT_EQ(cn::get_connection(dir(), dev.id)->password, "pw-Dev");
    EXPECT_EQ(keyring_->lookups + keyring_->stores, 0);
}

}  // namespace
}  // namespace qv::test
