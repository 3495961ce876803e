// fakes/sign_in_hosts.hpp — the hosts a sign-in window reaches through the stand-in's proxy front: an
// identity provider (authorize, a sign-in form, its sessions), a Fusion pod that sends the person there
// (welcome page, callback, anti-CSRF and token relay issuing JWTs), and an Integration Cloud instance
// with its design host (console home, callback setting the session cookie). Thread-safe; every
// token issued is recorded, and switches make each side answer the ways the real ones can.
#pragma once
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "fakes/fake_oracle.hpp"

namespace qv::fakes {

// The provider's name carries the markers the program looks for in a provider's pages.
inline constexpr std::string_view kIdentityHost = "idcs-fake.identity.oraclecloud.com";
inline constexpr std::string_view kPodHost = "pod1.fa.test";
// The design host is the instance's name with its first label replaced by "design".
inline constexpr std::string_view kOicInstanceHost = "inst1.oic.test";
inline constexpr std::string_view kOicDesignHost = "design.oic.test";
inline constexpr std::string_view kOicSessionCookie = "OCI_SPLAT_DOMAIN_OIDC_SESSION";

// Where the console's callback leaves its session cookie, as the consoles out there do.
enum class ConsoleCookie {
    SharedDomain,   // one cookie for Domain=oic.test
    InstanceOnly,   // host-only on the instance
    DesignOnly,     // host-only on the design host, set on a hop there
    BothDiffer,     // host-only on both hosts, with different values
    LowerCaseName,  // only a cookie whose name is written in lower case
};

struct ConsoleCookieSet {
    std::string domain;  // the Domain attribute, or the host of a host-only cookie
    std::string name;
    std::string value;
};

// The people the sign-in form knows: user name and password.
inline const std::map<std::string, std::string, std::less<>> kSignInUsers = {{"casey", "Welcome1"},
                                                                             {"dana", "Welcome2"}};

// How the payload of the tokens issued is shaped: the names the user name may come from, and the expiry.
enum class TokenPayload {
    Standard,
    EmailOnly,            // `email` without `sub` and `prn`
    NoNames,              // none of `sub`, `prn` and `email`
    NonAsciiPrn,          // `prn` is kNonAsciiName
    EncodedTwoModFour,    // the encoded payload's length is 2 modulo 4
    EncodedThreeModFour,  // … or 3
    ExpAsString,          // `exp` as a JSON string of the number
    ExpAsFraction,        // `exp` with a fraction
    ExpIn590s,
    ExpIn601s,
    ExpNow,
};
inline constexpr std::string_view kNonAsciiName = "Zoë Ångström-Łukasz";

// What the token relay answers with 200.
enum class RelayBody { Token, NotJson, NoAccessToken };

struct IssuedToken {
    std::string token;
    std::string user;
    std::int64_t expires_at = 0;  // unix seconds
};

class SignInHosts {
public:
    // The answer of the virtual host `host` (no port), or nothing when no such host stands here.
    std::optional<CannedResponse> answer(std::string_view host, const RecordedRequest& request);

    // The form fills and submits itself as `user` after `delay_ms`, standing in for the person.
    void set_auto_login(std::string user, int delay_ms);
    // Every session of the provider and of the pod ends.
    void invalidate_sessions();
    // Every session of the pod ends, as pods time theirs out sooner; the provider's stay.
    void end_pod_sessions();
    // Failures of the token fetch: anticsrf answers this status (0: as usual); tokenrelay refuses with 403.
    void set_anticsrf_status(unsigned status);
    void set_refuse_token_relay(bool on);
    // The token relay answers only after this long, or once released (it holds the stand-in's one thread
    // meanwhile).
    void set_token_relay_delay(std::chrono::milliseconds delay);
    void release_token_relay();
    void set_token_payload(TokenPayload payload);
    void set_relay_body(RelayBody body);
    // The pod's callback lands on the home page instead of the welcome page.
    void set_land_on_home_page(bool on);
    // The pod's pages sit under this path (its REST services stay at the root).
    void set_pod_path_prefix(std::string prefix);
    // The provider's session cookie lives only as long as the browser's session.
    void set_session_only_provider_cookie(bool on);
    // With a live session, authorize answers a page whose form posts the code back, instead of a 302.
    void set_bounce_autopost(bool on);
    // The pod's signed-in pages run this script of their own (empty: none).
    void set_pod_page_script(std::string script);

    void set_console_cookie(ConsoleCookie where);
    // The console stays on the instance's own pages and never sends the person to the design host.
    void set_console_stays_on_instance(bool on);

    std::vector<IssuedToken> issued_tokens() const;
    // Every session cookie the console set, in order.
    std::vector<ConsoleCookieSet> console_cookies() const;
    // The user of `token` when it was issued here and has not expired.
    std::optional<std::string> token_user(std::string_view token) const;
    // How many times the sign-in form was served.
    int forms_served() const;
    // Whether a request to the design host's REST API comes from a signed-in client: the console's session
    // cookie, "session" as its authorization, and the instance named by its last query pair.
    bool is_console_session_call(const RecordedRequest& request) const;

private:
    // One switch set under the lock.
    template <class T>
    void set_locked(T& field, std::type_identity_t<T> value) {
        std::lock_guard lock(mutex_);
        field = std::move(value);
    }

    CannedResponse provider(const RecordedRequest& request);
    CannedResponse pod(const RecordedRequest& request);
    CannedResponse console_instance(const RecordedRequest& request);
    CannedResponse console_design(const RecordedRequest& request);
    std::string console_session();  // a new session value of 1–2 KB, registered
    std::string random_id();
    std::string issue_token(const std::string& user);

    mutable std::mutex mutex_;
    std::mt19937_64 random_{std::random_device{}()};
    std::map<std::string, std::string> provider_sessions_;  // session id → user
    std::map<std::string, std::string> codes_;              // one-time code → user
    std::map<std::string, std::string> pod_sessions_;       // session id → user
    std::map<std::string, std::string> xsrf_tokens_;        // pod session id → its anti-CSRF token
    std::vector<IssuedToken> tokens_;
    std::optional<std::string> auto_login_user_;
    int auto_login_delay_ms_ = 0;
    unsigned anticsrf_status_ = 0;
    bool refuse_token_relay_ = false;
    std::chrono::milliseconds token_relay_delay_{0};
    bool token_relay_released_ = false;
    std::condition_variable token_relay_release_;
    int forms_served_ = 0;
    TokenPayload token_payload_ = TokenPayload::Standard;
    RelayBody relay_body_ = RelayBody::Token;
    bool land_on_home_page_ = false;
    std::string pod_path_prefix_;
    bool session_only_provider_cookie_ = false;
    bool bounce_autopost_ = false;
    std::string pod_page_script_;
    std::map<std::string, std::string> console_sessions_;  // cookie value → user
    std::map<std::string, std::string> console_hops_;      // one-time hop id → the value the design host sets
    std::vector<ConsoleCookieSet> console_cookies_;
    ConsoleCookie console_cookie_ = ConsoleCookie::SharedDomain;
    bool console_stays_on_instance_ = false;
};

}  // namespace qv::fakes
