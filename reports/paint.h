// The one painter of the reports: draws display-list pages onto any
// QPainter (the report window, QPrinter, QPdfWriter, a PNG image).
#pragma once

#include <QPainter>

#include "reports/display_list.h"
#include "reports/prepared_report.h"

namespace porutomu::reports {

class PagePainter {
public:
    // `report` must outlive the painter.
    explicit PagePainter(const PreparedReport& report) : m_report(report) {}

    // Draws the page (white paper, then the items in order) with one unit
    // of the painter's current transform = one twip.
    void paint(QPainter& p, const DisplayPage& page) const;

    // Maps twips to a device of the given resolution (dots per inch) with
    // the page's top-left corner at `origin` (device units), then paints.
    void paintAt(QPainter& p, const DisplayPage& page, QPointF origin, double dpiX, double dpiY) const;

private:
    const PreparedReport& m_report;
};

}  // namespace porutomu::reports
