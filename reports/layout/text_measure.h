// The one text-measuring service of the reports: screen, printer, PDF and
// PNG all use the lines it makes, so no painter wraps again.
//
// Fonts are measured at one point = 20 units, so every width and height is
// in twips whatever the output device.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "reports/model/model.h"

namespace porutomu::reports {

// A line of a laid-out text: a range of the text's UTF-16 code units.
struct LineSpan {
    std::int32_t start = 0;
    std::int32_t length = 0;
};

class TextMeasurer {
public:
    TextMeasurer() = default;
    TextMeasurer(const TextMeasurer&) = delete;
    TextMeasurer& operator=(const TextMeasurer&) = delete;

    // Registers a font (once per distinct font) and returns its id.
    int fontId(const Font& font);
    const QFont& qfont(int id) const { return m_fonts[static_cast<std::size_t>(id)].font; }
    double ascent(int id) const { return m_fonts[static_cast<std::size_t>(id)].ascent; }
    int lineHeight(int id) const { return m_fonts[static_cast<std::size_t>(id)].lineHeight; }

    // True when `text` certainly fits on one line of `width`: the sum of
    // its characters' advances, each measured once per font, with a margin
    // for kerning; no shaping. False means "maybe not".
    bool surelyFits(int id, const QString& text, int width) const;

    // The width of `text` set on one line, shaped.
    double advance(int id, const QString& text) const;

    // Appends the lines of `text` wrapped at `width` to `out`: at word
    // boundaries and by the Japanese line rules (line_breaks.h), anywhere
    // only inside a token wider than the box; line feeds always break.
    // Empty text has no lines. Each distinct text is shaped once per font
    // and width. A text longer than the piece length is shaped a run of
    // paragraphs at a time, with the same lines, so that a memo of many
    // megabytes needs no layout of its whole length. Throws std::bad_alloc
    // when Qt could not allocate the layout (it then lays out nothing).
    void wrap(int id, const QString& text, int width, std::vector<LineSpan>& out);

    // Sets the piece length (UTF-16 code units): from it on a text is shaped
    // in pieces, and to it a piece grows before it is cut at the next
    // paragraph that may start one. Small values are for tests.
    void setPieceLength(qsizetype length) { m_pieceLength = std::max<qsizetype>(1, length); }

    // The lines wrap makes, from one layout of the whole text, uncached:
    // the plain path the pieces are checked against.
    void wrapInOneLayout(int id, const QString& text, int width, std::vector<LineSpan>& out);

    // How many texts needed real shaping (cache misses), for benchmarks.
    std::size_t shapedCount() const { return m_shaped; }
    // How many QTextLayouts that shaping took (pieces of long texts count
    // one each), for tests and benchmarks.
    std::size_t layoutCount() const { return m_layouts; }

    // The font size in twips-as-pixels for a point size.
    static int pixelSizeFor(double points);

private:
    struct FontEntry {
        Font key;
        QFont font;
        double ascent = 0;
        int lineHeight = 0;
        std::unique_ptr<QFontMetricsF> metrics;
        // Advance of each BMP character, measured on first use (< 0: not yet).
        std::vector<float> advances;
    };
    struct CacheKey {
        int font;
        int width;
        QString text;
        friend bool operator==(const CacheKey& a, const CacheKey& b)
        {
            return a.font == b.font && a.width == b.width && a.text == b.text;
        }
    };
    friend size_t qHash(const CacheKey& k, size_t seed) noexcept { return qHashMulti(seed, k.font, k.width, k.text); }

    void shape(const FontEntry& f, const QString& text, int width, std::vector<LineSpan>& out);
    // Lays out laid[from, to) in one QTextLayout, appending its lines as
    // ranges of `laid`; `lastPiece` false drops the empty line after the
    // piece's closing line separator, which the next piece starts instead.
    void shapePiece(const FontEntry& f, const QString& laid, qsizetype from, qsizetype to, bool lastPiece, int width,
                    std::vector<LineSpan>& out);

    mutable std::vector<FontEntry> m_fonts;  // advances fill in lazily
    QHash<CacheKey, std::vector<LineSpan>> m_cache;
    std::size_t m_shaped = 0;
    std::size_t m_layouts = 0;
    qsizetype m_pieceLength = 16384;
};

}  // namespace porutomu::reports
