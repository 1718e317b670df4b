// One CSV cell as every CSV this program writes has it: RFC 4180, a quote
// doubled inside a quoted cell. The report rows and the tool's dump and
// query output all go through here, so it lives below both.
#pragma once

#include <string>
#include <string_view>

namespace porutomu::data {

enum class CsvQuoting {
    WhenNeeded,  // quoted only when it holds a comma, a quote or a line break
    Always,      // quoted even when empty, so "" stays apart from an empty (NULL) cell
};

void appendCsvCell(std::string_view text, std::string& out, CsvQuoting quoting = CsvQuoting::WhenNeeded);

}  // namespace porutomu::data
