/*
 * Turns prepared pages and a definition's records into output files: PDF and PNG through the page
 * painter, plain text, CSV rows and layout JSON lines. Page output is pulled: a PageProducer calls
 * a sink once per page, and the first sink error stops the run and is returned. PagedPainting
 * opens its painter on the first page and asks the device for a new page on each later one, so add
 * is called once per page in order and end once after the last. The CSV reads values straight from
 * the records through FieldBinding, not from the laid-out pages.
 */
#include "reports/output.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "data/csv_cell.h"
#include "reports/field_binding.h"
#include "reports/format.h"
#include "reports/paint.h"
#include "reports/text_measure.h"

namespace porutomu::reports {
namespace {

void appendJsonString(std::string& out, std::string_view s)
{
    out += '"';
    for (const char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += ch;  // UTF-8 as it is
            }
        }
    }
    out += '"';
}

std::string jsonNumber(double v)
{
    // Whole numbers below 1e15 in magnitude print without a point (12.0 gives 12); other values
    // get 17 significant digits so that the double reads back exactly.
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

const char* kindName(ItemKind k)
{
    switch (k) {
    case ItemKind::Label: return "label";
    case ItemKind::Text: return "text";
    case ItemKind::Rect: return "rect";
    }
    return "";
}

}  // namespace

PageProducer pagesOf(const std::vector<DisplayPage>& pages, int first, int last)
{
    // The lambda keeps a reference to pages, so the vector must outlive every call of the
    // producer.
    return [&pages, first, last](const PageSink& sink) -> data::Status {
        // Pages are numbered from 1. A first below 1 is raised to 1, a negative last means through
        // the final page, and a last past the end is clipped. Example: with 5 pages, first 2 and
        // last 9 emit pages 2 to 5, while first 4 and last 3 emit none.
        const int end = last < 0 ? static_cast<int>(pages.size()) : std::min(last, static_cast<int>(pages.size()));
        for (int i = std::max(first, 1); i <= end; ++i)
            if (auto st = sink(pages[static_cast<std::size_t>(i - 1)]); !st)
                return st;
        return {};
    };
}

PagedPainting::PagedPainting(const PreparedReport& report, QPagedPaintDevice& device, double dpiX, double dpiY)
    : m_pagePainter(report), m_device(device), m_dpiX(dpiX), m_dpiY(dpiY)
{}

PagedPainting::~PagedPainting()
{
    // Ends the painter when end() was never reached, for example after add failed.
    if (m_painter.isActive())
        m_painter.end();
}

data::Status PagedPainting::add(const DisplayPage& page)
{
    // Beginning the painter opens the first page, so newPage is asked for only from the second
    // page on.
    if (m_pages == 0) {
        if (!m_painter.begin(&m_device))
            return data::makeError(data::ErrorCode::Io, "cannot start the first page");
    } else if (!m_device.newPage()) {
        return data::makeError(data::ErrorCode::Io, "cannot start a new page");
    }
    ++m_pages;
    // Full-page mode: the paper's top-left corner is the device origin.
    m_pagePainter.paintAt(m_painter, page, QPointF(0, 0), m_dpiX, m_dpiY);
    return {};
}

data::Status PagedPainting::end()
{
    // An empty range is reported as an error instead of finishing an empty document as a success.
    if (m_pages == 0)
        return data::makeError(data::ErrorCode::State, "no pages in the range");
    if (m_painter.isActive() && !m_painter.end())
        return data::makeError(data::ErrorCode::Io, "cannot finish the last page");
    return {};
}

std::unique_ptr<QPdfWriter> makePdfWriter(const PreparedReport& report, QIODevice& device)
{
    auto writer = std::make_unique<QPdfWriter>(&device);
    // One device unit = one twip: the display list draws as it is.
    writer->setResolution(1440);
    // Zero margins put the device origin at the paper's corner, which is what the full-page
    // painting in add draws against.
    writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer->setTitle(QString::fromStdString(report.definition().name));
    writer->setCreator(QStringLiteral("ぽるとむデータベースレポート"));
    return writer;
}

data::Status writePdf(const PreparedReport& report, const PageProducer& pages, QIODevice& device)
{
    const auto writer = makePdfWriter(report, device);
    // The painting is declared after the writer, so it is destroyed first and ends its painter
    // while the writer still exists; 1440 dpi makes one twip one device unit.
    PagedPainting painting(report, *writer, 1440, 1440);
    if (auto st = pages([&](const DisplayPage& page) { return painting.add(page); }); !st)
        return st;
    return painting.end();
}

