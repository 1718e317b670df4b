// The report's rows as CSV, without a layout, fonts or a GUI.
#pragma once

#include <ostream>

#include "data/error.h"
#include "reports/model/model.h"
#include "reports/model/record_source.h"

namespace porutomu::reports {

// The report's rows as CSV (UTF-8, RFC 4180, CRLF): one column per text
// box of the group header, detail and group footer, headed by its field
// name, in reading order; each value in the display form the box shows.
// One row per record of a flat report; per child record of a grouped one,
// the parent's columns repeated, and a parent without children one row
// with the child's columns empty.
data::Status writeRowsCsv(const ReportDefinition& def, const RecordList& records, std::ostream& out);

}  // namespace porutomu::reports
