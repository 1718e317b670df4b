// What each output makes of one laid-out page: a sheet painted on a PDF
// writer or a printer, a PNG image, rows of plain text, the display list
// as JSON Lines. The sinks of export.h put them together, a page at a
// time, so a long report never sits in memory whole.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <functional>
#include <memory>
#include <ostream>

#include "data/error.h"
#include "reports/layout/layout.h"
#include "reports/model/record_source.h"
#include "reports/paint/paint.h"

namespace porutomu::reports {

// Receives each page as soon as it is laid out; a failed status stops the run.
using PageSink = std::function<data::Status(const DisplayPage&)>;

// Hands every page of a report, in order, to a sink.
using PageProducer = std::function<data::Status(const PageSink&)>;

// Pages painted one sheet each onto a paged device, a PDF writer or a
// printer: the one loop both print through.
class PagedPainting {
public:
    // `report` and `device` outlive this object; the resolution is the device's.
    PagedPainting(const PreparedReport& report, QPagedPaintDevice& device, double dpiX, double dpiY,
                  TextFonts fonts = TextFonts::AsStyled);
    ~PagedPainting();  // ends a painting that end() did not
    PagedPainting(const PagedPainting&) = delete;
    PagedPainting& operator=(const PagedPainting&) = delete;

    data::Status add(const DisplayPage& page);
    // Finishes the last sheet. An Io error when the device fails, a State
    // error when no page was added.
    data::Status end();
    int pageCount() const { return m_pages; }

private:
    PagePainter m_pagePainter;
    QPainter m_painter;
    QPagedPaintDevice& m_device;
    double m_dpiX;
    double m_dpiY;
    int m_pages = 0;
};

// A PDF of the report's paper on `device` (open for writing): one device
// unit is one twip, fonts embedded. Paint it with TextFonts::PdfExtractable
// for text that extracts as drawn.
std::unique_ptr<QPdfWriter> makePdfWriter(const PreparedReport& report, QIODevice& device);

// A page as the PNG export writes it, at `dpi`: painted antialiased in
// greys, then one bit a pixel.
QImage pngPageImage(const PagePainter& painter, const DisplayPage& page, double dpi);

// One laid-out line of text where it stands on the page, in twips: its
// vertical extent and the left edge of its box.
struct PlacedLine {
    int top = 0;
    int bottom = 0;
    int left = 0;
    QString text;
};

// The lines of a page as rows, top to bottom, each row's texts left to right
// and joined by two blanks (blank texts left out). Two lines stand on one
// row when their vertical extents overlap by at least half the shorter
// one's height: a caption beside its value does, even in another size or a
// little lower; lines that merely touch, or graze by a rounding, do not. A
// row holds every line linked to it that way, so a tall line gathers the
// small ones stacked beside it.
std::vector<QString> textRows(std::vector<PlacedLine> lines);

// The report as plain text in UTF-8: each row of a page (textRows) on a line
// of its own, a form feed between pages. Captions and values of one row
// stand side by side, in the order they stand; a text of several lines
// gives several rows.
void writePageText(std::ostream& out, const PreparedReport& report, const DisplayPage& page);

// One JSON object per line: the page, then each drawn control.
void writeLayoutJson(std::ostream& out, const PreparedReport& report, const DisplayPage& page);

}  // namespace porutomu::reports
