#include "reports/layout/band_layout.h"

#include <algorithm>
#include <cmath>

#include "reports/format/format.h"
#include "reports/layout/placement.h"

namespace porutomu::reports {
namespace {

// How much wider than its box a caption may be and still be drawn whole,
// narrowed to fit. The captions were set in the original face; the
// stand-in face's metrics make a few of them a few per cent wider (住所's
// "E-Mail:" is 587 twips in its 567-twip box). Breaking such a caption
// would leave "E-" alone in the box; narrowing it by a few per cent reads
// as the caption meant. A caption wider than this is laid out like any
// other text: the whole lines its box holds.
constexpr double kNarrowLimit = 1.10;

// The lines a box of `height` holds: at least one, as a box of one line's
// height is meant to show one.
int linesHeld(int height, int lineHeight) { return std::max(1, height / std::max(1, lineHeight)); }

// Words between blanks no longer than this are not shown in part.
constexpr qsizetype kShortWord = 8;

// The last line a box that cannot grow shows, where its text goes on past
// it. Japanese breaks between any two ideographs, so a date box would show
// " 1999年 9月 5日 日" with the first character of 日曜日. Where the line
// ends inside a short word written between blanks (a weekday, a given
// name), it ends at the blank before the word instead: " 1999年 9月 5日".
// A long run of Japanese keeps the characters that fit.
void endAtWord(const QString& text, LineSpan& line)
{
    const qsizetype end = line.start + line.length;
    if (line.length == 0 || end >= text.size() || text[end - 1].isSpace() || text[end].isSpace())
        return;  // at a blank or at the end
    qsizetype wordStart = end;
    while (wordStart > line.start && !text[wordStart - 1].isSpace())
        --wordStart;
    qsizetype wordEnd = end;
    while (wordEnd < text.size() && !text[wordEnd].isSpace())
        ++wordEnd;
    if (wordStart == line.start || wordEnd - wordStart > kShortWord)
        return;
    qsizetype keep = wordStart;
    while (keep > line.start && text[keep - 1].isSpace())
        --keep;
    if (keep > line.start)
        line.length = static_cast<std::int32_t>(keep - line.start);
}

const WrappedBox* findStored(const StoredLines* stored, std::size_t control)
{
    if (!stored)
        return nullptr;
    for (const WrappedBox& box : stored->boxes)
        if (box.control == control)
            return &box;
    return nullptr;
}

}  // namespace

BandLayout::BandLayout(const PreparedReport& report, FieldBinding& binding) : m_report(report), m_binding(binding)
{
    const ReportDefinition& def = report.definition();
    TextMeasurer& measurer = report.measurer();
    m_captions.resize(def.sections.size());
    m_pushedBy.resize(def.sections.size());
    m_topOrder.resize(def.sections.size());
    m_textWidths.resize(def.sections.size());
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        const std::vector<Control>& controls = def.sections[s].controls;
        const std::size_t n = controls.size();
        m_captions[s].resize(n);
        m_pushedBy[s].resize(n);
        std::vector<RowBox> row;
        row.reserve(n);
        for (const Control& ctl : controls)
            row.push_back({ctl.left, ctl.top, ctl.width, ctl.height, ctl.kind != ControlKind::Shape});
        m_textWidths[s] = textWidthsInRows(row);
        for (std::size_t c = 0; c < n; ++c) {
            const Control& ctl = controls[c];
            for (std::size_t g = 0; g < n; ++g) {
                const Control& grow = controls[g];
                if (g != c && grow.kind == ControlKind::TextBox && grow.canGrow && grow.top + grow.height <= ctl.top)
                    m_pushedBy[s][c].push_back(static_cast<std::uint16_t>(g));
            }
            m_topOrder[s].push_back(static_cast<std::uint16_t>(c));
            if (ctl.kind != ControlKind::Label)
                continue;

            const ControlStyle& st = report.style(s, c);
            Caption& caption = m_captions[s][c];
            // Up to the value or caption beside it, like a value. A caption
            // aligned right or centred stands in its whole box: none of
            // those overlaps a neighbour.
            const int width = m_textWidths[s][c];
            std::vector<LineSpan> lines;
            measurer.wrap(st.font, st.caption, width, lines);
            if (lines.size() > 1 && !st.caption.contains(u'\n')) {
                const double natural = measurer.advance(st.font, st.caption);
                if (natural <= width * kNarrowLimit) {
                    lines = {{0, static_cast<std::int32_t>(st.caption.size())}};
                    caption.narrowPermille = static_cast<std::uint16_t>(std::floor(width * 1000.0 / natural));
                }
            }
            if (lines.size() > 1 || !measurer.surelyFits(st.font, st.caption, width))
                caption.clip = caption.narrowPermille == 1000;
            const auto held = static_cast<std::size_t>(linesHeld(ctl.height, st.lineHeight));
            if (lines.size() > held) {
                lines.resize(held);
                endAtWord(st.caption, lines.back());
            }
            caption.lines = std::move(lines);
        }
        std::stable_sort(m_topOrder[s].begin(), m_topOrder[s].end(),
                         [&](std::uint16_t a, std::uint16_t b) { return controls[a].top < controls[b].top; });
    }
}

