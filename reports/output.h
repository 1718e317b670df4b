// Whole reports to files: PDF (fonts embedded, text extractable), one PNG
// per page, and the display list as JSON Lines. Pages are laid out and
// written one at a time, so a long report never sits in memory whole.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <ostream>

#include "data/error.h"
#include "reports/layout.h"
#include "reports/record_source.h"

namespace porutomu::reports {

// Receives each page as soon as it is laid out; a failed status stops the run.
using PageSink = std::function<data::Status(const DisplayPage&)>;

// Runs the paginator to its end, handing every page to `sink`.
data::Status forEachPage(Paginator& paginator, const PageSink& sink, const std::atomic<bool>* cancel = nullptr);

// Hands every page of a report, in order, to a sink: a running paginator
// or pages laid out before.
using PageProducer = std::function<data::Status(const PageSink&)>;
PageProducer pagesOf(Paginator& paginator, const std::atomic<bool>* cancel = nullptr);
PageProducer pagesOf(const std::vector<DisplayPage>& pages, int first = 1, int last = -1);

// Paints every page into a PDF written to `device` (open for writing).
data::Status writePdf(const PreparedReport& report, const PageProducer& pages, QIODevice& device);
// The same into a file, which appears only once it is complete.
data::Status writePdf(const PreparedReport& report, const PageProducer& pages, const QString& path);
inline data::Status writePdf(const PreparedReport& report, Paginator& paginator, const QString& path,
                             const std::atomic<bool>* cancel = nullptr)
{
    return writePdf(report, pagesOf(paginator, cancel), path);
}

// Draws every page as an image at `dpi` and hands it to `save` with its
// page number.
using PageImageSink = std::function<data::Status(int pageNumber, const QImage& image)>;
data::Status writePngs(const PreparedReport& report, const PageProducer& pages, const PageImageSink& save,
                       double dpi = 150);
// DIR/NAME-0001.png, DIR/NAME-0002.png, ... (NAME the report's), replacing
// page files already there; see exportReport for the checked way.
data::Status writePngs(const PreparedReport& report, const PageProducer& pages, const QString& dir, double dpi = 150);
inline data::Status writePngs(const PreparedReport& report, Paginator& paginator, const QString& dir, double dpi = 150,
                              const std::atomic<bool>* cancel = nullptr)
{
    return writePngs(report, pagesOf(paginator, cancel), dir, dpi);
}

// The report as plain text in UTF-8: every laid-out line on a line of its
// own, the page's texts in reading order (top to bottom, then left to
// right), a form feed between pages.
void writePageText(std::ostream& out, const DisplayPage& page);
data::Status writeText(const PageProducer& pages, std::ostream& out);

// The report's rows as CSV (UTF-8, RFC 4180, CRLF): one column per text
// box of the group header, detail and group footer, headed by its field
// name, in reading order; each value in the display form the box shows.
// One row per record of a flat report; per child record of a grouped one,
// the parent's columns repeated, and a parent without children one row
// with the child's columns empty.
data::Status writeRowsCsv(const ReportDefinition& def, const RecordList& records, std::ostream& out);

// One JSON object per line: the page, then each drawn control.
void writeLayoutJson(std::ostream& out, const PreparedReport& report, const DisplayPage& page);

}  // namespace porutomu::reports
