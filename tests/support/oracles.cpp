/*
 * Runs mdb-export with fixed date and time formats, optional hex binary and the chosen Jet 3
 * charset in its environment, parses its CSV and drops the header unless kept.
 */
#include "tests/support/oracles.h"

#include "tests/support/process.h"

namespace porutomu::test {

std::optional<std::vector<CsvRecord>> mdbExport(const std::string& file, const std::string& table,
                                                const MdbExportOptions& options, int* exitCode)
{
    std::vector<std::string> argv = {"mdb-export", "-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S"};
    if (options.hexBinary)
        argv.insert(argv.end(), {"-b", "hex"});
    argv.insert(argv.end(), {file, table});
    const auto r = runProcess(argv, {{"MDB_JET3_CHARSET", options.charset}});
    if (exitCode)
        *exitCode = r.exitCode;
    if (r.exitCode != 0)
        return std::nullopt;
    auto records = parseCsv(r.out);
    // The header is the first parsed record; an empty parse has none to drop.
    if (!records.empty() && !options.withHeader)
        records.erase(records.begin());
    return records;
}

bool haveMdbTools() { return haveProgram("mdb-export"); }

}  // namespace porutomu::test
