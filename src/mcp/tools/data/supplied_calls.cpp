/*
 * Decides whether a dotted name reaches into the database's own namespaces and which member it
 * names. The name is split into parts, matched as a supplied schema first and a supplied package
 * second, and the member is then looked up in the table of permitted ones.
 */
#include "mcp/tools/data/supplied_calls.hpp"

#include <algorithm>
#include <iterator>

#include "mcp/tools/data/name_chain.hpp"

namespace qv::mcp {

namespace {

// The pointer is into a constant table and stays valid after the call.
const ReadOnlyMember* read_only_member(std::string_view package, std::string_view member) {
    const auto* found = std::find_if(std::begin(kReadOnlyMembers), std::end(kReadOnlyMembers), [&](const auto& entry) {
        return entry.package == package && entry.member == member;
    });
    return found == std::end(kReadOnlyMembers) ? nullptr : found;
}

}  // namespace

std::optional<SuppliedCall> supplied_call(std::string_view sql, std::span<const query::SqlSpan> tokens, std::size_t k,
                                          std::size_t& end) {
    const auto parts = name_chain(sql, tokens, k, end, widest_name);  // a package's name outside ASCII, as it may fold
    const bool called = end < tokens.size() && query::is_punctuation(sql, tokens[end], '(');
    if (parts.size() < 2) return std::nullopt;

    SuppliedCall call;
    std::string_view package;
    std::string_view member;
    // SYS.DBMS_LOB.SUBSTR gives package DBMS_LOB and member SUBSTR; SYS.XMLTYPE followed by "("
    // leaves the package empty, which is how the table lists a schema's own types.
    if (matches_any(kSuppliedSchemas, parts[0])) {
        if (parts.size() == 2 && !called) return std::nullopt;  // a table or view: only calls are judged
        if (parts.size() == 2) {
            member = parts[1];
            call.name = parts[0] + "." + parts[1];
        } else {
            package = parts[1];
            member = parts[2];
        }
    } else if (matches_any(kSuppliedPackages, parts[0])) {
        package = parts[0];
        // `called` is not asked here, so DBMS_RANDOM.VALUE without parentheses is returned as a
        // call too.
        member = parts[1];
    } else if (parts.size() >= 3 && matches_any(kSuppliedPackages, parts[1])) {
        package = parts[1];  // after a schema of the application's: the supplied package granted to it
        member = parts[2];
    } else {
        return std::nullopt;
    }
    if (call.name.empty()) call.name = std::string(package) + "." + std::string(member);
    // A null here still returns a call, one that no entry permits.
    call.allowed = read_only_member(package, member);
    for (const auto& part : parts)
        if (call.outside.empty() && matches_any(kOutsideNames, part)) call.outside = part;
    call.open = end;
    return call;
}

}  // namespace qv::mcp
