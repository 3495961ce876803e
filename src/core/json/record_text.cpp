/*
 * Reads an enum variant from JSON text, given either as a bare string or as a one-key object whose
 * value is null. Both forms share one name lookup, which leaves the position of the match in
 * index.
 */
#include "core/json/record_text.hpp"

namespace qv::json {

namespace {

// The variant's name: a string, checked against the names.
bool read_variant_name(TextReader& r, std::span<const std::string_view> names, std::size_t& index) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c != '"') return r.fail_invalid_type("variant identifier");
    r.eat();
    std::string_view name;
    if (!r.parse_str(name)) return false;
    index = 0;
    for (auto candidate : names) {
        if (candidate == name) return true;
        ++index;
    }
    // The closing quote is already consumed, so the error is placed just past the name; index then
    // equals names.size().
    return r.fail_placed(unknown_variant(name, names));
}

}  // namespace

bool read_unit_variant(TextReader& r, std::span<const std::string_view> names, std::size_t& index) {
    auto c = r.skip_ws();
    if (!c) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*c == '"') return read_variant_name(r, names, index);
    if (*c != '{') return r.fail_peek(ErrorCode::ExpectedSomeValue);

    if (!r.enter()) return false;
    r.eat();
    if (!read_variant_name(r, names, index) || !r.parse_colon()) return false;
    auto v = r.skip_ws();
    if (!v) return r.fail_peek(ErrorCode::EofWhileParsingValue);
    if (*v != 'n') return r.fail_invalid_type("unit");
    r.eat();
    if (!r.parse_ident("ull")) return false;
    r.leave();

    auto end = r.skip_ws();
    // fail places the error at the cursor itself, whereas fail_peek would also count the byte
    // being looked at.
    if (!end) return r.fail(ErrorCode::EofWhileParsingObject);
    if (*end != '}') return r.fail(ErrorCode::ExpectedSomeValue);
    r.eat();
    return true;
}

}  // namespace qv::json
