// Selecting text on a page: which lines a drag covers, in reading order,
// and how they copy. A hand-made display list, a fixed line height per kind.
#include <gtest/gtest.h>

#include "reports/window/page_selection.h"

namespace porutomu::reports {
namespace {

// Labels draw 200-twip lines, texts 300.
int lineHeight(const DisplayItem& item) { return item.kind == ItemKind::Label ? 200 : 300; }

// One drawn item with its lines; each line a text of its own.
void add(DisplayPage& page, ItemKind kind, QRect box, std::vector<QString> lines)
{
    DisplayItem item;
    item.kind = kind;
    item.x = box.x();
    item.y = box.y();
    item.w = box.width();
    item.h = box.height();
    item.text = static_cast<std::uint32_t>(page.texts.size());
    item.firstLine = static_cast<std::uint32_t>(page.lines.size());
    item.lineCount = static_cast<std::uint32_t>(lines.size());
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty())
            text += '\n';
        page.lines.push_back({static_cast<std::int32_t>(text.size()), static_cast<std::int32_t>(line.size())});
        text += line;
    }
    page.texts.push_back(text);
    page.items.push_back(item);
}

// An address card, drawn out of reading order on purpose: the lower row
// and the values come first, as a report's sections may draw them.
DisplayPage addressPage()
{
    DisplayPage page;
    page.width = 12000;
    page.height = 16000;
    // Row 3: 電話, a caption and its value.
    add(page, ItemKind::Text, {2000, 2000, 3000, 300}, {"03-1234-5678"});
    add(page, ItemKind::Label, {500, 2050, 1200, 200}, {"電話"});
    // Rows 1 and 2: 住所 beside an address of two lines; the value starts
    // 60 twips higher than its caption and still reads as one row with it.
    add(page, ItemKind::Text, {2000, 1000, 6000, 600}, {"東京都千代田区1-1", "ぽるとむビル 3F"});
    add(page, ItemKind::Label, {500, 1060, 1200, 200}, {"住所"});
    // A frame around it all, an empty value, and a title on top.
    add(page, ItemKind::Rect, {400, 900, 8000, 1500}, {});
    add(page, ItemKind::Text, {9000, 1000, 2000, 300}, {""});
    add(page, ItemKind::Label, {500, 300, 5000, 200}, {"住所録"});
    return page;
}

TEST(PageSelection, EveryLineOfThePageInReadingOrder)
{
    const auto lines = pageLines(addressPage(), lineHeight);
    std::vector<QString> texts;
    std::vector<int> rows;
    for (const PageLine& l : lines) {
        texts.push_back(l.text);
        rows.push_back(l.row);
    }
    // The frame and the empty value draw no text.
    EXPECT_EQ(texts,
              (std::vector<QString>{"住所録", "住所", "東京都千代田区1-1", "ぽるとむビル 3F", "電話", "03-1234-5678"}));
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 1, 2, 3, 3}));
    // The second line of the address: the item's width, the next line down.
    EXPECT_EQ(lines[3].box, QRect(2000, 1300, 6000, 300));
    EXPECT_EQ(copiedText(lines), "住所録\n住所\t東京都千代田区1-1\nぽるとむビル 3F\n電話\t03-1234-5678");
}

TEST(PageSelection, ADragSelectsTheLinesItTouches)
{
    const DisplayPage page = addressPage();
    struct Case {
        const char* what;
        QRect area;
        QString copied;
    };
    const Case cases[] = {
        {"the address value alone", {3000, 1100, 1000, 300}, "東京都千代田区1-1\nぽるとむビル 3F"},
        {"its second line only", {2500, 1350, 500, 10}, "ぽるとむビル 3F"},
        {"caption and value of a row", {600, 1100, 3000, 50}, "住所\t東京都千代田区1-1"},
        {"two whole rows", {600, 1100, 3000, 1000}, "住所\t東京都千代田区1-1\nぽるとむビル 3F\n電話\t03-1234-5678"},
        {"dragged up and to the left", QRect(QPoint(3600, 2100), QPoint(600, 1100)),
         "住所\t東京都千代田区1-1\nぽるとむビル 3F\n電話\t03-1234-5678"},
        {"a press without a drag", {2500, 2100, 0, 0}, "03-1234-5678"},
        {"the whole page",
         {0, 0, 12000, 16000},
         "住所録\n住所\t東京都千代田区1-1\nぽるとむビル 3F\n電話\t03-1234-5678"},
        // Edges: the address's lines are [1000, 1600) high and end at x 8000.
        {"ends on the row above", {3000, 700, 100, 300}, ""},
        {"reaches its first twip", {3000, 700, 100, 301}, "東京都千代田区1-1"},
        {"starts just right of it", {8000, 1100, 500, 100}, ""},
        {"inside the frame, no text", {8100, 1700, 200, 500}, ""},
        {"the empty value", {9100, 1100, 100, 100}, ""},
        {"below everything", {0, 3000, 12000, 1000}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(copiedText(linesIn(page, lineHeight, c.area)), c.copied) << c.what;
}

}  // namespace
}  // namespace porutomu::reports
