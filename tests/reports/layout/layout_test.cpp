// Layout checked on the display list: positions, growing, page breaks.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFontInfo>
#include <QFontMetricsF>

#include "reports/layout/layout.h"
#include "reports/model/definitions.h"
#include "tests/reports/report_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;
using data::Value;

// Fixture helpers for the layout tests. The using-declaration keeps the base class's
// lineHeight(font) overload visible; without it, the no-argument lineHeight() declared here would
// hide that overload. The new overload always measures with the diary definition's font, including
// in the tests that lay out other definitions.
class LayoutTest : public ReportLayoutFixture {
protected:
    using ReportLayoutFixture::lineHeight;
    int lineHeight() { return lineHeight(diaryDefinition().font); }
    // Returns the one item of that name on the page. Any other count fails the expectation but
    // lets the test go on. With no match it returns a static default-constructed item, so the
    // caller never reads from an empty vector. With several matches it returns the first.
    const DisplayItem& only(const ReportDefinition& def, const DisplayPage& page, const std::string& name)
    {
        auto items = itemsNamed(def, page, name);
        EXPECT_EQ(items.size(), 1u) << name;
        static const DisplayItem none;
        return items.empty() ? none : *items.front();
    }
};

// One expected item. x and y are relative to the page's left margin and to the top of the first
// block. w and h are the item's size as drawn.
struct Expected {
    const char* name;
    ItemKind kind;
    int x, y, w, h;
    const char* text;  // the one line shown
};

