#include "reports/text_measure.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <optional>

#include "reports/line_breaks.h"

namespace porutomu::reports {
namespace {

// Repeated texts are what the cache is for; distinct long texts (memos)
// would only fill it, so it stays small and starts again when full.
constexpr qsizetype kCacheLimit = 8192;

// Shaping may kern a text a little wider than its advances add up to.
constexpr double kKerningMargin = 1.02;

// Ends `line` earlier where its break breaks a Japanese line rule
// (line_breaks.h). `laid`: the text as laid out; `breaks`: the breaker's own
// break places, found on first use.
void keepLineRules(const QString& laid, QTextLine& line, std::optional<QTextBoundaryFinder>& breaks)
{
    const std::u16string_view text(QStringView(laid).utf16(), static_cast<std::size_t>(laid.size()));
    const qsizetype start = line.textStart();
    qsizetype end = start + line.textLength();
    // Ended by a line feed, at the text's end, or where the rules allow.
    while (end < laid.size() && laid[end - 1] != QChar::LineSeparator &&
           !lineMayBreakBefore(text, static_cast<std::size_t>(end))) {
        if (!breaks)
            breaks.emplace(QTextBoundaryFinder::Line, laid);
        // The breaker broke inside a token wider than the line (an address,
        // a long number): any place the rules allow in it will do. Elsewhere
        // the place must be one of the breaker's too, or words would break.
        breaks->setPosition(end);
        const bool insideToken = !breaks->isAtBoundary();
        qsizetype to = end - 1;
        for (; to > start; --to) {
            if (!lineMayBreakBefore(text, static_cast<std::size_t>(to)))
                continue;
            breaks->setPosition(to);
            if (insideToken || breaks->isAtBoundary())
                break;
        }
        if (to == start)
            return;  // none in this line (a run of letters longer than it): the breaker's break stands
        // Laid out again just wide enough for the text up to there.
        const qreal upTo = line.cursorToX(static_cast<int>(to)) - line.cursorToX(static_cast<int>(start));
        line.setLineWidth(upTo + 1);
        const qsizetype shorter = start + line.textLength();
        if (shorter >= end || shorter <= start)
            return;  // the breaker would not end the line earlier
        end = shorter;
    }
}

}  // namespace

int TextMeasurer::pixelSizeFor(double points) { return std::max(1, static_cast<int>(std::lround(points * 20.0))); }

int TextMeasurer::fontId(const Font& font)
{
    for (std::size_t i = 0; i < m_fonts.size(); ++i)
        if (m_fonts[i].key == font)
            return static_cast<int>(i);

    FontEntry e;
    e.key = font;
    e.font.setFamily(QString::fromStdString(font.face));
    e.font.setPixelSize(pixelSizeFor(font.size));
    e.font.setWeight(static_cast<QFont::Weight>(std::clamp(font.weight, 1, 1000)));
    e.font.setItalic(font.italic);
    e.font.setUnderline(font.underline);
    e.font.setStrikeOut(font.strikethrough);
    // Outlines without hinting: the same advances at every device size.
    e.font.setHintingPreference(QFont::PreferNoHinting);
    e.font.setStyleStrategy(QFont::PreferOutline);

    e.metrics = std::make_unique<QFontMetricsF>(e.font);
    e.ascent = e.metrics->ascent();
    e.lineHeight = static_cast<int>(std::ceil(e.metrics->lineSpacing()));
    e.advances.assign(0x10000, -1.0f);
    m_fonts.push_back(std::move(e));
    return static_cast<int>(m_fonts.size() - 1);
}

bool TextMeasurer::surelyFits(int id, const QString& text, int width) const
{
    FontEntry& f = m_fonts[static_cast<std::size_t>(id)];
    const double limit = width / kKerningMargin;
    double sum = 0;
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // Line feeds, controls, surrogates and combining marks: shape.
        if (c < 0x20 || qc.isSurrogate() || qc.isMark())
            return false;
        float& advance = f.advances[c];
        if (advance < 0)
            advance = static_cast<float>(f.metrics->horizontalAdvance(qc));
        sum += advance;
        if (sum > limit)
            return false;
    }
    return true;
}

double TextMeasurer::advance(int id, const QString& text) const
{
    return m_fonts[static_cast<std::size_t>(id)].metrics->horizontalAdvance(text);
}

void TextMeasurer::wrap(int id, const QString& text, int width, std::vector<LineSpan>& out)
{
    if (text.isEmpty())
        return;
    if (surelyFits(id, text, width)) {
        out.push_back({0, static_cast<std::int32_t>(text.size())});
        return;
    }
    CacheKey key{id, width, text};
    if (auto it = m_cache.constFind(key); it != m_cache.constEnd()) {
        out.insert(out.end(), it->begin(), it->end());
        return;
    }
    std::vector<LineSpan> lines;
    shape(m_fonts[static_cast<std::size_t>(id)], text, width, lines);
    ++m_shaped;
    out.insert(out.end(), lines.begin(), lines.end());
    if (m_cache.size() >= kCacheLimit)
        m_cache.clear();
    m_cache.emplace(std::move(key), std::move(lines));
}

void TextMeasurer::shape(const FontEntry& f, const QString& text, int width, std::vector<LineSpan>& out)
{
    // QTextLayout breaks lines at U+2028; the swap keeps every index.
    QString laid = text;
    laid.replace(QChar(u'\n'), QChar::LineSeparator);
    QTextLayout layout(laid, f.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Made only for a text whose line the Japanese rules move.
    std::optional<QTextBoundaryFinder> breaks;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        keepLineRules(laid, line, breaks);
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        std::int32_t start = line.textStart();
        std::int32_t length = line.textLength();
        if (length > 0 && text[start + length - 1] == u'\n')
            --length;  // the break itself is not drawn
        out.push_back({start, length});
    }
    // A text ending in a line feed has an empty last line; keep it, it is
    // part of what the user typed.
}

}  // namespace porutomu::reports
