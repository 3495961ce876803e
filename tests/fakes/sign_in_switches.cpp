/*
 * Turns a switch written as text into a call on SignInHosts. apply_sign_in_switch splits the text
 * at the first "=", finds the name in the table from switches() and runs the Apply stored there,
 * which checks the value before it calls a setter. A returned string is therefore an error with
 * nothing changed, and an empty optional means the switch was applied. sign_in_switch_names reads
 * the same table, so a switch added there is accepted and listed at once.
 */
#include "fakes/sign_in_switches.hpp"

#include <charconv>
#include <chrono>
#include <functional>
#include <utility>

#include "fakes/sign_in_hosts.hpp"

namespace qv::fakes {

namespace {

using Error = std::optional<std::string>;
using Apply = std::function<Error(SignInHosts&, std::string_view)>;

// The whole text has to be a number that fits an int: from_chars stops at the first other
// character, so "12ms" fails the end check, and empty or overflowing text sets ec. A leading "+"
// or space is refused too, while a minus sign is parsed, hence the test for negative values.
std::optional<int> whole_number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// A switch whose value is one of a few words, each standing for one setting.
template <class Value>
Apply choice(std::vector<std::pair<std::string_view, Value>> words, void (SignInHosts::*set)(Value)) {
    // The lambda owns the word list because it outlives this call inside the table. The words
    // themselves are views, so they have to point at text that lives as long as the table, as the
    // string literals there do.
    return [words = std::move(words), set](SignInHosts& hosts, std::string_view value) -> Error {
        for (const auto& [word, setting] : words) {
            if (word != value) continue;
            (hosts.*set)(setting);
            return std::nullopt;
        }
        // The message is built from the same list that was searched, in its order: "landing=home"
        // ends as "landing: expected homePage|welcome".
        std::string known;
        for (const auto& [word, setting] : words)
            known += (known.empty() ? "" : "|") + std::string(word);
        return "expected " + known;
    };
}

// The word given as `on` passes true to the setter, whatever it means to the reader:
// "tokenRelay=refuse" turns refusing on and "serve" turns it off.
Apply on_off(void (SignInHosts::*set)(bool), std::string_view on, std::string_view off) {
    return choice<bool>({{on, true}, {off, false}}, set);
}

// A switch without a value: an action taken when it is given.
Apply action(void (SignInHosts::*act)()) {
    return [act](SignInHosts& hosts, std::string_view value) -> Error {
        // A bare name and a name followed by "=" both arrive here with an empty value, so both run
        // the action.
        if (!value.empty()) return "takes no value";
        (hosts.*act)();
        return std::nullopt;
    };
}

// "casey,200" gives user casey and 200 ms, and "casey" alone means no delay. "casey," is refused
// because the empty text after the comma is not a number, and ",200" because it names no user. The
// user is not checked against the known ones here.
Error auto_login(SignInHosts& hosts, std::string_view value) {
    const std::size_t comma = value.find(',');
    const std::optional<int> delay =
        comma == std::string_view::npos ? std::optional<int>(0) : whole_number(value.substr(comma + 1));
    if (!delay || comma == 0 || value.empty()) return "expected <user>,<delay ms>";
    hosts.set_auto_login(std::string(value.substr(0, comma)), *delay);
    return std::nullopt;
}

Error anticsrf(SignInHosts& hosts, std::string_view value) {
    const std::optional<int> status = whole_number(value);
    // 0 has to pass beside the range 100 to 599, since it restores the usual answer.
    if (!status || (*status != 0 && (*status < 100 || *status > 599))) return "expected an HTTP status or 0";
    hosts.set_anticsrf_status(static_cast<unsigned>(*status));
    return std::nullopt;
}

Error relay_delay(SignInHosts& hosts, std::string_view value) {
    const std::optional<int> ms = whole_number(value);
    if (!ms) return "expected milliseconds";
    hosts.set_token_relay_delay(std::chrono::milliseconds(*ms));
    return std::nullopt;
}

// An empty value is valid and removes the prefix. A lone "/" is refused because it also ends with
// a slash.
Error pod_prefix(SignInHosts& hosts, std::string_view value) {
    if (!value.empty() && (!value.starts_with('/') || value.ends_with('/'))) return "expected /<path> or nothing";
    hosts.set_pod_path_prefix(std::string(value));
    return std::nullopt;
}

// Built on the first call and kept until the program ends, so references to it and the names taken
// from it stay valid. Its order is also the order of the listed names.
const std::vector<std::pair<std::string_view, Apply>>& switches() {
    static const std::vector<std::pair<std::string_view, Apply>> table = {
        {"autoLogin", auto_login},
        {"invalidateSessions", action(&SignInHosts::invalidate_sessions)},
        {"endPodSessions", action(&SignInHosts::end_pod_sessions)},
        {"anticsrf", anticsrf},
        {"tokenRelay", on_off(&SignInHosts::set_refuse_token_relay, "refuse", "serve")},
        {"relayDelay", relay_delay},
        {"relayBody", choice<RelayBody>({{"token", RelayBody::Token},
                                         {"notJson", RelayBody::NotJson},
                                         {"noAccessToken", RelayBody::NoAccessToken}},
                                        &SignInHosts::set_relay_body)},
        {"payload", choice<TokenPayload>({{"standard", TokenPayload::Standard},
                                          {"emailOnly", TokenPayload::EmailOnly},
                                          {"noNames", TokenPayload::NoNames},
                                          {"nonAsciiPrn", TokenPayload::NonAsciiPrn},
                                          {"twoModFour", TokenPayload::EncodedTwoModFour},
                                          {"threeModFour", TokenPayload::EncodedThreeModFour},
                                          {"expString", TokenPayload::ExpAsString},
                                          {"expFraction", TokenPayload::ExpAsFraction},
                                          {"exp590", TokenPayload::ExpIn590s},
                                          {"exp601", TokenPayload::ExpIn601s},
                                          {"expNow", TokenPayload::ExpNow}},
                                         &SignInHosts::set_token_payload)},
        {"landing", on_off(&SignInHosts::set_land_on_home_page, "homePage", "welcome")},
        {"podPrefix", pod_prefix},
        {"providerCookie", on_off(&SignInHosts::set_session_only_provider_cookie, "session", "persistent")},
        {"bounce", on_off(&SignInHosts::set_bounce_autopost, "autopost", "redirect")},
        {"consoleCookie", choice<ConsoleCookie>({{"shared", ConsoleCookie::SharedDomain},
                                                 {"instance", ConsoleCookie::InstanceOnly},
                                                 {"design", ConsoleCookie::DesignOnly},
                                                 {"bothDiffer", ConsoleCookie::BothDiffer},
                                                 {"lowerCase", ConsoleCookie::LowerCaseName}},
                                                &SignInHosts::set_console_cookie)},
        {"consoleStaysOnInstance", on_off(&SignInHosts::set_console_stays_on_instance, "on", "off")},
    };
    return table;
}

}  // namespace

std::optional<std::string> apply_sign_in_switch(SignInHosts& hosts, std::string_view text) {
    // Only the first "=" splits, so a value may contain more of them.
    const std::size_t eq = text.find('=');
    const std::string_view name = text.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : text.substr(eq + 1);
    for (const auto& [known, apply] : switches()) {
        if (known != name) continue;
        // The switch's name goes in front of the message here, so the handlers leave it out:
        // "anticsrf=700" gives "anticsrf: expected an HTTP status or 0".
        if (Error error = apply(hosts, value)) return std::string(name) + ": " + *error;
        return std::nullopt;
    }
    return "unknown switch: " + std::string(name);
}

std::vector<std::string_view> sign_in_switch_names() {
    std::vector<std::string_view> names;
    for (const auto& [name, apply] : switches())
        names.push_back(name);
    return names;
}

}  // namespace qv::fakes
