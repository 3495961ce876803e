#include "connections/stored_copy.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "connections_fixture.hpp"

namespace qv::test {
namespace {

namespace cn = connections;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class StoredCopy : public ConnectionsTest {
protected:
    // Without a settling time, so that only the file's identity decides.
    cn::StoredConnectionsCopy copy_{0ns};

    cn::ConnectionList read() {
        auto list = copy_.read(dir());
        EXPECT_TRUE(list) << list.error();
        return list.value_or(cn::ConnectionList{});
    }
};

TEST_F(StoredCopy, AnUnchangedFileIsAnsweredFromTheCopyAndEverySaveIsSeenByTheNextRead) {
    EXPECT_TRUE(read()->empty());  // no file yet
    add(input("Dev"));
    const auto first = read();
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->front().password, "pw-Dev");  // filled in from the keyring
    const int lookups = keyring_->lookups;
    EXPECT_EQ(read(), first);  // the same list, no keyring look-up
    EXPECT_EQ(keyring_->lookups, lookups);

    const std::vector<std::function<void(const cn::Connection&)>> saves = {
        [&](const cn::Connection&) { add(input("Prod")); },
        [&](const cn::Connection& c) {
            auto changed = input(c.nickname);
            changed.password = "pw-new";
            ASSERT_TRUE(cn::update_connection(dir(), c.id, changed));
        },
        [&](const cn::Connection& c) { ASSERT_TRUE(cn::delete_connection(dir(), c.id)); },
    };
    for (const auto& save : saves) {
        const auto before = read();
        save(before->front());
        EXPECT_EQ(*read(), *cn::all_connections(dir()));
    }
    EXPECT_EQ(read()->front().nickname, "Prod");
}

TEST_F(StoredCopy, ARewriteInPlaceOfTheSameSizeWithANewModificationTimeIsSeen) {
    const auto inode = [&] {
        struct stat s {};
        EXPECT_EQ(::stat(store_path().c_str(), &s), 0);
        return s.st_ino;
    };
    plant(R"({"connections":[{"id":"a","nickname":"Aaa","baseUrl":"https://a","username":"u","password":"p"}]})");
    ASSERT_EQ(read()->front().nickname, "Aaa");
    const auto kept = read();  // from the copy
    const auto old = fs::last_write_time(store_path());
    const auto before = inode();
    plant(R"({"connections":[{"id":"a","nickname":"Bbb","baseUrl":"https://a","username":"u","password":"p"}]})");
    fs::last_write_time(store_path(), old + 1s);
    ASSERT_EQ(inode(), before);  // the same file, the same size
    EXPECT_EQ(read()->front().nickname, "Bbb");
    EXPECT_EQ(kept->front().nickname, "Aaa");  // a list handed out never changes
}

TEST_F(StoredCopy, WhatCouldNotBeReadIsReadAgain) {
    // A damaged file is an error every time; the file put right is read.
    plant("{");
    EXPECT_FALSE(copy_.read(dir()));
    EXPECT_FALSE(copy_.read(dir()));
    fs::remove(store_path());
    const auto dev = add(input("Dev"));

    // A secret the keyring could not give reads as empty and is asked for again on the next read.
    keyring_->failing_lookups = true;
    EXPECT_EQ(read()->front().password, "");
    keyring_->failing_lookups = false;
    EXPECT_EQ(read()->front().password, "pw-Dev");

    // Another keyring put in is asked.
    auto other = std::make_shared<FakeSecretStore>();
    other->items[{dev.id, "password"}] = {"pw-other", "label"};
    cn::use_secret_store(other);
    EXPECT_EQ(read()->front().password, "pw-other");
}

TEST_F(StoredCopy, AFileChangedWithinTheSettlingTimeIsReadEveryTime) {
    cn::StoredConnectionsCopy settling(1h);
    add(input("Dev"));
    const auto first = settling.read(dir());
    ASSERT_TRUE(first);
    const int lookups = keyring_->lookups;
    const auto again = settling.read(dir());
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *first);  // read afresh
    EXPECT_GT(keyring_->lookups, lookups);
    EXPECT_EQ(**again, **first);
}

}  // namespace
}  // namespace qv::test
