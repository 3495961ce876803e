/*
 * Plays the hosts of a browser sign-in, from the first page to a bearer token. A pod page without
 * a session redirects to the provider, which shows its form or, for a known session, issues a code
 * at once; the pod's callback trades that code for a pod session. With that session the client
 * fetches an anti-forgery token and then sends it to the token relay, which issues and records the
 * bearer token. Sessions, codes, tokens and the settings that bend the answers are shared between
 * requests and guarded by mutex_.
 */
#include "fakes/sign_in_hosts.hpp"

#include <boost/json.hpp>

#include "fakes/sign_in_http.hpp"

namespace qv::fakes {

namespace {

using namespace sign_in_http;

// Two cookies for two separate sessions: losing the pod's alone leads back through the provider
// without a form.
constexpr std::string_view kProviderSession = "IDCS_SESSION";
constexpr std::string_view kPodSession = "POD_SESSION";
constexpr std::string_view kWelcomePath = "/fscmUI/faces/FuseWelcome";
constexpr std::string_view kCallbackPath = "/oam/sso/callback";
constexpr std::string_view kFormPath = "/ui/v1/signin";
constexpr std::string_view kHomePagePath = "/homePage/faces/AtkHomePage";

// The provider's answer to a signed-in person when it bounces with a form: once shown, the page posts the
// code on.
std::string autopost_page(const std::string& redirect_uri, const std::string& code, const std::string& state) {
    // The values stand between double quotes, where a raw quote would end the attribute: a"b&c
    // becomes a&quot;b&amp;c.
    const auto attribute = [](const std::string& text) {
        std::string out;
        for (char ch : text)
            out += ch == '"' ? std::string("&quot;") : ch == '&' ? std::string("&amp;") : std::string(1, ch);
        return out;
    };
    return "<!doctype html><html><body><form method=\"post\" action=\"" + attribute(redirect_uri) +
           "\"><input type=\"hidden\" name=\"code\" value=\"" + attribute(code) +
           "\"><input type=\"hidden\" name=\"state\" value=\"" + attribute(state) +
           "\"></form><script>window.addEventListener(\"load\", function () { setTimeout(function () { "
           "document.forms[0].submit(); }, 200); });</script></body></html>";
}

// The payload of a token for `user`, shaped as `shape` says; `expires_at` is set to its expiry.
boost::json::object token_payload(TokenPayload shape, const std::string& user, std::int64_t now,
                                  std::int64_t& expires_at) {
    // The starting point for every shape is an hour of life. expires_at stays a whole number of
    // seconds even where the payload writes it differently, because token_user() compares with it.
    expires_at = now + 3600;
    boost::json::object payload{
        {"sub", user}, {"prn", user}, {"email", user + "@example.test"}, {"iat", now}, {"exp", expires_at}};
    switch (shape) {
        case TokenPayload::Standard:
        // These two keep the standard members; encoded_payload() brings about their length.
        case TokenPayload::EncodedTwoModFour:
        case TokenPayload::EncodedThreeModFour:
            break;
        case TokenPayload::EmailOnly:
            payload.erase("sub");
            payload.erase("prn");
            break;
        case TokenPayload::NoNames:
            payload.erase("sub");
            payload.erase("prn");
            payload.erase("email");
            break;
        case TokenPayload::NonAsciiPrn:
            payload["prn"] = kNonAsciiName;
            break;
        case TokenPayload::ExpAsString:
            payload["exp"] = std::to_string(expires_at);
            break;
        case TokenPayload::ExpAsFraction:
            // With now at 1000 the payload says 4600.5 while expires_at stays 4600.
            payload["exp"] = static_cast<double>(expires_at) + 0.5;
            break;
        case TokenPayload::ExpIn590s:
        case TokenPayload::ExpIn601s:
        case TokenPayload::ExpNow:
            // ExpNow yields a token that has already run out for token_user(), which wants an
            // expiry later than the present second.
            expires_at = now + (shape == TokenPayload::ExpIn590s ? 590 : shape == TokenPayload::ExpIn601s ? 601 : 0);
            payload["exp"] = expires_at;
            break;
    }
    return payload;
}

// The encoded payload, padded with a `jti` until its length modulo 4 is what `shape` asks for.
std::string encoded_payload(TokenPayload shape, boost::json::object payload) {
    // -1 accepts any length, so the first encoding is returned without a jti.
    const int remainder = shape == TokenPayload::EncodedTwoModFour     ? 2
                          : shape == TokenPayload::EncodedThreeModFour ? 3
                                                                       : -1;
    std::string jti;
    // Relies on base64url leaving off the padding, since padded text always has remainder 0. The
    // first jti adds 10 bytes and each further x one more, so three tries cover every byte count
    // modulo 3: 0, 1 and 2 spare bytes give remainders 0, 2 and 3.
    for (;;) {
        if (!jti.empty()) payload["jti"] = jti;
        std::string encoded = base64url(boost::json::serialize(payload));
        if (remainder < 0 || static_cast<int>(encoded.size() % 4) == remainder) return encoded;
        jti += 'x';
    }
}

// The redirect address and state travel on as hidden fields, because the POST that follows has to
// send the browser back with them.
std::string sign_in_form(const std::string& query, const std::optional<std::string>& auto_user, int delay_ms) {
    std::string page = "<!doctype html><html><body><h1>Sign in</h1><form method=\"post\" action=\"" +
                       std::string(kFormPath) + "\"><input type=\"hidden\" name=\"redirect_uri\" value=\"" +
                       field(query, "redirect_uri") + "\"><input type=\"hidden\" name=\"state\" value=\"" +
                       field(query, "state") +
                       "\"><input name=\"username\"><input name=\"password\" type=\"password\">"
                       "<button type=\"submit\">Sign in</button></form>";
    if (auto_user) {
        // A name that is not among the known users submits "wrong" and so meets the refused
        // sign-in. Serializing as JSON gives quoted, escaped literals for the script.
        const auto password = kSignInUsers.find(*auto_user);
        page += "<script>setTimeout(function () { var f = document.forms[0]; f.username.value = " +
                boost::json::serialize(boost::json::value(*auto_user)) + "; f.password.value = " +
                boost::json::serialize(
                    boost::json::value(password == kSignInUsers.end() ? std::string("wrong") : password->second)) +
                "; f.submit(); }, " + std::to_string(delay_ms) + ");</script>";
    }
    return page + "</body></html>";
}

}  // namespace

// No value means the host is none of these, which leaves the request to the caller.
std::optional<CannedResponse> SignInHosts::answer(std::string_view host, const RecordedRequest& request) {
    if (host == kIdentityHost) return provider(request);
    if (host == kPodHost) return pod(request);
    if (host == kOicInstanceHost) return console_instance(request);
    if (host == kOicDesignHost) return console_design(request);
    return std::nullopt;
}

CannedResponse SignInHosts::provider(const RecordedRequest& request) {
    const std::string path = request.path();
    const std::string query = query_of(request);
    std::lock_guard lock(mutex_);
    if (path == "/oauth2/v1/authorize") {
        auto session = provider_sessions_.find(cookie(request, kProviderSession));
        if (session == provider_sessions_.end()) {
            // The whole query goes along, so the form still knows where to return.
            return redirect("http://" + std::string(kIdentityHost) + std::string(kFormPath) + "?" + query);
        }
        const std::string code = random_id();
        codes_[code] = session->second;
        // The same code reaches the callback either way: in a posted body here, in the query
        // below. The setting has no effect on the redirect that follows a password sign-in.
        if (bounce_autopost_) return html(autopost_page(field(query, "redirect_uri"), code, field(query, "state")));
        return redirect(field(query, "redirect_uri") + "?code=" + code + "&state=" + url_encode(field(query, "state")));
    }
    if (path == kFormPath && request.method == "GET") {
        ++forms_served_;
        return html(sign_in_form(query, auto_login_user_, auto_login_delay_ms_));
    }
    if (path == kFormPath && request.method == "POST") {
        const std::string user = field(request.body, "username");
        const auto known = kSignInUsers.find(user);
        if (known == kSignInUsers.end() || known->second != field(request.body, "password")) {
            ++forms_served_;
            // The form reads its fields from a query, so one is rebuilt from the posted body.
            // Passing no automatic user matters: a wrong automatic password would otherwise be
            // submitted again without end.
            return html(sign_in_form("redirect_uri=" + url_encode(field(request.body, "redirect_uri")) +
                                         "&state=" + url_encode(field(request.body, "state")),
                                     std::nullopt, 0));
        }
        // The session lets later authorize requests skip the form; the code serves this sign-in.
        const std::string session = random_id();
        provider_sessions_[session] = user;
        const std::string code = random_id();
        codes_[code] = user;
        // Without Max-Age the browser keeps the cookie for its own session only, with it for one
        // day. The provider's record of the session is the same in both cases.
        return redirect(field(request.body, "redirect_uri") + "?code=" + code +
                            "&state=" + url_encode(field(request.body, "state")),
                        std::string(kProviderSession) + "=" + session + "; Path=/; HttpOnly" +
                            (session_only_provider_cookie_ ? "" : "; Max-Age=86400"));
    }
    return {404, {{"Content-Type", "text/plain"}}, "Not Found"};
}

CannedResponse SignInHosts::pod(const RecordedRequest& request) {
    const std::string path = request.path();
    if (path == "/fscmRestApi/tokenrelay") {
        // Waiting gives mutex_ up, so other requests and release_token_relay() can proceed, and
        // the block ends before the lock below is taken. Sessions and settings are read after the
        // wait, so a change made meanwhile shows in this answer.
        std::unique_lock lock(mutex_);
        token_relay_release_.wait_for(lock, token_relay_delay_, [this] { return token_relay_released_; });
    }
    const std::string pod_url = "http://" + std::string(kPodHost);
    std::lock_guard lock(mutex_);
    const std::string session_id = cookie(request, kPodSession);
    const auto session = pod_sessions_.find(session_id);
    const bool signed_in = session != pod_sessions_.end();
    // The prefix applies to the two pages alone; the callback and the REST paths stay where they
    // are.
    const std::string welcome_path = pod_path_prefix_ + std::string(kWelcomePath);
    const std::string home_page_path = pod_path_prefix_ + std::string(kHomePagePath);
    if (path == welcome_path || path == home_page_path) {
        if (signed_in) {
            const std::string script = pod_page_script_.empty() ? "" : "<script>" + pod_page_script_ + "</script>";
            return html("<!doctype html><html><body><h1>Welcome</h1>" + script + "</body></html>");
        }
        return redirect("http://" + std::string(kIdentityHost) + "/oauth2/v1/authorize?client_id=pod1&redirect_uri=" +
                        url_encode(pod_url + std::string(kCallbackPath)) + "&state=" + random_id());
    }
    if (path == kCallbackPath) {
        // The code comes in the query after a redirect, or in the body of a posted form.
        const std::string fields = request.method == "POST" ? request.body : query_of(request);
        const auto code = codes_.find(field(fields, "code"));
        if (code == codes_.end()) return {401, {{"Content-Type", "text/plain"}}, "Unknown code"};
        const std::string id = random_id();
        // The user is copied before the erase, which invalidates the iterator. A second callback
        // with the same code gets 401.
        pod_sessions_[id] = code->second;
        codes_.erase(code);  // one time only
        return redirect(pod_url + (land_on_home_page_ ? home_page_path : welcome_path),
                        std::string(kPodSession) + "=" + id + "; Path=/; HttpOnly");
    }
    if (path == "/fscmRestApi/anticsrf") {
        // A set status wins over the session check, so it is given to signed-in and signed-out
        // callers alike.
        if (anticsrf_status_ != 0) return json(anticsrf_status_, R"({"error":"refused"})");
        if (!signed_in) return json(401, R"({"error":"no session"})");
        // Created on the first request and repeated on later ones, so a client that asks twice
        // does not spoil its earlier token.
        std::string& xsrf = xsrf_tokens_[session_id];
        if (xsrf.empty()) xsrf = random_id();
        return json(200, R"({"xsrftoken":")" + xsrf + "\"}");
    }
    if (path == "/fscmRestApi/tokenrelay") {
        const auto xsrf = xsrf_tokens_.find(session_id);
        // The client must have called anticsrf in this same session first. Passing this check also
        // guarantees that session points to an entry when the token is issued below.
        if (refuse_token_relay_ || !signed_in || xsrf == xsrf_tokens_.end() ||
            request.header("x-xsrf-token").value_or("") != xsrf->second) {
            return json(403, R"({"error":"forbidden"})");
        }
        // The two broken bodies return before issue_token(), so they add nothing to
        // issued_tokens().
        switch (relay_body_) {
            case RelayBody::Token:
                break;
            case RelayBody::NotJson:
                return html("<!doctype html><html><body>Service unavailable</body></html>");
            case RelayBody::NoAccessToken:
                return json(200, R"({"token_type":"Bearer","expires_in":3600})");
        }
        // expires_in stays 3600 whatever expiry the payload carries.
        return json(200, R"({"access_token":")" + issue_token(session->second) +
                             R"(","token_type":"Bearer","expires_in":3600})");
    }
    return {404, {{"Content-Type", "text/plain"}}, "Not Found"};
}

