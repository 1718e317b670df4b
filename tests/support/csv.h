// Test support: reading CSV as mdb-export and our own exports write it.
#pragma once

#include <string>
#include <vector>

namespace porutomu::test {

struct CsvField {
    std::string text;
    bool quoted = false;
    // mdb-export prints NULL as an empty unquoted field.
    bool isNull() const { return !quoted && text.empty(); }
    long num() const { return std::stol(text); }
};
using CsvRecord = std::vector<CsvField>;

// Fields separated by commas, quoted fields with doubled quotes, records
// ended by LF or CRLF and running across lines inside quotes.
std::vector<CsvRecord> parseCsv(const std::string& csv);

// The same, keeping only the texts.
std::vector<std::vector<std::string>> parseCsvTexts(const std::string& csv);

}  // namespace porutomu::test