QImage pngPageImage(const PagePainter& painter, const DisplayPage& page, double dpi)
{
    // Pages are drawn in black on white: they are painted antialiased into a
    // grey image (a quarter of a colour one's bytes) and written as a 1-bit
    // image, each pixel black where it is darker than mid grey. A 1-bit A4
    // page at 150 dpi is written in about 1 ms and 10 KB; a grey one took
    // about 17 ms at any zlib level (Qt's writer, not zlib, is the cost) and
    // 66 KB. The glyphs keep the shapes their grey coverage gives them.
    const int w = static_cast<int>(std::lround(page.width * dpi / 1440.0));
    // Twips to pixels, rounded. Example: 11906 by 16838 twips at 150 dpi gives 1240 by 1754
    // pixels.
    const int h = static_cast<int>(std::lround(page.height * dpi / 1440.0));
    QImage image(w, h, QImage::Format_Grayscale8);
    // The image records its resolution in dots per metre: 150 dpi is stored as 5906.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    {
        // The painter has a scope of its own, so it finishes before the image is converted.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        painter.paintAt(p, page, QPointF(0, 0), dpi, dpi);
    }
    // ThresholdDither makes each pixel plain black or white with no error diffusion, which keeps
    // the glyph edges the grey coverage gave them.
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

data::Status writePngs(const PreparedReport& report, const PageProducer& pages, const PageImageSink& save, double dpi)
{
    const PagePainter pagePainter(report);
    // The sink gets the page number with the image, and its failure stops the producer.
    return pages([&](const DisplayPage& page) { return save(page.number, pngPageImage(pagePainter, page, dpi)); });
}

void writePageText(std::ostream& out, const DisplayPage& page)
{
    std::vector<const DisplayItem*> order;
    // Rectangles carry no text and items without lines add nothing, so both are left out.
    for (const DisplayItem& item : page.items)
        if (item.kind != ItemKind::Rect && item.lineCount > 0)
            order.push_back(&item);
    // Top to bottom, then left to right; the sort is stable, so items at the same point keep their
    // drawing order.
    std::stable_sort(order.begin(), order.end(), [](const DisplayItem* a, const DisplayItem* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::string text;
    for (const DisplayItem* item : order) {
        for (std::uint32_t i = 0; i < item->lineCount; ++i) {
            text += page.lineText(*item, i).toStdString();
            text += '\n';
        }
    }
    out << text;
}

data::Status writeText(const PageProducer& pages, std::ostream& out)
{
    bool first = true;
    auto st = pages([&](const DisplayPage& page) -> data::Status {
        // A form feed goes between pages, with none before the first page or after the last.
        if (!first)
            out << '\f';
        first = false;
        writePageText(out, page);
        if (!out)
            return data::makeError(data::ErrorCode::Io, "cannot write the text");
        return {};
    });
    out.flush();
    // Flushing can fail even when every page was written without error, so the stream is checked
    // again; a sink's own error is returned unchanged.
    if (st && !out)
        return data::makeError(data::ErrorCode::Io, "cannot write the text");
    return st;
}

namespace {

// A column of the CSV: a text box and where its value comes from.
struct CsvColumn {
    const Control* control;
    FieldRef ref;
};

}  // namespace

data::Status writeRowsCsv(const ReportDefinition& def, const RecordList& records, std::ostream& out)
{
    // A binding error is returned before anything is written.
    auto bound = FieldBinding::bind(def, records);
    if (!bound)
        return bound.error();
    FieldBinding& binding = bound.value();

    // The row sections' text boxes, each section in reading order.
    std::vector<CsvColumn> columns;
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        const Section& sec = def.sections[s];
        // Only the group header, detail and group footer bands supply columns; report and page
        // bands are left out.
        if (sec.kind != SectionKind::GroupHeader && sec.kind != SectionKind::Detail &&
            sec.kind != SectionKind::GroupFooter)
            continue;
        std::vector<CsvColumn> part;
        for (std::size_t c = 0; c < sec.controls.size(); ++c)
            if (sec.controls[c].kind == ControlKind::TextBox)
                part.push_back({&sec.controls[c], binding.ref(s, c)});
        // Within one band the columns run top to bottom, then left to right, and the bands keep
        // definition order. Example: boxes at (top 567, left 2835), (567, 1134) and (0, 1134)
        // become (0, 1134), (567, 1134), (567, 2835).
        std::stable_sort(part.begin(), part.end(), [](const CsvColumn& a, const CsvColumn& b) {
            return a.control->top != b.control->top ? a.control->top < b.control->top
                                                    : a.control->left < b.control->left;
        });
        columns.insert(columns.end(), part.begin(), part.end());
    }

    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            line += ',';
        // The header row holds the boxes' field names, so two boxes showing one field give two
        // columns with the same heading.
        data::appendCsvCell(columns[i].control->dataField, line);
    }
    // Rows end in CRLF.
    line += "\r\n";
    out << line;

    const auto writeRow = [&](std::size_t record, const RecordList* kids, std::size_t kid) {
        line.clear();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const CsvColumn& col = columns[i];
            if (i)
                line += ',';
            // Child columns of a parent without children become empty cells; the comma is still
            // written, so every row has the same number of cells.
            if (col.ref.source == FieldRef::Source::Child && !kids)
                continue;  // a parent without children
            const data::Value v = binding.value(col.ref, &records, record, kids, kid);
            // A cell holds the value as the box would display it, formatted and with its line
            // breaks normalised, not the raw value.
            const QString shown =
                normalizeLineBreaks(QString::fromStdString(formatValue(v, col.control->displayFormat)));
            data::appendCsvCell(shown.toStdString(), line);
        }
        line += "\r\n";
        out << line;
    };

    const std::string& childMember = binding.childMember();
    for (std::size_t r = 0; r < records.recordCount(); ++r) {
        // In a flat report no child lookup is made, and each record gives one row.
        const RecordList* kids = childMember.empty() ? nullptr : records.children(r, childMember);
        // A grouped report whose parent member lacks the child member fails the whole export, even
        // when rows were already written.
        if (!childMember.empty() && !kids)
            return data::makeError(data::ErrorCode::Semantic,
                                   "the member " + def.dataMember + " has no child member " + childMember);
        // A parent with no child records still gets one row; otherwise it gets one row per child,
        // repeating the parent's columns on each.
        if (!kids || kids->recordCount() == 0) {
            writeRow(r, nullptr, 0);
        } else {
            if (auto st = binding.resolveChildren(*kids); !st)
                return st;
            for (std::size_t k = 0; k < kids->recordCount(); ++k)
                writeRow(r, kids, k);
        }
        // The stream is checked after each record, so a failed write stops the loop early.
        if (!out)
            return data::makeError(data::ErrorCode::Io, "cannot write the rows");
    }
    out.flush();
    if (!out)
        return data::makeError(data::ErrorCode::Io, "cannot write the rows");
    return {};
}

