/*
 * Draws laid-out pages, measured in twips, onto a QPainter, with glyphs from each style's own font
 * or from a per-style PDF copy chosen at construction. paint walks the items and sends each text
 * line to drawLine. drawLine shapes and keeps recurring texts, then adds a synthetic bold pass and
 * underline or strike-out bars. Both glyphFont's map and the shaping cache change inside const
 * calls, so one painter serves one thread at a time.
 */
#include "reports/paint/paint.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>

#include "fonts/pdf_text_fonts.h"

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
    // Qt's PDF engine (printers included) draws a made-up bold itself.
    const bool deviceEmboldens = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Pdf;
    for (const DisplayItem& item : page.items) {
        if (item.kind == ItemKind::Rect) {
            p.setPen(QPen(Qt::black, kOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            const double inset = kOutlineWidth / 2;
            p.drawRect(QRectF(item.x + inset, item.y + inset, item.w - kOutlineWidth, item.h - kOutlineWidth));
            p.setPen(QPen(Qt::black, 0));
            continue;
        }
        if (item.lineCount == 0)
            continue;
        const ControlStyle& style = m_report.style(item.section, item.control);
        // The address of the returned font is stable for the painter's life, which the pointer
        // comparison below relies on.
        const QFont& font = glyphFont(style);
        if (current != &font) {
            p.setFont(font);
            current = &font;
        }
        if (item.clip) {
            p.save();
            p.setClipRect(QRectF(item.x, item.y, item.w, item.h), Qt::IntersectClip);
        }
        const bool label = item.kind == ItemKind::Label;
        for (std::uint32_t i = 0; i < item.lineCount; ++i) {
            const double baseline = item.y + static_cast<double>(i) * style.lineHeight + style.ascent;
            const QString line = page.lineText(item, i);
            if (item.align == Alignment::Left && item.narrowPermille == 1000) {
                drawLine(p, style, font, label, deviceEmboldens, QPointF(item.x, baseline), line);
                continue;
            }
            // Aligned or narrowed captions: rare, measured here.
            const double left = item.align == Alignment::Left
                ? item.x
                : drawnLineLeft(item, QFontMetricsF(style.qfont).horizontalAdvance(line));
            p.save();
            p.translate(left, baseline);
            p.scale(item.narrowPermille / 1000.0, 1.0);
            drawLine(p, style, font, label, deviceEmboldens, QPointF(0, 0), line);
            p.restore();
        }
        if (item.clip) {
            p.restore();
            current = nullptr;  // restore() may have brought back another font
        }
    }
    p.restore();
}

const QFont& PagePainter::glyphFont(const ControlStyle& style) const
{
    if (m_fonts == TextFonts::AsStyled)
        return style.glyphFont;
    auto it = m_pdfFonts.find(&style);
    if (it == m_pdfFonts.end())
        it = m_pdfFonts.emplace(&style, fonts::pdfTextFont(style.glyphFont)).first;
    return it->second;
}

void PagePainter::drawLine(QPainter& p, const ControlStyle& style, const QFont& font, bool label, bool deviceEmboldens,
                           QPointF baseline, const QString& text) const
{
    if (text.isEmpty())
        return;
    if (m_shaped.size() >= kMaxShaped)
        m_shaped.clear();
    const TextDecoration& decoration = style.decoration;
    Shaped& s = m_shaped[ShapedKey{&style, text}];
    // A value seen once may never come again: it is drawn as it is. A label,
    // a value seen before, or a text whose lines need its width, is shaped
    // once and kept.
    if (!s.shaped && (label || decoration.hasLines() || ++s.seen >= 2)) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        s.shaped = true;
        if (line.isValid()) {
            s.ascent = line.ascent();
            // The advance of the whole unwrapped line. It stays 0 if the layout made no valid
            // line, and then no bars are drawn.
            s.width = line.horizontalAdvance();
            s.runs = layout.glyphRuns();
        }
        ++m_shapedCount;
    }
    const auto drawGlyphs = [&](QPointF at) {
        if (!s.shaped || s.runs.isEmpty()) {
            p.drawText(at, text);
            return;
        }
        const QPointF topLeft(at.x(), at.y() - s.ascent);
        for (const QGlyphRun& run : s.runs)
            p.drawGlyphRun(topLeft, run);
    };
    drawGlyphs(baseline);
    // Made-up bold as Qt's PDF engine makes it: the glyphs once more, half a
    // line width to the right.
    if (decoration.syntheticBold && !deviceEmboldens)
        drawGlyphs(baseline + QPointF(decoration.lineWidth / 2, 0));
    if (!decoration.hasLines() || s.width <= 0)
        return;
    // Each bar is centred on its offset from the baseline. With lineWidth 20, half is 10, so an
    // underline at offset 60 fills from baseline+50 to baseline+70, spanning the text's shaped
    // width.
    const double half = decoration.lineWidth / 2;
    if (decoration.underline)
        p.fillRect(
            QRectF(baseline.x(), baseline.y() + decoration.underlineOffset - half, s.width, decoration.lineWidth),
            Qt::black);
    if (decoration.strikeOut)
        p.fillRect(
            QRectF(baseline.x(), baseline.y() - decoration.strikeOutOffset - half, s.width, decoration.lineWidth),
            Qt::black);
}

void PagePainter::paintAt(QPainter& p, const DisplayPage& page, QPointF origin, double dpiX, double dpiY) const
{
    p.save();
    p.translate(origin);
    // One twip becomes dpi/1440 device units, so the whole page maps onto the device in one
    // transform.
    p.scale(dpiX / 1440.0, dpiY / 1440.0);
    paint(p, page);
    p.restore();
}

}  // namespace porutomu::reports
