#include "data/datetime.h"

#include <cmath>

namespace porutomu::data {

// Howard Hinnant's days_from_civil / civil_from_days, proleptic Gregorian.
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, int& m, int& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

namespace {

const std::int64_t kEpochOffset = daysFromCivil(1899, 12, 30);  // Unix-epoch days of Jet's day 0
// Jet's calendar runs from 100-01-01 to 9999-12-31 (day numbers from 1899-12-30).
constexpr std::int64_t kFirstJetDay = -657434;
constexpr std::int64_t kLastJetDay = 2958465;

}  // namespace

std::optional<CivilDateTime> civilFromJetDate(double days)
{
    if (!std::isfinite(days))
        return std::nullopt;
    // Before day 0 the whole part counts down and the fraction forward, so
    // the range is a range of whole parts.
    const double whole = std::trunc(days);
    if (whole < kFirstJetDay || whole > kLastJetDay)
        return std::nullopt;
    const double frac = std::fabs(days - whole);
    std::int64_t dayIndex = static_cast<std::int64_t>(whole);
    // To the millisecond first, so that a stored half second (which the
    // double holds only nearly) rounds up as it was meant, then to the
    // nearest second, halves up.
    const std::int64_t milliseconds = std::llround(frac * 86400000.0);
    std::int64_t seconds = (milliseconds + 500) / 1000;
    if (seconds >= 86400) {
        if (dayIndex == kLastJetDay) {
            // Rounding never leaves Jet's calendar: the last second stays the last.
            seconds = 86399;
        } else {
            // Rounded up to midnight: the next day in calendar order.
            seconds -= 86400;
            dayIndex += 1;
        }
    }
    CivilDateTime out;
    std::int64_t unixDays = dayIndex + kEpochOffset;
    civilFromDays(unixDays, out.year, out.month, out.day);
    out.hour = static_cast<int>(seconds / 3600);
    out.minute = static_cast<int>((seconds / 60) % 60);
    out.second = static_cast<int>(seconds % 60);
    // 1970-01-01 was a Thursday (4).
    std::int64_t wd = (unixDays + 4) % 7;
    out.weekday = static_cast<int>(wd < 0 ? wd + 7 : wd);
    return out;
}

double jetDateFromCivil(std::int64_t year, int month, int day, int hour, int minute, int second)
{
    const std::int64_t dayIndex = daysFromCivil(year, month, day) - kEpochOffset;
    const double frac = (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
    // Before the epoch the integer part is negative but the time still counts forward.
    if (dayIndex < 0)
        return static_cast<double>(dayIndex) - frac;
    return static_cast<double>(dayIndex) + frac;
}

char* writeIsoDateTime(double days, char* out)
{
    const auto c = civilFromJetDate(days);
    if (!c)
        return nullptr;
    auto two = [out](int at, int v) {
        out[at] = static_cast<char>('0' + v / 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    // Jet's calendar keeps the year to four digits.
    const int year = static_cast<int>(c->year);
    two(0, year / 100);
    two(2, year % 100);
    out[4] = '-';
    two(5, c->month);
    out[7] = '-';
    two(8, c->day);
    out[10] = ' ';
    two(11, c->hour);
    out[13] = ':';
    two(14, c->minute);
    out[16] = ':';
    two(17, c->second);
    return out + kIsoDateTimeSize;
}

std::string isoDateTime(double days)
{
    char buf[kIsoDateTimeSize];
    const char* end = writeIsoDateTime(days, buf);
    return end ? std::string(static_cast<const char*>(buf), end) : std::string();
}

}  // namespace porutomu::data
