// core/json/record_text.hpp — reading values and described records from JSON text through TextReader.
// A type of another module joins in with its own `bool read_text(json::TextReader&, T&)`.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/json/errors.hpp"
#include "core/json/record.hpp"
#include "core/json/text_reader.hpp"

namespace qv::json {

inline bool read_text(TextReader& r, std::string& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c != '"') return r.fail_invalid_type("a string");
    r.eat();
    std::string_view s;
    if (!r.parse_str(s)) return false;
    out.assign(s);
    return true;
}

inline bool read_text(TextReader& r, bool& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c == 't' || *c == 'f') {
        r.eat();
        out = *c == 't';
        return r.parse_ident(out ? "rue" : "alse");
    }
    return r.fail_invalid_type("a boolean");
}

template <Integer T>
bool read_text(TextReader& r, T& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c != '-' && (*c < '0' || *c > '9')) return r.fail_invalid_type(integer_name<T>());
    Number n;
    if (!r.parse_number(n)) return false;
    if (auto error = take_integer(n.found(), out)) return r.fail_placed(std::move(*error));
    return true;
}

template <class T>
bool read_text(TextReader& r, std::optional<T>& out) {
    auto c = r.skip_ws();
    if (c && *c == 'n') {
        r.eat();
        out.reset();
        return r.parse_ident("ull");
    }
    return read_text(r, out.emplace());
}

namespace detail {

// After a failed container: a record-level error is placed where the container ends, as the reader
// steps over its closing bracket; an error that already has its place keeps it.
inline void place_after_container(TextReader& r, bool object) {
    if (r.error().placed()) return;
    Error saved = r.error();
    if (object)
        r.end_map();
    else
        r.end_seq();
    r.restore(std::move(saved));
    r.place();
}

// A forgiving list: the elements that read are kept, each one that does not is left out with a note.
template <class T>
void read_forgiving_list(TextReader& r, std::string_view key, std::string_view value, std::vector<T>& out) {
    TextReader list(value);  // captured whole already: well formed, so only the elements can fail
    out.clear();
    list.skip_ws();
    list.enter();
    list.eat();
    bool first = true;
    for (std::size_t index = 0;; ++index) {
        bool has = false;
        if (!list.has_next_element(first, has) || !has) break;
        std::string_view element;
        if (!list.capture_value(element)) break;
        TextReader alone(element);
        T item{};
        if (read_text(alone, item)) {
            out.push_back(std::move(item));
        } else {
            r.forgive(forgiven_element(key, index, alone.error().message));
        }
    }
}

// A forgiving field: the value is taken whole (malformed JSON fails here), then read on its own; when it
// does not read as the member, the member keeps the record's default (or the field's fallback) and the
// reader notes why. A list keeps the elements that read.
template <class R>
bool read_forgiving(TextReader& r, R& out, std::size_t index) {
    std::string_view value;
    if (!r.capture_value(value)) return false;
    return with_field<R>(index, [&](const auto& field) {
        auto& member = out.*(field.member);
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (IsVector<Member>::value) {
            TextReader peek(value);
            if (peek.skip_ws() == '[') {
                read_forgiving_list(r, field.key, value, member);
                return true;
            }
        }
        TextReader alone(value);
        if (read_text(alone, member)) return true;
        if constexpr (requires { field.fallback; }) {
            member = field.fallback;
            r.forgive(forgiven_field(field.key, alone.error().message, field.fallback ? "true" : "false"));
        } else {
            member = R{}.*(field.member);
            r.forgive(forgiven_field(field.key, alone.error().message));
        }
        return true;
    });
}

template <class R>
bool read_field(TextReader& r, R& out, std::size_t index) {
    static constexpr auto presence = field_presence<R>();
    if (presence[index] == Presence::Forgiving) return read_forgiving(r, out, index);
    return with_field<R>(index, [&](const auto& field) { return read_text(r, out.*(field.member)); });
}

template <class R>
bool visit_map(TextReader& r, R& out) {
    constexpr std::size_t n = field_count<R>;
    static constexpr auto presence = field_presence<R>();
    static constexpr auto keys = field_keys<R>();
    std::array<bool, n> seen{};
    bool first = true;
    for (;;) {
        bool has = false;
        if (!r.has_next_key(first, has)) return false;
        if (!has) break;
        r.eat();
        std::string_view key;
        if (!r.parse_str(key)) return false;
        const int index = field_index<R>(key);
        if (index < 0) {
            if (!r.parse_colon() || !r.ignore_value()) return false;
            continue;
        }
        if (seen[index]) return r.fail_custom(duplicate_field(keys[index]));
        seen[index] = true;
        if (!r.parse_colon()) return false;
        if (!read_field(r, out, static_cast<std::size_t>(index))) return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (!seen[i] && presence[i] == Presence::Required) return r.fail_custom(missing_field(keys[i]));
    return true;
}

template <class R>
bool visit_seq(TextReader& r, R& out) {
    static constexpr auto presence = field_presence<R>();
    bool first = true;
    bool ended = false;
    for (std::size_t i = 0; i < presence.size(); ++i) {
        if (!ended) {
            bool has = false;
            if (!r.has_next_element(first, has)) return false;
            ended = !has;
        }
        if (ended) {
            if (presence[i] == Presence::Defaulted || presence[i] == Presence::Forgiving) continue;
            return r.fail_custom(invalid_length(i, record_length_expected<R>()));
        }
        if (!read_field(r, out, i)) return false;
    }
    return true;
}

}  // namespace detail

template <Described R>
bool read_text(TextReader& r, R& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c != '{' && *c != '[') return r.fail_invalid_type(record_expected<R>());
    const bool object = *c == '{';
    if (!r.enter()) return false;
    r.eat();
    const bool ok = object ? detail::visit_map(r, out) : detail::visit_seq(r, out);
    r.leave();
    if (!ok) {
        detail::place_after_container(r, object);
        return false;
    }
    return object ? r.end_map() : r.end_seq();
}

