/*
 * Reads a date text by walking an Oracle datetime format model and gives back ISO text, or the
 * ORA- message for the first problem met. oracle_to_date moves through the format while a Reader
 * keeps its own position in the input; read_element puts the raw numbers into one Fields, and
 * compose then fills the gaps, checks ranges and prints. Number ranges are checked after the whole
 * input has been read, so leftover input is reported ahead of a month 13. The clock is read in
 * today_utc alone; parsing depends on nothing but its arguments.
 */
#include "fakes/oracle_date.hpp"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

namespace qv::fakes {

namespace {

namespace ora {
// These texts reach the caller whole, and the tests compare them character for character.
constexpr std::string_view kFormatNotRecognized = "ORA-01821: date format not recognized";
constexpr std::string_view kPictureEnds = "ORA-01830: date format picture ends before converting entire input string";
constexpr std::string_view kNotValidForMonth = "ORA-01839: date not valid for month specified";
constexpr std::string_view kNotLongEnough = "ORA-01840: input value not long enough for date format";
constexpr std::string_view kYearRange = "ORA-01841: (full) year must be between -4713 and +9999, and not be 0";
constexpr std::string_view kNotAValidMonth = "ORA-01843: not a valid month";
constexpr std::string_view kDayRange = "ORA-01847: day of month must be between 1 and last day of month";
constexpr std::string_view kHour12Range = "ORA-01849: hour must be between 1 and 12";
constexpr std::string_view kHour24Range = "ORA-01850: hour must be between 0 and 23";
constexpr std::string_view kMinuteRange = "ORA-01851: minutes must be between 0 and 59";
constexpr std::string_view kSecondRange = "ORA-01852: seconds must be between 0 and 59";
constexpr std::string_view kMeridianRequired = "ORA-01855: AM/A.M. or PM/P.M. required";
constexpr std::string_view kNotNumeric = "ORA-01858: a non-numeric character was found where a numeric was expected";
constexpr std::string_view kLiteralMismatch = "ORA-01861: literal does not match format string";
}  // namespace ora

enum class Element { Year, TwoDigitYear, RoundYear, Month, MonthName, Day, Hour24, Hour12, Minute, Second, Meridian };

struct ElementName {
    std::string_view name;
    Element element;
};
// Longest first, so that MONTH is not read as MON, HH24 as HH or A.M. as A.
constexpr ElementName kElements[] = {
    {"MONTH", Element::MonthName}, {"YYYY", Element::Year},     {"RRRR", Element::RoundYear},
    {"HH24", Element::Hour24},     {"HH12", Element::Hour12},   {"A.M.", Element::Meridian},
    {"P.M.", Element::Meridian},   {"MON", Element::MonthName}, {"YY", Element::TwoDigitYear},
    {"RR", Element::RoundYear},    {"MM", Element::Month},      {"DD", Element::Day},
    {"HH", Element::Hour12},       {"MI", Element::Minute},     {"SS", Element::Second},
    {"AM", Element::Meridian},     {"PM", Element::Meridian},
};

constexpr std::array<std::string_view, 12> kMonths = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                      "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                      "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};

// Decides which elements may be missing once the input has run out; AM/PM counts as one of them.
bool is_time(Element e) {
    return e == Element::Hour24 || e == Element::Hour12 || e == Element::Minute || e == Element::Second ||
           e == Element::Meridian;
}

char upper(char c) {
    // The cast matters: std::toupper is undefined for a negative char, which a non-ASCII byte can
    // be.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
bool is_alnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    // Keeps the loop below from indexing past the end of a short text.
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    return true;
}

// Optionals keep "not in the format" apart from a zero that was read: a missing year falls back to
// today's, while year 0 is an error. An element that occurs twice overwrites its earlier value.
struct Fields {
    std::optional<int> year, month, day, hour24, hour12, minute, second;
    bool pm = false;
};

// A cursor over the input. It holds a view, so the text must outlive it, and at_ never passes
// text_.size(), which keeps the substr calls valid.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Trailing spaces count as nothing left, so padded input is accepted.
    bool exhausted() const { return text_.find_first_not_of(' ', at_) == std::string_view::npos; }
    void skip_spaces() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    // Punctuation in the format matches any run of non-alphanumeric characters, or none.
    void skip_punctuation() {
        while (at_ < text_.size() && !is_alnum(text_[at_]))
            ++at_;
    }
    bool at_digit() const { return at_ < text_.size() && is_digit(text_[at_]); }
    // Up to `max` digits; `count` says how many were read.
    Result<int> number(int max, int* count = nullptr) {
        // Callers ask for at most four digits, so the value stays within 9999 and cannot overflow.
        // No sign is read, so it is never negative either.
        int value = 0, read = 0;
        while (read < max && at_digit()) {
            value = value * 10 + (text_[at_++] - '0');
            ++read;
        }
        if (read == 0) return fail(ora::kNotNumeric);
        if (count) *count = read;
        return value;
    }
    Result<int> month_name() {
        std::size_t end = at_;
        while (end < text_.size() && std::isalpha(static_cast<unsigned char>(text_[end])))
            ++end;
        // Takes the whole run of letters, so "JANU" matches neither the full name nor the
        // three-letter form and is refused. If the input stands at a digit the word is empty and
        // fails too: "2024-01-31" read by DD-MON-RR takes 20 as the day, then finds "24" where a
        // month name is due.
        const std::string_view word = text_.substr(at_, end - at_);
        for (std::size_t m = 0; m < kMonths.size(); ++m) {
            const bool whole = word.size() == kMonths[m].size() && starts_with_nocase(kMonths[m], word);
            const bool abbreviated = word.size() == 3 && starts_with_nocase(kMonths[m], word);
            if (whole || abbreviated) {
                at_ = end;
                return static_cast<int>(m) + 1;
            }
        }
        return fail(ora::kNotAValidMonth);
    }
    // Whether the input goes on with `word` (letter case ignored); reads it when it does.
    bool take(std::string_view word) {
        // The position moves only on a match, so a caller can try one spelling after another.
        if (!starts_with_nocase(text_.substr(at_), word)) return false;
        at_ += word.size();
        return true;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// RR: a two-digit year lands in the century that puts it nearest to today's year.
int round_year(int two_digits, int this_year) {
    // With this_year 2026, 24 gives 2024 and 99 gives 1999. With 2070, 10 gives 2110 and 60 gives
    // 2060.
    const int century = this_year / 100 * 100;
    const bool late_now = this_year % 100 >= 50;
    if (two_digits < 50) return century + two_digits + (late_now ? 100 : 0);
    return century + two_digits - (late_now ? 0 : 100);
}

Status read_element(Reader& in, Element element, Fields& f, int this_year) {
    int digits = 0;
    switch (element) {
        case Element::Year:
        case Element::TwoDigitYear:
        case Element::RoundYear: {
            // Up to four digits are read whichever year element was asked for; the digit count
            // then decides. "1999" under RR stays as it is, "24" under RR goes through round_year,
            // and "24" under YYYY is the year 24.
            auto year = in.number(4, &digits);
            if (!year) return fail(year.error());
            if (digits > 2 || element == Element::Year)
                f.year = *year;
            else if (element == Element::RoundYear)
                f.year = round_year(*year, this_year);
            else
                f.year = this_year / 100 * 100 + *year;
            return {};
        }
        case Element::Month:
        case Element::MonthName: {
            // MM also accepts a month name; MON and MONTH go straight to the name.
            auto month = element == Element::Month && in.at_digit() ? in.number(2) : in.month_name();
            if (!month) return fail(month.error());
            f.month = *month;
            return {};
        }
        case Element::Meridian:
            // Nothing to store, as pm starts out false. The dotted and plain spellings are
            // accepted for either format spelling.
            if (in.take("A.M.") || in.take("AM")) return {};
            if (!in.take("P.M.") && !in.take("PM")) return fail(ora::kMeridianRequired);
            f.pm = true;
            return {};
        default:
            break;
    }
    // The elements left over are all plain numbers of one or two digits.
    auto value = in.number(2);
    if (!value) return fail(value.error());
    switch (element) {
        case Element::Day:
            f.day = *value;
            break;
        case Element::Hour24:
            f.hour24 = *value;
            break;
        case Element::Hour12:
            f.hour12 = *value;
            break;
        case Element::Minute:
            f.minute = *value;
            break;
        default:
            f.second = *value;
    }
    return {};
}

// A missing year or month comes from today, a missing day is 1 and missing time fields are 0.
Result<std::string> compose(const Fields& f, std::chrono::year_month_day today) {
    const int year = f.year.value_or(static_cast<int>(today.year()));
    const int month = f.month.value_or(static_cast<int>(static_cast<unsigned>(today.month())));
    const int day = f.day.value_or(1);
    if (year == 0) return fail(ora::kYearRange);
    if (month < 1 || month > 12) return fail(ora::kNotAValidMonth);
    if (day < 1 || day > 31) return fail(ora::kDayRange);
    // Must follow the month check, since the last day of an invalid month is unspecified. It knows
    // leap years: February 2023 ends on 28, so day 29 is refused, while 2024 allows it.
    const auto last = std::chrono::year_month_day_last(
        std::chrono::year(year), std::chrono::month_day_last(std::chrono::month(static_cast<unsigned>(month))));
    if (static_cast<unsigned>(day) > static_cast<unsigned>(last.day())) return fail(ora::kNotValidForMonth);
    int hour = f.hour24.value_or(0);
    if (f.hour24 && hour > 23) return fail(ora::kHour24Range);
    if (f.hour12) {
        if (*f.hour12 < 1 || *f.hour12 > 12) return fail(ora::kHour12Range);
        // The remainder turns 12 into 0 before the afternoon shift: 12 AM is 0, 12 PM is 12, 1 PM
        // is 13. A 12-hour value replaces any HH24 value.
        hour = *f.hour12 % 12 + (f.pm ? 12 : 0);
    }
    const int minute = f.minute.value_or(0), second = f.second.value_or(0);
    if (minute > 59) return fail(ora::kMinuteRange);
    if (second > 59) return fail(ora::kSecondRange);
    char out[64];
    // Midnight prints as a bare date even when the input spelled the time out.
    if (hour == 0 && minute == 0 && second == 0)
        std::snprintf(out, sizeof out, "%04d-%02d-%02d", year, month, day);
    else
        std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return std::string(out);
}

}  // namespace

Result<std::string> oracle_to_date(std::string_view text, std::string_view format, std::chrono::year_month_day today) {
    Reader in(text);
    Fields fields;
    std::size_t at = 0;
    while (at < format.size()) {
        // Tested before punctuation, because a quote is not alphanumeric and would be swallowed
        // there.
        if (format[at] == '"') {  // quoted text stands for itself
            const std::size_t close = format.find('"', at + 1);
            if (close == std::string_view::npos) return fail(ora::kFormatNotRecognized);
            in.skip_spaces();
            if (!in.take(format.substr(at + 1, close - at - 1))) return fail(ora::kLiteralMismatch);
            at = close + 1;
            continue;
        }
        // A run of format punctuation is one step and stops at a quote, leaving quoted text to the
        // branch above.
        if (!is_alnum(format[at])) {
            while (at < format.size() && !is_alnum(format[at]) && format[at] != '"')
                ++at;
            in.skip_punctuation();
            continue;
        }
        const ElementName* found = nullptr;
        // The first hit wins, so this relies on the order of kElements.
        for (const auto& e : kElements)
            if (starts_with_nocase(format.substr(at), e.name)) {
                found = &e;
                break;
            }
        if (!found) return fail(ora::kFormatNotRecognized);
        // Advances by the matched spelling, as A.M. and AM share an element but differ in length.
        at += found->name.size();
        if (in.exhausted()) {
            if (is_time(found->element)) continue;  // trailing time fields may be left out
            return fail(ora::kNotLongEnough);
        }
        in.skip_spaces();
        if (auto read = read_element(in, found->element, fields, static_cast<int>(today.year())); !read)
            return fail(read.error());
    }
    // Catches input the format never reached, such as " junk" after a full date.
    if (!in.exhausted()) return fail(ora::kPictureEnds);
    return compose(fields, today);
}

std::chrono::year_month_day today_utc() {
    // system_clock counts from the Unix epoch in UTC, so flooring to days gives the UTC date, not
    // the local one.
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

}  // namespace qv::fakes