// 24 random bytes make 32 characters that need no escaping in a URL, cookie or JSON text. It takes
// no lock itself: provider() and pod() call it holding mutex_, which also protects random_.
std::string SignInHosts::random_id() {
    std::string bytes(24, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random_() & 0xff);
    return base64url(bytes);
}

std::string SignInHosts::issue_token(const std::string& user) {
    std::int64_t expires_at = 0;
    const boost::json::object payload = token_payload(token_payload_, user, now_seconds(), expires_at);
    // Random bytes stand in the signature's place, so a token is recognised by looking it up in
    // tokens_, not by verifying it. Call with mutex_ held.
    std::string signature(32, '\0');
    for (char& b : signature)
        b = static_cast<char>(random_() & 0xff);
    std::string token = base64url(R"({"alg":"RS256","typ":"JWT"})") + "." + encoded_payload(token_payload_, payload) +
                        "." + base64url(signature);
    tokens_.push_back({token, user, expires_at});
    return token;
}

void SignInHosts::set_auto_login(std::string user, int delay_ms) {
    // One lock for both, so a form never pairs the new user with the old delay.
    std::lock_guard lock(mutex_);
    auto_login_user_ = std::move(user);
    auto_login_delay_ms_ = delay_ms;
}

// Codes not yet used and tokens already issued survive this: a token still resolves in
// token_user() until it expires.
void SignInHosts::invalidate_sessions() {
    std::lock_guard lock(mutex_);
    provider_sessions_.clear();
    pod_sessions_.clear();
    xsrf_tokens_.clear();
    console_sessions_.clear();
}

