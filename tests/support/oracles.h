// Test support: mdbtools' mdb-export as an independent reader of database
// files, for tests that compare our results with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/support/csv.h"

namespace porutomu::test {

struct MdbExportOptions {
    std::string charset = "CP1252";  // how mdb-export decodes Jet 3 text
    bool withHeader = false;         // keep the header row
    bool hexBinary = false;          // binary values in hex, not raw bytes
};

// The rows of `table` as mdb-export prints them, dates and times as
// "YYYY-MM-DD HH:MM:SS"; empty when mdb-export fails. `exitCode`, when
// given, receives its exit code (-1 when it could not be started).
std::optional<std::vector<CsvRecord>> mdbExport(const std::string& file, const std::string& table,
                                                const MdbExportOptions& options = {}, int* exitCode = nullptr);

bool haveMdbTools();

}  // namespace porutomu::test
