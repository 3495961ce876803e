#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <vector>

#include "connections/operations.hpp"
#include "connections/secrets_move.hpp"
#include "connections_fixture.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
using SecretsMove = ConnectionsTest;
using Because = cn::InClearBecause;

bool has(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Three secrets in the clear (c1's password and sign-in token, c2's password) and an empty password.
const std::string kClear =
    R"({"activeId":"c1","connections":[)"
    R"({"id":"c1","nickname":"Old","baseUrl":"https://a.example.com","username":"u","password":"hunter2",)"
    R"("authType":"sso","ssoToken":"tok","ssoFetchedAt":1700000000},)"
    R"({"id":"c2","nickname":"Other","baseUrl":"https://b.example.com","username":"u","password":"pw-2"},)"
    R"({"id":"c3","nickname":"Empty","baseUrl":"https://c.example.com","username":"u","password":""}]})";
const std::vector<std::string_view> kClearSecrets{"hunter2", "\"tok\"", "pw-2"};

std::string record(std::string_view id, std::string_view nickname, std::string_view password) {
    return R"({"id":")" + std::string(id) + R"(","nickname":")" + std::string(nickname) +
           R"(","baseUrl":"https://a.example.com","username":"u","password":")" + std::string(password) + R"("})";
}

std::string store_of(const std::vector<std::string>& records) {
    std::string out = R"({"activeId":null,"connections":[)";
    for (std::size_t i = 0; i < records.size(); ++i)
        out += (i ? "," : "") + records[i];
    return out + "]}";
}

const std::string kNotKept = "the Secret Service did not keep them";