// The provider's sessions stay, so the next page visit signs in again without a form.
void SignInHosts::end_pod_sessions() {
    std::lock_guard lock(mutex_);
    pod_sessions_.clear();
    xsrf_tokens_.clear();
}

// 0 restores the normal answers.
void SignInHosts::set_anticsrf_status(unsigned status) {
    set_locked(anticsrf_status_, std::move(status));
}

void SignInHosts::set_refuse_token_relay(bool on) {
    set_locked(refuse_token_relay_, std::move(on));
}

void SignInHosts::set_token_relay_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    token_relay_delay_ = delay;
    // Arms the wait again; after an earlier release the relay would otherwise answer at once. A
    // request already waiting keeps its old deadline.
    token_relay_released_ = false;
}

void SignInHosts::release_token_relay() {
    {
        // The flag changes under the lock so that a waiter cannot miss it between its check and
        // its sleep. It stays set, so later requests do not wait either.
        std::lock_guard lock(mutex_);
        token_relay_released_ = true;
    }
    token_relay_release_.notify_all();
}

void SignInHosts::set_token_payload(TokenPayload payload) {
    set_locked(token_payload_, std::move(payload));
}

void SignInHosts::set_relay_body(RelayBody body) {
    set_locked(relay_body_, std::move(body));
}

