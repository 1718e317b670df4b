// Typed comparison of field values, as conditions use it.
//
// Numbers of every width (Byte to Currency, Single, Double, exact decimals)
// compare by value: whole numbers and Currency with each other exactly;
// against a Single or Double the exact side is widened to the nearest Double,
// as Jet does, so a Long compares exactly with 1.5. Booleans are numbers
// (-1 and 0) and
// dates are numbers of days, so a date compares with a date or a number.
// Text compares as Jet's sort orders do, without regard to letter case (see
// foldCase), otherwise by Unicode code point. Binary values compare by bytes
// with each other. Anything else does not compare.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "data/value.h"

namespace porutomu::data::sql {

enum class TypeClass { Unknown, Number, Text, Bytes };

TypeClass typeClass(ValueType type);

// Whether values of two types can be compared (Unknown fits everything).
bool comparable(ValueType a, ValueType b);

// Jet's sort orders (the general one, the Japanese one, and the others a
// file can name) ignore letter case. This folds a capital letter to its
// small one for the scripts a Jet file holds: ASCII, Latin-1 and Latin
// Extended-A (Windows-1252's letters), Greek and Cyrillic (also in the
// Japanese code page), and full-width Latin. Width and kana are not folded:
// "Ａ" and "A" stay different. Anything else comes back unchanged.
char32_t foldCase(char32_t c);

// The capital letter of a small one, for the same letters; the inverse of
// foldCase on them.
char32_t capitalOf(char32_t c);

// UTF-8 text with every letter folded: equal for two texts exactly when
// compareText calls them equal. Invalid bytes are kept as they are.
std::string foldText(std::string_view utf8);
// The same into `out` (replacing what it held), so a caller can reuse it.
void foldTextInto(std::string_view utf8, std::string& out);

// <0, 0 or >0: two UTF-8 texts by folded code point.
int compareText(std::string_view a, std::string_view b);

// <0, 0 or >0; empty when either side is NULL or the two do not compare.
std::optional<int> compareValues(const Value& a, const Value& b);

}  // namespace porutomu::data::sql