// What a start finds, what it moves, what stays in the clear and why: every secret still in the clear is
// counted and explained (later records of an id included), and where the move fails, the keyring keeps
// nothing the file does not rely on.
TEST_F(SecretsMove, EverySecretLeftInTheClearIsCountedWithItsReason) {
    struct Case {
        std::string_view situation;
        std::string file;
        std::function<void(FakeSecretStore&, const std::filesystem::path& data)> set;
        std::size_t moved;
        std::vector<cn::InClear> why;  // a detail is matched as the opening of the one given
        std::vector<std::string_view> still_in_file;
        bool keyring_untouched = true;  // beside the items of what moved
        int stores = -1;                // how often the keyring was asked to store, where that counts
    };
    const auto none = [](FakeSecretStore&, const std::filesystem::path&) {};
    const std::string later_b = R"("B" shares its id with an earlier connection, and the keyring holds one password )"
                                R"(and one sign-in token per id, so those of "B" stay in connections.json)";
    const Case cases[] = {
        {"no keyring",
         kClear,
         [](FakeSecretStore& k, auto&) { k.set_available(false); },
         0,
         {{Because::NoKeyring, "no keyring is available", 3}},
         kClearSecrets},
        // Refused once (an unlock prompt the person closed), it is not asked again for the others.
        {"a refusing keyring",
         kClear,
         [](FakeSecretStore& k, auto&) { k.failing_stores = true; },
         0,
         {{Because::NotKept, kNotKept, 3}},
         kClearSecrets,
         true,
         1},
        {"a keyring that says it kept what it lost",
         kClear,
         [](FakeSecretStore& k, auto&) { k.losing_stores = true; },
         0,
         {{Because::NotKept, kNotKept, 3}},
         kClearSecrets},
        // What it was given stays there: what it held before is not known, and may be what the file relies on.
        {"a keyring that cannot be read back",
         kClear,
         [](FakeSecretStore& k, auto&) { k.failing_lookups = true; },
         0,
         {{Because::NotKept, kNotKept, 3}},
         kClearSecrets,
         false},
        {"a file that cannot be written",
         kClear,
         [](FakeSecretStore&, const std::filesystem::path& data) {
             std::filesystem::create_directories(data / "connections.json.tmp" / "x");
         },
         0,
         {{Because::NotWritten, "writing connections.json failed (Failed to ", 3}},
         kClearSecrets},
        {"a file that does not read",
         R"({"activeId":null,"connections":[{"id":"c1","password":"hunter2"}]})",
         none,
         0,
         {{Because::NotRead, "reading connections.json failed (Failed to parse ", 0}},
         {"hunter2"}},
        {"a file that is not UTF-8",
         "{\"password\":\"hunter2\xff\"}",
         none,
         0,
         {{Because::NotRead, "reading connections.json failed (Failed to read ", 0}},
         {"hunter2"}},
        {"a later record of an id",
         store_of({record("c1", "A", "first"), record("c1", "B", "second")}),
         none,
         1,
         {{Because::SharedId, later_b, 1}},
         {"second"}},
        {"a later record of an id, and no keyring",
         store_of({record("c1", "A", "first"), record("c1", "B", "second")}),
         [](FakeSecretStore& k, auto&) { k.set_available(false); },
         0,
         {{Because::NoKeyring, "no keyring is available", 1}, {Because::SharedId, later_b, 1}},
         {"first", "second"}},
        {"later records of several ids",
         store_of({record("a", "A", "1"), record("a", "B", "2"), record("b", "C", "3"), record("a", "D", "4"),
                   record("b", "E", ""), record("b", "F", "6"), record("a", "G", "7")}),
         none,
         2,
         {{Because::SharedId,
           R"("B", "D", "F" and 1 more share their ids with earlier connections, and the keyring holds one )"
           R"(password and one sign-in token per id, so theirs stay in connections.json)",
           4}},
         {"\"2\"", "\"4\"", "\"6\"", "\"7\""}},
        {"a keyring that takes them", kClear, none, 3, {}, {}},
        {"nothing in the clear", store_of({record("c1", "A", "")}), none, 0, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        std::filesystem::remove_all(data_path());
        keyring_ = std::make_shared<FakeSecretStore>();
        cn::use_secret_store(keyring_);
        plant(c.file);
        c.set(*keyring_, data_path());
        const std::size_t in_file = [&] {
            std::size_t n = 0;
            for (const auto& why : c.why)
                n += why.count;
            return n;
        }();

        ::testing::internal::CaptureStderr();
        auto at_rest = cn::move_secrets_to_keyring(dir());
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(at_rest) << at_rest.error();
        for (const auto& secret : {"hunter2", "\"tok\"", "pw-2", "second"})
            EXPECT_FALSE(has(log, secret)) << secret << " in the log: " << log;
        EXPECT_EQ(at_rest->moved, c.moved);
        EXPECT_EQ(at_rest->in_file, in_file);
        ASSERT_EQ(at_rest->why.size(), c.why.size());
        for (std::size_t i = 0; i < c.why.size(); ++i) {
            EXPECT_EQ(at_rest->why[i].because, c.why[i].because) << i;
            EXPECT_EQ(at_rest->why[i].count, c.why[i].count) << i;
            EXPECT_TRUE(at_rest->why[i].detail.starts_with(c.why[i].detail)) << at_rest->why[i].detail;
        }
        for (const auto& secret : c.still_in_file)
            EXPECT_TRUE(has(stored_text(), secret)) << secret << " left the file";
        if (c.stores >= 0) {
            EXPECT_EQ(keyring_->stores, c.stores);
        }
        if (c.keyring_untouched) {
            EXPECT_EQ(keyring_->items.size(), c.moved) << "an item the file does not rely on";
        }

        // Whatever stayed, every secret still reads as it was.
        if (c.why.empty() || c.why[0].because != Because::NotRead) {
            keyring_->set_available(true);
            keyring_->failing_stores = keyring_->losing_stores = keyring_->failing_lookups = false;
            const auto all = cn::all_connections(dir());
            ASSERT_TRUE(all) << all.error();
            for (const auto& secret : c.still_in_file) {
                bool read = false;
                for (const auto& connection : all.value())
                    read = read || has("\"" + connection.password + "\"", secret) ||
                           has("\"" + connection.sso_token.value_or("") + "\"", secret);
                EXPECT_TRUE(read) << secret;
            }
        }
    }
}

// A keyring that takes them: the file keeps its keys with null, a load gives back every secret, and the
// next start has nothing to move and writes nothing.
TEST_F(SecretsMove, MovedSecretsLeaveTheFileAndReadAsBefore) {
    plant(kClear);
    const auto before = cn::all_connections(dir()).value();
    auto moved = cn::move_secrets_to_keyring(dir());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->moved, 3u);
    for (const auto& secret : kClearSecrets)
        EXPECT_FALSE(has(stored_text(), secret)) << secret << " is still in the file";
    EXPECT_TRUE(has(stored_text(), "\"password\": \"\""));
    EXPECT_EQ(keyring_->secret("c1", "ssoToken"), "tok");
    EXPECT_EQ(keyring_->items.at({"c2", "password"}).label, "Quorvane: Other (password)");
    EXPECT_EQ(cn::all_connections(dir()).value(), before);

    const int stores = keyring_->stores;
    SaveCounter saves(data_path());
    moved = cn::move_secrets_to_keyring(dir());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->moved + moved->in_file, 0u);
    EXPECT_EQ(saves.saves(), 0);
    EXPECT_EQ(keyring_->stores, stores);
}

