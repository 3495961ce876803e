/*
 * Supports reading from an already parsed Boost.JSON value: it describes a value for error
 * messages, orders an object's members by key, and matches an enum variant by name. The variant
 * reader uses the other two, the ordering to count distinct keys and the description to say what
 * was found instead.
 */
#include "core/json/record_value.hpp"

#include <boost/json.hpp>

namespace qv::json {

Found found_of(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::null:
            return Found::null();
        case boost::json::kind::bool_:
            return Found::of_bool(v.get_bool());
        case boost::json::kind::int64: {
            const auto i = v.get_int64();
            // A non-negative number is reported as unsigned whichever integer kind Boost stored it
            // in, so 5 is described the same way as int64 or uint64.
            return i < 0 ? Found::of_signed(i) : Found::of_unsigned(static_cast<std::uint64_t>(i));
        }
        case boost::json::kind::uint64:
            return Found::of_unsigned(v.get_uint64());
        case boost::json::kind::double_:
            return Found::of_float(v.get_double());
        case boost::json::kind::string: {
            const auto& s = v.get_string();
            return Found::of_str(std::string_view(s.data(), s.size()));
        }
        case boost::json::kind::array:
            return Found::seq();
        case boost::json::kind::object:
            return Found::map();
    }
    return Found::null();
}

std::vector<const boost::json::key_value_pair*> sorted_members(const boost::json::object& object) {
    std::vector<const boost::json::key_value_pair*> members;
    members.reserve(object.size());
    for (const auto& member : object)
        members.push_back(&member);
    // The sort must be stable: equal keys stay in the object's own order, which is what makes the
    // last of a run the last one given.
    std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->key() < b->key(); });
    // Keep the last of equal keys.
    std::vector<const boost::json::key_value_pair*> unique;
    unique.reserve(members.size());
    // A member is kept only when the next one has another key or there is none: a, a, b keeps the
    // second a and b.
    for (std::size_t i = 0; i < members.size(); ++i)
        if (i + 1 == members.size() || members[i + 1]->key() != members[i]->key()) unique.push_back(members[i]);
    return unique;
}

bool read_unit_variant(ValueReader& r, const boost::json::value& v, std::span<const std::string_view> names,
                       std::size_t& index) {
    std::string_view name;
    const boost::json::value* payload = nullptr;
    if (v.is_string()) {
        name = std::string_view(v.get_string().data(), v.get_string().size());
    } else if (v.is_object()) {
        const auto& object = v.get_object();
        const auto members = sorted_members(object);
        if (members.size() != 1) return r.fail(invalid_value(Found::map(), "map with a single key"));
        name = members.front()->key();
        payload = &members.front()->value();
    } else {
        return r.fail(invalid_type(found_of(v), "string or map"));
    }
    index = 0;
    bool known = false;
    for (auto candidate : names) {
        if (candidate == name) {
            known = true;
            break;
        }
        ++index;
    }
    // The name is judged before the payload, so an unknown name with a wrong payload is reported
    // as unknown.
    if (!known) return r.fail(unknown_variant(name, names));
    if (payload && !payload->is_null()) return r.fail(invalid_type(found_of(*payload), "unit"));
    return true;
}

}  // namespace qv::json