void SignInHosts::set_land_on_home_page(bool on) {
    set_locked(land_on_home_page_, std::move(on));
}

// With "/x" the welcome page answers at "/x/fscmUI/faces/FuseWelcome" and the bare path gives 404.
void SignInHosts::set_pod_path_prefix(std::string prefix) {
    set_locked(pod_path_prefix_, std::move(prefix));
}

void SignInHosts::set_session_only_provider_cookie(bool on) {
    set_locked(session_only_provider_cookie_, std::move(on));
}

void SignInHosts::set_bounce_autopost(bool on) {
    set_locked(bounce_autopost_, std::move(on));
}

void SignInHosts::set_pod_page_script(std::string script) {
    set_locked(pod_page_script_, std::move(script));
}

// A copy in order of issue, expired tokens included.
std::vector<IssuedToken> SignInHosts::issued_tokens() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

std::optional<std::string> SignInHosts::token_user(std::string_view token) const {
    std::lock_guard lock(mutex_);
    // Goes by the recorded expiry, so a token whose payload has an unusual exp or no names still
    // finds its user.
    for (const IssuedToken& issued : tokens_)
        if (issued.token == token && issued.expires_at > now_seconds()) return issued.user;
    return std::nullopt;
}

// Counts forms shown again after a refused sign-in as well as those fetched with GET.
int SignInHosts::forms_served() const {
    std::lock_guard lock(mutex_);
    return forms_served_;
}

}  // namespace qv::fakes
