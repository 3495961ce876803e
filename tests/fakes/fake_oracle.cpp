// The stand-ins' HTTP server: Boost.Beast on one I/O thread, every answer written by hand so the
// fault switches can break it in exactly the wanted way.
#include "fakes/fake_oracle.hpp"

#include <zlib.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/http/encoding.hpp"
#include "fakes/demo_schema.hpp"
#include "fakes/oic_service.hpp"
#include "fakes/services.hpp"
#include "fakes/setup_export_service.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "fakes/tls.hpp"

namespace qv::fakes {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

char lower_ascii(char c) {
    // Changes only A to Z and leaves other bytes alone, whatever the locale, which suits header
    // names and schema names.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Compares the lengths first, so the loop can index both texts with the same position. Header
// lookup and the schema in the ORDS path rely on it.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
    return true;
}

std::string gzip(std::string_view data) {
    z_stream zs{};
    // Adding 16 to the window size of 15 makes zlib write a gzip header and trailer instead of its
    // own format, to match the Content-Encoding that the session sends.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // The buffer has room for the worst case, so a single deflate call with Z_FINISH can write the
    // whole stream. It is then cut to total_out, the number of bytes really written.
    std::string out(deflateBound(&zs, static_cast<uLong>(data.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// One answer as it goes on the wire.
struct Answer {
    CannedResponse response;
    // Both flags are set in respond_as_origin and carried out in Session::write. Answers made
    // directly in respond, such as those of the sign-in hosts, leave them off and go out whole and
    // uncompressed.
    bool compress = false;
    bool truncate = false;
};

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    // Gives the value of the first header with this name, in any case of letters, and nullopt if
    // there is none, so a missing header differs from an empty one.
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

std::string RecordedRequest::path() const {
    // Without a question mark, find gives npos and substr then returns the whole target.
    return target.substr(0, target.find('?'));
}

// Shared by two sides: the I/O thread runs the sessions and computes the answers, while the test's
// thread changes switches and reads records. Fields below the mutex are reached under it, apart
// from the members that guard themselves.
struct FakeOracle::Impl {
    explicit Impl(FakeOracleOptions opts)
        : options(std::move(opts)), new_database(is_new_database(options.db_path)), db(options.db_path) {
        // Before anything that can fail: a start that fails later still leaves the demo in a new file.
        if (options.demo_schema && new_database) db.exec(demo_schema_sql());
        // Runs on every start with the demo option, also for an existing file, and after the demo
        // tables have been created. The schema name goes in as upper case.
        if (options.demo_schema) db.exec(dictionary_views_sql(upper_ascii(options.schema)));
        expected_basic = http::basic_authorization(options.username, options.password);
        if (options.tls) use_self_signed_certificate(ssl);
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        // Read back from the socket after binding, because a requested port of 0 lets the system
        // choose a free one.
        port = acceptor.local_endpoint().port();
        // The first accept must be pending before the thread starts, since run() returns at once
        // when the context has no work.
        accept();
        thread = std::thread([this] { ioc.run(); });
    }

    ~Impl() {
        // The thread is stopped and joined before held is cleared. dispatch fills that list on the
        // I/O thread, so once the thread is gone the list can be emptied without the lock.
        ioc.stop();
        if (thread.joinable()) thread.join();
        held.clear();
    }

    void accept();
    void dispatch(RecordedRequest request, std::function<void(Answer)> done);
    Answer respond(const RecordedRequest& request);
    Answer respond_as_origin(const RecordedRequest& request);
    std::optional<std::string> caller(const RecordedRequest& request, bool bearer_too) const;

    asio::io_context ioc;  // first: destroyed last, after everything that uses it
    FakeOracleOptions options;
    asio::ssl::context ssl{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{ioc};
    std::uint16_t port = 0;
    bool new_database;  // checked before the database is opened, which creates its file
    Database db;
    std::string expected_basic;
    std::thread thread;

    // The mutex and the condition variable are mutable so that const readers such as requests()
    // and wait_for_requests() can lock and wait.
    mutable std::mutex mutex;  // everything below
    mutable std::condition_variable arrived;
    std::vector<RecordedRequest> requests;
    std::vector<std::string> statements;
    std::deque<CannedResponse> canned;
    OrdsSettings ords;
    bool gzip = false;
    bool truncate = false;
    bool hold = false;
    std::vector<std::function<void()>> held;
    std::chrono::milliseconds answer_delay{0};
    std::map<std::string, SoapHandler> soap_handlers;
    ReportSettings report;
    bool refuse_uploads = false;
    Catalog catalog;                  // guards itself
    SignInHosts sign_in;              // guards itself
    OicService oic;                   // guards itself
    SetupExportService setup_export;  // guards itself
};

namespace {

template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
public:
    // Serves one connection, plain or TLS. Each pending operation holds a shared pointer to the
    // session, so it lives until no operation or waiting answer refers to it. The next request is
    // read only after the current answer is written, so one parser and one output buffer are
    // enough.
    Session(Stream stream, FakeOracle::Impl& impl) : stream_(std::move(stream)), impl_(impl) {}

    void start() {
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            read();
        } else {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (ec)
                                            self->close();
                                        else
                                            self->read();
                                    });
        }
    }

private:
    void read() {
        // A Beast parser handles a single message, so each request gets a new one. The buffer is
        // kept, since it may already hold the start of the next request.
        parser_.emplace();
        // 256 shifted left by 20 is 268,435,456 bytes, or 256 MiB. Beast's default limit for a
        // request body is far lower and would reject large uploads.
        parser_->body_limit(std::uint64_t{256} << 20);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        // A client that hangs up between requests also arrives here as an error, so this is the
        // normal end of a kept-alive connection too.
        if (ec) return close();
        auto message = parser_->release();
        keep_alive_ = message.keep_alive();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // Copies the fields in order and keeps repeated names as separate entries.
        for (const auto& field : message)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        request.body = std::move(message.body());
        // The answer may come much later when it is held or delayed. The callback owns a reference
        // to the session, so the connection stays open until then.
        impl_.dispatch(std::move(request),
                       [self = this->shared_from_this()](Answer answer) { self->write(std::move(answer)); });
    }

    void write(Answer answer) {
        auto& r = answer.response;
        std::string body = answer.compress ? gzip(r.body) : std::move(r.body);
        // A truncated answer has to end the connection; on an open one the client would go on
        // waiting for the rest of the body.
        const bool close_after = !keep_alive_ || answer.truncate;
        // Built in a member because async_write reads from it after this method has returned.
        out_ = "HTTP/1.1 " + std::to_string(r.status) + " " +
               std::string(bhttp::obsolete_reason(bhttp::int_to_status(r.status))) + "\r\n";
        for (const auto& [k, v] : r.headers)
            out_ += k + ": " + v + "\r\n";
        if (answer.compress) out_ += "Content-Encoding: gzip\r\n";
        // States the full size of the body as sent, after any compression. With truncation only
        // half follows: a body of 100 bytes is announced as 100 and 50 are written, so the client
        // sees the connection end too early.
        out_ += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        if (close_after) out_ += "Connection: close\r\n";
        out_ += "\r\n";
        out_ += answer.truncate ? body.substr(0, body.size() / 2) : body;
        asio::async_write(stream_, asio::buffer(out_),
                          [self = this->shared_from_this(), close_after](beast::error_code ec, std::size_t) {
                              if (ec || close_after)
                                  self->close();
                              else
                                  self->read();
                          });
    }

    void close() {
        // Errors are ignored because the other side may already be gone. The lowest layer is the
        // TCP socket for both stream types, so one method closes plain and TLS connections.
        beast::error_code ignored;
        auto& socket = beast::get_lowest_layer(stream_).socket();
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    Stream stream_;
    FakeOracle::Impl& impl_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    bool keep_alive_ = true;
    std::string out_;
};

}  // namespace

void FakeOracle::Impl::accept() {
    // Takes one connection, starts its session and then calls accept() again to wait for the next.
    // A failed accept is skipped without ending the loop, which stops only when the acceptor is
    // closed.
    acceptor.async_accept(ioc, [this](beast::error_code ec, tcp::socket socket) {
        if (!acceptor.is_open()) return;
        if (!ec) {
            if (options.tls) {
                std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                    beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), ssl), *this)
                    ->start();
            } else {
                std::make_shared<Session<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), *this)->start();
            }
        }
        accept();
    });
}

