// support/base_url_forms.hpp — base URLs that name a pod and another host at once, in the ways readers of
// URLs tell them apart differently (the URL standard ends the host at "\", an HTTP client at "/", "?" or
// "#"; user information; white space some drop and others refuse). A secret stored for the pod must never
// reach the other host: the forms are refused, or read as the pod.
#pragma once
#include <string>
#include <string_view>
#include <utility>

namespace qv::test {

struct BaseUrlForm {
    std::string_view name;
    std::string_view pattern;  // "{pod}" and "{other}" stand for the two authorities
    bool read_as_pod;          // otherwise refused: nothing is sent at all
};

inline constexpr BaseUrlForm kBaseUrlForms[] = {
    {"backslash", "http://{pod}\\@{other}", false},
    {"doubled backslash", "http://{pod}\\\\@{other}", false},
    {"encoded backslash", "http://{pod}%5C@{other}", false},
    {"encoded backslash and at", "http://{pod}%5C%40{other}", false},
    {"user information", "http://{pod}@{other}", false},
    {"user information naming the other host", "http://{other}@{pod}", false},
    {"tab", "http://{pod}\t@{other}", false},
    {"line break", "http://{pod}\n@{other}", false},
    {"reverse order", "http://{other}\\@{pod}", false},
    {"fragment", "http://{pod}#@{other}", true},
    {"query", "http://{pod}?@{other}", true},
};

// The form with the two authorities ("127.0.0.1:<port>") put in.
inline std::string base_url_of(const BaseUrlForm& form, std::string_view pod, std::string_view other) {
    std::string out(form.pattern);
    for (const auto& [mark, value] :
         {std::pair{std::string_view("{pod}"), pod}, std::pair{std::string_view("{other}"), other}}) {
        const std::size_t at = out.find(mark);
        out.replace(at, mark.size(), value);
    }
    return out;
}

// An authority without its scheme: "127.0.0.1:<port>" of "http://127.0.0.1:<port>".
inline std::string_view authority_of(std::string_view url) {
    return url.substr(url.find("://") + 3);
}

}  // namespace qv::test
