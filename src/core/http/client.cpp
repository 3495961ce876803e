/*
 * Runs one HTTP exchange over a libcurl easy handle and turns the outcome into a Response or a
 * staged SendError. send checks the headers, sets the handle up and blocks in curl_easy_perform,
 * which calls on_header and on_body; these share one Transfer on send's stack and leave flags in
 * it. send then weighs those flags together with libcurl's result code, since a callback that
 * stops the transfer on purpose looks like a write error. An AbortScope must be in place on the
 * same thread before send starts, because its flag is picked up once at entry.
 */
#include "core/http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <ostream>

#include "core/http/answer_head.hpp"
#include "core/http/remote_texts.hpp"

namespace qv::http {

namespace {

// One slot per thread, null when no scope is active, so a flag set around one worker's calls is
// not seen by sends on other threads.
thread_local std::shared_ptr<const AbortFlag> current_abort;

#if QV_TEST_SWITCHES
std::mutex test_proxy_mutex;
std::string test_proxy_url;

std::string test_proxy() {
    std::lock_guard lock(test_proxy_mutex);
    return test_proxy_url;
}
#endif

// Runs libcurl's process-wide setup once even when several threads make their first call together;
// send and url_origin both pass through here before they touch libcurl.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_token(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

// What the transfer has seen so far; the callbacks fill it.
struct Transfer {
    Response response;
    std::uint64_t max_body = kMaxBodyBytes;
    BodySink* sink = nullptr;
    bool head_done = false;  // the final header block has ended
    bool stopped_at_redirect = false;
    bool sinking = false;  // the sink took this body
    bool sink_refused = false;
    bool too_large = false;
    std::uint64_t body_bytes = 0;
};

// A body held whole gets its room at once from Content-Length (bounded by the cap), so it is not copied
// again and again as it grows. With a content coding that is the coded size: a first step only.
void reserve_for_body(Transfer& t) {
    // A missing, non-numeric or overflowing length leaves the body unreserved, and it then grows
    // as pieces arrive. A declared 2 GiB under a 512 MiB cap reserves 512 MiB.
    const auto length = t.response.header("content-length");
    std::uint64_t size = 0;
    if (!length || std::from_chars(length->data(), length->data() + length->size(), size).ec != std::errc{}) return;
    t.response.body.reserve(static_cast<std::size_t>(std::min(size, t.max_body)));
}

// libcurl calls this once per header line. Returning the full length lets it go on; any other
// count makes it end the transfer with a write error.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (t->head_done) return length;  // trailers
    if (!read_head_line(t->response, std::string_view(data, length))) return length;
    t->head_done = true;
    if (t->response.is_redirect()) {
        // Never follow, never read the body: stop the transfer here.
        t->stopped_at_redirect = true;
        return 0;
    }
    // The sink is asked once, after the final head and before the first body byte, so on_body can
    // rely on the answer for the whole body.
    t->sinking = t->sink && t->sink->take(t->response);
    if (!t->sinking) reserve_for_body(*t);
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // Checked before the piece is stored or passed on, so neither target gets more than the cap.
    // With a cap of 10 and 8 bytes in, a piece of 2 passes and a piece of 3 stops the transfer.
    if (t->body_bytes + length > t->max_body) {
        t->too_large = true;
        return 0;
    }
    t->body_bytes += length;
    if (!t->sinking) {
        t->response.body.append(data, length);
        return length;
    }
    if (t->sink->write(std::string_view(data, length))) return length;
    t->sink_refused = true;
    return 0;
}

// Asked by the transport about once a second, and after each piece of data: a raised flag ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK, which send maps
    // to the Aborted stage.
    return static_cast<const AbortFlag*>(user)->raised() ? 1 : 0;
}

constexpr std::string_view kAbandoned = "the call was abandoned";
constexpr std::string_view kSinkRefused = "the body could not be passed on";

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Whole multiples of 1 MiB are shown in MiB: 512 << 20 gives "512 MiB", while 1000 gives "1000
// bytes".
std::string too_large_text(std::uint64_t max) {
    if (max % (1u << 20) == 0) return "the answer is larger than " + std::to_string(max >> 20) + " MiB";
    return "the answer is larger than " + std::to_string(max) + " bytes";
}