// Whom the request acts for: the stand-in's user for its basic credentials or its fixed token, the token's
// user for a token the pod issued that has not expired; nobody for anything else.
std::optional<std::string> FakeOracle::Impl::caller(const RecordedRequest& request, bool bearer_too) const {
    const auto header = request.header("authorization");
    if (!header) return std::nullopt;
    // Compares the whole header with the value computed once at the start, so the scheme and the
    // encoded credentials must match exactly.
    if (*header == expected_basic) return options.username;
    constexpr std::string_view kBearer = "Bearer ";
    if (!bearer_too || !header->starts_with(kBearer)) return std::nullopt;
    const std::string_view token = std::string_view(*header).substr(kBearer.size());
    // The check for an empty setting matters: without it, a "Bearer " header with nothing after it
    // would equal an unset token and count as the user.
    if (!options.token.empty() && token == options.token) return options.username;
    return sign_in.token_user(token);
}

namespace {

// The host of an absolute-form target ("http://host:port/path"), lower-cased and without its port, and
// the request as its origin server would see it.
std::optional<std::pair<std::string, RecordedRequest>> proxied(const RecordedRequest& request) {
    // A client that uses a proxy sends the full address as its target. An authority of Pod:8080
    // followed by /a?b=1 gives the host "pod" and the target "/a?b=1"; with no slash after the
    // authority the target becomes "/".
    for (std::string_view scheme : {"http://", "https://"}) {
        if (!request.target.starts_with(scheme)) continue;
        const std::string rest = request.target.substr(scheme.size());
        const std::size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        authority = authority.substr(0, authority.find(':'));
        for (char& c : authority)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Works on a copy, so the caller's request keeps its absolute target.
        RecordedRequest origin_form = request;
        origin_form.target = slash == std::string::npos ? "/" : rest.substr(slash);
        return std::pair{std::move(authority), std::move(origin_form)};
    }
    return std::nullopt;
}

// The pod's data services (the report service and REST, but not the sign-in's own REST calls) are the
// stand-in's, reached under the pod's name as a signed-in client reaches them.
bool pod_data_service(std::string_view path) {
    // Both paths contain "RestApi/" and would pass the test below, so they have to be ruled out
    // first to reach the sign-in hosts.
    if (path == "/fscmRestApi/anticsrf" || path == "/fscmRestApi/tokenrelay") return false;
    return path.starts_with("/xmlpserver/") || path.find("RestApi/") != std::string_view::npos;
}

}  // namespace

