// Typed comparison of field values, as conditions use it.
//
// Numbers of every width (Byte to Currency, Single, Double, exact decimals)
// compare by value: whole numbers and Currency with each other exactly;
// against a Single or Double the exact side is widened to the nearest Double,
// as Jet does, so a Long compares exactly with 1.5. Booleans are numbers
// (-1 and 0) and
// dates are numbers of days, so a date compares with a date or a number.
// Text compares by Unicode code point (UTF-8 byte order). Binary values
// compare by bytes with each other. Anything else does not compare.
#pragma once

#include <optional>

#include "data/value.h"

namespace porutomu::data::sql {

enum class TypeClass { Unknown, Number, Text, Bytes };

TypeClass typeClass(ValueType type);

// Whether values of two types can be compared (Unknown fits everything).
bool comparable(ValueType a, ValueType b);

// <0, 0 or >0; empty when either side is NULL or the two do not compare.
std::optional<int> compareValues(const Value& a, const Value& b);

}  // namespace porutomu::data::sql
