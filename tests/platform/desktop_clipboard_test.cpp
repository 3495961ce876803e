// The desktop's clipboard on a real X server (the test runs under Xvfb), with `xclip` as the other
// program: what this program offers, what it reads from others, the clearing after a cut, and an owner
// that never answers.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "platform/clipboard_files.hpp"

namespace qv::test {
namespace {

using platform::ClipboardFileList;
using Clock = std::chrono::steady_clock;

// Turns the main loop until `done` holds or the time is up, as the program's own loop would.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What `xclip` reads in one target (none when it fails), while this program's loop keeps answering.
std::optional<std::string> xclip_reads(const std::string& target) {
    std::atomic<bool> finished = false;
    std::optional<std::string> out;
    std::thread reader([&] {
        const std::string command = "xclip -o -selection clipboard -t " + target + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string bytes;
        char buffer[4096];
        for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            bytes.append(buffer, n);
        if (pipe && ::pclose(pipe) == 0) out = std::move(bytes);
        finished = true;
    });
    EXPECT_TRUE(pump_until([&] { return finished.load(); }));
    reader.join();
    return out;
}

// `xclip` holding `data` as `target` on the clipboard until another program takes it; stopped and
// reaped by the test.
class XclipOwner {
public:
    XclipOwner(const std::string& target, const std::string& data) {
        EXPECT_TRUE(platform::clear_clipboard());  // so a read sees when xclip has taken the clipboard
        int in[2];
        if (::pipe(in) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::close(in[0]);
            std::freopen("/dev/null", "w", stderr);  // it tells each request it serves
            ::close(in[1]);
            ::execlp("xclip", "xclip", "-i", "-quiet", "-selection", "clipboard", "-t", target.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        if (::write(in[1], data.data(), data.size()) != static_cast<ssize_t>(data.size())) ADD_FAILURE();
        ::close(in[1]);
    }
    ~XclipOwner() {
        if (pid_ <= 0 || exited_) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Whether it ended by itself within the time (xclip ends when it loses the clipboard).
    bool ends_within(std::chrono::milliseconds limit) {
        return exited_ = pump_until([this] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; }, limit);
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

Result<ClipboardFileList> read_list() {
    std::optional<Result<ClipboardFileList>> answer;
    platform::read_clipboard_files([&](Result<ClipboardFileList> r) { answer = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return answer.has_value(); }));
    return answer.value_or(fail("no answer"));
}

// "copy" or "cut" and the paths, or the error: readable when a check fails.
std::string shown(const Result<ClipboardFileList>& r) {
    if (!r) return "error: " + r.error();
    std::string out = r->cut ? "cut" : "copy";
    for (const auto& p : r->paths)
        out += " | " + p;
    return out;
}

// Reads until another program's list has arrived on the clipboard (the test empties it first).
Result<ClipboardFileList> read_when_offered() {
    Result<ClipboardFileList> list = fail("nothing read");
    pump_until([&] {
        list = read_list();
        return list && !list->paths.empty();
    });
    return list;
}

class DesktopClipboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display (run under Xvfb)"; }
};

TEST_F(DesktopClipboard, WhatThisProgramOffersOtherProgramsRead) {
    ASSERT_TRUE(platform::put_files_on_clipboard({"/tmp/a b.sql", "/srv/data"}, false));
    EXPECT_EQ(xclip_reads("x-special/gnome-copied-files"), "copy\nfile:///tmp/a%20b.sql\nfile:///srv/data");
    EXPECT_EQ(xclip_reads("text/uri-list"), "file:///tmp/a%20b.sql\r\nfile:///srv/data\r\n");
    EXPECT_EQ(xclip_reads("application/x-kde-cutselection"), "0");
    EXPECT_EQ(shown(read_list()), "copy | /tmp/a b.sql | /srv/data");

    ASSERT_TRUE(platform::put_files_on_clipboard({"/tmp/x"}, true));
    EXPECT_EQ(xclip_reads("x-special/gnome-copied-files"), "cut\nfile:///tmp/x");
    EXPECT_EQ(xclip_reads("application/x-kde-cutselection"), "1");
    EXPECT_EQ(shown(read_list()), "cut | /tmp/x");

    const Status refused = platform::put_files_on_clipboard({"relative"}, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Couldn't build the clipboard file list");
    EXPECT_EQ(shown(read_list()), "cut | /tmp/x") << "a refused list leaves the clipboard as it was";
}

TEST_F(DesktopClipboard, ListsFromAnotherProgramReadBackWithTheirMark) {
    {
        XclipOwner xclip("x-special/gnome-copied-files", "cut\nfile:///tmp/cut%20me\n");
        EXPECT_EQ(shown(read_when_offered()), "cut | /tmp/cut me");
    }
    {
        XclipOwner xclip("text/uri-list", "file:///tmp/one\r\nhttps://example.com/two\r\nfile:///tmp/three\r\n");
        EXPECT_EQ(shown(read_when_offered()), "copy | /tmp/one | /tmp/three");
    }
    {
        XclipOwner xclip("UTF8_STRING", "/tmp/just text");
        pump_until([] { return false; }, std::chrono::milliseconds(300));
        EXPECT_EQ(shown(read_list()), "copy") << "plain text is no file list";
    }
}

TEST_F(DesktopClipboard, ClearingTakesAwayAnotherProgramsList) {
    XclipOwner xclip("x-special/gnome-copied-files", "cut\nfile:///tmp/gone");
    ASSERT_EQ(shown(read_when_offered()), "cut | /tmp/gone");
    ASSERT_TRUE(platform::clear_clipboard());
    EXPECT_TRUE(xclip.ends_within(std::chrono::seconds(5))) << "xclip keeps owning the clipboard";
    EXPECT_EQ(shown(read_list()), "copy");
    EXPECT_EQ(xclip_reads("x-special/gnome-copied-files"), std::nullopt);
}

TEST_F(DesktopClipboard, AnOwnerThatNeverAnswersMakesTheClipboardBusy) {
    XclipOwner xclip("x-special/gnome-copied-files", "copy\nfile:///tmp/held");
    ASSERT_EQ(shown(read_when_offered()), "copy | /tmp/held");
    ::kill(xclip.pid(), SIGSTOP);
    const auto started = Clock::now();
    const auto list = read_list();
    const auto waited = Clock::now() - started;
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error(), "The clipboard is being used by another program");
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::seconds(3));
}

}  // namespace
}  // namespace qv::test