template <class T>
bool read_text(TextReader& r, std::vector<T>& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c != '[') return r.fail_invalid_type("a sequence");
    if (!r.enter()) return false;
    r.eat();
    out.clear();
    bool first = true;
    bool ok = true;
    for (;;) {
        bool has = false;
        if (!r.has_next_element(first, has)) {
            ok = false;
            break;
        }
        if (!has) break;
        if (!read_text(r, out.emplace_back())) {
            ok = false;
            break;
        }
    }
    r.leave();
    if (!ok) {
        detail::place_after_container(r, false);
        return false;
    }
    return r.end_seq();
}

// A JSON object read into a map from text keys to values (`std::map<std::string, T>` or the like); a key
// given twice is refused, as a record's field would be.
template <class Map>
bool read_map_text(TextReader& r, Map& out) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c != '{') return r.fail_invalid_type("a map");
    if (!r.enter()) return false;
    r.eat();
    out.clear();
    bool first = true;
    bool ok = true;
    for (;;) {
        bool has = false;
        if (!(ok = r.has_next_key(first, has)) || !has) break;
        r.eat();
        std::string_view key_view;
        if (!(ok = r.parse_str(key_view))) break;
        std::string key(key_view);  // the reader reuses its scratch for the value
        if (out.contains(key)) {
            ok = r.fail_custom(duplicate_field(key));
            break;
        }
        typename Map::mapped_type value;
        if (!(ok = r.parse_colon() && read_text(r, value))) break;
        out.emplace(std::move(key), std::move(value));
    }
    r.leave();
    if (!ok) {
        detail::place_after_container(r, true);
        return false;
    }
    return r.end_map();
}

// A unit enum read by name: the string "name", or an object {"name": null}. Gives the index in `names`.
bool read_unit_variant(TextReader& r, std::span<const std::string_view> names, std::size_t& index);

}  // namespace qv::json