std::unexpected<SendError> failed(SendStage stage, std::string detail, int error_number = 0) {
    return std::unexpected(SendError{stage, std::move(detail), error_number});
}

}  // namespace

std::string SendError::text() const {
    switch (stage) {
        case SendStage::BuildClient:
            return text::build_client_failed(detail);
        case SendStage::ReadBody:
            return text::read_body_failed(detail);
        case SendStage::Send:
        case SendStage::Aborted:
            break;
    }
    return text::request_failed(detail);
}

std::ostream& operator<<(std::ostream& out, const SendError& error) {
    return out << error.text();
}

std::optional<std::string_view> Response::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return std::string_view(h.value);
    return std::nullopt;
}

bool is_valid_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        // Where char is signed, bytes from 0x80 up would be negative and fall below 0x20; the cast
        // lets UTF-8 text through.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t') || b == 0x7F;
    });
}

// Scopes nest: the outer flag is kept here and put back by the destructor, so scopes must end on
// the thread that made them, innermost first. A null flag turns watching off inside the scope.
AbortScope::AbortScope(std::shared_ptr<const AbortFlag> flag) : previous_(std::move(current_abort)) {
    current_abort = std::move(flag);
}

AbortScope::~AbortScope() {
    current_abort = std::move(previous_);
}

SendResult<Response> send(const Request& request) {
    global_init();
    // This copy keeps the flag alive until the transfer ends, as libcurl is given only the raw
    // pointer.
    const std::shared_ptr<const AbortFlag> abort = current_abort;
    if (abort && abort->raised()) return failed(SendStage::Aborted, std::string(kAbandoned));

    // Outside input never shapes a header: names are tokens, values carry no control characters.
    // The value itself is never quoted back, since it may be a secret.
    for (const auto& h : request.headers) {
        if (!is_token(h.name)) return failed(SendStage::Send, "invalid header name `" + h.name + "`");
        if (!is_valid_header_value(h.value))
            return failed(SendStage::Send, "the value of header `" + h.name + "` holds a control character");
    }

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return failed(SendStage::BuildClient, "could not create a transfer handle");

    Transfer transfer;
    transfer.max_body = request.max_body_bytes;
    transfer.sink = request.body_sink.get();
    char error_buffer[CURL_ERROR_SIZE] = {};

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add_header = [&headers](const std::string& line) {
        curl_slist* head = curl_slist_append(headers.get(), line.c_str());
        if (!head) return false;
        if (!headers) headers.reset(head);  // later appends return the same head
        return true;
    };
    bool has_content_type = false;
    bool ok = true;
    for (const auto& h : request.headers) {
        if (iequals(h.name, "Content-Type")) has_content_type = true;
        // "Name;" is libcurl's way to send a header with an empty value.
        ok = ok && add_header(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    ok = ok && add_header("Expect:");  // no 100-continue round trip before a body
    const bool upload_method = request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
    // A POST, PUT or PATCH without a body still takes the post-fields path, so it is sent with a
    // zero Content-Length.
    const bool posts_fields = request.body.has_value() || upload_method;
    // A name with nothing after the colon removes the header libcurl would add itself, here the
    // form content type it gives to post fields.
    if (posts_fields && !has_content_type) ok = ok && add_header("Content-Type:");
    if (!ok) return failed(SendStage::BuildClient, "out of memory");

    CURL* h = easy.get();
    CURLcode rc = CURLE_OK;
    // Keeps the first failure and ignores later codes, so one check after the options is enough.
    auto set = [&rc](CURLcode code) {
        if (rc == CURLE_OK) rc = code;
    };
    set(curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer));
    set(curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L));
    // Paths go out as built: a "." or ".." in them is never folded into a step up to another resource.
    set(curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L));
    set(curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds));
    set(curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L));  // no total timeout: notice dead peers
    set(curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, ""));
    set(curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, request.verify_certificates ? 1L : 0L));
    set(curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, request.verify_certificates ? 2L : 0L));
    set(curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes)));
    set(curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header));
    set(curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body));
    set(curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()));
    if (abort) {
        set(curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress));
        set(curl_easy_setopt(h, CURLOPT_XFERINFODATA, abort.get()));
        set(curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L));
    }
    // The size is given explicitly because a body may hold zero bytes. libcurl does not copy post
    // fields, so request.body must stay unchanged until the transfer returns.
    if (posts_fields) {
        const std::size_t size = request.body ? request.body->size() : 0;
        set(curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size)));
        set(curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body ? request.body->data() : ""));
    }
    // Post fields turn the method into POST, so PUT, PATCH and a GET with a body need their own
    // name put back.
    if (request.method != "GET" || posts_fields)
        set(curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
#if QV_TEST_SWITCHES
    if (const std::string proxy = test_proxy(); !proxy.empty()) set(curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str()));
