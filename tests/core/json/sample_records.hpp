// Small records that use every field kind of the record layer.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/json.hpp"

namespace qv::test {

struct Switches {
    bool post = false;
    bool put = false;

    static constexpr std::string_view json_name = "Switches";
    static constexpr auto json_fields() {
        return std::tuple{json::defaulted("post", &Switches::post), json::defaulted("put", &Switches::put)};
    }
    bool operator==(const Switches&) const = default;
};

struct Sample {
    std::string id;
    std::string name;
    std::string kind = "fusion";
    std::optional<std::string> token;
    std::optional<std::uint64_t> at;
    bool flag = false;
    Switches switches;
    std::vector<std::string> tags;
    std::optional<std::string> note;
    std::uint8_t small = 4;

    static constexpr std::string_view json_name = "Sample";
    static constexpr auto json_fields() {
        return std::tuple{
            json::required("id", &Sample::id),
            json::required("name", &Sample::name),
            json::defaulted("kind", &Sample::kind),
            json::defaulted("token", &Sample::token),
            json::defaulted("at", &Sample::at),
            json::defaulted("flag", &Sample::flag),
            json::defaulted("switches", &Sample::switches),
            json::defaulted("tags", &Sample::tags),
            json::optional("note", &Sample::note),
            json::defaulted("small", &Sample::small),
        };
    }
    bool operator==(const Sample&) const = default;
};

// A record whose fields past its id forgive a value that does not read as them; `kept` takes such a
// value as true, though it is false when absent.
struct Lenient {
    std::string id;
    bool flag = true;
    std::vector<Switches> switches{Switches{true, false}};
    bool kept = false;

    static constexpr std::string_view json_name = "Lenient";
    static constexpr auto json_fields() {
        return std::tuple{
            json::defaulted("id", &Lenient::id),
            json::forgiving("flag", &Lenient::flag),
            json::forgiving("switches", &Lenient::switches),
            json::forgiving_as("kept", &Lenient::kept, true),
        };
    }
    bool operator==(const Lenient&) const = default;
};

}  // namespace qv::test
