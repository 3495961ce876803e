/*
 * Serves a small HTTP interface on a loopback port that changes and reports the state of a running
 * FakeOracle. Impl accepts connections on a thread of its own and gives each one to an Exchange,
 * which reads a request, has answer build the reply, and writes it back. Since a single thread
 * runs the io_context, control requests are answered one after another, though the FakeOracle
 * itself is shared with its other users. The port is already listening when the constructor
 * returns, so base_url can be used at once.
 */
#include "fakes/control_route.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <thread>

#include "core/http/encoding.hpp"

#include "fakes/fake_oracle.hpp"
#include "fakes/oic_service.hpp"
#include "fakes/sign_in_hosts.hpp"
#include "fakes/sign_in_switches.hpp"

namespace qv::fakes {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

using Reply = bhttp::response<bhttp::string_body>;

// An empty type leaves out Content-Type, as the 204 replies want. prepare_payload has to come
// after the body is set, because it works out the Content-Length from it; 11 is Beast's way of
// writing HTTP/1.1.
Reply reply(unsigned status, std::string_view type, std::string body) {
    Reply r{bhttp::int_to_status(status), 11};
    if (!type.empty()) r.set(bhttp::field::content_type, type);
    r.body() = std::move(body);
    r.keep_alive(false);
    r.prepare_payload();
    return r;
}

// Each list is fetched by a call of its own, so the log is not one snapshot: a request that
// arrives meanwhile can show up in a later list and be absent from an earlier one. Reading the log
// after the traffic has finished avoids that.
std::string log_json(FakeOracle& fake) {
    boost::json::array requests;
    for (const RecordedRequest& request : fake.requests()) {
        boost::json::object entry{{"method", request.method}, {"target", request.target}};
        if (auto authorization = request.header("authorization")) entry["authorization"] = *authorization;
        requests.push_back(std::move(entry));
    }
    const SignInHosts& hosts = fake.sign_in_hosts();
    boost::json::array tokens;
    for (const IssuedToken& token : hosts.issued_tokens())
        tokens.push_back({{"token", token.token}, {"user", token.user}, {"expiresAt", token.expires_at}});
    boost::json::array cookies;
    for (const ConsoleCookieSet& cookie : hosts.console_cookies())
        cookies.push_back({{"domain", cookie.domain}, {"name", cookie.name}, {"value", cookie.value}});
    boost::json::array statements;
    for (const std::string& statement : fake.statements())
        statements.emplace_back(statement);
    boost::json::array jobs;
    for (const OicSubmittedJob& job : fake.oic_service().submitted_jobs())
        jobs.push_back({{"integration", job.integration}, {"body", job.body}});
    return boost::json::serialize(boost::json::object{{"requests", std::move(requests)},
                                                      {"oicJobs", std::move(jobs)},
                                                      {"statements", std::move(statements)},
                                                      {"tokens", std::move(tokens)},
                                                      {"formsServed", hosts.forms_served()},
                                                      {"consoleCookies", std::move(cookies)}});
}

// Handles one line per pass and accepts LF or CRLF endings, with or without one on the last line.
// "autoLogin=casey,50\r\nanticsrf=500\n" yields "autoLogin=casey,50" and "anticsrf=500", after
// which the body is empty and the loop ends. Blank lines are passed over.
Reply apply_switches(FakeOracle& fake, std::string_view body) {
    while (!body.empty()) {
        const std::size_t newline = body.find('\n');
        std::string_view line = body.substr(0, newline);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) {
            if (auto error = apply_sign_in_switch(fake.sign_in_hosts(), line)) return reply(400, "text/plain", *error);
        }
        // Without this exit the last line would never end the loop: npos + 1 wraps to 0, so
        // nothing would be removed from the body.
        if (newline == std::string_view::npos) break;
        body.remove_prefix(newline + 1);
    }
    return reply(204, "", "");
}

constexpr std::string_view kArchivePrefix = "/oic/archives/";

// The target is compared as a whole, query included, so "/log?x" gets 404. For a known target the
// method is checked before anything else and a wrong one gets 405.
Reply answer(FakeOracle& fake, const bhttp::request<bhttp::string_body>& request) {
    const std::string_view target = request.target();
    if (target == "/switch") {
        if (request.method() != bhttp::verb::post) return reply(405, "text/plain", "POST switches here");
        return apply_switches(fake, request.body());
    }
    if (target == "/log") {
        if (request.method() != bhttp::verb::get) return reply(405, "text/plain", "GET the log here");
        return reply(200, "application/json", log_json(fake));
    }
    if (target.starts_with(kArchivePrefix)) {
        if (request.method() != bhttp::verb::put) return reply(405, "text/plain", "PUT the archive here");
        const auto id = http::percent_decode(target.substr(kArchivePrefix.size()), false);
        // An id that does not decode and an empty one are refused alike, so no archive is stored
        // under an empty name.
        if (!id || id->empty()) return reply(400, "text/plain", "no integration id");
        fake.oic_service().put_integration_archive(*id, request.body());
        return reply(204, "", "");
    }
    return reply(404, "text/plain", "Not Found");
}

// One request and its answer per connection.
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(tcp::socket socket, FakeOracle& fake) : socket_(std::move(socket)), fake_(fake) {}

    // The handlers hold a shared_ptr to this object, which keeps the socket, buffer and messages
    // alive until the last one has run. start therefore needs an Exchange already owned by a
    // shared_ptr, as accept creates it.
    void start() {
        bhttp::async_read(socket_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // Returning drops the last reference, which destroys the Exchange and closes the
            // socket without a reply.
            if (ec) return;
            // The reply is kept in a member because async_write refers to it until the write
            // completes; a local would be gone by then.
            self->reply_ = answer(self->fake_, self->request_);
            bhttp::async_write(self->socket_, self->reply_, [self](beast::error_code, std::size_t) {
                beast::error_code ignored;
                self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
            });
        });
    }

private:
    tcp::socket socket_;
    FakeOracle& fake_;
    beast::flat_buffer buffer_;
    bhttp::request<bhttp::string_body> request_;
    Reply reply_;
};

}  // namespace

struct ControlRoute::Impl {
    // The asio calls here throw on failure, so a port already in use surfaces as an exception from
    // the ControlRoute constructor.
    Impl(FakeOracle& served, std::uint16_t port) : fake(served) {
        const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(asio::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen();
        // The first accept must be pending before the thread starts, because run returns as soon
        // as the io_context has no work.
        accept();
        thread = std::thread([this] { ioc.run(); });
    }

    ~Impl() {
        // stop makes run return without waiting for open connections, and the join then ensures no
        // handler still uses the members being destroyed. Destroying a thread that is still
        // joinable would end the process.
        ioc.stop();
        if (thread.joinable()) thread.join();
    }

    void accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            if (!ec) std::make_shared<Exchange>(std::move(socket), fake)->start();
            // Accepts again after a failure too, so one failed connection does not stop the route.
            if (acceptor.is_open()) accept();
        });
    }

    asio::io_context ioc;  // first: destroyed last
    FakeOracle& fake;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
};

ControlRoute::ControlRoute(FakeOracle& fake, std::uint16_t port) : impl_(std::make_unique<Impl>(fake, port)) {}

// Defined here, where Impl is complete, because the unique_ptr needs the full type to delete it.
ControlRoute::~ControlRoute() = default;

std::string ControlRoute::base_url() const {
    // Asks the socket for its port, so a route made with port 0 reports the one the system picked.
    return "http://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

}  // namespace qv::fakes