#endif
    if (rc != CURLE_OK) return failed(SendStage::BuildClient, curl_easy_strerror(rc));
    // The URL is checked when the request goes out, so a bad one fails as the request.
    if (const CURLcode url_rc = curl_easy_setopt(h, CURLOPT_URL, request.url.c_str()); url_rc != CURLE_OK)
        return failed(SendStage::Send, curl_easy_strerror(url_rc));

    const CURLcode result = curl_easy_perform(h);
    // Comes before the result check: on_header's zero return makes libcurl report a write error,
    // yet a redirect counts as an answer.
    if (transfer.stopped_at_redirect) return std::move(transfer.response);
    if (result == CURLE_OK) return std::move(transfer.response);

    if (result == CURLE_ABORTED_BY_CALLBACK) return failed(SendStage::Aborted, std::string(kAbandoned));
    const std::string detail = error_buffer[0] != '\0' ? std::string(error_buffer) : curl_easy_strerror(result);
    // The cap is hit in two ways: libcurl sees a declared size above it and stops by itself, or
    // on_body counts past it.
    if (transfer.too_large || result == CURLE_FILESIZE_EXCEEDED)
        return failed(SendStage::ReadBody, too_large_text(request.max_body_bytes));
    if (transfer.sink_refused) return failed(SendStage::ReadBody, std::string(kSinkRefused));
    long os_errno = 0;  // set by a failed connection
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &os_errno);
    const SendStage stage = transfer.head_done ? SendStage::ReadBody : SendStage::Send;
    return failed(stage, detail, static_cast<int>(os_errno));
}

#if QV_TEST_SWITCHES
void route_through_test_proxy(std::string proxy_url) {
    std::lock_guard lock(test_proxy_mutex);
    test_proxy_url = std::move(proxy_url);
}
#endif

Result<Origin> url_origin(std::string_view url) {
    global_init();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) return fail("out of memory");
    const std::string text(url);
    if (const CURLUcode rc = curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0); rc != CURLUE_OK)
        return fail(curl_url_strerror(rc));
    // A part that cannot be read becomes an empty string. libcurl allocates the value, so it is
    // copied and then released with curl_free.
    auto part = [&handle](CURLUPart which, unsigned flags) -> std::string {
        char* value = nullptr;
        if (curl_url_get(handle.get(), which, &value, flags) != CURLUE_OK || value == nullptr) return {};
        std::string out(value);
        curl_free(value);
        std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
        return out;
    };
    // With the default-port flag, an https URL without a port gives "443" and so equals one that
    // spells it out.
    return Origin{part(CURLUPART_SCHEME, 0), part(CURLUPART_HOST, 0), part(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

SendResult<url::BaseUrl> base_for_request(std::string_view base_url) {
    auto base = url::read_base_url(base_url);
    if (!base) return failed(SendStage::Send, "the base URL " + std::string(url::fault_reason(base.error())));
    return std::move(*base);
}

}  // namespace qv::http
