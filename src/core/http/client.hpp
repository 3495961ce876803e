// core/http/client.hpp — one HTTP request per call through libcurl, with the rules every remote client
// shares: http and https only, no redirects followed (a 3xx comes back with its headers and an unread
// body), the path sent as built (no dot segments folded), certificates verified unless the caller switches that off,
// header values with control characters refused before anything is sent, compressed answers decoded, a 30 s connect
// timeout and no total timeout, and answer bodies capped at 512 MiB.
//
// `send` blocks the calling thread until the answer has been read. Long commands run it on their own
// task thread (app/task_runner.hpp adds a worker whenever all are busy), so any number of slow calls
// at once holds up only the tasks that made them. Each call builds and drops its own handle: nothing is
// shared between calls and no lock is taken.
#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "core/url/base_url.hpp"

namespace qv::http {

inline constexpr std::uint64_t kMaxBodyBytes = std::uint64_t{512} << 20;
inline constexpr long kConnectTimeoutSeconds = 30;

struct Header {
    std::string name;
    std::string value;
};

struct Response;

// Takes an answer's body as it arrives instead of `Response::body` (a download saved to a file never
// needs to be held whole). The cap on the body's size still holds.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Once the final head has come (never for a 3xx): whether this answer's body comes here. A body not
    // taken is held in `Response::body` as always.
    virtual bool take(const Response& head) = 0;
    // The next bytes of a taken body, with any content coding removed; false ends the transfer (a
    // `ReadBody` failure), the sink knowing why.
    virtual bool write(std::string_view bytes) = 0;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    // Sent with a Content-Length; none sends no body (and no Content-Type unless a header names one).
    std::optional<std::string> body;
    bool verify_certificates = true;
    std::uint64_t max_body_bytes = kMaxBodyBytes;
    // Where the body goes when the sink takes it; none: into `Response::body`.
    std::shared_ptr<BodySink> body_sink;
};

struct Response {
    std::uint16_t status = 0;
    std::vector<Header> headers;  // as received, values without surrounding blanks
    std::string body;             // raw bytes with any content coding removed; empty for a 3xx or a sink's body

    // The first header of that name (compared without regard to ASCII case).
    std::optional<std::string_view> header(std::string_view name) const;
    bool is_redirect() const { return status >= 300 && status <= 399; }
};

// Where a send failed. Callers branch on the stage; the text is built from it, never taken apart.
enum class SendStage {
    BuildClient,  // the transfer could not be set up; nothing was sent
    Send,         // nothing sent (bad URL or header), no connection, TLS refused, or no answer head
    ReadBody,     // the answer's head came, but its body broke off, could not be decoded, or was too large
    Aborted,      // whoever waited for the answer gave it up (AbortFlag) before it had come
};

struct SendError {
    SendStage stage = SendStage::Send;
    std::string detail;    // the transport's own words
    int error_number = 0;  // the system error behind a failed connection, when there is one

    // "Failed to build HTTP client: <detail>", "Request failed: <detail>" (also when aborted) or
    // "Failed to read response body: <detail>".
    std::string text() const;
};

// Writes the error's text (for test messages and diagnostics).
std::ostream& operator<<(std::ostream& out, const SendError& error);

template <class T>
using SendResult = std::expected<T, SendError>;

// Sends the request and reads the whole answer, whatever its status (a 3xx comes back with its headers
// and no body). Under an AbortScope, a raised flag ends the transfer within about a second.
SendResult<Response> send(const Request& request);

// Raised from any thread when nobody waits for the answers of the transfers it watches any more.
class AbortFlag {
public:
    void raise() { raised_.store(true); }
    bool raised() const { return raised_.load(); }

private:
    std::atomic<bool> raised_{false};
};

// While it lives, every `send` of this thread watches the flag: the clients above the transport block
// their thread and take no flag of their own, so whoever runs them on a worker sets it around the call.
class AbortScope {
public:
    explicit AbortScope(std::shared_ptr<const AbortFlag> flag);
    ~AbortScope();
    AbortScope(const AbortScope&) = delete;
    AbortScope& operator=(const AbortScope&) = delete;

private:
    std::shared_ptr<const AbortFlag> previous_;
};

#if QV_TEST_SWITCHES
// Tests send every request through this loopback proxy (empty: direct again), so none leaves the machine.
void route_through_test_proxy(std::string proxy_url);
#endif

// Whether a header value may be sent: no control character other than tab.
bool is_valid_header_value(std::string_view value);

// Where a URL leads, as the transport reads it: scheme, host and port (the scheme's default port when
// none is written), all lower case.
struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};
// The origin of an absolute URL, or the URL parser's description of why there is none.
Result<Origin> url_origin(std::string_view url);

// A connection's base URL as every request under it reads it (url::read_base_url): requests go to URLs
// built from this reading, never to the stored text. A base URL it refuses fails as a send that never
// started ("Request failed: the base URL must not contain ..."), before anything is sent.
SendResult<url::BaseUrl> base_for_request(std::string_view base_url);

}  // namespace qv::http
