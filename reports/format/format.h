// Turning a field value into the text a report shows: the general form of
// each value type, and the date part of the display-format language.
#pragma once

#include <string>
#include <string_view>

#include "data/value.h"
#include "reports/model/model.h"

namespace porutomu::reports {

// Text as it is; integers plain; Currency with up to four decimals and no
// trailing zeros; Single and Double with up to 15 (Single 7) significant
// digits; dates 1999/09/05, 1999/09/05 9:05:00 or 9:05:00; True/False;
// NULL and binary empty.
std::string generalForm(const data::Value& v);

// `format` applied to a date; a value that is not a date shows in its
// general form. An empty format is the general form.
std::string formatValue(const data::Value& v, const DisplayFormat& format);

// Every line break of `text` as one line feed: CR LF and a lone CR become
// LF, so line spans index the text as stored in the display list.
std::string normalizeLineBreaks(std::string text);

// The text a text box shows for `v` (UTF-8): its display form, its line
// breaks as line feeds. The page, the find bar and the CSV of rows all
// show this.
std::string shownText(const data::Value& v, const DisplayFormat& format);

// The date format interpreter on its own: quoted literals, \x escapes, yyyy,
// yy, y, m..mmmm, d..dddd (ddddd, dddddd: short and long date), h, hh, n,
// nn, s, ss, case-insensitive; an m after an hour means minutes; any other
// character is copied.
std::string formatDate(double jetDays, std::string_view format, int locale = 1041);

}  // namespace porutomu::reports
