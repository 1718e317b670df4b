// Printing laid-out pages on a QPrinter, with the same painter as the screen.
#pragma once

#include <QPrinter>
#include <vector>

#include "data/error.h"
#include "reports/display_list.h"
#include "reports/output.h"
#include "reports/prepared_report.h"

namespace porutomu::reports {

// Sets the printer up for the report's paper: A4 portrait, full page (the
// report's own margins are in the display list).
void setUpPrinter(QPrinter& printer);

// Prints the pages `pages` hands over, one sheet each.
data::Status printPages(const PreparedReport& report, const PageProducer& pages, QPrinter& printer);

}  // namespace porutomu::reports