// A file write that fails after the keyring took the secrets leaves the keyring as it was: an item that
// held another secret gets it back.
TEST_F(SecretsMove, AFailedFileWriteTakesTheSecretsBackOutOfTheKeyring) {
    plant(store_of({record("c1", "Old", "hunter2")}));
    keyring_->items[{"c1", "password"}] = {"stale", "Quorvane: Old (password)"};
    const std::string before = stored_text();
    std::filesystem::create_directories(data_path() / "connections.json.tmp" / "x");
    auto moved = cn::move_secrets_to_keyring(dir());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->why.at(0).because, Because::NotWritten);
    EXPECT_EQ(stored_text(), before);
    EXPECT_EQ(keyring_->secret("c1", "password"), "stale");
}

// While the keyring asks the person to unlock it, the file is free: changes made meanwhile go through at
// once and are kept, and the file lets go only of what it still holds as the keyring was given it.
TEST_F(SecretsMove, AChangeMadeWhileTheKeyringAsksIsKept) {
    plant(kClear.substr(0, kClear.size() - 2) + "," +
          R"({"id":"c4","nickname":"Gone","baseUrl":"https://d.example.com","username":"u","password":"pw-4"}]})");
    const auto input_of = [&](std::string_view id) {
        cn::ConnectionInput in;
        cn::copy_same_keys(in, cn::get_connection(dir(), id).value());
        return in;
    };
    auto retyped = input_of("c1");
    retyped.password = "new-pw";
    auto renamed = input_of("c2");
    renamed.nickname = "Renamed";

    std::future<void> changes;
    std::atomic<bool> asked = false;  // the first store asks; the changes' own stores answer at once
    bool went_through = false;
    keyring_->on_store = [&] {
        if (asked.exchange(true)) return;
        changes = std::async(std::launch::async, [&] {
            ASSERT_TRUE(cn::update_connection(dir(), "c1", retyped));
            ASSERT_TRUE(cn::update_connection(dir(), "c2", renamed));
            ASSERT_TRUE(cn::delete_connection(dir(), "c4"));
            add(input("Added"));
        });
        went_through = changes.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    auto at_rest = cn::move_secrets_to_keyring(dir());
    changes.get();
    keyring_->on_store = nullptr;
    ASSERT_TRUE(at_rest) << at_rest.error();
    EXPECT_TRUE(went_through) << "a change waited for the keyring's answer";

    const auto check = [&] {
        EXPECT_EQ(cn::get_connection(dir(), "c1")->password, "new-pw");
        EXPECT_EQ(cn::get_connection(dir(), "c1")->sso_token, "tok");
        EXPECT_EQ(cn::get_connection(dir(), "c2")->nickname, "Renamed");
        EXPECT_EQ(cn::get_connection(dir(), "c2")->password, "pw-2");
        EXPECT_FALSE(cn::get_connection(dir(), "c4"));
        const auto all = cn::all_connections(dir()).value();
        ASSERT_EQ(all.size(), 4u);
        EXPECT_EQ(all.back().password, "pw-Added");
    };
    check();
    // Only c1's token still held what the keyring was given; the changed ones stay in the clear, and the
    // keyring holds nothing the file does not rely on.
    EXPECT_FALSE(has(stored_text(), "\"tok\""));
    EXPECT_EQ(keyring_->secret("c1", "ssoToken"), "tok");
    EXPECT_EQ(keyring_->secret("c1", "password"), std::nullopt);
    EXPECT_EQ(keyring_->secret("c2", "password"), std::nullopt);
    EXPECT_EQ(keyring_->secret("c4", "password"), std::nullopt);
    EXPECT_EQ(at_rest->moved, 1u);
    EXPECT_EQ(at_rest->in_file, 2u);
    EXPECT_EQ(at_rest->why, (std::vector<cn::InClear>{{Because::NotKept, kNotKept, 2}}));

    // The next save moves what stayed, as any save does.
    ASSERT_TRUE(cn::set_active_connection(dir(), "c2"));
    for (const auto& secret : {"new-pw", "pw-2", "pw-Added"})
        EXPECT_FALSE(has(stored_text(), secret)) << secret;
    check();
}

}  // namespace
}  // namespace qv::test
