// The Integration Cloud side of the sign-in hosts: the instance sends the person to the identity provider
// and back to its callback, which leaves the console's session cookie where the switch says; the design
// host shows the console, and its REST API (fakes/oic_service.hpp) takes a caller that presents that cookie.
#include "fakes/sign_in_hosts.hpp"
#include "fakes/sign_in_http.hpp"

namespace qv::fakes {

namespace {

using namespace sign_in_http;

constexpr std::string_view kHomePath = "/ic/home";
constexpr std::string_view kCallbackPath = "/ic/callback";
constexpr std::string_view kHopPath = "/ic/session-hop";
constexpr std::string_view kInstanceName = "inst1";

std::string instance_url() {
    return "http://" + std::string(kOicInstanceHost);
}

std::string design_url() {
    return "http://" + std::string(kOicDesignHost);
}

// An empty domain leaves the Domain attribute out, which makes the cookie host-only: a browser
// then sends it back only to the host that set it. With "oic.test" it also reaches the hosts below
// that domain.
std::string session_cookie(std::string_view name, const std::string& value, std::string_view domain) {
    std::string text = std::string(name) + "=" + value + "; Path=/; HttpOnly";
    if (!domain.empty()) text += "; Domain=" + std::string(domain);
    return text;
}

CannedResponse console_page(std::string_view where) {
    return html("<!doctype html><html><body><h1>Integrations</h1><p>" + std::string(where) + "</p></body></html>");
}

// A call as the client sends it for a signed-in connection: its last query pair names the instance, it asks
// for JSON or an archive, with "session" as the authorization and the cookie as the only cookie.
bool is_session_call(const RecordedRequest& request, const std::map<std::string, std::string>& sessions) {
    const std::string query = query_of(request);
    const std::string instance_pair = "integrationInstance=" + std::string(kInstanceName);
    if (!query.ends_with(instance_pair)) return false;
    // The pair must be a whole query parameter, so the character before it has to be '&':
    // "limit=5&integrationInstance=inst1" passes and "xintegrationInstance=inst1" does not. The
    // size test comes first because a query that is nothing but the pair has no character before
    // it to read.
    if (query.size() != instance_pair.size() && query[query.size() - instance_pair.size() - 1] != '&') return false;
    const auto accept = request.header("accept");
    if (accept != "application/json" && accept != "application/octet-stream") return false;
    if (request.header("authorization") != "session") return false;
    const std::string prefix = std::string(kOicSessionCookie) + "=";
    const std::string sent = request.header("cookie").value_or("");
    // Everything after the first "=" is looked up as one session value, so a second cookie in the
    // header makes the lookup fail. A request without a cookie header gives "" and fails on the
    // prefix.
    return sent.starts_with(prefix) && sessions.contains(sent.substr(prefix.size()));
}

}  // namespace

// Takes no lock itself, because console_instance calls it with mutex_ already held. 1200 is a
// multiple of 3, so the encoding comes out at exactly 1200 / 3 * 4 = 1600 characters with no
// padding due.
std::string SignInHosts::console_session() {
    std::string bytes(1200, '\0');  // 1600 characters once encoded
    for (char& b : bytes)
        b = static_cast<char>(random_() & 0xff);
    return base64url(bytes);
}

// The first visit to the home path has no known session and goes to the provider; the provider's
// answer arrives at the callback path with a code, which is exchanged for a session and a cookie;
// the redirect from there ends on the landing page. The lock is held for the whole request, so
// codes, sessions, hops and recorded cookies change together.
CannedResponse SignInHosts::console_instance(const RecordedRequest& request) {
    const std::string path = request.path();
    std::lock_guard lock(mutex_);
    // The design host's form ends in "/" because console_design answers its home path only with
    // that slash.
    const std::string landing = console_stays_on_instance_ ? instance_url() + std::string(kHomePath)
                                                           : design_url() + std::string(kHomePath) + "/";
    if (path == kHomePath) {
        if (!console_sessions_.contains(cookie(request, kOicSessionCookie))) {
            return redirect("http://" + std::string(kIdentityHost) +
                            "/oauth2/v1/authorize?client_id=inst1&redirect_uri=" +
                            url_encode(instance_url() + std::string(kCallbackPath)) + "&state=" + random_id());
        }
        // When the console stays here, the landing address is this very path, so redirecting to it
        // would loop; the page is served directly instead.
        if (console_stays_on_instance_) return console_page("instance");
        return redirect(landing);
    }
    if (path == kCallbackPath) {
        const auto code = codes_.find(field(query_of(request), "code"));
        if (code == codes_.end()) return {401, {{"Content-Type", "text/plain"}}, "Unknown code"};
        // The user is copied out first, since erasing the entry invalidates the iterator.
        const std::string user = code->second;
        codes_.erase(code);  // one time only
        const std::string value = console_session();
        // The session is registered before a cookie mode is chosen, so the value is accepted by
        // is_console_session_call in each mode, even before a browser has stored the cookie.
        console_sessions_[value] = user;
        // The design host's cookie is set on a hop there, since a host cannot set another's cookie.
        const auto hop_to_design = [&](const std::string& design_value) {
            // In the DesignOnly case this writes the same entry again. In the BothDiffer case it
            // adds a second session for the same user, so both values are accepted.
            console_sessions_[design_value] = user;
            const std::string hop = random_id();
            // The redirect carries only the hop id; the cookie value waits here until
            // console_design trades the id for it.
            console_hops_[hop] = design_value;
            return design_url() + std::string(kHopPath) + "?hop=" + hop;
        };
        switch (console_cookie_) {
            case ConsoleCookie::SharedDomain:
                // Each entry in console_cookies_ is added together with the reply that sets the
                // cookie, so the list shows what was sent out, with the domain or host it applies
                // to.
                console_cookies_.push_back({"oic.test", std::string(kOicSessionCookie), value});
                return redirect(landing, session_cookie(kOicSessionCookie, value, "oic.test"));
            case ConsoleCookie::InstanceOnly:
                console_cookies_.push_back({std::string(kOicInstanceHost), std::string(kOicSessionCookie), value});
                return redirect(landing, session_cookie(kOicSessionCookie, value, ""));
            case ConsoleCookie::DesignOnly:
                // Nothing is recorded at this point: console_design records the cookie when the
                // browser follows the hop, so a hop nobody follows leaves no entry.
                return redirect(hop_to_design(value));
            case ConsoleCookie::BothDiffer:
                console_cookies_.push_back({std::string(kOicInstanceHost), std::string(kOicSessionCookie), value});
                // The instance keeps the first value while the hop gets a freshly made one, so the
                // two hosts end up with cookies of the same name and different values.
                return redirect(hop_to_design(console_session()), session_cookie(kOicSessionCookie, value, ""));
            case ConsoleCookie::LowerCaseName: {
                std::string lower(kOicSessionCookie);
                // The cast to unsigned char is required by std::tolower, whose behaviour is
                // undefined for negative char values.
                for (char& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                console_cookies_.push_back({std::string(kOicInstanceHost), lower, value});
                return redirect(landing, session_cookie(lower, value, ""));
            }
        }
    }
    return not_found();
}

CannedResponse SignInHosts::console_design(const RecordedRequest& request) {
    const std::string path = request.path();
    std::lock_guard lock(mutex_);
    if (path == std::string(kHomePath) + "/") return console_page("design");
    if (path == kHopPath) {
        const auto hop = console_hops_.find(field(query_of(request), "hop"));
        if (hop == console_hops_.end()) return {401, {{"Content-Type", "text/plain"}}, "Unknown hop"};
        const std::string value = hop->second;
        // A hop works once: asking for the same id again finds nothing and gets 401. The value was
        // copied above because this erase destroys the entry.
        console_hops_.erase(hop);
        console_cookies_.push_back({std::string(kOicDesignHost), std::string(kOicSessionCookie), value});
        return redirect(design_url() + std::string(kHomePath) + "/", session_cookie(kOicSessionCookie, value, ""));
    }
    return not_found();
}

bool SignInHosts::is_console_session_call(const RecordedRequest& request) const {
    std::lock_guard lock(mutex_);
    // The lock has to cover the whole call, since the session map is passed by reference and a
    // sign-in on another thread may be adding to it.
    return is_session_call(request, console_sessions_);
}

void SignInHosts::set_console_cookie(ConsoleCookie where) {
    set_locked(console_cookie_, std::move(where));
}

void SignInHosts::set_console_stays_on_instance(bool on) {
    set_locked(console_stays_on_instance_, std::move(on));
}

// Returns a copy made under the lock, so the caller can walk it while further sign-ins append to
// the original.
std::vector<ConsoleCookieSet> SignInHosts::console_cookies() const {
    std::lock_guard lock(mutex_);
    return console_cookies_;
}

}  // namespace qv::fakes
