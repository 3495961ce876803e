/*
 * Runs a sign-in from connection id to stored token: it takes the connection's entry, loads the
 * record and picks the flow by kind. Both flows check the base URL, make the profile folder and
 * only then open a window whose handlers share state with the waiting code. The Fusion flow blocks
 * on a channel that its handlers report to and stores the token itself; the Integration Cloud flow
 * polls the window's cookies, and the poll does the storing. Login and refresh differ only in the
 * silent flag.
 */
#include "sso/sign_in.hpp"

#include <atomic>
#include <optional>

#include "connections/operations.hpp"
#include "core/url/base_url.hpp"
#include "core/url/url.hpp"
#include "core/uuid/uuid.hpp"
#include "sso/fusion_capture.hpp"
#include "sso/in_flight.hpp"
#include "sso/oic_capture.hpp"
#include "sso/outcome.hpp"
#include "sso/session_dir.hpp"
#include "sso/texts.hpp"
#include "sso/url_parts.hpp"

namespace qv::sso {

namespace {

constexpr std::string_view kFusionStartPath = "/fscmUI/faces/FuseWelcome";
constexpr std::string_view kOicStartPath = "/ic/home";

std::string refused(std::string_view opening) {
    return std::string(opening) + std::string(text::kNotAnAbsoluteUrl);
}

// The base URL as every request under it reads it (url::read_base_url): the window opens on a URL built
// from this reading, so the origin it captures on is the one the token is later sent to.
Result<url::BaseUrl> read_base(std::string_view opening, std::string_view base_url) {
    auto base = url::read_base_url(base_url);
    // The caller's opening text and the fault reason form one sentence, with "it " as the joint.
    if (!base) return fail(std::string(opening) + "it " + std::string(url::fault_reason(base.error())));
    return std::move(*base);
}

platform::LoginWindowSpec window_spec(std::string_view title, const connections::Connection& connection,
                                      std::string start_url, bool silent, std::filesystem::path profile) {
    platform::LoginWindowSpec spec;
    // A new UUID per window keeps labels distinct, also when several connections sign in at the
    // same time.
    spec.label = std::string(kWindowLabelPrefix) + uuid::hyphenated(uuid::new_v4());
    spec.title = std::string(title) + connection.nickname;
    spec.start_url = std::move(start_url);
    // A silent sign-in runs in a hidden window, so it can succeed only without input from the
    // person.
    spec.visible = !silent;
    spec.profile_dir = std::move(profile);
    return spec;
}

Result<std::string> fusion_sign_in(const SignInEnv& env, const connections::Connection& connection, bool silent) {
    auto base = url::parse_absolute_url(connection.base_url);
    if (!base) return fail(refused(text::kInvalidBaseUrl));
    // A URL can parse and still have no host; that case gets its own message before the stricter
    // reading below.
    if (!base->host) return fail(text::kNoHost);
    auto read = read_base(text::kInvalidBaseUrl, connection.base_url);
    if (!read) return fail(read.error());
    std::string start_url = read->under(kFusionStartPath);
    // The capture takes its origin from the parsed start URL, not from the stored base URL, so it
    // matches the page the window opens on.
    auto start = url::parse_absolute_url(start_url);
    if (!start) return fail(refused(text::kInvalidLoginUrl));
    // The folder must exist before the window opens on it, and a refused id ends the sign-in here
    // with no window shown.
    auto profile = sso_session_dir(env.data_dir, connection.id);
    if (!profile) return fail(profile.error());

    // The slot stays referenced here for the whole sign-in, so only a reporter can end the channel.
    OutcomeChannel channel = make_outcome_channel();
    auto capture = std::make_shared<FusionCapture>(*start, silent, channel.slot, env.timings);
    platform::LoginWindowEvents events;
    events.page_load = [capture](const std::shared_ptr<platform::LoginWindow>& window, const std::string& url,
                                 platform::PageLoad load) { fusion_login_page_loaded(window, url, load, capture); };
    // The handler holds its own share of the slot, so an event that comes after this function has
    // returned still finds valid memory. By then the slot is normally empty and the report does
    // nothing.
    events.destroyed = [slot = channel.slot] { login_window_event(*slot); };
    auto window = env.windows->open(
        window_spec(text::kFusionTitle, connection, std::move(start_url), silent, std::move(*profile)),
        std::move(events));
    if (!window) return fail(std::string(text::kOpenFailed) + window.error());

    // An interactive sign-in has no limit: it waits until the capture reports or the person closes
    // the window, which reports through the destroyed handler.
    const std::optional<Duration> limit = silent ? std::optional(env.timings.silent_limit) : std::nullopt;
    SignInOutcome outcome = await_sign_in_outcome(channel.receiver, limit, **window);
    if (!outcome) return fail(outcome.error());
    // The window is closed by now; if storing fails, the sign-in fails although a token was
    // captured.
    if (Status stored = connections::store_sso_token(env.data_dir, connection.id, outcome->token, outcome->username);
        !stored) {
        return fail(stored.error());
    }
    return outcome->username;
}

Result<std::string> oic_sign_in(const SignInEnv& env, const connections::Connection& connection, bool silent) {
    // This check only selects the message for a URL that does not parse; the address actually used
    // comes from the reading below.
    if (!url::parse_absolute_url(without_trailing_slashes(connection.base_url)))
        return fail(refused(text::kInvalidInstanceUrl));
    auto read = read_base(text::kInvalidInstanceUrl, connection.base_url);
    if (!read) return fail(read.error());
    // An empty path gives the base itself, which serves both as the first cookie URL and as the
    // stem of the start URL.
    const std::string instance_url = read->under("");
    std::string start_url = instance_url + std::string(kOicStartPath);
    if (!url::parse_absolute_url(start_url)) return fail(refused(text::kInvalidLoginUrl));
    std::shared_ptr<OicCapture> capture = prepare_oic_capture(connection, instance_url, env.timings.clock);
    auto profile = sso_session_dir(env.data_dir, connection.id);
    if (!profile) return fail(profile.error());

    // Shared with the destroyed handler, which may run on another thread and after this call has
    // returned; hence a shared atomic and not a local flag.
    auto closed = std::make_shared<std::atomic<bool>>(false);
    platform::LoginWindowEvents events;
    // An interactive sign-in needs no page watch, because the poll reads the capture's identity
    // flag and dwell time only when silent.
    if (silent) {
        events.page_load = [capture](const std::shared_ptr<platform::LoginWindow>&, const std::string& url,
                                     platform::PageLoad load) { oic_login_page_loaded(url, load, *capture); };
    }
    events.destroyed = [closed] { *closed = true; };
    auto window = env.windows->open(
        window_spec(text::kOicTitle, connection, std::move(start_url), silent, std::move(*profile)), std::move(events));
    if (!window) return fail(std::string(text::kOpenFailed) + window.error());
    return poll_oic_session_cookie(env.data_dir, connection, silent, **window, *closed, *capture, env.timings);
}

}  // namespace

Result<std::string> sso_sign_in(const SignInEnv& env, const std::string& connection_id, bool silent) {
    // Held in a named local so that the entry lasts until this function returns, through the
    // window's whole wait and the storing of the token.
    auto entry = begin_sign_in(connection_id, env.timings);  // given back on every way out
    if (!entry) return fail(entry.error());
    // Read after the entry is taken, so a record changed while waiting for another sign-in is seen
    // in its new form.
    auto connection = connections::get_connection(env.data_dir, connection_id);
    if (!connection) return fail(connection.error());
    // Any kind other than this one takes the Fusion flow.
    if (connection->kind == connections::value::kOic) return oic_sign_in(env, *connection, silent);
    return fusion_sign_in(env, *connection, silent);
}

Result<SignInResult> sso_login(const SignInEnv& env, const std::string& connection_id) {
    auto username = sso_sign_in(env, connection_id, false);
    if (!username) return fail(username.error());
    return SignInResult{std::move(*username)};
}

Result<SignInResult> sso_refresh(const SignInEnv& env, const std::string& connection_id) {
    auto username = sso_sign_in(env, connection_id, true);
    if (!username) return fail(username.error());
    return SignInResult{std::move(*username)};
}

}  // namespace qv::sso
