#include "reports/window/print.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <algorithm>

#include "reports/paint.h"

namespace porutomu::reports {

void setUpPrinter(QPrinter& printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

data::Status printPages(const PreparedReport& report, const PageProducer& pages, QPrinter& printer)
{
    QPainter painter;
    const PagePainter pagePainter(report);
    const double dpiX = printer.logicalDpiX();
    const double dpiY = printer.logicalDpiY();
    bool started = false;
    auto st = pages([&](const DisplayPage& page) -> data::Status {
        if (!started) {
            if (!painter.begin(&printer))
                return data::makeError(data::ErrorCode::Io, "the printer cannot start");
            started = true;
        } else if (!printer.newPage()) {
            return data::makeError(data::ErrorCode::Io, "the printer cannot start a new page");
        }
        // Full-page mode: the paper's top-left corner is the device origin.
        pagePainter.paintAt(painter, page, QPointF(0, 0), dpiX, dpiY);
        return {};
    });
    if (!started && st)
        return data::makeError(data::ErrorCode::State, "no pages in the range");
    if (started && !painter.end() && st)
        return data::makeError(data::ErrorCode::Io, "the printer did not finish");
    return st;
}

}  // namespace porutomu::reports
