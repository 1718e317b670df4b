#include "reports/layout/text_measure.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>
#include <new>
#include <optional>

#include "reports/layout/line_breaks.h"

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

// Long texts are laid out a run of paragraphs at a time: QTextLayout keeps
// glyphs and attributes for every character of its text, hundreds of bytes
// each, and a memo may hold millions of characters. A piece gives the same
// lines as the whole text only where nothing Qt works out from the text
// before a paragraph reaches into it, which is what the tests below make
// sure of (checked against Qt 6's QTextEngine and QUnicodeTools):
//  - bidi levels: all 0, as the whole text has no right-to-left character
//    and no bidi control (plainLeftToRight);
//  - script items: a line separator ends an item and the next character
//    starts a fresh one (so the 4096-character item splits count from the
//    same place), and the paragraph's first script is the one the run
//    before it has, or begins with its first character (mayStartPiece);
//  - break attributes: after a line separator only the number-expression
//    state of the line breaker (Unicode LB25) remains, and a paragraph that
//    ends in an ideograph, kana or Latin letter (then perhaps 、。」』）)
//    has reset it.
// Shaping itself sees one item at a time, and a line reads only its own
// characters and the break after it.

bool plainLeftToRight(const QString& laid)
{
    if (laid.isRightToLeft())
        return false;
    for (const QChar c : laid) {
        if (c.unicode() < 0x590)
            continue;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAN:
        case QChar::DirAL:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return false;
        default: break;
        }
    }
    return true;
}

// An ideograph, kana or Latin letter: after one the line breaker tracks no
// number expression, and its script needs no dictionary breaking.
bool resetsBreaker(char16_t c)
{
    return (c >= u'\u4E00' && c <= u'\u9FA5') || (c >= u'\u3041' && c <= u'\u3096') ||
        (c >= u'\u30A1' && c <= u'\u30FA') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// After these the line breaker passes over the next character's class.
bool breakerSkipsAfter(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u200D' || c == u'\u2028' ||
        c == u'\u2029';
}

// Closing punctuation (line break class CL): after a letter it keeps the
// breaker's state reset.
bool closesSentence(char16_t c) { return c == u'、' || c == u'。' || c == u'」' || c == u'』' || c == u'）'; }

// Whether a piece may start at `s` (see above): right after a line
// separator, before a character that is not one.
bool mayStartPiece(const QString& laid, qsizetype s)
{
    if (s < 3 || s >= laid.size() || laid[s - 1] != QChar::LineSeparator || laid[s] == QChar::LineSeparator)
        return false;
    // The last character of the paragraphs before; empty ones between
    // change nothing Qt carries over.
    qsizetype last = s - 2;
    while (last > 0 && laid[last] == QChar::LineSeparator)
        --last;
    if (closesSentence(laid[last].unicode()))
        --last;
    if (last < 1 || !resetsBreaker(laid[last].unicode()) || breakerSkipsAfter(laid[last - 1].unicode()))
        return false;
    // Qt gives leading Common characters (、「　, digits) the script of the
    // run before them, and a piece the script of the first letter after.
    const QChar::Script before = QChar::script(laid[last].unicode());
    for (qsizetype i = s; i < laid.size() && laid[i] != QChar::LineSeparator;) {
        char32_t c = laid[i].unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < laid.size() && laid[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(laid[i].unicode(), laid[i + 1].unicode());
            units = 2;
        }
        const QChar::Script script = QChar::script(c);
        if (script > QChar::Script_Common)
            return script == before || (i == s && !QChar::isMark(c));
        i += units;
    }
    return false;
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

void TextMeasurer::wrapInOneLayout(int id, const QString& text, int width, std::vector<LineSpan>& out)
{
    if (!text.isEmpty())
        shape(m_fonts[static_cast<std::size_t>(id)], text, width, out);
}

void TextMeasurer::shape(const FontEntry& f, const QString& text, int width, std::vector<LineSpan>& out)
{
    // QTextLayout breaks lines at U+2028; the swap keeps every index.
    QString laid = text;
    laid.replace(QChar(u'\n'), QChar::LineSeparator);
    const std::size_t first = out.size();
    try {
        if (laid.size() <= m_pieceLength || !plainLeftToRight(laid)) {
            shapePiece(f, laid, 0, laid.size(), true, width, out);
        } else {
            qsizetype from = 0;
            for (qsizetype s = m_pieceLength; s < laid.size(); ++s) {
                if (s - from < m_pieceLength || !mayStartPiece(laid, s))
                    continue;
                shapePiece(f, laid, from, s, false, width, out);
                from = s;
            }
            shapePiece(f, laid, from, laid.size(), true, width, out);
        }
    } catch (...) {
        out.resize(first);
        throw;
    }
    for (std::size_t i = first; i < out.size(); ++i) {
        LineSpan& line = out[i];
        if (line.length > 0 && text[line.start + line.length - 1] == u'\n')
            --line.length;  // the break itself is not drawn
    }
    // A text ending in a line feed has an empty last line; keep it, it is
    // part of what the user typed.
}

void TextMeasurer::shapePiece(const FontEntry& f, const QString& laid, qsizetype from, qsizetype to, bool lastPiece,
                              int width, std::vector<LineSpan>& out)
{
    const bool whole = from == 0 && to == laid.size();
    const QString piece = whole ? laid : laid.mid(from, to - from);
    QTextLayout layout(piece, f.font);
    ++m_layouts;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // What the whole text resolves to (plainLeftToRight), which a piece
    // alone might not: one starting with a right-to-left letter outside
    // the BMP would read as right to left.
    if (!whole)
        option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    // Made only for a text whose line the Japanese rules move.
    std::optional<QTextBoundaryFinder> breaks;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        keepLineRules(piece, line, breaks);
    }
    layout.endLayout();
    int lines = layout.lineCount();
    // After the closing separator Qt makes an empty line; the next piece's
    // first line is the one the whole text has there.
    if (!lastPiece && lines > 0 && layout.lineAt(lines - 1).textLength() == 0)
        --lines;
    // Where Qt could not allocate its arrays it lays out nothing, or stops
    // early: the lines must cover the piece end to end.
    qsizetype covered = 0;
    for (int i = 0; i < lines; ++i) {
        const QTextLine line = layout.lineAt(i);
        if (line.textStart() != covered)
            throw std::bad_alloc();
        covered += line.textLength();
        out.push_back(
            {static_cast<std::int32_t>(from + line.textStart()), static_cast<std::int32_t>(line.textLength())});
    }
    if (covered != piece.size())
        throw std::bad_alloc();
}

}  // namespace porutomu::reports