Answer FakeOracle::Impl::respond(const RecordedRequest& request) {
    Answer answer;
    // Routes a request in three steps: CONNECT is refused, an absolute target is served by the
    // host it names, and anything else is taken as sent straight to this server.
    if (request.method == "CONNECT") {
        answer.response = {405, {{"Content-Type", "text/plain"}}, "CONNECT is not served here"};
        return answer;
    }
    if (auto target = proxied(request)) {
        if (target->first == kPodHost && pod_data_service(target->second.path()))
            return respond_as_origin(target->second);
        // The design host's REST API, for a client that presents the console's session.
        if (target->first == kOicDesignHost && OicService::serves(target->second.path())) {
            answer.response = sign_in.is_console_session_call(target->second)
                                  ? oic.answer(target->second)
                                  : CannedResponse{401, {{"Content-Type", "text/plain"}}, ""};
            return answer;
        }
        // The remaining hosts belong to the sign-in flow. No answer from it means the host is
        // unknown, which gives the 502 a proxy would return.
        auto served = sign_in.answer(target->first, target->second);
        answer.response =
            served ? std::move(*served) : CannedResponse{502, {{"Content-Type", "text/plain"}}, "Unknown host"};
        return answer;
    }
    return respond_as_origin(request);
}

Answer FakeOracle::Impl::respond_as_origin(const RecordedRequest& request) {
    Answer answer;
    // Basic credentials or a token the report service and REST take; ORDS takes basic only.
    const std::optional<std::string> bearer_caller = caller(request, true);
    // The handlers below capture this name before the login is checked. If there is no caller it
    // falls back to the configured user, but the report service then answers 401 without running a
    // handler.
    const std::string user = bearer_caller.value_or(options.username);
    OrdsSettings settings;
    ReportSettings report_settings;
    std::map<std::string, SoapHandler> handlers;
    {
        // Copies the switches and handlers under the lock and lets go of it before any SQL or
        // handler runs. A request therefore works with one consistent set of settings, even if the
        // test changes them meanwhile.
        std::lock_guard lock(mutex);
        answer.compress = gzip && request.header("accept-encoding").value_or("").find("gzip") != std::string::npos;
        answer.truncate = truncate;
        // A canned answer comes before routing and login checks and is used up by one request. It
        // can still be compressed or truncated, because those flags are already set.
        if (!canned.empty()) {
            answer.response = std::move(canned.front());
            canned.pop_front();
            return answer;
        }
        settings = ords;
        handlers = soap_handlers;
        report_settings = report;
        const bool refuse = refuse_uploads;
        // A handler put in by a test takes the operation's place.
        handlers.try_emplace("getFolderContents",
                             [this, user](const RecordedRequest& r) { return catalog.folder_contents(r, user); });
        handlers.try_emplace("uploadReportObject", [this, user, refuse](const RecordedRequest& r) {
            return catalog.upload(r, user, refuse);
        });
        handlers.try_emplace("downloadReportObject", [this](const RecordedRequest& r) { return catalog.download(r); });
        handlers.try_emplace("deleteReport",
                             [this, user](const RecordedRequest& r) { return catalog.remove(r, user); });
    }
    if (options.require_installed_report) report_settings.catalog = &catalog;
    const std::string path = request.path();
    const auto unauthorised = [] {
        return CannedResponse{401,
                              {{"Content-Type", "application/json"}, {"WWW-Authenticate", "Basic realm=\"Oracle\""}},
                              R"({"code":"Unauthorized","message":"Unauthorized"})"};
    };
    if (path.starts_with("/ords/") && path.ends_with("/_/sql")) {
        // "/ords/" and "/_/sql" are six characters each, and what lies between them is the schema:
        // "/ords/admin/_/sql" has 17 characters, so 5 are taken from position 6, giving "admin".
        const std::string_view schema = std::string_view(path).substr(6, path.size() - 6 - 6);
        // The order of the checks decides the status: a wrong schema gives 404 even without a
        // login, then a wrong method gives 405, and only then do missing credentials give 401.
        if (!iequals(schema, options.schema)) {
            answer.response = json_reply(404, R"({"code":"NotFound","message":"Not Found"})");
        } else if (request.method != "POST") {
            answer.response = {405, {{"Content-Type", "text/plain"}}, "Method Not Allowed"};
        } else if (!caller(request, false)) {
            answer.response = unauthorised();
        } else {
            // Runs without the lock, so the test can still read records or change switches. The
            // statements are added afterwards in one locked step, which keeps those of one request
            // together.
            auto outcome = ords_sql(db, request, settings);
            {
                std::lock_guard lock(mutex);
                for (auto& statement : outcome.statements)
                    statements.push_back(std::move(statement));
            }
            answer.response = std::move(outcome.reply);
        }
        return answer;
    }
    if (path == "/xmlpserver/services/PublicReportWSSService") {
        // The report service answers a refused login with 401 and no body at all.
        report_settings.username = user;
        // Takes the lock itself, so it must be called while the mutex is free; std::mutex cannot
        // be locked twice by the same thread.
        report_settings.record_statement = [this](std::string statement) {
            std::lock_guard lock(mutex);
            statements.push_back(std::move(statement));
        };
        const SoapHandler built_in = [&](const RecordedRequest& r) { return run_report(db, r, report_settings); };
        answer.response = bearer_caller ? report_service(request, handlers, built_in) : CannedResponse{401, {}, ""};
        return answer;
    }
    if (OicService::serves(path)) {
        // Reached directly, this service wants basic credentials; under the design host's name,
        // respond() asks for the console's session instead.
        answer.response = caller(request, false) ? oic.answer(request) : unauthorised();
        return answer;
    }
    // Comes after the OIC check, so a path that service claims never gets here. Within this branch
    // the setup export takes its own paths first and fusion_rest gets the rest.
    if (path.find("RestApi/") != std::string::npos) {
        if (!bearer_caller)
            answer.response = unauthorised();
        else if (SetupExportService::serves(path))
            answer.response = setup_export.answer(request);
        else
            answer.response = fusion_rest(db, request);
        return answer;
    }
    answer.response = {404, {{"Content-Type", "text/plain"}}, "Not Found"};
    return answer;
}

