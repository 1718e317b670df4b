#include "data/csv_cell.h"

namespace porutomu::data {

void appendCsvCell(std::string_view text, std::string& out, CsvQuoting quoting)
{
    if (quoting == CsvQuoting::WhenNeeded && text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    // Copy the runs between quotes whole; only a quote itself is doubled.
    std::size_t from = 0;
    for (std::size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', from)) {
        out.append(text.substr(from, q + 1 - from));
        out.push_back('"');
        from = q + 1;
    }
    out.append(text.substr(from));
    out.push_back('"');
}

}  // namespace porutomu::data
