// Conversion between Jet's date double (days since 1899-12-30, the fraction
// counting forward through the day even for negative days) and a civil date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace porutomu::data {

struct CivilDateTime {
    std::int64_t year = 1899;
    int month = 12;  // 1..12
    int day = 30;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 6;  // 0 = Sunday .. 6 = Saturday
    bool hasDate() const { return !(year == 1899 && month == 12 && day == 30); }
    bool hasTime() const { return hour != 0 || minute != 0 || second != 0; }
};

// Rounds to the nearest second, a half second up; the last second of
// 9999-12-31 never rounds into year 10000. Empty for NaN, infinities and days
// outside Jet's calendar (years 100 to 9999).
std::optional<CivilDateTime> civilFromJetDate(double days);

// Days since 1970-01-01 of a civil date in the proleptic Gregorian
// calendar, and back: the one calendar conversion of the program.
std::int64_t daysFromCivil(std::int64_t year, int month, int day);
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day);

// Inverse, for writers and SQL date literals.
double jetDateFromCivil(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// "YYYY-MM-DD HH:MM:SS" written to `out`, which has kIsoDateTimeSize bytes,
// digit by digit (writers call it for every date they write); returns the
// end, or null when the value has no calendar form.
constexpr std::size_t kIsoDateTimeSize = 19;
char* writeIsoDateTime(double days, char* out);
// The same as a string; empty when the value cannot be converted.
std::string isoDateTime(double days);

}  // namespace porutomu::data