int BandLayout::lineHeight(const DisplayItem& item) const
{
    return std::max(1, m_report.style(item.section, item.control).lineHeight);
}

void BandLayout::layoutCaption(std::size_t section, std::size_t control, DisplayItem& item, LaidOutBand& out) const
{
    const Caption& caption = m_captions[section][control];
    item.kind = ItemKind::Label;
    item.align = labelAlignment(m_report.control(section, control));
    item.narrowPermille = caption.narrowPermille;
    item.clip = caption.clip;
    item.text = static_cast<std::uint32_t>(out.texts.size());
    out.texts.push_back(m_report.style(section, control).caption);  // shared, not copied
    out.lines.insert(out.lines.end(), caption.lines.begin(), caption.lines.end());
}

int BandLayout::layoutTextBox(std::size_t section, std::size_t control, QString text, const StoredLines* stored,
                              DisplayItem& item, LaidOutBand& out)
{
    const Control& ctl = m_report.control(section, control);
    const ControlStyle& st = m_report.style(section, control);
    TextMeasurer& measurer = m_report.measurer();
    item.kind = ItemKind::Text;
    // Up to the caption or value beside it (textWidthsInRows). The item
    // keeps its box's width: the lines are what ends earlier.
    const int width = m_textWidths[section][control];
    const int held = linesHeld(ctl.height, st.lineHeight);
    if (!text.isEmpty()) {
        if (const WrappedBox* box = findStored(stored, control)) {
            const auto first = stored->lines.begin() + box->firstLine;
            out.lines.insert(out.lines.end(), first, first + box->lineCount);
            item.clip = !ctl.canGrow;
        } else if (measurer.surelyFits(st.font, text, width)) {
            out.lines.push_back({0, static_cast<std::int32_t>(text.size())});
        } else {
            m_wrapped.clear();
            measurer.wrap(st.font, text, width, m_wrapped);
            // A box that cannot grow shows the lines its height holds.
            const std::size_t shown =
                ctl.canGrow ? m_wrapped.size() : std::min(m_wrapped.size(), static_cast<std::size_t>(held));
            out.lines.insert(out.lines.end(), m_wrapped.begin(),
                             m_wrapped.begin() + static_cast<std::ptrdiff_t>(shown));
            if (shown < m_wrapped.size())
                endAtWord(text, out.lines.back());
            out.shapedBoxes.push_back(static_cast<std::uint16_t>(control));
            item.clip = !ctl.canGrow;
        }
    }
    item.text = static_cast<std::uint32_t>(out.texts.size());
    out.texts.push_back(std::move(text));
    const int lines = static_cast<int>(out.lines.size() - item.firstLine);
    return ctl.canGrow && lines > held ? (lines - held) * st.lineHeight : 0;
}

