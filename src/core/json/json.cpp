#include "core/json/json.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::json {

void write_json(Writer& w, const boost::json::value& v) {
    switch (v.kind()) {
        // clang-format off
        case boost::json::kind::null: return w.null();
        case boost::json::kind::bool_: return w.boolean(v.get_bool());
        case boost::json::kind::int64: return w.signed_integer(v.get_int64());
        case boost::json::kind::uint64: return w.unsigned_integer(v.get_uint64());
        case boost::json::kind::double_: return w.floating(v.get_double());
        case boost::json::kind::string: return w.string(v.get_string());
        // clang-format on
        case boost::json::kind::array:
            w.begin_array();
            for (const auto& element : v.get_array())
                write_json(w, element);
            return w.end_array();
        case boost::json::kind::object:
            w.begin_object();
            for (const auto& member : v.get_object()) {
                w.key(member.key());
                write_json(w, member.value());
            }
            return w.end_object();
    }
}

void write_json_sorted(Writer& w, const boost::json::value& v) {
    if (v.is_array()) {
        w.begin_array();
        for (const auto& element : v.get_array())
            write_json_sorted(w, element);
        return w.end_array();
    }
    if (!v.is_object()) return write_json(w, v);
    const auto& object = v.get_object();
    w.begin_object();
    // Objects built in key order (most answers) are written as they stand.
    const auto out_of_order = [](const auto& a, const auto& b) { return a.key() >= b.key(); };
    if (std::adjacent_find(object.begin(), object.end(), out_of_order) == object.end()) {
        for (const auto& member : object) {
            w.key(member.key());
            write_json_sorted(w, member.value());
        }
        w.end_object();
        return;
    }
    for (const auto* member : sorted_members(object)) {
        w.key(member->key());
        write_json_sorted(w, member->value());
    }
    w.end_object();
}

std::string sorted_json(const boost::json::value& v) {
    Writer writer(Layout::Compact);
    write_json_sorted(writer, v);
    return writer.take();
}

namespace {

// The members read so far of each object being read, one list per depth, reused from object to object:
// an object is made at its final size once its members are read (one that grows member by member is
// re-hashed several times on the way).
// A key is kept as a view of the text when it has no escapes, else as its own copy (the reader reuses its
// scratch for the next string).
struct PendingMember {
    explicit PendingMember(boost::json::storage_ptr storage) : value(std::move(storage)) {}
    std::string_view in_text;
    std::string decoded;
    bool escaped = false;
    boost::json::value value;
    std::string_view key() const { return escaped ? std::string_view(decoded) : in_text; }
};
using PendingMembers = std::vector<std::vector<PendingMember>>;

// The value at the cursor: numbers read exactly (a floating-point number is the double nearest to its
// text), and a key given twice in an object keeps its last value, at the place of its first.
bool read_any(TextReader& r, boost::json::value& out, PendingMembers& pending, std::size_t depth) {
    const auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    switch (*c) {
        case 'n':
            r.eat();
            out = nullptr;
            return r.parse_ident("ull");
        case 't':
            r.eat();
            out = true;
            return r.parse_ident("rue");
        case 'f':
            r.eat();
            out = false;
            return r.parse_ident("alse");
        case '"': {
            r.eat();
            std::string_view s;
            if (!r.parse_str(s)) return false;
            out.emplace_string().assign(s);
            return true;
        }
        case '[': {
            if (!r.enter()) return false;
            r.eat();
            auto& array = out.emplace_array();
            bool first = true;
            for (;;) {
                bool has = false;
                if (!r.has_next_element(first, has)) return false;
                if (!has) break;
                if (!read_any(r, array.emplace_back(nullptr), pending, depth + 1)) return false;
            }
            if (!r.end_seq()) return false;
            r.leave();
            return true;
        }
        case '{': {
            if (!r.enter()) return false;
            r.eat();
            auto& object = out.emplace_object();
            if (pending.size() <= depth) pending.resize(depth + 1);
            pending[depth].clear();
            bool first = true;
            for (;;) {
                bool has = false;
                if (!r.has_next_key(first, has)) return false;
                if (!has) break;
                r.eat();
                std::string_view key_view;
                if (!r.parse_str(key_view)) return false;
                PendingMember member(object.storage());
                const auto text = r.text();
                const std::less<const char*> before;
                member.escaped =
                    before(key_view.data(), text.data()) || !before(key_view.data(), text.data() + text.size());
                if (member.escaped)
                    member.decoded = key_view;
                else
                    member.in_text = key_view;
                if (!r.parse_colon() || !read_any(r, member.value, pending, depth + 1)) return false;
                // Indexed anew: reading the value may have grown the list of depths.
                pending[depth].push_back(std::move(member));
            }
            if (!r.end_map()) return false;
            auto& members = pending[depth];
            object.reserve(members.size());
            for (auto& member : members)
                object.insert_or_assign(member.key(), std::move(member.value));
            members.clear();
            r.leave();
            return true;
        }
        default: {
            if (*c != '-' && (*c < '0' || *c > '9')) return r.fail_peek(ErrorCode::ExpectedSomeValue);
            Number n;
            if (!r.parse_number(n)) return false;
            switch (n.kind) {
                case Number::Kind::Unsigned:
                    if (n.u <= static_cast<std::uint64_t>(INT64_MAX))
                        out = static_cast<std::int64_t>(n.u);
                    else
                        out = n.u;
                    break;
                case Number::Kind::Signed:
                    out = n.i;
                    break;
                case Number::Kind::Float:
                    out = n.f;
                    break;
            }
            return true;
        }
    }
}

// The scan of valid JSON text, token by token.
class Tokens {
public:
    explicit Tokens(std::string_view text) : t_(text) {}

