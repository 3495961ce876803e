#include "platform/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/log/log.hpp"
#include "core/os_error.hpp"
#include "core/store/file_store.hpp"

namespace qv::platform::instance {

namespace {

using std::filesystem::path;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kArea = "instance";

// The exchange: one line each way.
constexpr std::string_view kShowVerb = "show";
constexpr std::string_view kShown = "shown";
constexpr std::string_view kBusy = "busy";
constexpr std::size_t kMaxLine = 16 + kMaxStartupId;

// How long each side waits for the other's line; the running copy's answer waits for its window.
constexpr std::chrono::milliseconds kPeerWait{5000};
constexpr std::chrono::milliseconds kRetryEvery{50};

// The address of the socket file at `file`. A path too long for an address goes through a descriptor of
// its folder (/proc/self/fd/<n>/<name>), which `folder` then holds while the address is used.
std::optional<sockaddr_un> socket_address(const path& file, fsio::UniqueFd& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = file.string();
    if (text.size() >= sizeof address.sun_path) {
        folder = fsio::UniqueFd(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder) return std::nullopt;
        text = "/proc/self/fd/" + std::to_string(folder.get()) + "/" + file.filename().string();
        if (text.size() >= sizeof address.sun_path) return std::nullopt;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

bool same_user(int socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

void set_peer_wait(int socket, std::chrono::milliseconds limit) {
    const timeval wait{static_cast<time_t>(limit.count() / 1000),
                       static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

bool send_line(int socket, std::string line) {
    line += '\n';
    return fsio::write_all(socket, line) == 0;
}

// One line from the peer, without its end; none when it did not come whole in time.
std::optional<std::string> read_line(int socket) {
    std::string line;
    char c = 0;
    while (line.size() <= kMaxLine) {
        const ssize_t n = ::read(socket, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

// The running copy's side of one exchange.
void answer(int socket, const ShowHandler& handler) {
    if (!same_user(socket)) {
        log::line(kArea, "a request from another user was refused");
        return;
    }
    set_peer_wait(socket, kPeerWait);
    const auto line = read_line(socket);
    if (!line || !line->starts_with(kShowVerb)) return;
    std::string_view id = std::string_view(*line).substr(kShowVerb.size());
    if (id.starts_with(' ')) id.remove_prefix(1);
    const ShowRequest request{is_plain_startup_id(id) ? std::string(id) : std::string()};
    const bool shown = handler(request);
    log::line(kArea, shown ? "a later start handed over: the window was shown"
                           : "a later start handed over while the window closes: it will ask again");
    send_line(socket, std::string(shown ? kShown : kBusy));
}

void serve_requests(int listener, int stop, const ShowHandler& handler) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        fsio::UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer) {
            // Out of descriptors: wait a little rather than spin on the waiting connection.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(kRetryEvery);
            continue;
        }
        answer(peer.get(), handler);
    }
}

fsio::UniqueFd listen_at(const path& file) {
    fsio::UniqueFd folder;
    const auto address = socket_address(file, folder);
    if (!address) {
        log::line(kArea, "no socket for later starts: {} cannot be reached", file.string());
        return {};
    }
    // A socket file left by a copy that ended without removing it: the lock says that none runs now.
    ::unlink(address->sun_path);
    fsio::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(socket.get(), 8) != 0) {
        log::line(kArea, "no socket for later starts at {}: {}", file.string(), os_error_text(errno));
        return {};
    }
    return socket;
}

// A later start's side: true once the running copy has shown its window; waits at most `limit` for it.
bool ask_to_show(const path& file, const ShowRequest& request, std::chrono::milliseconds limit) {
    fsio::UniqueFd folder;
    const auto address = socket_address(file, folder);
    if (!address) return false;
    fsio::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0)
        return false;
    if (!same_user(socket.get())) return false;
    set_peer_wait(socket.get(), limit);
    std::string line(kShowVerb);
    if (!request.startup_id.empty()) line += " " + request.startup_id;
    if (!send_line(socket.get(), std::move(line))) return false;
    return read_line(socket.get()) == kShown;
}

// What is wrong with the lock file, after its path in text::lock_unusable.
constexpr std::string_view kLockIsFolder = "is a folder, not a file: remove it and start again";
constexpr std::string_view kLockIsLink = "is a link, not a file: remove it and start again";
constexpr std::string_view kLockIsOther = "is not a regular file: remove it and start again";

// Why what is at the lock's name is no lock file; none for a regular file.
std::optional<std::string_view> not_a_lock_file(mode_t mode) {
    if (S_ISREG(mode)) return std::nullopt;
    if (S_ISDIR(mode)) return kLockIsFolder;
    if (S_ISLNK(mode)) return kLockIsLink;
    return kLockIsOther;
}

// Opening the lock file fails this way where the file system or the file's mode allows no writing.
bool refuses_writing(int error_number) {
    return error_number == EROFS || error_number == EACCES || error_number == EPERM;
}

// Why a lock file could not be opened, as the text after its path; ELOOP and EISDIR: something was put
// at its name since the look.
std::string open_failure(int error_number, std::string_view doing) {
    if (error_number == ELOOP) return std::string(kLockIsLink);
    if (error_number == EISDIR) return std::string(kLockIsFolder);
    return std::string(doing) + ": " + os_error_text(error_number);
}

// The lock file, made when missing; opened to read when it cannot be opened for writing, as a lock on it
// works all the same. Something else at its name is never opened (a FIFO or a device would block or act)
// and is refused by what it is. None where the file is missing and cannot be made (a read-only folder):
// there is nothing to lock, and `unguarded` says why.
Result<fsio::UniqueFd> open_lock_file(const path& file, const LockCalls& calls, std::string& unguarded) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0)
        if (auto what = not_a_lock_file(st.st_mode)) return fail(text::lock_unusable(file, *what));
    // Close-on-exec: the page's processes and the terminal's shell must not keep the lock after we end.
    constexpr int kHow = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    fsio::UniqueFd lock(calls.open(file.c_str(), O_RDWR | O_CREAT | kHow, 0600));
    if (!lock) {
        const int write_error = errno;
        if (!refuses_writing(write_error))
            return fail(text::lock_unusable(file, open_failure(write_error, "cannot be opened")));
        lock = fsio::UniqueFd(calls.open(file.c_str(), O_RDONLY | kHow, 0));
        if (!lock && errno == ENOENT) {
            unguarded = "cannot be made: " + os_error_text(write_error);
            return fsio::UniqueFd();
        }
        if (!lock) return fail(text::lock_unusable(file, open_failure(errno, "cannot be read")));
    }
    if (::fstat(lock.get(), &st) != 0)
        return fail(text::lock_unusable(file, "cannot be read: " + os_error_text(errno)));
    if (auto what = not_a_lock_file(st.st_mode)) return fail(text::lock_unusable(file, *what));
    return lock;
}

// A copy that holds the lock but could make no socket says so to later starts through a lock on the data
// folder itself (a folder can be locked where nothing can be written in it): it holds that lock exclusive,
// and a later start that reaches no socket tries it shared. Several later starts trying at once do not
// keep each other out.
fsio::UniqueFd mark_no_socket(const path& folder) {
    fsio::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return {};
    // A later start holds its shared lock for an instant only.
    for (int tries = 0; tries < 100; ++tries) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    log::line(kArea, "later starts will wait for an answer that cannot come: {}", os_error_text(errno));
    return {};
}

bool running_copy_has_no_socket(const path& folder) {
    fsio::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return false;
    if (::flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return false;  // closed with the descriptor
    return errno == EWOULDBLOCK;
}

// A start where no lock can be had: it runs, and says that nothing keeps a second copy away.
Claim run_unguarded(const path& file, std::string_view why) {
    std::string warning = text::lock_unavailable(file, why);
    log::line(kArea, "{}", warning);
    return Claim{std::make_unique<Guard>(fsio::UniqueFd(), path()), std::move(warning)};
}

}  // namespace

std::string text::lock_unusable(const path& file, std::string_view what) {
    return "the lock file " + file.string() + " " + std::string(what) +
           " (the program runs only while it holds this lock, so that two copies never run on one data folder)";
}

std::string text::lock_unavailable(const path& file, std::string_view why) {
    return "the lock file " + file.string() + " " + std::string(why) +
           "; the program runs without it, so nothing keeps a second copy off this data folder";
}

LockCalls LockCalls::system() {
    return {[](const char* file, int flags, mode_t mode) { return ::open(file, flags, mode); },
            [](int fd, int operation) { return ::flock(fd, operation); }};
}

Guard::Guard(fsio::UniqueFd lock, path socket_path)
    : lock_(std::move(lock)),
      socket_path_(std::move(socket_path)),
      listener_(lock_ ? listen_at(socket_path_) : fsio::UniqueFd()),
      no_socket_mark_(lock_ && !listener_ ? mark_no_socket(socket_path_.parent_path()) : fsio::UniqueFd()) {}

Guard::~Guard() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        if (::write(stop_.get(), &one, sizeof one) < 0) {
            // an eventfd written once does not fail
        }
        thread_.join();
    }
    // Removed while the lock is still held: a copy that starts now finds no socket of a copy gone.
    if (listener_) ::unlink(socket_path_.c_str());
}

void Guard::serve(ShowHandler handler) {
    if (!listener_ || thread_.joinable()) return;
    stop_ = fsio::UniqueFd(::eventfd(0, EFD_CLOEXEC));
    if (!stop_) {
        log::line(kArea, "no answers to later starts: {}", os_error_text(errno));
        return;
    }
    thread_ = std::thread(serve_requests, listener_.get(), stop_.get(), std::move(handler));
}

Result<Claim> claim(const store::DataDir& dir, const ShowRequest& request, std::chrono::milliseconds patience,
                    const LockCalls& calls) {
    const auto lock_path = store::store_file_path(dir, kLockName);
    if (!lock_path) return fail(lock_path.error());
    std::string unguarded;
    auto lock = open_lock_file(*lock_path, calls, unguarded);
    if (!lock) return fail(lock.error());
    if (!*lock) return run_unguarded(*lock_path, unguarded);
    const path socket_path = lock_path->parent_path() / kSocketName;
    const auto deadline = Clock::now() + patience;
    for (;;) {
        if (calls.lock(lock->get(), LOCK_EX | LOCK_NB) == 0)
            return Claim{std::make_unique<Guard>(std::move(*lock), socket_path), {}};
        if (errno == EINTR) continue;
        // A file system without locks (or without them for this file): nothing a person could mend here.
        if (errno != EWOULDBLOCK) return run_unguarded(*lock_path, "cannot be locked: " + os_error_text(errno));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (ask_to_show(socket_path, request, std::clamp(left, kRetryEvery, kPeerWait))) return Claim{};
        // Waiting would not help: the running copy has no socket to answer on.
        if (running_copy_has_no_socket(socket_path.parent_path())) return fail(text::kCannotHandOver);
        if (Clock::now() >= deadline) return fail(text::kNoAnswer);
        std::this_thread::sleep_for(kRetryEvery);
    }
}

bool is_plain_startup_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxStartupId) return false;
    for (const char c : id)
        if (c < '!' || c > '~') return false;
    return true;
}

std::string startup_id_from_environment() {
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const char* value = std::getenv(name);
        if (value && is_plain_startup_id(value)) return value;
    }
    return {};
}

}  // namespace qv::platform::instance
