/*
 * Checks what the page is told about problems found at startup. A test sets up connections.json
 * and an in-memory keyring, runs check_secrets on the data directory and collects the answers that
 * when_checked delivers. The object under test keeps its notices and remembers that the check was
 * done, so the moment when_checked is called decides whether the answer waits or comes at once.
 * The keyring is installed through a free function rather than passed in, so the fixture puts it
 * in place and takes it out around each test.
 */
#include "app/startup_notices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "connections/fake_secret_store.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {
namespace {

using app::StartNotice;

class StartNotices : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        connections::use_secret_store(keyring_);
    }
    // The keyring is uninstalled before the base class cleans up, so the next test does not
    // inherit it.
    void TearDown() override {
        connections::use_secret_store(nullptr);
        TempDataDirTest::TearDown();
    }
    // Records each answer the page would get.
    app::NoticesDone recording(std::vector<std::vector<StartNotice>>& answers) {
        // The callback writes into the caller's vector, which must therefore still exist when the
        // answer arrives. A failed ASSERT leaves only this lambda, so callers check the number of
        // answers before they index them.
        return app::NoticesDone([&answers](Result<std::vector<StartNotice>> notices) {
            ASSERT_TRUE(notices);
            answers.push_back(*notices);
        });
    }

    std::shared_ptr<FakeSecretStore> keyring_ = std::make_shared<FakeSecretStore>();
};

// A page that asks before the keyring was checked is answered once that is done, with every notice; a
// page loaded later (after its process died) is answered at once with the same.
TEST_F(StartNotices, ThePageIsAnsweredOnceTheKeyringIsCheckedWithWhatStaysInTheClear) {
    put(data_path() / "connections.json",
        R"({"activeId":null,"connections":[{"id":"c1","nickname":"A","baseUrl":"https://a","username":"u",)"
        R"("password":"hunter2"}]})");
    keyring_->set_available(false);
    app::StartNotices notices;
    notices.add({"noLock", "the lock file /x/instance.lock cannot be locked: No locks available"});
    std::vector<std::vector<StartNotice>> answers;
    notices.when_checked(recording(answers));
    EXPECT_TRUE(answers.empty()) << "answered before the keyring was checked";

    notices.check_secrets(dir());
    // Notices come in the order they arose: the one added by hand before the check, then the one
    // from the check.
    const std::vector<StartNotice> expected{
        {"noLock", "the lock file /x/instance.lock cannot be locked: No locks available"},
        {"secretsInFile", "no keyring is available"},
    };
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], expected);
    notices.when_checked(recording(answers));
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], expected);
}

// Nothing to tell where the keyring took every secret, or where there was none.
TEST_F(StartNotices, AKeyringThatTakesTheSecretsLeavesNothingToTell) {
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "a secret in the clear" : "no connections file");
        if (stored)
            put(data_path() / "connections.json",
                R"({"activeId":null,"connections":[{"id":"c1","nickname":"A","baseUrl":"https://a",)"
                R"("username":"u","password":"hunter2"}]})");
        app::StartNotices notices;
        notices.check_secrets(dir());
        std::vector<std::vector<StartNotice>> answers;
        notices.when_checked(recording(answers));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].empty());
    }
    // Shows that the second round did put the password in the keyring, so its empty answer does
    // not just mean that nothing was looked at.
    EXPECT_EQ(keyring_->secret("c1", "password"), "hunter2");
}

// Whatever keeps a secret in the clear, the window says so, with the reason; a file that does not read
// is said to be unread, since what it holds is not known.
TEST_F(StartNotices, EveryReasonASecretStaysInTheClearIsTold) {
    const std::string one_in_clear =
        R"({"activeId":null,"connections":[{"id":"c1","nickname":"A","baseUrl":"https://a","username":"u",)"
        R"("password":"hunter2"}]})";
    // Both records carry the id c1, so they compete for one keyring entry; the notice is expected
    // to name B, the later one.
    const std::string later_record =
        R"({"activeId":null,"connections":[{"id":"c1","nickname":"A","baseUrl":"https://a","username":"u",)"
        R"("password":"first"},{"id":"c1","nickname":"B","baseUrl":"https://a","username":"u","password":"second"}]})";
    struct Case {
        std::string_view situation;
        std::string file;
        std::function<void(FakeSecretStore&, const std::filesystem::path& data)> set;
        StartNotice expected;  // its detail is matched as the opening of the one given
    };
    const auto none = [](FakeSecretStore&, const std::filesystem::path&) {};
    const Case cases[] = {
        {"no keyring",
         one_in_clear,
         [](FakeSecretStore& k, auto&) { k.set_available(false); },
         {"secretsInFile", "no keyring is available"}},
        {"a refusing keyring",
         one_in_clear,
         [](FakeSecretStore& k, auto&) { k.failing_stores = true; },
         {"secretsInFile", "the Secret Service did not keep them"}},
        {"a file that cannot be written",
         one_in_clear,
         [](FakeSecretStore&, const std::filesystem::path& data) {
             // A folder at the temporary file's name makes opening it for writing fail, and the
             // entry inside keeps it from being removed like an empty one.
             std::filesystem::create_directories(data / "connections.json.tmp" / "x");
         },
         {"secretsNotWritten", "writing connections.json failed (Failed to "}},
        {"a file that does not read",
         "{\"password\":\"hunter2\"",
         none,
         {"secretsUnread", "reading connections.json failed (Failed to parse "}},
        {"a later record of an id",
         later_record,
         none,
         {"secretsSharedId", "\"B\" shares its id with an earlier connection, and the keyring holds one password"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.situation);
        // Leftovers would spoil the next case: the folder planted at connections.json.tmp would go
        // on blocking writes.
        std::filesystem::remove_all(data_path());
        // A new keyring drops the secrets and the failure switches that the last case left.
        keyring_ = std::make_shared<FakeSecretStore>();
        connections::use_secret_store(keyring_);
        put(data_path() / "connections.json", c.file);
        c.set(*keyring_, data_path());
        app::StartNotices notices;
        notices.check_secrets(dir());
        std::vector<std::vector<StartNotice>> answers;
        notices.when_checked(recording(answers));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(answers[0].size(), 1u);
        EXPECT_EQ(answers[0][0].kind, c.expected.kind);
        // The expected details stop where the wording of the underlying failure goes on, so only
        // the opening is compared; a mismatch prints the full text.
        EXPECT_TRUE(answers[0][0].detail.starts_with(c.expected.detail)) << answers[0][0].detail;
    }
}

}  // namespace
}  // namespace qv::test