    // The next token (a bracket, ",", ":", a whole string with its quotes, or a literal or number);
    // empty at the end.
    std::string_view next() {
        while (i_ < t_.size() && is_space(t_[i_]))
            ++i_;
        if (i_ == t_.size()) return {};
        const std::size_t start = i_;
        const char c = t_[i_++];
        if (c == '"') {
            while (i_ < t_.size() && t_[i_] != '"')
                i_ += t_[i_] == '\\' ? 2 : 1;
            ++i_;
        } else if (c != '{' && c != '}' && c != '[' && c != ']' && c != ',' && c != ':') {
            while (i_ < t_.size() && !is_space(t_[i_]) &&
                   std::string_view(",:]}").find(t_[i_]) == std::string_view::npos)
                ++i_;
        }
        return t_.substr(start, i_ - start);
    }
    // Whether the next token is ":".
    bool colon_next() {
        std::size_t k = i_;
        while (k < t_.size() && is_space(t_[k]))
            ++k;
        return k < t_.size() && t_[k] == ':';
    }

private:
    static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

Result<boost::json::value> parse_value_text(std::string_view text, boost::json::storage_ptr storage) {
    TextReader reader(text);
    boost::json::value value(std::move(storage));
    PendingMembers pending;
    if (!read_any(reader, value, pending, 0) || !reader.end()) return fail(reader.error().text());
    return value;
}

std::string compact_json_text(std::string_view json) {
    std::string out;
    out.reserve(json.size());
    Tokens tokens(json);
    for (auto token = tokens.next(); !token.empty(); token = tokens.next())
        out += token;
    return out;
}

void write_json_text(Writer& w, std::string_view json) {
    Tokens tokens(json);
    for (auto token = tokens.next(); !token.empty(); token = tokens.next()) {
        switch (token.front()) {
            case '{':
                w.begin_object();
                break;
            case '}':
                w.end_object();
                break;
            case '[':
                w.begin_array();
                break;
            case ']':
                w.end_array();
                break;
            case ',':
            case ':':
                break;
            case '"':
                if (tokens.colon_next())
                    w.raw_key(token);
                else
                    w.raw(token);
                break;
            default:
                w.raw(token);
        }
    }
}

}  // namespace qv::json
