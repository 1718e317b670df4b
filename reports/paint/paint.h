// The one painter of the reports: draws display-list pages onto any
// QPainter (the report window, QPrinter, QPdfWriter, a PNG image).
#pragma once

#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QString>
#include <unordered_map>

#include "reports/layout/display_list.h"
#include "reports/layout/prepared_report.h"

namespace porutomu::reports {

// Which fonts the glyphs are drawn with.
enum class TextFonts {
    AsStyled,  // the styles' own
    // A PDF's: each face's copy in which every character has a glyph of its
    // own (pdf_text_fonts.h), so that the text extracts as drawn. Same
    // outlines and advances: the page looks the same.
    PdfExtractable,
};

class PagePainter {
public:
    // `report` must outlive the painter.
    explicit PagePainter(const PreparedReport& report, TextFonts fonts = TextFonts::AsStyled)
        : m_report(report), m_fonts(fonts)
    {}
    PagePainter(const PagePainter&) = delete;
    PagePainter& operator=(const PagePainter&) = delete;

    // Draws the page (white paper, then the items in order) with one unit
    // of the painter's current transform = one twip.
    void paint(QPainter& p, const DisplayPage& page) const;

    // Maps twips to a device of the given resolution (dots per inch) with
    // the page's top-left corner at `origin` (device units), then paints.
    void paintAt(QPainter& p, const DisplayPage& page, QPointF origin, double dpiX, double dpiY) const;

    // Texts shaped and kept so far (for tests and benchmarks).
    std::size_t shapedCount() const { return m_shapedCount; }

private:
    // Glyph runs of the texts drawn so far, by style and text. Labels and
    // the values that recur (keys, towns, empty-looking fields) are drawn on
    // page after page: shaped once, their glyphs are drawn as they are. A
    // painter keeps its own, so one painter is used by one thread at a time.
    struct ShapedKey {
        const ControlStyle* style;
        QString text;
        bool operator==(const ShapedKey& o) const { return style == o.style && text == o.text; }
    };
    struct ShapedKeyHash {
        std::size_t operator()(const ShapedKey& k) const
        {
            return qHash(k.text) ^ (std::hash<const void*>()(k.style) * 31);
        }
    };
    struct Shaped {
        int seen = 0;
        bool shaped = false;
        double ascent = 0;  // the glyphs' baseline below the top of their line
        double width = 0;   // the line's advance, for its decorations
        QList<QGlyphRun> runs;
    };
    // Enough for every label and the common values of a report; past it,
    // the texts start over, so the memory stays bounded on any report.
    static constexpr std::size_t kMaxShaped = 4096;

    // `deviceEmboldens`: the paint engine draws synthetic bold itself.
    void drawLine(QPainter& p, const ControlStyle& style, const QFont& font, bool label, bool deviceEmboldens,
                  QPointF baseline, const QString& text) const;
    // The font the style's glyphs are drawn with.
    const QFont& glyphFont(const ControlStyle& style) const;

    const PreparedReport& m_report;
    TextFonts m_fonts;
    mutable std::unordered_map<const ControlStyle*, QFont> m_pdfFonts;
    mutable std::unordered_map<ShapedKey, Shaped, ShapedKeyHash> m_shaped;
    mutable std::size_t m_shapedCount = 0;
};

}  // namespace porutomu::reports
