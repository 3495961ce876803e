// fakes/demo_schema.hpp — the demo data a new stand-in database starts with, so a first query has
// something to read: suppliers, their parties and sites, and their payables invoices (the tables the
// editor's sample query joins, consistent with each other), plus one wide table of journal lines with
// a few thousand rows to page through. Made the same way on every start: no randomness.
#pragma once
#include <cstddef>
#include <string>

namespace qv::fakes {

// The number of rows of the wide table.
inline constexpr std::size_t kDemoJournalLines = 5000;

// SQLite statements that create and fill the demo tables in one transaction.
std::string demo_schema_sql();

// Whether the stand-in opens a database that does not exist yet: an in-memory one, or a file path
// with nothing at it. Only such a database gets the demo tables; an existing file is never altered.
bool is_new_database(const std::string& path);

}  // namespace qv::fakes
