// fakes/demo_schema.hpp — the demo data a new stand-in database starts with, so a first query has
// something to read: suppliers, their parties and sites, and their payables invoices (the tables the
// editor's sample query joins, consistent with each other), plus one wide table of journal lines with
// a few thousand rows to page through. Made the same way on every start: no randomness.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::fakes {

// The number of rows of the wide table.
inline constexpr std::size_t kDemoJournalLines = 5000;

// SQLite statements that create and fill the demo tables in one transaction.
std::string demo_schema_sql();

// SQLite statements that create temporary views of the data dictionary over the database's own tables,
// so a catalog can be loaded from the stand-in: FND_TABLES and FND_COLUMNS as a pod has them (one-letter
// type codes), and ALL_TABLES, ALL_TAB_COMMENTS, ALL_TAB_COLUMNS and ALL_COL_COMMENTS with every table
// owned by `owner`. Temporary, so the database file is never changed by them.
std::string dictionary_views_sql(std::string_view owner);

// Whether the stand-in opens a database that does not exist yet: an in-memory one, or a file path
// with nothing at it. Only such a database gets the demo tables; an existing file is never altered.
bool is_new_database(const std::string& path);

}  // namespace qv::fakes