void FakeOracle::Impl::dispatch(RecordedRequest request, std::function<void(Answer)> done) {
    {
        std::lock_guard lock(mutex);
        // Recorded and announced before the answer is computed, so wait_for_requests can return
        // while the answer is still held or delayed.
        requests.push_back(request);
    }
    arrived.notify_all();
    // respond() takes the mutex itself, so it has to be called before the lock below. The answer
    // is complete by the time hold is tested: holding delays its delivery, not the SQL behind it.
    Answer answer = respond(request);
    std::lock_guard lock(mutex);
    // Hold is tested before the delay, so a held answer waits for release_held() and gets no
    // timer.
    if (hold) {
        held.push_back([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
        return;
    }
    if (answer_delay.count() > 0) {
        // A timer, so other requests are served meanwhile.
        auto timer = std::make_shared<asio::steady_timer>(ioc, answer_delay);
        // The handler captures the timer to keep it alive; destroying the last reference would
        // cancel the wait.
        timer->async_wait([timer, done = std::move(done), answer = std::move(answer)](
                              const boost::system::error_code&) mutable { done(std::move(answer)); });
        return;
    }
    // Posted instead of called, so that the session starts writing after this method has released
    // the mutex.
    asio::post(ioc, [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

FakeOracle::FakeOracle(FakeOracleOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
FakeOracle::~FakeOracle() = default;

SignInHosts& FakeOracle::sign_in_hosts() {
    return impl_->sign_in;
}

OicService& FakeOracle::oic_service() {
    return impl_->oic;
}

SetupExportService& FakeOracle::setup_export_service() {
    return impl_->setup_export;
}

std::uint16_t FakeOracle::port() const {
    // Set in the constructor before the I/O thread starts, so it can be read without the lock.
    return impl_->port;
}

std::string FakeOracle::base_url() const {
    return std::string(impl_->options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(impl_->port);
}

const FakeOracleOptions& FakeOracle::options() const {
    return impl_->options;
}

std::vector<RecordedRequest> FakeOracle::requests() const {
    // Returns a copy made under the lock, so the caller can walk through it while the server goes
    // on recording.
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::vector<std::string> FakeOracle::statements() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->statements;
}

void FakeOracle::clear_records() {
    // Empties both lists in one locked step. wait_for_requests counts what is in the list, so
    // after this its count starts again from zero.
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->statements.clear();
}

bool FakeOracle::wait_for_requests(std::size_t count, int timeout_ms) const {
    std::unique_lock lock(impl_->mutex);
    // The condition is tested before waiting, so requests that have already arrived count and the
    // call may return at once. The result is false if the time runs out first.
    return impl_->arrived.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return impl_->requests.size() >= count; });
}

void FakeOracle::exec(std::string_view sql) {
    // Runs on the caller's thread, on the same database that the services query, so tests can add
    // tables to a running server.
    impl_->db.exec(sql);
}

void FakeOracle::push_canned(CannedResponse response) {
    std::lock_guard lock(impl_->mutex);
    impl_->canned.push_back(std::move(response));
}

void FakeOracle::set_ords_row_cap(std::size_t rows) {
    std::lock_guard lock(impl_->mutex);
    impl_->ords.row_cap = rows;
}

void FakeOracle::set_refuse_binds(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->ords.refuse_binds = on;
}

void FakeOracle::set_gzip(bool on) {
    // Only allows compression; a request must also name gzip in its Accept-Encoding header to get
    // it.
    std::lock_guard lock(impl_->mutex);
    impl_->gzip = on;
}

void FakeOracle::set_truncate_body(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->truncate = on;
}

void FakeOracle::set_hold(bool on) {
    // Turning this off lets later answers through but does not send those already held; that takes
    // release_held().
    std::lock_guard lock(impl_->mutex);
    impl_->hold = on;
}

void FakeOracle::set_answer_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->answer_delay = delay;
}

void FakeOracle::release_held() {
    // Takes the list out under the lock and posts the answers after releasing it. They run on the
    // I/O thread, where the sessions do their work. The hold switch is not changed, so later
    // answers are still held if it is on.
    std::vector<std::function<void()>> held;
    {
        std::lock_guard lock(impl_->mutex);
        held.swap(impl_->held);
    }
    for (auto& answer : held)
        asio::post(impl_->ioc, std::move(answer));
}

void FakeOracle::set_report_missing(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->report.report_missing = on;
}

void FakeOracle::set_wrap_report_bytes(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->report.wrap_base64 = on;
}

void FakeOracle::set_refuse_uploads(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->refuse_uploads = on;
}

void FakeOracle::put_catalog_object(const std::string& path, std::string type, std::string archive) {
    // Takes no lock here because the catalog guards itself.
    impl_->catalog.put(path, std::move(type), std::move(archive));
}

void FakeOracle::set_soap_handler(std::string operation, SoapHandler handler) {
    std::lock_guard lock(impl_->mutex);
    // Replaces an earlier handler for the same operation. Each request works on its own copy of
    // the map, so one already being answered keeps the handler it started with.
    impl_->soap_handlers[std::move(operation)] = std::move(handler);
}

}  // namespace qv::fakes
