// SELECT statements of our SQL dialect, a subset of Jet SQL:
//
//   SELECT * | item, ... FROM table, ... [WHERE condition] [;]
//   item:      column | table.column | table.*
//   condition: OR / AND / NOT, parentheses, = <> < > <= >=,
//              [NOT] BETWEEN a AND b, IS [NOT] NULL, [NOT] LIKE pattern
//   literals:  numbers, 'text', "text", #date#, TRUE, FALSE, NULL
//
// This is the one entry point for all SQL text, from whatever source: it
// returns a statement or a Syntax error whose reason starts with
// "character N:", and it never recurses deeper than kMaxNesting.
#pragma once

#include <optional>
#include <string_view>

#include "data/error.h"
#include "data/sql/ast.h"

namespace porutomu::data::sql {

inline constexpr int kMaxNesting = 200;

Result<Statement> parseStatement(std::string_view text);

// Reads the text of a date literal (what stands between the # signs):
// year-month-day or month/day/year, each with an optional time
// h:mm[:ss] [AM|PM], or a time alone. Empty when it is not a valid date.
std::optional<double> parseDateLiteral(std::string_view text);

}  // namespace porutomu::data::sql