void BandLayout::layout(std::size_t s, const BandRecords& records, LaidOutBand& out, const StoredLines* stored)
{
    out.section = static_cast<std::uint16_t>(s);
    out.records = records;
    out.items.clear();
    out.texts.clear();
    out.lines.clear();
    out.shapedBoxes.clear();
    if (records.child)
        (void)m_binding.resolveChildren(*records.child);  // the paginator resolved it before

    const Section& sec = m_report.section(s);
    const std::size_t n = sec.controls.size();
    m_grown.assign(n, 0);
    m_shift.assign(n, 0);
    for (std::size_t c = 0; c < n; ++c) {
        const Control& ctl = sec.controls[c];
        DisplayItem item;
        item.x = ctl.left;
        item.y = ctl.top;
        item.w = ctl.width;
        item.h = ctl.height;
        item.section = static_cast<std::uint16_t>(s);
        item.control = static_cast<std::uint16_t>(c);
        item.firstLine = static_cast<std::uint32_t>(out.lines.size());
        switch (ctl.kind) {
        case ControlKind::Shape: item.kind = ItemKind::Rect; break;
        case ControlKind::Label: layoutCaption(s, c, item, out); break;
        case ControlKind::TextBox: {
            const data::Value v = m_binding.value(m_binding.ref(s, c), records.parent, records.parentRecord,
                                                  records.child, records.childRecord);
            QString text = QString::fromStdString(shownText(v, ctl.displayFormat));
            m_grown[c] = layoutTextBox(s, c, std::move(text), stored, item, out);
            break;
        }
        }
        item.lineCount = static_cast<std::uint32_t>(out.lines.size() - item.firstLine);
        out.items.push_back(item);
    }

    // Growing boxes push down everything that lies wholly below them.
    int extra = 0;
    for (const std::uint16_t c : m_topOrder[s]) {
        for (const std::uint16_t g : m_pushedBy[s][c])
            m_shift[c] = std::max(m_shift[c], m_shift[g] + m_grown[g]);
        extra = std::max(extra, m_shift[c] + m_grown[c]);
    }
    for (std::size_t c = 0; c < n; ++c) {
        out.items[c].y += m_shift[c];
        out.items[c].h += m_grown[c];
    }
    out.height = sec.height + extra;
}

std::vector<int> BandLayout::cutPositions(const LaidOutBand& band) const
{
    std::vector<CutItem> items;
    items.reserve(band.items.size());
    for (const DisplayItem& item : band.items) {
        CutItem cut{item.y, item.y + item.h, 0, 0};
        if (item.kind == ItemKind::Text && m_report.control(item.section, item.control).canGrow) {
            cut.lineHeight = lineHeight(item);
            cut.lineCount = static_cast<int>(item.lineCount);
        }
        items.push_back(cut);
    }
    return reports::cutPositions(items, band.height);
}

void BandLayout::place(const LaidOutBand& band, int atY, int bottom, DisplayPage& page) const
{
    const int left = m_report.definition().leftMargin;
    for (const DisplayItem& src : band.items) {
        DisplayItem item = src;
        std::uint32_t count = src.lineCount;
        if (src.y + src.h > bottom) {
            if (src.kind != ItemKind::Text || src.y >= bottom)
                continue;
            const int fits = (bottom - src.y) / lineHeight(src);
            count = std::min(src.lineCount, static_cast<std::uint32_t>(fits));
            if (count == 0)
                continue;
            item.h = bottom - src.y;
        }
        item.x += left;
        item.y += atY;
        if (src.kind == ItemKind::Rect) {
            item.text = 0;
        } else {
            item.text = static_cast<std::uint32_t>(page.texts.size());
            page.texts.push_back(band.texts[src.text]);
        }
        item.firstLine = static_cast<std::uint32_t>(page.lines.size());
        item.lineCount = count;
        page.lines.insert(page.lines.end(), band.lines.begin() + src.firstLine,
                          band.lines.begin() + src.firstLine + count);
        page.items.push_back(item);
    }
}

LaidOutBand BandLayout::restBelow(const LaidOutBand& band, int cut) const
{
    LaidOutBand rest;
    rest.section = band.section;
    rest.records = band.records;
    rest.height = band.height - cut;
    rest.texts = band.texts;
    rest.lines = band.lines;
    for (const DisplayItem& src : band.items) {
        const int bottom = src.y + src.h;
        if (bottom <= cut && !(src.h == 0 && src.y == cut))
            continue;  // wholly above
        DisplayItem item = src;
        if (src.y < cut) {
            if (src.kind != ItemKind::Text)
                continue;  // only in a band cut off at a page's foot
            const auto done = std::min(src.lineCount, static_cast<std::uint32_t>((cut - src.y) / lineHeight(src)));
            item.firstLine += done;
            item.lineCount -= done;
            if (item.lineCount == 0)
                continue;
            item.y = 0;
            item.h = bottom - cut;
        } else {
            item.y -= cut;
        }
        rest.items.push_back(item);
    }
    return rest;
}

}  // namespace porutomu::reports
