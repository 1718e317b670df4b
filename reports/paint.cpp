/*
 * Draws laid-out pages, measured in twips, onto a QPainter. paint fills the paper white, outlines
 * rectangles and draws each text item line by line; paintAt first scales twips to device dots.
 * drawLine keeps shaped glyph runs per style and text across calls, so a painter reused page after
 * page reuses recurring labels and values.
 */
#include "reports/paint.h"

#include <QFontMetricsF>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

namespace porutomu::reports {
namespace {

// A shape's outline: one pixel at 96 dpi.
constexpr double kOutlineWidth = 15.0;

}  // namespace

void PagePainter::paint(QPainter& p, const DisplayPage& page) const
{
    p.save();
    p.fillRect(QRectF(0, 0, page.width, page.height), Qt::white);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    const QFont* current = nullptr;
    for (const DisplayItem& item : page.items) {
        if (item.kind == ItemKind::Rect) {
            p.setPen(QPen(Qt::black, kOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            // At 1440 twips to the inch, one 96 dpi pixel is 15 twips. The path runs half a pen
            // width inside the item, so the stroke stays within its box: x 0, w 1000 strokes 7.5
            // to 992.5, inking 0 to 1000.
            const double inset = kOutlineWidth / 2;
            p.drawRect(QRectF(item.x + inset, item.y + inset, item.w - kOutlineWidth, item.h - kOutlineWidth));
            p.setPen(QPen(Qt::black, 0));
            continue;
        }
        if (item.lineCount == 0)
            continue;
        const ControlStyle& style = m_report.style(item.section, item.control);
        if (current != &style.qfont) {
            p.setFont(style.qfont);
            current = &style.qfont;
        }
        if (item.clip) {
            p.save();
            p.setClipRect(QRectF(item.x, item.y, item.w, item.h), Qt::IntersectClip);
        }
        const bool label = item.kind == ItemKind::Label;
        for (std::uint32_t i = 0; i < item.lineCount; ++i) {
            // With y 1000, line height 300 and ascent 240, the second line (i 1) has its baseline
            // at 1540.
            const double baseline = item.y + static_cast<double>(i) * style.lineHeight + style.ascent;
            const QString line = page.lineText(item, i);
            if (item.align == Alignment::Left && item.narrowPermille == 1000) {
                drawLine(p, style, label, QPointF(item.x, baseline), line);
                continue;
            }
            // Aligned or narrowed captions: rare, measured here.
            const double left = item.align == Alignment::Left
                ? item.x
                : drawnLineLeft(item, QFontMetricsF(style.qfont).horizontalAdvance(line));
            p.save();
            p.translate(left, baseline);
            p.scale(item.narrowPermille / 1000.0, 1.0);
            drawLine(p, style, label, QPointF(0, 0), line);
            p.restore();
        }
        if (item.clip) {
            p.restore();
            current = nullptr;  // restore() may have brought back another font
        }
    }
    p.restore();
}

void PagePainter::drawLine(QPainter& p, const ControlStyle& style, bool label, QPointF baseline,
                           const QString& text) const
{
    if (text.isEmpty())
        return;
    // At the limit the cache is emptied whole, not trimmed, and refills from the texts drawn next.
    if (m_shaped.size() >= kMaxShaped)
        m_shaped.clear();
    Shaped& s = m_shaped[ShapedKey{&style, text}];
    // A value seen once may never come again: it is drawn as it is. A label,
    // or a value seen before, is shaped once and kept.
    if (!s.shaped && (label || ++s.seen >= 2)) {
        QTextLayout layout(text, style.qfont);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        s.shaped = true;
        if (line.isValid()) {
            s.ascent = line.ascent();
            s.runs = layout.glyphRuns();
        }
        ++m_shapedCount;
    }
    // A layout with no valid line still counts as shaped but has no runs, so it falls back to
    // drawText without being laid out again.
    if (!s.shaped || s.runs.isEmpty()) {
        p.drawText(baseline, text);
        return;
    }
    // The runs' positions are relative to the line's top, where the layout puts the baseline at
    // its ascent, so the origin moves up by that much.
    const QPointF topLeft(baseline.x(), baseline.y() - s.ascent);
    for (const QGlyphRun& run : s.runs)
        p.drawGlyphRun(topLeft, run);
}

void PagePainter::paintAt(QPainter& p, const DisplayPage& page, QPointF origin, double dpiX, double dpiY) const
{
    p.save();
    p.translate(origin);
    // At 150 dpi the scale is 150/1440, about 0.104, so the A4 width of 11906 twips becomes about
    // 1240 dots.
    p.scale(dpiX / 1440.0, dpiY / 1440.0);
    paint(p, page);
    p.restore();
}

}  // namespace porutomu::reports
