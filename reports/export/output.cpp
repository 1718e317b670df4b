/*
 * Turns laid-out pages into the outputs' bytes: painted onto a paged device one page after another
 * (the PDF writer set up here among them), rendered as a 1-bit image per page, flattened into rows
 * of plain text, or written item by item as JSON Lines. Positions and sizes are in twips, 1440 to
 * the inch, scaled by the dots per inch each caller passes.
 */
#include "reports/export/output.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "reports/format/format.h"
#include "reports/layout/text_measure.h"
#include "reports/model/field_binding.h"
#include "reports/paint/paint.h"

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

// Whole numbers under 1e15 in size print without a fraction, 12.0 as "12"; others use 17
// significant digits, enough to read back the same double, 10.5 as "10.5".
std::string jsonNumber(double v)
{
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

PagedPainting::PagedPainting(const PreparedReport& report, QPagedPaintDevice& device, double dpiX, double dpiY,
                             TextFonts fonts)
    : m_pagePainter(report, fonts), m_device(device), m_dpiX(dpiX), m_dpiY(dpiY)
{}

// A run dropped before end() still has its painter active; ending it here releases the device.
PagedPainting::~PagedPainting()
{
    if (m_painter.isActive())
        m_painter.end();
}

data::Status PagedPainting::add(const DisplayPage& page)
{
    // The first page comes from QPainter::begin, which opens the device on its first page; each
    // later one needs newPage, and the painter stays active across them.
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
    // A range with no pages, such as a firstPage beyond the report's last, gives an error rather
    // than an empty document.
    if (m_pages == 0)
        return data::makeError(data::ErrorCode::State, "no pages in the range");
    if (m_painter.isActive() && !m_painter.end())
        return data::makeError(data::ErrorCode::Io, "cannot finish the last page");
    return {};
}

std::unique_ptr<QPdfWriter> makePdfWriter(const PreparedReport& report, QIODevice& device)
{
    // The writer writes into `device` without owning it, so the device has to outlive the writer.
    auto writer = std::make_unique<QPdfWriter>(&device);
    // One device unit = one twip: the display list draws as it is.
    writer->setResolution(1440);
    // Every page is A4 portrait with no margins, so twip 0,0 is the paper's corner, as
    // PagedPainting::add expects.
    writer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer->setTitle(QString::fromStdString(report.definition().name));
    writer->setCreator(QStringLiteral("ぽるとむデータベースレポート"));
    return writer;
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
    const int h = static_cast<int>(std::lround(page.height * dpi / 1440.0));
    QImage image(w, h, QImage::Format_Grayscale8);
    // Dots per metre from dots per inch: 150/0.0254 = 5905.5, rounded to 5906.
    image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        painter.paintAt(p, page, QPointF(0, 0), dpi, dpi);
    }
    // ThresholdDither with MonoOnly makes each pixel plainly black or white by the threshold, with
    // no dithering pattern.
    return image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither | Qt::MonoOnly);
}

std::vector<QString> textRows(std::vector<PlacedLine> lines)
{
    // Sorting by top, then left, is what lets the overlap loop below stop at the first line that
    // starts below the current one.
    std::stable_sort(lines.begin(), lines.end(), [](const PlacedLine& a, const PlacedLine& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // Rows are the groups of lines linked by a large enough overlap: a
    // union-find over the pairs that can overlap at all (in top order, a
    // line meets only those that start before it ends).
    std::vector<std::size_t> parent(lines.size());
    for (std::size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    const auto root = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PlacedLine& a = lines[i];
        // Example: A at 0..200 and B at 100..300 overlap by 100, half of the shorter 200, so they
        // join; C at 150..400 overlaps A by only 50 but B by 150, and joins the same row through
        // B.
        for (std::size_t j = i + 1; j < lines.size() && lines[j].top < a.bottom; ++j) {
            const PlacedLine& b = lines[j];
            // After the sort b.top is at least a.top, so the smaller bottom minus b.top is the
            // overlap.
            const long overlap = static_cast<long>(std::min(a.bottom, b.bottom)) - b.top;
            const long shorter = std::min(static_cast<long>(a.bottom) - a.top, static_cast<long>(b.bottom) - b.top);
            if (overlap > 0 && 2 * overlap >= shorter)
                parent[root(j)] = root(i);
        }
    }
    // Each row starts where its first line (in top order) does.
    std::vector<std::vector<std::size_t>> rows;
    // Rows get numbers in the order their first line appears, so they come out top to bottom.
    std::vector<std::size_t> rowOfRoot(lines.size(), SIZE_MAX);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t& row = rowOfRoot[root(i)];
        if (row == SIZE_MAX) {
            row = rows.size();
            rows.emplace_back();
        }
        rows[row].push_back(i);
    }
    std::vector<QString> texts;
    texts.reserve(rows.size());
    for (auto& row : rows) {
        // Within a row, left to right; lines at the same left keep top order.
        std::stable_sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) {
            return lines[a].left != lines[b].left ? lines[a].left < lines[b].left : lines[a].top < lines[b].top;
        });
        QString text;
        for (const std::size_t i : row) {
            // Blank lines add no separator; a row of only blank lines still gives an empty text,
            // which becomes an empty line of output.
            if (lines[i].text.trimmed().isEmpty())
                continue;
            if (!text.isEmpty())
                text += QStringLiteral("  ");
            text += lines[i].text;
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

void writePageText(std::ostream& out, const PreparedReport& report, const DisplayPage& page)
{
    std::vector<PlacedLine> lines;
    for (const DisplayItem& item : page.items) {
        if (item.kind == ItemKind::Rect || item.lineCount == 0)
            continue;
        const int height = report.style(item.section, item.control).lineHeight;
        // Each text line gets its own band: line i of an item sits i style line heights below the
        // item's y.
        for (std::uint32_t i = 0; i < item.lineCount; ++i) {
            const int top = item.y + static_cast<int>(i) * height;
            lines.push_back({top, top + height, item.x, page.lineText(item, i)});
        }
    }
    std::string text;
    for (const QString& row : textRows(std::move(lines))) {
        text += row.toStdString();
        text += '\n';
    }
    out << text;
}

void writeLayoutJson(std::ostream& out, const PreparedReport& report, const DisplayPage& page)
{
    std::string line;
    // A page record first, then one record per item, each a single line ending in a newline.
    line = "{\"kind\":\"page\",\"page\":" + std::to_string(page.number) + ",\"w\":" + std::to_string(page.width) +
        ",\"h\":" + std::to_string(page.height) + "}\n";
    out << line;
    const ReportDefinition& def = report.definition();
    for (const DisplayItem& item : page.items) {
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
        // Left alignment and a narrowPermille of 1000 are left out; any alignment other than Left
        // or Right is written as centre.
        if (item.align != Alignment::Left)
            line += item.align == Alignment::Right ? ",\"align\":\"right\"" : ",\"align\":\"centre\"";
        if (item.narrowPermille != 1000)
            line += ",\"narrowPermille\":" + std::to_string(item.narrowPermille);
        if (item.kind != ItemKind::Rect) {
            line += ",\"lines\":[";
            for (std::uint32_t i = 0; i < item.lineCount; ++i) {
                if (i)
                    line += ',';
                appendJsonString(line, page.lineText(item, i).toStdString());
            }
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
