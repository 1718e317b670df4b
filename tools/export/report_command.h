// porutomu-export report NAME FROM TO [--db FILE] [--password-stdin]
//                         (--pdf OUT | --png DIR | --csv OUT | --text OUT | --layout) [--force]
//
// The report part of the tool: it takes records already read for the range
// and writes the report with the program's own layout and painter. Opening
// the database, the range check and the catalogue stay with the caller.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "data/error.h"
#include "reports/export/export.h"
#include "reports/model/record_source.h"

namespace porutomu::tools {

struct ReportCommandOptions {
    using Output = reports::OutputFormat;
    std::string name;  // the report, exactly as the catalogue spells it
    std::string from;  // the ID range as typed
    std::string to;
    Output output = Output::Layout;
    std::string path;      // the output file ("-": standard output), or the PNG folder
    bool force = false;    // --force: replace the report's PNG page files already there
    std::string database;  // the database file, which no output may overwrite
};

// Reads NAME FROM TO, one of --pdf OUT, --png DIR, --csv OUT, --text OUT,
// --layout, and --force from the words after "report" (--db and
// --password-stdin already taken out).
data::Result<ReportCommandOptions> parseReportArguments(const std::vector<std::string>& args);

// Lays the report out over `source` and writes it: the PDF, one PNG per
// page (DIR/NAME-0001.png, ...; DIR must exist, and page files already
// there are replaced only with --force), the rows as CSV, the laid-out
// lines as plain text, or the display list as JSON Lines on `out`. A file
// appears only once complete; "-" writes the PDF, CSV or text to standard
// output. Makes a QGuiApplication (offscreen where no display is set)
// when none exists. Returns the exit code: 0 ok; 1 the records cannot be read or the output cannot be written; 2 no
// report of that name. Reasons go to `err`.
int runReportCommand(const ReportCommandOptions& options, const reports::ReportRecordSource& source, std::ostream& out,
                     std::ostream& err);

}  // namespace porutomu::tools
