// A fresh data directory and an in-memory keyring for each connection test, with small helpers to read
// and plant connections.json and to count how often it is replaced.
#pragma once
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "connections/operations.hpp"
#include "connections/secrets.hpp"
#include "fake_secret_store.hpp"
#include "support/temp_data_dir.hpp"

namespace qv::test {

class ConnectionsTest : public TempDataDirTest {
protected:
    void SetUp() override {
        TempDataDirTest::SetUp();
        keyring_ = std::make_shared<FakeSecretStore>();
        connections::use_secret_store(keyring_);
    }
    void TearDown() override {
        connections::use_secret_store(nullptr);
        TempDataDirTest::TearDown();
    }

    std::filesystem::path store_path() const { return data_path() / "connections.json"; }

    // Writes the file directly, past the connection operations, so that a test can also plant text
    // that does not parse.
    void plant(const std::string& text) const {
        std::filesystem::create_directories(data_path());
        std::ofstream(store_path(), std::ios::binary) << text;
    }

    // A missing file reads as empty text.
    std::string stored_text() const {
        std::ifstream in(store_path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static connections::ConnectionInput input(std::string nickname, std::string base_url = "https://pod.example.com",
                                              std::string auth_type = "basic") {
        connections::ConnectionInput in;
        in.nickname = std::move(nickname);
        in.base_url = std::move(base_url);
        in.username = "alice";
        // Built from in.nickname because the parameter has been moved from. Nickname A gets pw-A,
        // a prefix that tests can search for in exported files.
        in.password = "pw-" + in.nickname;
        in.auth_type = std::move(auth_type);
        return in;
    }

    connections::Connection add(const connections::ConnectionInput& in) {
        auto added = connections::add_connection(dir(), in);
        EXPECT_TRUE(added) << added.error();
        // A failure is recorded but does not stop the test, which goes on with a default record.
        return added.value_or(connections::Connection{});
    }

    std::shared_ptr<FakeSecretStore> keyring_;
};

// Counts the times connections.json is replaced (each save renames its temporary file onto it).
class SaveCounter {
public:
    explicit SaveCounter(const std::filesystem::path& folder) {
        // The folder must exist before it can be watched. Saves made before the watch is set are
        // not counted.
        std::filesystem::create_directories(folder);
        // Non-blocking, so that saves() ends its loop when no events are left instead of waiting
        // for one.
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
    }
    // A copy would close the same descriptor a second time.
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;
    ~SaveCounter() { ::close(fd_); }

    int saves() {
        // Aligned because the events are read in place through inotify_event pointers.
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                if (event->len > 0 && std::string(event->name) == "connections.json") ++saves_;
                // Events vary in size: len counts the name with its padding, so header plus len
                // leads to the next one.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // The total since construction, not since the last call.
        return saves_;
    }

private:
    int fd_ = -1;
    int saves_ = 0;
};

inline unsigned file_mode(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Drops the file type and keeps the permission bits, so 0100644 becomes 0644. A missing file
    // gives 0, as st starts zeroed.
    return st.st_mode & 0777;
}

}  // namespace qv::test