TEST_F(LayoutTest, OneDiaryBlockStandsWhereTheDefinitionPutsIt)
{
    const ReportDefinition& def = diaryDefinition();
    const auto pages = layout(def, notebookRecords("日記", {shortEntry(7)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    EXPECT_EQ(page.width, 11906);
    EXPECT_EQ(page.height, 16838);

    // Report header (360) above the page header (384), from the top margin.
    const int top = 1440 + 360 + 384;
    const int left = 1440;
    const Expected expected[] = {
        {"txtID", ItemKind::Text, 567, 567, 1134, 240, "7"},
        {"Label1", ItemKind::Label, 0, 567, 567, 240, "ID:"},
        {"txt日付", ItemKind::Text, 2268, 567, 2834, 240, "2000/01/09"},
        {"Label2", ItemKind::Label, 1701, 567, 567, 240, "日付:"},
        {"txtタイトル", ItemKind::Text, 1134, 1134, 4535, 240, "タイトル7"},
        {"Label3", ItemKind::Label, 0, 1134, 1134, 240, "タイトル:"},
        {"txt検索キー１", ItemKind::Text, 1134, 1701, 2835, 240, "鍵"},
        {"Label4", ItemKind::Label, 0, 1701, 1134, 240, "検索キー１:"},
        {"txt検索キー２", ItemKind::Text, 5669, 1701, 2835, 240, "key"},
        {"Label5", ItemKind::Label, 4535, 1701, 1134, 240, "検索キー２:"},
        {"txt日記", ItemKind::Text, 1134, 2268, 6803, 567, "短い本文"},
        {"Label6", ItemKind::Label, 0, 2268, 1134, 240, "日記:"},
    };
    // Exactly these twelve items, in the stored order: the empty bands draw nothing.
    ASSERT_EQ(page.items.size(), std::size(expected));
    // Compared by index, so the display list must follow the stored control order. That order puts
    // each text box before its label.
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const DisplayItem& item = page.items[i];
        SCOPED_TRACE(e.name);
        // section and control are indexes back into the definition, so each item can be traced to
        // the control that produced it.
        EXPECT_EQ(def.sections[item.section].controls[item.control].name, e.name);
        EXPECT_EQ(def.sections[item.section].name, "Section1");
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_EQ(item.x, left + e.x);
        EXPECT_EQ(item.y, top + e.y);
        EXPECT_EQ(item.w, e.w);
        EXPECT_EQ(item.h, e.h);
        // shortEntry's values each take one line, so every item here is exactly one line.
        ASSERT_EQ(item.lineCount, 1u);
        EXPECT_EQ(page.lineText(item, 0), QString::fromUtf8(e.text));
    }
}

TEST_F(LayoutTest, ReportFontResolvesToTheJapaneseStandIn)
{
    // Without the fontconfig aliases the face falls back to a Latin font
    // and every Japanese width is off.
    const QFontInfo info(m_measurer.qfont(m_measurer.fontId(diaryDefinition().font)));
    EXPECT_EQ(info.family(), "IPAPGothic");
    EXPECT_EQ(info.pixelSize(), 180);  // 9 pt in twips
}

TEST_F(LayoutTest, LongBodyWrapsAndGrowsItsBoxAndBand)
{
    const ReportDefinition& def = diaryDefinition();
    // Four copies of the Japanese sentence plus an English one give more lines than the 567-twip
    // box holds. The English part also checks breaking at word edges.
    const QString body = QString("今日は朝から雨が降っていたので、一日中家で本を読んで過ごした。").repeated(4) +
        " The quick brown fox jumps over the lazy dog again and again.";
    NotebookEntry e = shortEntry(1);
    e.body = Value::text(body.toStdString());
    const auto pages = layout(def, notebookRecords("日記", {e, shortEntry(2)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];

    const auto bodies = itemsNamed(def, page, "txt日記");
    ASSERT_EQ(bodies.size(), 2u);
    const DisplayItem& grown = *bodies[0];
    const int lh = lineHeight();
    const int n = static_cast<int>(grown.lineCount);
    ASSERT_GT(n, 567 / lh) << "the text should need more lines than the box holds";
    // The box grows by whole lines beyond those its stored height holds, counted by integer
    // division. For example, if lh were 240, 567 / 240 = 2 lines fit. Eight lines would then give
    // 567 + 6 * 240 = 2007.
    EXPECT_EQ(grown.h, 567 + (n - 567 / lh) * lh);

    // The lines are the text, in order, each within the box.
    EXPECT_EQ(allLines(page, grown), body);
    QFontMetricsF fm(m_measurer.qfont(m_measurer.fontId(def.font)));
    for (std::uint32_t i = 0; i < grown.lineCount; ++i)
        EXPECT_LE(fm.horizontalAdvance(page.lineText(grown, i).trimmed()), 6803.0) << i;
    // "fox" is not split across lines: words break only at their edges.
    for (std::uint32_t i = 0; i < grown.lineCount; ++i) {
        const QString line = page.lineText(grown, i);
        // Break points inside "quick" and "fox" would leave these endings. Either one would mean a
        // word was split.
        EXPECT_FALSE(line.endsWith("fo") || line.endsWith("qui")) << line.toStdString();
    }

    // The band grew by the same amount: the next block starts that much lower.
    const auto ids = itemsNamed(def, page, "txtID");
    ASSERT_EQ(ids.size(), 2u);
    // 2835 is the detail band's stored height. The second block moves down by that much plus
    // exactly the growth of the body box.
    EXPECT_EQ(ids[1]->y - ids[0]->y, 2835 + (grown.h - 567));
}

TEST_F(LayoutTest, WrappingSearchKeyMovesTheBodyAndItsLabelDown)
{
    const ReportDefinition& def = diaryDefinition();
    NotebookEntry e = shortEntry(1);
    e.key1 = Value::text("検索キーがとても長くて一行には収まらない場合の表示");
    const auto pages = layout(def, notebookRecords("日記", {e, shortEntry(2)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    const int top = 1440 + 360 + 384;
    const int lh = lineHeight();

    const DisplayItem& key1 = *itemsNamed(def, page, "txt検索キー１")[0];
    ASSERT_EQ(key1.lineCount, 2u);
    // Two lines: the stored 240 holds one, and the second adds one line height.
    EXPECT_EQ(key1.h, 240 + lh);
    // Below the key: moved by one line. Beside it: where they were.
    EXPECT_EQ(itemsNamed(def, page, "txt日記")[0]->y, top + 2268 + lh);
    EXPECT_EQ(itemsNamed(def, page, "Label6")[0]->y, top + 2268 + lh);
    EXPECT_EQ(itemsNamed(def, page, "Label4")[0]->y, top + 1701);
    EXPECT_EQ(itemsNamed(def, page, "txt検索キー２")[0]->y, top + 1701);
    EXPECT_EQ(itemsNamed(def, page, "txtタイトル")[0]->y, top + 1134);
    // The second block's ID is at top + band 2835 + lh of growth + its own stored 567.
    EXPECT_EQ(itemsNamed(def, page, "txtID")[1]->y, top + 2835 + lh + 567);
}

TEST_F(LayoutTest, BoxesThatCannotGrowShowTheWholeLinesTheirHeightHolds)
{
    const ReportDefinition& def = diaryDefinition();
    const int width = 4535;  // txtタイトル: one line high, cannot grow
    const int font = m_measurer.fontId(def.font);
    const QString japanese = "とても長いタイトルは一行の箱からはみ出してしまうけれども切り取られて表示される";
    const QString english = "The quick brown fox jumps over the lazy dog, again and again and again and again.";
    // The first line a growing box of the same width shows.
    const auto firstWrapped = [&](const QString& text) {
        std::vector<LineSpan> lines;
        m_measurer.wrap(font, text, width, lines);
        return text.mid(lines[0].start, lines[0].length);
    };
    const struct {
        QString title;
        QString shown;
        bool clip;
    } cases[] = {
        {"短いタイトル", "短いタイトル", false},
        {"一行目\r\n二行目", "一行目", true},
        {japanese, firstWrapped(japanese), true},
        {english, firstWrapped(english), true},
        // A short word between blanks is not shown in part.
        {"会議 " + QString("資料").repeated(22) + " 確認事項", firstWrapped("会議 " + QString("資料").repeated(22)),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        NotebookEntry e = shortEntry(1);
        e.title = Value::text(c.title.toStdString());
        const auto pages = layout(def, notebookRecords("日記", {e}));
        ASSERT_EQ(pages.size(), 1u);
        const DisplayItem& title = only(def, pages[0], "txtタイトル");
        EXPECT_EQ(title.h, 240);
        ASSERT_EQ(title.lineCount, 1u);
        const QString line = pages[0].lineText(title, 0);
        EXPECT_EQ(line, c.shown);
        // The shown line, with its trailing blank trimmed, fits the box. Clipping never leaves a
        // partly drawn line.
        EXPECT_LE(m_measurer.advance(font, line.trimmed()), width);
        EXPECT_EQ(title.clip, c.clip);
        // Nothing below it moved.
        EXPECT_EQ(only(def, pages[0], "txt日記").y, 1440 + 360 + 384 + 2268);
    }
}

TEST_F(LayoutTest, EmptyFieldsStillPrintAllSixLabels)
{
    // The memo definition with null fields and one empty string. Both kinds of empty value are
    // expected to give a box with no lines.
    const ReportDefinition& def = memoDefinition();
    auto records = std::make_shared<MemoryRecordList>(
        std::vector<std::string>{"ID", "日付", "タイトル", "検索キー１", "検索キー２", "メモ"});
    records->addRecord(
        {Value::longInt(3), Value::null(), Value::text(""), Value::null(), Value::null(), Value::null()});
    const auto pages = layout(def, records);
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    // Six captions and six value boxes. The empty bands add nothing.
    ASSERT_EQ(page.items.size(), 12u);
    QStringList captions;
    int emptyBoxes = 0;
    for (const DisplayItem& item : page.items) {
        if (item.kind == ItemKind::Label)
            captions << page.lineText(item, 0);
        else if (item.lineCount == 0)
            ++emptyBoxes;
    }
    EXPECT_EQ(captions, QStringList({"ID:", "日付:", "タイトル:", "検索キー１:", "検索キー２:", "メモ:"}));
    // The empty string in タイトル counts as empty, just like the nulls.
    EXPECT_EQ(emptyBoxes, 5);  // all but the ID
    // An empty box keeps its stored height of 564; it neither shrinks nor grows.
    EXPECT_EQ(only(def, page, "txtメモ").h, 564);
}

TEST_F(LayoutTest, BandThatDoesNotFitMovesToTheNextPage)
{
    const ReportDefinition& def = diaryDefinition();
    std::vector<NotebookEntry> entries;
    for (int i = 1; i <= 9; ++i)
        entries.push_back(shortEntry(i));
    const auto pages = layout(def, notebookRecords("日記", entries));
    // Body: from below the headers to above the page footer (360).
    const int bottom = 16838 - 1440 - 360;
    const int firstTop = 1440 + 360 + 384;
    const int laterTop = 1440 + 384;
    // (15038 - 2184) / 2835 = 12854 / 2835 = 4, since a fifth block would need 14175.
    const int perFirst = (bottom - firstTop) / 2835;  // 4
    // (15038 - 1824) / 2835 = 13214 / 2835 = 4 as well. So nine entries take 4 + 4 + 1, which is
    // three pages.
    const int perLater = (bottom - laterTop) / 2835;  // 4
    ASSERT_EQ(pages.size(), 3u);
    const auto ids1 = itemsNamed(def, pages[0], "txtID");
    const auto ids2 = itemsNamed(def, pages[1], "txtID");
    ASSERT_EQ(static_cast<int>(ids1.size()), perFirst);
    ASSERT_EQ(static_cast<int>(ids2.size()), perLater);
    EXPECT_EQ(pages[1].lineText(*ids2[0], 0), QString::number(perFirst + 1));
    // A later page has no report header, so block five's ID is at 1824 + 567 = 2391.
    EXPECT_EQ(ids2[0]->y, laterTop + 567);
    for (const auto& page : pages) {
        // The pointer difference is the page's index, so numbering must start at 1 and rise by one
        // per page.
        EXPECT_EQ(page.number, &page - pages.data() + 1);
        for (const auto& item : page.items)
            EXPECT_LE(item.y + item.h, bottom);
    }
}

TEST_F(LayoutTest, EmptyBandsKeepTheirHeightAndZeroRowsPrintOnlyTheEmptyBands)
{
    // スケジュール: report header 702, page header 360, detail 2850, page footer 582.
    const ReportDefinition& def = scheduleDefinition();
    std::vector<NotebookEntry> entries;
    for (int i = 1; i <= 6; ++i)
        entries.push_back(shortEntry(i));
    const auto pages = layout(def, notebookRecords("スケジュール", entries));
    ASSERT_EQ(pages.size(), 2u);
    // Page one: 1440 + 702 + 360 = 2502 of headers, so the first ID is at 3069. Page two drops the
    // 702 and starts at 2367.
    EXPECT_EQ(itemsNamed(def, pages[0], "txtID")[0]->y, 1440 + 702 + 360 + 567);
    EXPECT_EQ(itemsNamed(def, pages[1], "txtID")[0]->y, 1440 + 360 + 567);
    // Four blocks fit above the 582 of page footer on page one; a fifth would not.
    EXPECT_EQ(itemsNamed(def, pages[0], "txtID").size(), static_cast<std::size_t>((16838 - 1440 - 582 - 2502) / 2850));
    // The schedule's own date format.
    EXPECT_EQ(pages[0].lineText(*itemsNamed(def, pages[0], "txt日付")[0], 0), " 2000年 1月 9日 日曜日");

    // No records still yields one page. Its bands draw no items, because they have no data-bound
    // content to show.
    const auto none = layout(def, notebookRecords("スケジュール", {}));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].items.empty());
}

TEST_F(LayoutTest, BandTallerThanAPageIsSplitAtLineBoundaries)
{
    const ReportDefinition& def = memoDefinition();
    QStringList paragraphs;
    // 150 one-word paragraphs give a memo body taller than a page, so it must be cut between
    // lines.
    for (int i = 1; i <= 150; ++i)
        paragraphs << QString("第%1行").arg(i);
    NotebookEntry e = shortEntry(1);
    e.body = Value::text(paragraphs.join('\n').toStdString());
    const auto pages = layout(def, notebookRecords("メモ", {e, shortEntry(2)}));
    ASSERT_GE(pages.size(), 3u);

    // Every line shows once, in order, across the pages; no page overflows.
    QStringList shown;
    const int bottom = 16838 - 1440 - 360;
    const int lh = lineHeight();
    for (const auto& page : pages) {
        for (const DisplayItem* item : itemsNamed(def, page, "txtメモ")) {
            // The second entry's body is shortEntry's own text, and only the long body's lines are
            // collected here.
            if (page.lineText(*item, 0) == "短い本文")
                continue;
            for (std::uint32_t i = 0; i < item->lineCount; ++i)
                shown << page.lineText(*item, i);
            // Checks the drawn lines rather than h. Each piece's lines must end above the page
            // footer.
            EXPECT_LE(item->y + static_cast<int>(item->lineCount) * lh, bottom);
        }
        for (const auto& item : page.items)
            EXPECT_LE(item.y + item.h, bottom);
    }
    EXPECT_EQ(shown, paragraphs);
    // The labels of the split block stay on its first page.
    EXPECT_EQ(itemsNamed(def, pages[0], "Label6").size(), 1u);
    EXPECT_EQ(itemsNamed(def, pages[1], "Label6").size(), 0u);
}

TEST_F(LayoutTest, TallEntryIsCutBetweenRowsNeverThroughOne)
{
    // A diary entry taller than a page, after entries that leave more or
    // less of page one: wherever its top lands, each label stays with its
    // value (and the value's text), and nothing reaches into the page
    // footer band.
    const ReportDefinition& def = diaryDefinition();
    // 16838 - 1440 - 360 = 15038, the foot of the body above the page footer.
    const int bodyBottom = 16838 - 1440 - 360;
    NotebookEntry tall = shortEntry(9);
    tall.title = Value::text("料理");
    QStringList lines;
    for (int i = 1; i <= 90; ++i)
        lines << QString("カレーの作り方 その%1").arg(i);
    tall.body = Value::text(lines.join('\n').toStdString());
    const std::pair<const char*, const char*> rows[] = {
        {"Label1", "txtID"},         {"Label2", "txt日付"},       {"Label3", "txtタイトル"},
        {"Label4", "txt検索キー１"}, {"Label5", "txt検索キー２"}, {"Label6", "txt日記"},
    };
    // Filler bodies of 0 to 16 extra lines move the tall entry's top down
    // the last page-one block in steps of a line, across all of its rows.
    for (int extra = 0; extra <= 16; ++extra) {
        SCOPED_TRACE(extra);
        std::vector<NotebookEntry> entries{shortEntry(1), shortEntry(2), shortEntry(3)};
        // The third entry's body grows by one line per step, from 3 to 19 lines. This slides the
        // tall entry's start through every row of the last block on page one.
        entries.back().body = Value::text(QString("行\n").repeated(3 + extra).toStdString());
        entries.push_back(tall);
        const auto pages = layout(def, notebookRecords("日記", entries));
        ASSERT_GE(pages.size(), 2u);
        bool titleShown = false;
        for (const DisplayPage& page : pages) {
            for (const DisplayItem& item : page.items)
                EXPECT_LE(item.y + std::max<int>(item.h, static_cast<int>(item.lineCount) * lineHeight()), bodyBottom);
            for (const auto& [label, box] : rows) {
                for (const DisplayItem* l : itemsNamed(def, page, label)) {
                    const auto beside = itemsNamed(def, page, box);
                    const auto same =
                        std::find_if(beside.begin(), beside.end(), [&](const DisplayItem* b) { return b->y == l->y; });
                    // The value box is matched by equal y. If a cut ran between a label and its
                    // value, they would land at different positions or on different pages.
                    ASSERT_NE(same, beside.end()) << label << " on page " << page.number;
                    // The entries here have text in every box.
                    EXPECT_GE((*same)->lineCount, 1u) << box << " on page " << page.number;
                }
            }
            for (const DisplayItem* title : itemsNamed(def, page, "txtタイトル"))
                titleShown = titleShown || allLines(page, *title) == "料理";
        }
        // The tall entry is found by its title somewhere in the output. It is not lost whichever
        // way it splits.
        EXPECT_TRUE(titleShown);
    }
}

TEST_F(LayoutTest, CaptionsAreWholeAndThePostalMarkStandsAtTheRight)
{
    // 住所: "E-Mail:" is a little wider than its 567-twip box in the
    // stand-in font: drawn whole, narrowed to fit.
    const ReportDefinition& address = addressDefinition();
    // An immediately invoked lambda builds the record list in place. Only the first field gets a
    // value.
    const auto pages = layout(address, [&] {
        auto list = std::make_shared<MemoryRecordList>(std::vector<std::string>{
            "個人住所録ID", "郵便番号", "住所", "E-Mail", "自宅TEL", "携帯TEL", "自宅FAX", "会社直通TEL",
            "会社内線番号", "予備１", "予備２", "予備３", "検索キー１", "検索キー２", "シメイ", "氏名"});
        list->addRecord({Value::longInt(1)});
        return list;
    }());
    ASSERT_EQ(pages.size(), 1u);
    const int font = m_measurer.fontId(address.font);
    for (const DisplayItem& item : pages[0].items) {
        if (item.kind != ItemKind::Label)
            continue;
        const Control& c = address.sections[item.section].controls[item.control];
        SCOPED_TRACE(c.name);
        ASSERT_EQ(item.lineCount, 1u);
        EXPECT_EQ(pages[0].lineText(item, 0).toStdString(), c.caption);
        // drawnLineWidth applies the item's narrowing. A caption wider than its box must still fit
        // once narrowed.
        EXPECT_LE(drawnLineWidth(item, m_measurer.advance(font, pages[0].lineText(item, 0))), item.w);
    }
    const DisplayItem& mail = only(address, pages[0], "Label4");
    // narrowPermille is in thousandths. E-Mail is squeezed, but by less than a tenth.
    EXPECT_LT(mail.narrowPermille, 1000);
    EXPECT_GT(mail.narrowPermille, 900);
    EXPECT_EQ(only(address, pages[0], "Label3").narrowPermille, 1000);  // "住所:" fits

    // 宛名ラベル: "〒" at the right of its box, before the postal code.
    const ReportDefinition& labels = addressLabelDefinition();
    auto records = std::make_shared<MemoryRecordList>(std::vector<std::string>{"氏名", "住所", "郵便番号"});
    records->addRecord({Value::text("山田 太郎"), Value::text("東京都"), Value::text("100-0001")});
    const auto labelPages = layout(labels, records);
    ASSERT_EQ(labelPages.size(), 1u);
    const DisplayItem& mark = only(labels, labelPages[0], "Label1");
    EXPECT_EQ(mark.align, Alignment::Right);
    const double width = m_measurer.advance(m_measurer.fontId(labels.font), "〒");
    // A right-aligned line starts at the box's right edge minus its width.
    EXPECT_DOUBLE_EQ(drawnLineLeft(mark, width), mark.x + mark.w - width);
    EXPECT_GT(drawnLineLeft(mark, width), mark.x + 300);  // well off the frame's line at mark.x
    EXPECT_EQ(only(labels, labelPages[0], "Label2").align, Alignment::Left);
}

TEST_F(LayoutTest, MissingFieldIsAnErrorWithItsName)
{
    const ReportDefinition& def = diaryDefinition();
    auto records = std::make_shared<MemoryRecordList>(std::vector<std::string>{"ID", "日付"});
    // Each case below must fail with a reason that names the missing field or member.
    PreparedReport prepared(def, m_measurer);
    auto paginator = Paginator::create(prepared, records);
    ASSERT_FALSE(paginator.ok());
    EXPECT_NE(paginator.error().reason.find("タイトル"), std::string::npos) << paginator.error().reason;

    // The source offers only the member メモ, and the diary report wants 日記. The failure names the
    // one that is wanted.
    auto missingMember = layoutReport(prepared, sourceWith("メモ", records));
    ASSERT_FALSE(missingMember.ok());
    EXPECT_NE(missingMember.error().reason.find("日記"), std::string::npos);

    // A flat report whose box names another member would show nothing: refused.
    ReportDefinition mixed = diaryDefinition();
    // Binds the first control of the third section to another data member. A flat report is
    // refused when asked to mix members.
    mixed.sections[2].controls[0].dataMember = "メモ";
    PreparedReport mixedPrepared(mixed, m_measurer);
    auto refused = Paginator::create(mixedPrepared, notebookRecords("日記", {shortEntry(1)}));
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().reason.find("メモ"), std::string::npos);
}

// Counts the records read, to see how far layout has gone.
class CountingList final : public RecordList {
public:
    // Wraps a record list and forwards every call. It only notes the highest record index whose
    // value was read.
    explicit CountingList(std::shared_ptr<const RecordList> inner) : m_inner(std::move(inner)) {}
    std::size_t recordCount() const override { return m_inner->recordCount(); }
    std::optional<std::size_t> fieldIndex(std::string_view name) const override { return m_inner->fieldIndex(name); }
    data::Value value(std::size_t record, std::size_t field) const override
    {
        // m_highest starts at 0, so a list never read reports the same as one that read only
        // record 0. It is mutable because value() is const.
        m_highest = std::max(m_highest, record);
        return m_inner->value(record, field);
    }
    const RecordList* children(std::size_t record, std::string_view member) const override
    {
        return m_inner->children(record, member);
    }
    std::size_t highestRead() const { return m_highest; }

private:
    std::shared_ptr<const RecordList> m_inner;
    mutable std::size_t m_highest = 0;
};

// 100 entries at four blocks a page. The test checks that pages come one call at a time and that
// layout reads no further ahead than one band.
TEST_F(LayoutTest, FirstPageComesBeforeTheRestAndCancelStopsBetweenBands)
{
    const ReportDefinition& def = diaryDefinition();
    std::vector<NotebookEntry> entries;
    for (int i = 1; i <= 100; ++i)
        entries.push_back(shortEntry(i));
    PreparedReport prepared(def, m_measurer);
    auto counting = std::make_shared<CountingList>(notebookRecords("日記", entries));
    auto paginator = Paginator::create(prepared, counting);
    ASSERT_TRUE(paginator.ok());
    DisplayPage page;
    ASSERT_EQ((*paginator)->next(page), Paginator::Step::Page);
    EXPECT_EQ(page.number, 1);
    EXPECT_EQ((*paginator)->pagesDone(), 1);
    // Page one holds records 0-3; record 4 was laid out and waits for page two.
    EXPECT_EQ(counting->highestRead(), 4u);
    std::atomic<bool> cancel{true};
    // With the flag already set, next() stops before laying out any band and returns no page.
    EXPECT_EQ((*paginator)->next(page, &cancel), Paginator::Step::Cancelled);
    cancel = false;
    int more = 0;
    // The loop ends on the first step other than Page, so page is left holding the last page
    // filled.
    while ((*paginator)->next(page, &cancel) == Paginator::Step::Page)
        ++more;
    // 100 / 4 = 25 pages in all, the first of which was taken above.
    EXPECT_EQ(more, 24);  // 100 blocks, four a page
    EXPECT_EQ(page.number, 25);
}

// A small grouped report: albums with their tracks.
ReportDefinition groupedDefinition()
{
    ReportDefinition d;
    d.name = "grouped";
    d.dataMember = "albums";
    d.reportWidth = 6000;
    d.font = diaryDefinition().font;
    // Title box in the group header, bound to the parent member albums.
    Control title;
    title.kind = ControlKind::TextBox;
    title.name = "txtTitle";
    title.dataField = "title";
    title.dataMember = "albums";
    title.width = 4000;
    title.height = 240;
    // The track box copies every field of the title box, then changes its name, field and member
    // to read from the tracks children.
    Control track = title;
    track.name = "txtTrack";
    track.dataField = "track";
    track.dataMember = "tracks";
    d.sections = {
        {SectionKind::ReportHeader, "RH", 0, {}},       {SectionKind::PageHeader, "PH", 100, {}},
        {SectionKind::GroupHeader, "GH", 300, {title}}, {SectionKind::Detail, "D", 250, {track}},
        {SectionKind::GroupFooter, "GF", 360, {}},      {SectionKind::PageFooter, "PF", 100, {}},
        {SectionKind::ReportFooter, "RF", 50, {}},
    };
    return d;
}

TEST_F(LayoutTest, GroupedReportPrintsHeaderDetailsFooterPerParent)
{
    const ReportDefinition def = groupedDefinition();
    auto albums = std::make_shared<MemoryRecordList>(std::vector<std::string>{"id", "title"});
    albums->declareChildMember("tracks", {"track"});
    albums->addRecord({Value::longInt(1), Value::text("A")});
    albums->addRecord({Value::longInt(2), Value::text("B (no tracks)")});
    albums->addRecord({Value::longInt(3), Value::text("C")});
    auto& a = albums->childList(0, "tracks", {"track"});
    a.addRecord({Value::text("a1")});
    a.addRecord({Value::text("a2")});
    albums->childList(2, "tracks", {"track"}).addRecord({Value::text("c1")});

    // All of it fits one page: the total height is well under the body's room.
    const auto pages = layout(def, albums);
    ASSERT_EQ(pages.size(), 1u);
    QStringList texts;
    std::vector<int> ys;
    for (const auto& item : pages[0].items) {
        // Only controls produce items. The group footer and the other empty bands add none but
        // still take up their height.
        texts << allLines(pages[0], item);
        ys.push_back(item.y);
    }
    EXPECT_EQ(texts, QStringList({"A", "a1", "a2", "B (no tracks)", "C", "c1"}));
    // Report header of height 0 takes nothing; then page header 100.
    const int t = 1440 + 100;
    // After A's footer (360), B's header is at t + 1160. B has no tracks, so its header and footer
    // take 660, and C lands at t + 1820 with c1 300 below it.
    EXPECT_EQ(ys, (std::vector<int>{t, t + 300, t + 550, t + 800 + 360, t + 1160 + 300 + 360, t + 1160 + 660 + 300}));

    // Parents without the child member: an error that names it.
    auto orphans = std::make_shared<MemoryRecordList>(std::vector<std::string>{"id", "title"});
    orphans->addRecord({Value::longInt(1), Value::text("A")});
    PreparedReport prepared(def, m_measurer);
    // This list declares no tracks member, so the first group's detail cannot be read. Layout
    // fails, naming the member.
    auto failed = layoutReport(prepared, sourceWith("albums", orphans));
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().reason.find("tracks"), std::string::npos) << failed.error().reason;
}

}  // namespace
}  // namespace porutomu::reports

namespace porutomu::reports {
namespace {

// Members are initialised in declaration order. The measurer must stay declared before font, whose
// initialiser calls it.
class MeasurerTest : public ::testing::Test {
protected:
    TextMeasurer measurer;
    int font = measurer.fontId(diaryDefinition().font);
};

TEST_F(MeasurerTest, FastCheckNeverPassesATextThatIsTooWide)
{
    const QFontMetricsF fm(measurer.qfont(font));
    const QString samples[] = {
        "WWWWWWWWWWWWWWWW",
        "iiiiiiiiiiiiiiiiiiiiiiiiiiiiii",
        "東京都千代田区千代田１－１",
        "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ",
        "user12345@example.jp",
        "AV To Ta LT",
        "ヤマダ タロウ",
        "「カギ括弧」と（丸括弧）、句読点。",
    };
    int passed = 0;
    for (const QString& text : samples) {
        // 117 widths from 200 to 6000 for each of the 8 samples, which is 936 checks. Every pass
        // must be confirmed by the exact advance.
        for (int width = 200; width <= 6000; width += 50) {
            if (measurer.surelyFits(font, text, width)) {
                ++passed;
                EXPECT_LE(fm.horizontalAdvance(text), width) << text.toStdString() << " in " << width;
            }
        }
    }
    // The fast check may refuse texts that fit, but not most of them.
    EXPECT_GT(passed, 500);  // and it does pass most texts that fit
    // A text with a line feed never surely fits one line, however wide the box.
    EXPECT_FALSE(measurer.surelyFits(font, "a\nb", 100000));
}

TEST_F(MeasurerTest, WrapsAtWordsAndKeepsJapanesePunctuationOffLineStarts)
{
    std::vector<LineSpan> lines;
    const QString japanese = QString("今日は、とても「良い」天気だった。（本当に）散歩に行った。").repeated(6);
    measurer.wrap(font, japanese, 2000, lines);
    ASSERT_GT(lines.size(), 3u);
    QString joined;
    for (const LineSpan& l : lines) {
        const QString line = japanese.mid(l.start, l.length);
        joined += line;
        // No line may start with a closing mark or a comma-like stop, or end with an opening
        // bracket.
        EXPECT_FALSE(QString("、。」）").contains(line.front())) << line.toStdString();
        EXPECT_FALSE(QString("「（").contains(line.back())) << line.toStdString();
    }
    // The spans cover the text in order, without gaps or overlaps.
    EXPECT_EQ(joined, japanese);

    // A single token wider than the box breaks inside; words do not.
    lines.clear();
    const QString url = "see " + QString("abcdefghij").repeated(6) + " ok";
    // The 60-letter token is wider than 1500 twips, so it must break inside. "see" stays whole on
    // its own line, not joined to a piece of the token.
    measurer.wrap(font, url, 1500, lines);
    const QFontMetricsF fm(measurer.qfont(font));
    for (const LineSpan& l : lines)
        EXPECT_LE(fm.horizontalAdvance(url.mid(l.start, l.length).trimmed()), 1500.0);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(url.mid(lines.front().start, lines.front().length).trimmed(), "see");

    // Line feeds break; an empty text has no lines.
    lines.clear();
    measurer.wrap(font, "一\n\n三", 5000, lines);
    // Two line feeds give three lines, and the empty middle one has length 0.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].length, 0);
    lines.clear();
    measurer.wrap(font, "", 5000, lines);
    // An empty text gives no lines at all, not one empty line.
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace porutomu::reports
