/*
 * Builds the lines of text on one laid-out page, picks the ones a rectangle touches, and joins
 * them into the text that is copied. pageLines makes one box per line of each text item that has
 * something drawn, stacking the boxes by the caller's line height. sortIntoReadingOrder then
 * numbers the rows. linesIn filters that full list by overlap, so it keeps reading order.
 * copiedText depends on the row numbers the sort left behind.
 */
#include "reports/window/page_selection.h"

#include <algorithm>

namespace porutomu::reports {
namespace {

// Reading order: sorted by top, cut into rows, each row left to right.
void sortIntoReadingOrder(std::vector<PageLine>& lines)
{
    // First pass: by top, then by left. This lets the rows be cut in one walk down the list.
    std::stable_sort(lines.begin(), lines.end(), [](const PageLine& a, const PageLine& b) {
        return a.box.top() != b.box.top() ? a.box.top() < b.box.top() : a.box.left() < b.box.left();
    });
    int row = 0;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QRect& first = lines[begin].box;
        // A line opens a new row once its top reaches the middle of the row's first line. With a
        // first line at top 100 and height 240, the limit is 220: a line at 200 joins the row, and
        // one at 220 starts the next.
        if (i > begin && lines[i].box.top() >= first.top() + first.height() / 2) {
            ++row;
            begin = i;
        }
        lines[i].row = row;
    }
    // Second pass: left to right within each row. Because the sort is stable, lines at the same
    // left keep their top order.
    std::stable_sort(lines.begin(), lines.end(), [](const PageLine& a, const PageLine& b) {
        return a.row != b.row ? a.row < b.row : a.box.left() < b.box.left();
    });
}

}  // namespace

std::vector<PageLine> pageLines(const DisplayPage& page, const LineHeightOf& lineHeight)
{
    std::vector<PageLine> lines;
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        const DisplayItem& item = page.items[i];
        // Rectangles and texts of no lines have nothing to read.
        if (item.kind == ItemKind::Rect || item.lineCount == 0)
            continue;
        bool drawn = false;
        for (std::uint32_t l = 0; l < item.lineCount && !drawn; ++l)
            drawn = !page.lineText(item, l).isEmpty();
        if (!drawn)
            continue;
        // A line height of zero or less becomes 1, and so does a zero width. Every box then has an
        // area that a point can touch.
        const int height = std::max(1, lineHeight(item));
        for (std::uint32_t l = 0; l < item.lineCount; ++l) {
            const QRect box(item.x, item.y + static_cast<int>(l) * height, std::max(1, item.w), height);
            lines.push_back({static_cast<int>(i), static_cast<int>(l), box, 0, page.lineText(item, l)});
        }
    }
    sortIntoReadingOrder(lines);
    return lines;
}

std::vector<PageLine> linesIn(const DisplayPage& page, const LineHeightOf& lineHeight, QRect area)
{
    area = area.normalized();
    // QRect's right and bottom are one short of left + width: compare with
    // the edges themselves, so that an area of one point touches what is
    // under it.
    const int left = area.x();
    const int top = area.y();
    // With x 10 and width 0 or 1, right is 10. A box from 10 to 109 is then still touched, since
    // 10 < 110 and 10 >= 10.
    const int right = area.x() + std::max(0, area.width() - 1);
    const int bottom = area.y() + std::max(0, area.height() - 1);
    std::vector<PageLine> chosen;
    for (PageLine& line : pageLines(page, lineHeight)) {
        const QRect& b = line.box;
        if (left < b.x() + b.width() && right >= b.x() && top < b.y() + b.height() && bottom >= b.y())
            chosen.push_back(std::move(line));
    }
    return chosen;
}

QString copiedText(const std::vector<PageLine>& lines)
{
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += lines[i].row == lines[i - 1].row ? QLatin1Char('\t') : QLatin1Char('\n');
        text += lines[i].text;
    }
    return text;
}

}  // namespace porutomu::reports
