#include "reports/layout/text_search.h"

namespace porutomu::reports {
namespace {

// True when `c` joins the character before it: a combining mark (the
// voiced sound marks included) or a half-width voiced sound mark, which
// NFKC turns into a combining one.
bool joinsPrevious(char32_t c)
{
    if (c == 0xFF9E || c == 0xFF9F)
        return true;
    const auto cat = QChar::category(c);
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing;
}

// The code point at `i` and its length in code units.
char32_t codePointAt(const QString& s, int i, int& units)
{
    const QChar c = s[i];
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    units = 1;
    return c.unicode();
}

}  // namespace

FoldedText foldForSearch(const QString& text)
{
    FoldedText out;
    out.text.reserve(text.size());
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        const int start = i;
        int units = 0;
        codePointAt(text, i, units);
        i += units;
        while (i < n && joinsPrevious(codePointAt(text, i, units)))
            i += units;
        const QString folded = text.mid(start, i - start).normalized(QString::NormalizationForm_KC).toCaseFolded();
        out.text += folded;
        out.from.insert(out.from.end(), static_cast<std::size_t>(folded.size()), start);
        out.to.insert(out.to.end(), static_cast<std::size_t>(folded.size()), i);
    }
    return out;
}

SearchPattern::SearchPattern(const QString& pattern) : m_text(pattern), m_folded(foldForSearch(pattern).text) {}

std::vector<TextHit> SearchPattern::findIn(const QString& text) const
{
    std::vector<TextHit> hits;
    if (m_folded.isEmpty() || text.isEmpty())
        return hits;
    const FoldedText f = foldForSearch(text);
    qsizetype at = 0;
    while ((at = f.text.indexOf(m_folded, at)) >= 0) {
        const auto first = static_cast<std::size_t>(at);
        const auto last = static_cast<std::size_t>(at + m_folded.size() - 1);
        const int start = f.from[first];
        const int end = f.to[last];
        // A match that starts or ends inside a folded cluster (株 inside ㈱,
        // which folds to "(株)") covers the whole original cluster; two hits
        // never share one.
        if (hits.empty() || start >= hits.back().start + hits.back().length)
            hits.push_back({start, end - start});
        at += m_folded.size();
    }
    return hits;
}

std::vector<PageHit> findInPage(const DisplayPage& page, const SearchPattern& pattern)
{
    std::vector<PageHit> hits;
    if (pattern.empty())
        return hits;
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const DisplayItem& item = page.items[i];
        if (item.kind == ItemKind::Rect)
            continue;
        for (std::uint32_t line = 0; line < item.lineCount; ++line)
            for (const TextHit& h : pattern.findIn(page.lineText(item, line)))
                hits.push_back({static_cast<int>(i), static_cast<int>(line), h.start, h.length});
    }
    return hits;
}

}  // namespace porutomu::reports
