// The display list: what a laid-out page draws, in twips on the page
// (margins included). Layout makes it; the painter and the --layout writer
// read it. Texts hold their final lines, so nothing wraps again.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "reports/layout/text_measure.h"

namespace porutomu::reports {

enum class ItemKind : std::uint8_t { Label, Text, Rect };

struct DisplayItem {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;         // after growing
    std::uint16_t section = 0;  // indexes into the definition
    std::uint16_t control = 0;
    std::uint32_t text = 0;       // into DisplayPage::texts (Label, Text)
    std::uint32_t firstLine = 0;  // into DisplayPage::lines
    std::uint32_t lineCount = 0;
    ItemKind kind = ItemKind::Label;
    bool clip = false;  // the text may reach past the box: clip at its edges
    Alignment align = Alignment::Left;
    // A caption a little wider than its box is drawn narrowed to fit it:
    // its lines' widths times narrowPermille / 1000.
    std::uint16_t narrowPermille = 1000;
};

// The left edge of a line of `item` whose width in the item's font is
// `naturalWidth`, and its width as drawn.
inline double drawnLineWidth(const DisplayItem& item, double naturalWidth)
{
    return naturalWidth * item.narrowPermille / 1000.0;
}
inline double drawnLineLeft(const DisplayItem& item, double naturalWidth)
{
    const double slack = item.w - drawnLineWidth(item, naturalWidth);
    switch (item.align) {
    case Alignment::Left: break;
    case Alignment::Right: return item.x + slack;
    case Alignment::Centre: return item.x + slack / 2;
    }
    return item.x;
}

struct DisplayPage {
    int number = 0;  // from 1
    int width = 0;
    int height = 0;
    std::vector<DisplayItem> items;  // in drawing order
    std::vector<QString> texts;      // captions are shared, not copied
    std::vector<LineSpan> lines;

    QString lineText(const DisplayItem& item, std::uint32_t line) const
    {
        const LineSpan& s = lines[item.firstLine + line];
        return texts[item.text].mid(s.start, s.length);
    }
};

}  // namespace porutomu::reports
