// mcp/tools/data/qualifier_places.hpp — the second reading of a statement's qualifiers, which knows no grammar
// beyond its tokens, so that no shape the source reader misreads can hide a name from it: for every name that
// qualifies another ("t" in "t.c"), every other place where that name stands as a word of its own (not right
// after a "."), compared as the database compares names. Each such place must be one the source reader took
// for a source's name or alias or a WITH query's name; a qualifier with a place it did not is unknown. It
// knows two things of the tokens around a word: a word right before a literal, and the words that start a
// join, are keywords to the database, never names.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "query/sql_text.hpp"

namespace qv::mcp {

// The qualifiers (as `query::name_of` gives them) that stand somewhere the reader did not account for.
// `recorded`: per token, whether the reader took it for a source's name or alias or a WITH query's name. A
// name outside ASCII is never accounted for and stands for every name it may fold to. Linear in the text.
std::unordered_set<std::string> unaccounted_qualifiers(std::string_view sql, std::span<const query::SqlSpan> tokens,
                                                       const std::vector<bool>& recorded);

}  // namespace qv::mcp
