// TO_DATE as the stand-in reads it: the format models binds use, the database's leniency and its errors.
#include "fakes/oracle_date.hpp"

#include <gtest/gtest.h>

namespace qv::test {
namespace {

using namespace std::chrono;

constexpr year_month_day kToday{year(2026), month(3), day(15)};

TEST(OracleDate, ReadsTextByItsFormat) {
    struct Case {
        std::string_view text, format, iso;
    };
    const Case cases[] = {
        // The session's default format, DD-MON-RR.
        {"31-JAN-24", "DD-MON-RR", "2024-01-31"},
        {"31-jan-1999", "DD-MON-RR", "1999-01-31"},   // RR takes four digits as they are
        {"15-MAR-99", "DD-MON-RR", "1999-03-15"},     // RR: 50-99 is the previous century before 2050
        {"1-January-49", "DD-MON-RR", "2049-01-01"},  // MON accepts the full name, DD one digit
        // Formats a bind carries.
        {"2024-01-31", "YYYY-MM-DD", "2024-01-31"},
        {"31/01/2024 13:05", "DD/MM/YYYY HH24:MI", "2024-01-31 13:05:00"},
        {"2024-01-31 01:02:03 PM", "YYYY-MM-DD HH:MI:SS AM", "2024-01-31 13:02:03"},
        {"2024-01-31 12:00:00 a.m.", "YYYY-MM-DD HH12:MI:SS A.M.", "2024-01-31"},
        {"20240131", "YYYYMMDD", "2024-01-31"},
        {"2024.01.31", "YYYY-MM-DD", "2024-01-31"},   // any punctuation matches punctuation
        {"20240131", "YYYY-MM-DD", "2024-01-31"},     // or none, when every digit is there
        {"2024-FEB-29", "YYYY-MM-DD", "2024-02-29"},  // MM accepts a month name
        {"31-01-24", "DD-MM-YY", "2024-01-31"},
        {"31-01-24", "DD-MM-YYYY", "0024-01-31"},
        {"2024-01-31", "YYYY-MM-DD HH24:MI:SS", "2024-01-31"},  // trailing time fields may be left out
        {"  2024-01-31  ", "YYYY-MM-DD", "2024-01-31"},
        {"day 31 of 2024", "\"day\" DD \"of\" YYYY", "2024-03-31"},  // no month: the current one
        {"2024", "YYYY", "2024-03-01"},                              // no day: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.format));
        const auto date = fakes::oracle_to_date(c.text, c.format, kToday);
        ASSERT_TRUE(date) << date.error();
        EXPECT_EQ(*date, c.iso);
    }
}

TEST(OracleDate, RefusesWhatTheDatabaseRefuses) {
    struct Case {
        std::string_view text, format, error;
    };
    const Case cases[] = {
        {"2024-01-31", "DD-MON-RR", "ORA-01843: not a valid month"},  // ISO text without a format
        {"31-XYZ-24", "DD-MON-RR", "ORA-01843: not a valid month"},
        {"2024-13-01", "YYYY-MM-DD", "ORA-01843: not a valid month"},
        {"2023-02-29", "YYYY-MM-DD", "ORA-01839: date not valid for month specified"},
        {"2024-01-32", "YYYY-MM-DD", "ORA-01847: day of month must be between 1 and last day of month"},
        {"0000-01-01", "YYYY-MM-DD", "ORA-01841: (full) year must be between -4713 and +9999, and not be 0"},
        {"2024-01-31 24:00", "YYYY-MM-DD HH24:MI", "ORA-01850: hour must be between 0 and 23"},
        {"2024-01-31 13:00", "YYYY-MM-DD HH:MI", "ORA-01849: hour must be between 1 and 12"},
        {"2024-01-31 10:60", "YYYY-MM-DD HH24:MI", "ORA-01851: minutes must be between 0 and 59"},
        {"2024-01-31 10:00:61", "YYYY-MM-DD HH24:MI:SS", "ORA-01852: seconds must be between 0 and 59"},
        {"2024-01-31 10 XM", "YYYY-MM-DD HH AM", "ORA-01855: AM/A.M. or PM/P.M. required"},
        {"2024-Jan", "YYYY-DD", "ORA-01858: a non-numeric character was found where a numeric was expected"},
        {"2024-01", "YYYY-MM-DD", "ORA-01840: input value not long enough for date format"},
        {"2024-01-31 junk", "YYYY-MM-DD", "ORA-01830: date format picture ends before converting entire input string"},
        {"x2024", "\"y\"YYYY", "ORA-01861: literal does not match format string"},
        {"2024", "QQQQ", "ORA-01821: date format not recognized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.format));
        const auto date = fakes::oracle_to_date(c.text, c.format, kToday);
        ASSERT_FALSE(date) << *date;
        EXPECT_EQ(date.error(), c.error);
    }
}

TEST(OracleDate, RoundYearFollowsTodaysHalfCentury) {
    // RR puts a two-digit year in the century nearest to today's year.
    EXPECT_EQ(fakes::oracle_to_date("01-JAN-10", "DD-MON-RR", {year(2070), month(1), day(1)}).value(), "2110-01-01");
    EXPECT_EQ(fakes::oracle_to_date("01-JAN-60", "DD-MON-RR", {year(2070), month(1), day(1)}).value(), "2060-01-01");
    EXPECT_EQ(fakes::oracle_to_date("01-JAN-60", "DD-MON-RR", kToday).value(), "1960-01-01");
    EXPECT_EQ(fakes::oracle_to_date("01-JAN-60", "DD-MON-YY", kToday).value(), "2060-01-01");
}

}  // namespace
}  // namespace qv::test
