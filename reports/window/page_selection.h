// Selecting text on a laid-out page: which lines a drag covers, in reading
// order, and the text they copy as. Display list and twips only, no widget.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "reports/layout/display_list.h"

namespace porutomu::reports {

// One laid-out line of a drawn text and where it stands on its page.
struct PageLine {
    int item = 0;  // index into DisplayPage::items
    int line = 0;  // line of that item
    QRect box;     // twips: the item's width, the line's height
    int row = 0;   // in reading order, from 0: lines of one row share it
    QString text;
    friend bool operator==(const PageLine&, const PageLine&) = default;
};

// The height in twips of one line of `item` (its font's line height).
using LineHeightOf = std::function<int(const DisplayItem& item)>;

// Every line of the page's texts in reading order: row by row from the top,
// left to right within a row. Lines share a row when each starts above the
// middle of the first line of the row, so a caption and the value beside it
// read as one row even when their boxes do not start at the same height.
// Texts with nothing drawn (every line empty) are left out.
std::vector<PageLine> pageLines(const DisplayPage& page, const LineHeightOf& lineHeight);

// The lines `area` (twips, normalised or not) touches, in reading order. An
// area of no width or height, a press without a drag, touches the lines at
// its edge.
std::vector<PageLine> linesIn(const DisplayPage& page, const LineHeightOf& lineHeight, QRect area);

// The text of `lines` (in reading order) as it is copied: the lines of one
// row side by side, separated by a tab, each row on a line of its own.
QString copiedText(const std::vector<PageLine>& lines);

}  // namespace porutomu::reports