void writeLayoutJson(std::ostream& out, const PreparedReport& report, const DisplayPage& page)
{
    std::string line;
    // A page line comes first, and then one line per item, each a JSON object ended by a newline.
    line = "{\"kind\":\"page\",\"page\":" + std::to_string(page.number) + ",\"w\":" + std::to_string(page.width) +
        ",\"h\":" + std::to_string(page.height) + "}\n";
    out << line;
    const ReportDefinition& def = report.definition();
    for (const DisplayItem& item : page.items) {
        // The item's section and control indexes point into this report's definition, so the page
        // must come from the same report.
        const Section& section = def.sections[item.section];
        const Control& control = section.controls[item.control];
        line = "{\"kind\":\"";
        line += kindName(item.kind);
        line += "\",\"page\":" + std::to_string(page.number) + ",\"section\":";
        appendJsonString(line, section.name);
        line += ",\"name\":";
        appendJsonString(line, control.name);
        line += ",\"x\":" + std::to_string(item.x) + ",\"y\":" + std::to_string(item.y) +
            ",\"w\":" + std::to_string(item.w) + ",\"h\":" + std::to_string(item.h);
        // Values at their defaults are left out: readers should take a missing align as left and a
        // missing narrowPermille as 1000.
        if (item.align != Alignment::Left)
            line += item.align == Alignment::Right ? ",\"align\":\"right\"" : ",\"align\":\"centre\"";
        if (item.narrowPermille != 1000)
            line += ",\"narrowPermille\":" + std::to_string(item.narrowPermille);
        // Rectangles get neither lines nor a font.
        if (item.kind != ItemKind::Rect) {
            line += ",\"lines\":[";
            for (std::uint32_t i = 0; i < item.lineCount; ++i) {
                if (i)
                    line += ',';
                appendJsonString(line, page.lineText(item, i).toStdString());
            }
            // The control's own font, or the report font when the control sets none.
            const Font& f = controlFont(def, control);
            line += "],\"font\":{\"face\":";
            appendJsonString(line, f.face);
            line += ",\"size\":" + jsonNumber(f.size) + ",\"weight\":" + std::to_string(f.weight) +
                ",\"italic\":" + (f.italic ? "true" : "false") + ",\"underline\":" + (f.underline ? "true" : "false") +
                "}";
        }
        line += "}\n";
        out << line;
    }
}

}  // namespace porutomu::reports
