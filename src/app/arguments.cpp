/*
 * Looks up one command argument in the call's payload and words the error when that fails.
 * `read_argument` calls `find_argument` first, decodes the value it points to, then passes path
 * arguments through `take_path_bytes`.
 */
#include "app/arguments.hpp"

#include <boost/json.hpp>

namespace qv::app {

namespace text {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view detail) {
    std::string out = "invalid args `";
    out.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return out;
}

std::string missing_key(std::string_view command, std::string_view key) {
    std::string out = "command ";
    out.append(command).append(" missing required key ").append(key);
    return out;
}

std::string bytes_payload(std::string_view command, std::string_view key) {
    std::string out = "command ";
    out.append(command)
        .append(" expected a value for key ")
        .append(key)
        .append(" but the IPC call used a bytes payload");
    return out;
}

}  // namespace text

bool take_path_bytes(std::string& path) {
    auto bytes = fsio::path_bytes(path);
    if (!bytes) return false;
    path = std::move(*bytes);
    return true;
}

// Stops at the first refusal with earlier entries already converted, so the caller must drop the
// list, as `read_argument` does.
bool take_path_bytes(std::vector<std::string>& paths) {
    for (std::string& path : paths)
        if (!take_path_bytes(path)) return false;
    return true;
}

std::expected<const boost::json::value*, std::string> find_argument(std::string_view command, const ArgSpec& spec,
                                                                    const Payload& payload) {
    // Tested before `optional`, so a raw bytes call fails even for an optional argument.
    if (!payload) return std::unexpected(text::invalid_args(command, spec.key, text::bytes_payload(command, spec.key)));

    const boost::json::value* value = nullptr;
    // A payload that is not an object, such as an array, counts as lacking the key.
    if (const auto* object = payload->if_object()) value = object->if_contains(spec.key);
    if (value) return value;
    if (!spec.optional)
        return std::unexpected(text::invalid_args(command, spec.key, text::missing_key(command, spec.key)));
    // Static, since the caller keeps a pointer to it; a found value's pointer lives only as long
    // as the payload.
    static const boost::json::value null_value;
    return &null_value;  // an absent optional reads as null does
}

}  // namespace qv::app
