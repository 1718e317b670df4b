// The dump format: CSV in UTF-8 after RFC 4180 (CRLF line ends, quotes doubled).
// NULL is an empty unquoted field; text is always quoted, so "" stays "".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/value.h"

namespace porutomu::tools {

// One field as the dump writes it.
void appendCsvField(const data::Value& value, std::string& out);
// A header cell: quoted only when it has to be.
void appendCsvName(std::string_view name, std::string& out);
void appendCsvRow(const std::vector<data::Value>& row, std::string& out);

}  // namespace porutomu::tools
