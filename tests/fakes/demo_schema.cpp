/*
 * Builds, as text, the SQL that fills a fresh SQLite database with demo finance data, and the SQL
 * that lays Oracle-style dictionary views over the tables a database holds; nothing here runs a
 * statement. demo_schema_sql() joins the table definitions, supplier rows computed in C++ and
 * journal rows that SQLite computes itself, all inside one transaction. The inserts name no
 * columns, so each row's values must follow the column order of its CREATE TABLE.
 * dictionary_views_sql() reads declared types back from SQLite, so the Oracle type names in the
 * definitions reach the views. is_new_database() must be asked before the path is opened.
 */
#include "fakes/demo_schema.hpp"

#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv::fakes {

namespace {

// Country, city and currency stay together so that a supplier's party, sites and invoices agree:
// one placed in Osaka is in JP and invoices in JPY.
struct Place {
    std::string_view country;
    std::string_view city;
    std::string_view currency;
};

// Suppliers take places in turn by index modulo the size, so supplier 11 is back in New York.
// supplier_rows() tests for "JPY" by name to scale amounts; another currency without cents would
// need the same treatment there.
constexpr std::array<Place, 11> kPlaces = {{
    {"US", "New York", "USD"},
    {"GB", "London", "GBP"},
    {"DE", "Munich", "EUR"},
    {"US", "Chicago", "USD"},
    {"FR", "Paris", "EUR"},
    {"CA", "Toronto", "CAD"},
    {"NL", "Rotterdam", "EUR"},
    {"AU", "Sydney", "AUD"},
    {"GB", "Manchester", "GBP"},
    {"JP", "Osaka", "JPY"},
    {"DE", "Berlin", "EUR"},
}};

// One supplier is made per entry. The size is written out, so a list with too few names still
// compiles and leaves suppliers with empty names.
constexpr std::array<std::string_view, 30> kSupplierNames = {
    "Acme Office Supplies",     "Blue Harbor Logistics",    "Cedar Ridge Consulting",    "Delta Industrial Parts",
    "Evergreen Facilities",     "Fairway Travel",           "Granite Peak Construction", "Harbor Light Printing",
    "Ironwood Machinery",       "Juniper Software",         "Keystone Freight",          "Lakeside Catering",
    "Meridian Telecom",         "Northgate Traders",        "Oakridge Legal Partners",   "Pinnacle IT Hardware",
    "Quarry Lane Stationery",   "Riverbend Energy",         "Summit Safety Equipment",   "Tidewater Packaging",
    "Union Square Marketing",   "Vantage Security",         "Westfield Cleaning",        "Xenon Lighting",
    "Yellowstone Fleet Rental", "Zenith Medical Supplies",  "Alpine Data Centres",       "Brightpath Training",
    "Copperleaf Furniture",     "Driftwood Event Services",
};

// Picked by a draw per invoice. A longer or shorter list changes the descriptions but not the
// later draws, since a draw advances the sequence once whatever its bound.
constexpr std::array<std::string_view, 10> kInvoiceLines = {
    "Monthly service fee",     "Hardware purchase",     "Consulting services", "Freight charges",
    "Maintenance contract",    "Software subscription", "Travel expenses",     "Catering for team event",
    "Printing and stationery", "Facility cleaning",
};

struct Account {
    std::string_view code;
    std::string_view description;
};

// The position in the array is the join key in journal_rows(), which picks (i * 5 + j) % 8 for
// line i of journal j. As 5 and 8 share no factor, a journal's four lines fall on four different
// accounts: journal 0 uses positions 0, 5, 2 and 7. With ten accounts it would use 0, 5, 0 and 5.
constexpr std::array<Account, 8> kAccounts = {{
    {"11100", "Cash at bank"},
    {"12100", "Accounts receivable"},
    {"21100", "Accounts payable"},
    {"41000", "Product revenue"},
    {"51000", "Cost of goods sold"},
    {"61200", "Travel and entertainment"},
    {"62100", "Office rent"},
    {"63400", "Software licences"},
}};

constexpr std::array<std::string_view, 5> kCostCentres = {"100", "210", "320", "450", "510"};
// Sources and users are both picked by journal number modulo their size. With four of each they
// move in step, so the third source goes with the third user throughout.
constexpr std::array<std::string_view, 4> kJournalSources = {"Payables", "Receivables", "Manual", "Spreadsheet"};
constexpr std::array<std::string_view, 4> kUsers = {"CASEY.BROOKS", "MORGAN.LEE", "RILEY.CHEN", "FINANCE.INTEGRATION"};

// Written both as a site's PRC_BU_ID and as an invoice's ORG_ID, so the two columns match when
// joined.
constexpr std::int64_t kOrgId = 300000001;

// The same numbers on every start (a 32-bit linear congruential generator).
class Sequence {
public:
    // Returns a number from 0 to below - 1; below must not be zero, as it is the divisor. The
    // shifted state has 24 bits, so a bound above 16,777,216 would leave its upper values
    // unreachable.
    std::uint32_t next(std::uint32_t below) {
        // Unsigned overflow is well defined and gives the modulo 2^32 the generator relies on; a
        // signed type would not do here.
        state_ = state_ * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after very few steps (the lowest one just
        // alternates), so they are dropped before the remainder is taken.
        return (state_ >> 8) % below;
    }

private:
    // The fixed start value is what makes the data repeatable; changing it changes the drawn
    // dates, amounts and descriptions.
    std::uint32_t state_ = 20240101u;
};

// Makes an SQL string literal; a quote inside the text is doubled, so it's becomes 'it''s'. Text
// that is already a literal must not pass through again.
std::string quote(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

// Upper case with dashes for spaces, as codes are written ("New York" -> "NEW-YORK").
std::string code_text(std::string_view text) {
    std::string out(text);
    // toupper() is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : out)
        c = c == ' ' ? '-' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A day as SQLite's date(), counted from 1 January 2024.
std::string day(std::uint32_t days_after) {
    // The result is an SQL expression, not a date text, so it goes into a row unquoted. day(60)
    // gives 1 March, as 2024 is a leap year.
    return "date('2024-01-01', '+" + std::to_string(days_after) + " days')";
}

std::string money(std::uint64_t cents) {
    // Works on whole cents to avoid floating point, and writes the two decimals digit by digit to
    // keep a leading zero: 1205 becomes 12.05.
    return std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
}

// "VALUES (…), (…)" over rows given as their column texts.
std::string insert(std::string_view table, const std::vector<std::string>& rows) {
    // The rows go in as they are, so their texts must already be quoted where needed. At least one
    // row is required: VALUES with nothing after it is a syntax error.
    std::string sql = "INSERT INTO " + std::string(table) + " VALUES\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
        sql += (i ? ",\n(" : "(") + rows[i] + ")";
    return sql + ";\n";
}

// SQLite accepts these Oracle type names and keeps them as declared, and dictionary_views_sql()
// later splits them into name and length. Parents come before the tables that refer to them;
// REFERENCES without a column means the parent's primary key.
constexpr std::string_view kTables = R"(
CREATE TABLE HZ_PARTIES (
  PARTY_ID NUMBER(18) PRIMARY KEY, PARTY_NUMBER VARCHAR2(30), PARTY_NAME VARCHAR2(360), PARTY_TYPE VARCHAR2(30),
  COUNTRY VARCHAR2(2), CITY VARCHAR2(60), STATUS VARCHAR2(1), CREATION_DATE DATE);
CREATE TABLE POZ_SUPPLIERS (
  VENDOR_ID NUMBER(18) PRIMARY KEY, PARTY_ID NUMBER(18) REFERENCES HZ_PARTIES, SEGMENT1 VARCHAR2(30),
  VENDOR_TYPE_LOOKUP_CODE VARCHAR2(30), ENABLED_FLAG VARCHAR2(1), START_DATE_ACTIVE DATE, CREATION_DATE DATE);
CREATE TABLE POZ_SUPPLIER_SITES_ALL_M (
  VENDOR_SITE_ID NUMBER(18) PRIMARY KEY, VENDOR_ID NUMBER(18) REFERENCES POZ_SUPPLIERS, VENDOR_SITE_CODE VARCHAR2(240),
  PRC_BU_ID NUMBER(18), PAY_SITE_FLAG VARCHAR2(1), PURCHASING_SITE_FLAG VARCHAR2(1), COUNTRY VARCHAR2(2),
  CITY VARCHAR2(60), INACTIVE_DATE DATE);
CREATE TABLE AP_INVOICES_ALL (
  INVOICE_ID NUMBER(18) PRIMARY KEY, INVOICE_NUM VARCHAR2(50), VENDOR_ID NUMBER(18) REFERENCES POZ_SUPPLIERS,
  VENDOR_SITE_ID NUMBER(18) REFERENCES POZ_SUPPLIER_SITES_ALL_M, INVOICE_DATE DATE, INVOICE_AMOUNT NUMBER(15,2),
  AMOUNT_PAID NUMBER(15,2), INVOICE_CURRENCY_CODE VARCHAR2(15), INVOICE_TYPE_LOOKUP_CODE VARCHAR2(25),
  PAYMENT_STATUS_FLAG VARCHAR2(1), DESCRIPTION VARCHAR2(240), ORG_ID NUMBER(18), GL_DATE DATE, CREATION_DATE DATE);
CREATE TABLE GL_JE_LINES (
  JE_HEADER_ID NUMBER(18), JE_LINE_NUM NUMBER(18), LEDGER_ID NUMBER(18), PERIOD_NAME VARCHAR2(15),
  EFFECTIVE_DATE DATE, STATUS VARCHAR2(1), CODE_COMBINATION_ID NUMBER(18), SEGMENT1 VARCHAR2(25),
  SEGMENT2 VARCHAR2(25), SEGMENT3 VARCHAR2(25), SEGMENT4 VARCHAR2(25), SEGMENT5 VARCHAR2(25),
  CURRENCY_CODE VARCHAR2(15), ENTERED_DR NUMBER, ENTERED_CR NUMBER, ACCOUNTED_DR NUMBER, ACCOUNTED_CR NUMBER,
  DESCRIPTION VARCHAR2(240), REFERENCE_1 VARCHAR2(240), JE_SOURCE VARCHAR2(25), JE_CATEGORY VARCHAR2(25),
  CREATED_BY VARCHAR2(64), CREATION_DATE DATE, LAST_UPDATED_BY VARCHAR2(64), LAST_UPDATE_DATE DATE,
  PRIMARY KEY (JE_HEADER_ID, JE_LINE_NUM));
)";

// Suppliers with their parties, one or two sites each, and two or three invoices per supplier; an
// invoice's site always belongs to its supplier.
std::string supplier_rows() {
    // Local to the call, so each call yields the same text. A draw added or removed below shifts
    // the values of every later invoice.
    Sequence seq;
    std::vector<std::string> parties, suppliers, sites, invoices;
    // Parties, suppliers, sites and invoices start at 100001, 200001, 400001 and 500001, so with
    // these few rows an id of one table never equals an id of another.
    std::int64_t site_id = 400001;
    std::int64_t invoice_id = 500001;
    for (std::size_t i = 0; i < kSupplierNames.size(); ++i) {
        const auto n = static_cast<std::int64_t>(i);
        const Place& place = kPlaces[i % kPlaces.size()];
        const std::string name = quote(kSupplierNames[i]);
        const std::int64_t party_id = 100001 + n;
        const std::int64_t vendor_id = 200001 + n;
        const std::string created = day(static_cast<std::uint32_t>(i * 3));
        parties.push_back(std::to_string(party_id) + ", " + quote("P" + std::to_string(party_id)) + ", " + name +
                          ", 'ORGANIZATION', " + quote(place.country) + ", " + quote(place.city) + ", 'A', " + created);
        suppliers.push_back(std::to_string(vendor_id) + ", " + std::to_string(party_id) + ", " +
                            quote(std::to_string(1001 + n)) + ", 'SUPPLIER', 'Y', " + created + ", " + created);

        std::vector<std::int64_t> own_sites;
        // Every third supplier, starting with the first, has a second site; the 30 suppliers have
        // 40 sites in all.
        const std::size_t site_count = i % 3 == 0 ? 2 : 1;
        for (std::size_t s = 0; s < site_count; ++s) {
            // The first site, such as NEW-YORK-HQ, allows paying and purchasing; the second,
            // NEW-YORK-REMIT, allows paying only.
            const std::string code = code_text(place.city) + (s == 0 ? "-HQ" : "-REMIT");
            sites.push_back(std::to_string(site_id) + ", " + std::to_string(vendor_id) + ", " + quote(code) + ", " +
                            std::to_string(kOrgId) + ", 'Y', " + (s == 0 ? "'Y'" : "'N'") + ", " +
                            quote(place.country) + ", " + quote(place.city) + ", NULL");
            // Keeps the id for this supplier's invoices and moves the counter on for the next
            // site, across suppliers.
            own_sites.push_back(site_id++);
        }

        const std::size_t invoice_count = 2 + i % 2;
        for (std::size_t k = 0; k < invoice_count; ++k) {
            const std::uint32_t date = seq.next(547);  // 1 Jan 2024 to 30 Jun 2025
            // Amounts run from 120.00 to 48,119.99 before the yen adjustment.
            std::uint64_t cents = 12000 + seq.next(4800000);
            // The division comes first to drop the cents: 1,234,567 becomes 12,345 and then
            // 123,450,000, written as 1234500.00.
            if (place.currency == "JPY") cents = cents / 100 * 10000;       // yen have no cents; amounts ×100
            // For dates below 365 the conditional makes no draw, so the sequence moves on one step
            // less for those invoices.
            const std::uint32_t paid_state = date < 365 ? 0 : seq.next(3);  // last year's are paid
            const std::string_view flag = paid_state == 0 ? "Y" : paid_state == 1 ? "P" : "N";
            // Must follow the same state as the flag above: Y pays everything, P half, rounded
            // down to a whole cent, and N nothing.
            const std::uint64_t paid = paid_state == 0 ? cents : paid_state == 1 ? cents / 2 : 0;
            // Three numbering styles, chosen by supplier: invoice 500001 becomes INV-24001, 500003
            // becomes 880021 and 500006, from Cedar Ridge Consulting, becomes CED-1006.
            const std::string number = i % 3 == 0   ? "INV-" + std::to_string(24000 + invoice_id % 10000)
                                       : i % 3 == 1 ? std::to_string(880000 + invoice_id * 7 % 100000)
                                                    : code_text(kSupplierNames[i].substr(0, 3)) + "-" +
                                                          std::to_string(1000 + invoice_id % 1000);
            // Invoices take the supplier's own sites in turn; three invoices over two sites use
            // the first, the second and the first again. The accounting date falls 0 to 4 days
            // after the invoice date and the creation date 0 to 2 days after it.
            invoices.push_back(std::to_string(invoice_id) + ", " + quote(number) + ", " + std::to_string(vendor_id) +
                               ", " + std::to_string(own_sites[k % own_sites.size()]) + ", " + day(date) + ", " +
                               money(cents) + ", " + money(paid) + ", " + quote(place.currency) + ", 'STANDARD', " +
                               quote(flag) + ", " + quote(kInvoiceLines[seq.next(kInvoiceLines.size())]) + ", " +
                               std::to_string(kOrgId) + ", " + day(date + seq.next(5)) + ", " +
                               day(date + seq.next(3)));
            ++invoice_id;
        }
    }
    // Parents are inserted before their children, so the references also hold row by row when
    // foreign keys are enforced.
    return insert("HZ_PARTIES", parties) + insert("POZ_SUPPLIERS", suppliers) +
           insert("POZ_SUPPLIER_SITES_ALL_M", sites) + insert("AP_INVOICES_ALL", invoices);
}

// A lookup table for the statement below: "name(n, value) AS (VALUES (0, 'a'), (1, 'b'), …)".
template <class Item, std::size_t N, class Text>
std::string lookup(std::string_view name, const std::array<Item, N>& items, Text text) {
    // Numbers the items from 0 by position, to be joined on a remainder. The text callback may
    // return several columns separated by commas, as it does for accounts, and must match the
    // column list in the name.
    std::string sql = std::string(name) + " AS (VALUES ";
    for (std::size_t i = 0; i < N; ++i)
        sql += (i ? ", (" : "(") + std::to_string(i) + ", " + text(items[i]) + ")";
    return sql + ")";
}

// The wide table: journals of four lines each (two debits, and two credits of the same amounts), two a
// day, made by SQLite from a row counter so that the statement stays small.
std::string journal_rows() {
    const auto plain = [](std::string_view v) { return quote(v); };
    return "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           std::to_string(kDemoJournalLines - 1) +
           "),\n"
           "line AS (SELECT i, i / 4 AS j, i % 4 AS k, date('2024-01-01', '+' || (i / 8) || ' days') AS d,\n"
           "  round((5000 + ((i / 4) * 7919 + (i % 2) * 104729) % 2500000) / 100.0, 2) AS amount FROM n),\n" +
           lookup("accounts(a, code, description)", kAccounts,
                  [](const Account& a) { return quote(a.code) + ", " + quote(a.description); }) +
           ",\n" + lookup("centres(c, code)", kCostCentres, plain) + ",\n" +
           lookup("sources(s, name)", kJournalSources, plain) + ",\n" + lookup("users(u, name)", kUsers, plain) +
           "\n"
           "INSERT INTO GL_JE_LINES SELECT 700001 + j, k + 1, 300000046975971,\n"
           "  substr('JanFebMarAprMayJunJulAugSepOctNovDec', strftime('%m', d) * 3 - 2, 3) || '-' ||\n"
           "    substr(strftime('%Y', d), 3),\n"
           "  d, 'P', 13000 + (i * 7919) % 900, '101', centres.code, accounts.code, '000', '000', 'USD',\n"
           "  CASE WHEN k < 2 THEN amount END, CASE WHEN k >= 2 THEN amount END,\n"
           "  CASE WHEN k < 2 THEN amount END, CASE WHEN k >= 2 THEN amount END,\n"
           "  accounts.description || ' - ' || sources.name || ' journal ' || (700001 + j), 'JRNL-' || (700001 + j),\n"
           "  sources.name, CASE WHEN j % 3 = 0 THEN 'Accrual' ELSE 'Adjustment' END, users.name, d, users.name,\n"
           "  date(d, '+' || (i * 31 % 4) || ' days')\n"
           "FROM line JOIN accounts ON a = (i * 5 + j) % " +
           std::to_string(kAccounts.size()) + " JOIN centres ON c = j % " + std::to_string(kCostCentres.size()) +
           "\n  JOIN sources ON s = j % " + std::to_string(kJournalSources.size()) + " JOIN users ON u = j % " +
           std::to_string(kUsers.size()) + "\nORDER BY i;\n";
}

}  // namespace

std::string demo_schema_sql() {
    // Opens its own transaction, so it must not run inside another: SQLite refuses a nested BEGIN.
    return "BEGIN;\n" + std::string(kTables) + supplier_rows() + journal_rows() + "COMMIT;\n";
}

namespace {

// Stored program units: a package whose spec (520 lines) and body (1,200 lines, invalid, with two
// compile errors) are each longer than a page of source, a valid procedure, and every table as an object.
std::string program_unit_views_sql(const std::string& owner) {
    // The owner arrives as a finished SQL literal and is spliced in unchanged. All three units
    // draw their lines from one counter, whose limit of 1200 must cover the longest of them. Each
    // line ends in a line feed, as in Oracle's own view, so texts can be joined directly. The
    // INVALID status of the package body and its two rows in ALL_ERRORS belong together.
    return "CREATE TEMP VIEW ALL_SOURCE AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
           "1200)\n"
           "  SELECT " +
           owner +
           " AS OWNER, 'BILLING_PKG' AS NAME, 'PACKAGE' AS TYPE, i AS LINE,\n"
           "         'spec line ' || i || char(10) AS TEXT FROM n WHERE i <= 520\n"
           "  UNION ALL SELECT " +
           owner +
           ", 'BILLING_PKG', 'PACKAGE BODY', i, 'body line ' || i || char(10) FROM n\n"
           "  UNION ALL SELECT " +
           owner +
           ", 'SETTLE_INVOICE', 'PROCEDURE', i, 'procedure line ' || i || char(10)\n"
           "    FROM n WHERE i <= 3;\n"
           "CREATE TEMP VIEW ALL_OBJECTS AS\n"
           "  SELECT " +
           owner +
           " AS OWNER, 'BILLING_PKG' AS OBJECT_NAME, 'PACKAGE' AS OBJECT_TYPE, 'VALID' AS STATUS\n"
           "  UNION ALL SELECT " +
           owner +
           ", 'BILLING_PKG', 'PACKAGE BODY', 'INVALID'\n"
           "  UNION ALL SELECT " +
           owner +
           ", 'SETTLE_INVOICE', 'PROCEDURE', 'VALID'\n"
           "  UNION ALL SELECT " +
           owner +
           ", name, 'TABLE', 'VALID' FROM main.sqlite_master\n"
           "    WHERE type = 'table' AND name NOT LIKE 'sqlite%';\n"
           "CREATE TEMP VIEW ALL_ERRORS AS\n"
           "  SELECT " +
           owner +
           " AS OWNER, 'BILLING_PKG' AS NAME, 'PACKAGE BODY' AS TYPE, 1 AS SEQUENCE, 42 AS LINE,\n"
           "         9 AS POSITION, 'ERROR' AS ATTRIBUTE,\n"
           "         'PLS-00201: identifier ''AP_TERMS'' must be declared' AS TEXT\n"
           "  UNION ALL SELECT " +
           owner +
           ", 'BILLING_PKG', 'PACKAGE BODY', 2, 42, 3, 'ERROR',\n"
           "         'PL/SQL: Statement ignored';\n"
           // the largest NUMBER a 64-bit integer holds, for readers that must keep every digit
           "CREATE TEMP VIEW NUMBER_LIMITS AS SELECT 9223372036854775807 AS BIGGEST;\n";
}

}  // namespace

// A length is read by casting the text after the parenthesis, where SQLite keeps only the leading
// digits: "30)" gives 30 and "15,2)" gives 15; a type without one gives NULL. Primary key columns
// are tested separately because SQLite does not report them as NOT NULL unless so declared. The
// views are created plainly, so running the result twice on one connection fails.
std::string dictionary_views_sql(std::string_view owner) {
    // The tables of the main schema with their columns; a declared type such as VARCHAR2(30) splits
    // into its name and its length.
    constexpr std::string_view kColumns = R"(
  SELECT m.name AS table_name, p.name AS column_name, p.cid + 1 AS column_id, upper(p.type) AS declared,
         CASE WHEN p."notnull" OR p.pk > 0 THEN 'N' ELSE 'Y' END AS nullable,
         CASE WHEN instr(p.type, '(') > 0 THEN upper(substr(p.type, 1, instr(p.type, '(') - 1))
              ELSE upper(p.type) END AS type_name,
         CASE WHEN instr(p.type, '(') > 0 THEN CAST(substr(p.type, instr(p.type, '(') + 1) AS INTEGER) END AS length
  FROM main.sqlite_master m JOIN pragma_table_info(m.name) p
  WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%')";
    // Inside this function the name hides the table definitions above and means a query. The
    // application is the part before the first underscore, GL for GL_JE_LINES; tables outside the
    // demo set get a NULL description.
    constexpr std::string_view kTables = R"(
  SELECT name AS table_name,
         CASE WHEN instr(name, '_') > 0 THEN substr(name, 1, instr(name, '_') - 1) ELSE name END AS application,
         CASE name WHEN 'HZ_PARTIES' THEN 'Parties: organizations and people'
                   WHEN 'POZ_SUPPLIERS' THEN 'Suppliers'
                   WHEN 'POZ_SUPPLIER_SITES_ALL_M' THEN 'Supplier sites'
                   WHEN 'AP_INVOICES_ALL' THEN 'Payables invoices'
                   WHEN 'GL_JE_LINES' THEN 'Journal entry lines' END AS description
  FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%')";
    // Quoted once here; every view below, those of the program units included, uses this literal.
    const std::string quoted_owner = quote(owner);
    // The views query the schema when they are read, so tables created later show up too. The
    // table name doubles as TABLE_ID, which links FND_COLUMNS to FND_TABLES. Column type codes are
    // matched on parts of the declared type, with N for whatever matches nothing: VARCHAR2(30)
    // gives V and NUMBER(18) gives N.
    return "CREATE TEMP VIEW FND_TABLES AS SELECT table_name AS TABLE_ID, table_name AS TABLE_NAME,\n"
           "  application AS APPLICATION_SHORT_NAME, description AS DESCRIPTION FROM (" +
           std::string(kTables) +
           ");\n"
           "CREATE TEMP VIEW FND_COLUMNS AS SELECT table_name AS TABLE_ID, column_name AS COLUMN_NAME,\n"
           "  CASE WHEN declared LIKE '%TIMESTAMP%' THEN 'T' WHEN declared LIKE '%DATE%' THEN 'D'\n"
           "       WHEN declared LIKE '%CLOB%' THEN 'K' WHEN declared LIKE '%BLOB%' THEN 'B'\n"
           "       WHEN declared LIKE '%RAW%' THEN 'R' WHEN declared LIKE '%CHAR%' THEN 'V' ELSE 'N' END AS "
           "COLUMN_TYPE,\n"
           "  NULL AS DESCRIPTION, column_id AS COLUMN_SEQUENCE FROM (" +
           std::string(kColumns) +
           ");\n"
           "CREATE TEMP VIEW ALL_TABLES AS SELECT " +
           quoted_owner + " AS OWNER, table_name AS TABLE_NAME, NULL AS NUM_ROWS FROM (" + std::string(kTables) +
           ");\n"
           "CREATE TEMP VIEW ALL_TAB_COMMENTS AS SELECT " +
           quoted_owner + " AS OWNER, table_name AS TABLE_NAME, description AS COMMENTS FROM (" + std::string(kTables) +
           ");\n"
           "CREATE TEMP VIEW ALL_TAB_COLUMNS AS SELECT " +
           quoted_owner +
           " AS OWNER, table_name AS TABLE_NAME, column_name AS COLUMN_NAME,\n"
           "  type_name AS DATA_TYPE, length AS CHAR_LENGTH, column_id AS COLUMN_ID,\n"
           "  CASE WHEN type_name = 'NUMBER' THEN 22 WHEN type_name = 'DATE' THEN 7 ELSE coalesce(length, 4000) END\n"
           "    AS DATA_LENGTH, nullable AS NULLABLE FROM (" +
           std::string(kColumns) + ");\n" + program_unit_views_sql(quoted_owner) +
           "CREATE TEMP VIEW ALL_COL_COMMENTS AS SELECT " + quoted_owner +
           " AS OWNER, table_name AS TABLE_NAME, column_name AS COLUMN_NAME, NULL AS COMMENTS FROM (" +
           std::string(kColumns) + ");\n";
}

bool is_new_database(const std::string& path) {
    // Neither form names a file: SQLite opens a private temporary database for an empty path and
    // an in-memory one for the other.
    if (path.empty() || path == ":memory:") return true;
    // With an error code passed in, a failed lookup is reported through the status instead of
    // thrown.
    std::error_code ec;
    // A dangling link counts as something there: SQLite would create its target.
    const auto status = std::filesystem::symlink_status(path, ec);
    // Only a definite "nothing there" counts as new. If the path cannot be examined, for instance
    // for lack of permission, the status differs from not_found and the answer is false, so no
    // demo tables are promised to it.
    return status.type() == std::filesystem::file_type::not_found;
}

}  // namespace qv::fakes
