// fakes/oracle_date.hpp — Oracle's TO_DATE for the stand-in: a text read by a datetime format model
// (YYYY, RRRR, YY, RR, MM, MON, MONTH, DD, HH, HH12, HH24, MI, SS, AM/PM, punctuation and "quoted"
// text), with the database's leniency: any punctuation matches punctuation, MM/MON/MONTH accept one
// another, YY/RR accept four digits, trailing time fields may be left out. The stand-in keeps dates as
// SQLite does, as ISO text: "YYYY-MM-DD" at midnight, otherwise "YYYY-MM-DD HH:MM:SS".
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace qv::fakes {

// The session's NLS_DATE_FORMAT, used when TO_DATE gets no format: the database's default.
inline constexpr std::string_view kSessionDateFormat = "DD-MON-RR";

// TO_DATE(text, format): the ISO text, or the ORA- message the database gives. `today` supplies what the
// format leaves out (the current year and month, as the database does) and the RR century.
Result<std::string> oracle_to_date(std::string_view text, std::string_view format, std::chrono::year_month_day today);

// Today in UTC.
std::chrono::year_month_day today_utc();

}  // namespace qv::fakes
