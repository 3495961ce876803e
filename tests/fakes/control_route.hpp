// fakes/control_route.hpp — qv-fake-oracle's control route: a second loopback port on which an end-to-end
// run sets the sign-in hosts' switches while the stand-in serves, and reads what it saw.
//
//   POST /switch   the body holds switches (fakes/sign_in_switches.hpp), one a line, applied in order;
//                  204, or 400 with the first that fails (the lines before it stay applied)
//   GET  /log      200 JSON: "requests" ({"method", "target", and "authorization" when one was sent; a
//                  proxied request's target is absolute-form, naming its host}), "statements" (each
//                  statement ORDS and the report's data model received, as sent), "tokens" ({"token",
//                  "user", "expiresAt"}), "formsServed" (a count) and "consoleCookies" ({"domain",
//                  "name", "value"}) and "oicJobs" (each Integration Cloud schedule job submitted:
//                  {"integration", "body" as sent})
//   PUT  /oic/archives/<id>  the body becomes the archive the Integration Cloud stand-in exports for the
//                  integration <id> (percent-encoded, e.g. HELLO_WORLD%7C01.00.0000); 204
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace qv::fakes {

class FakeOracle;

class ControlRoute {
public:
    // Serves on 127.0.0.1:`port` (0: any free port) until destroyed; `fake` outlives it.
    ControlRoute(FakeOracle& fake, std::uint16_t port);
    ~ControlRoute();
    ControlRoute(const ControlRoute&) = delete;
    ControlRoute& operator=(const ControlRoute&) = delete;

    std::string base_url() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv::fakes
