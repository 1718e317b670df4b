// The address reports on the display list: the 住所 block of sixteen
// labelled values and the 宛名ラベル frame with "〒" and "様".
#include <gtest/gtest.h>

#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QTemporaryDir>

#include "reports/export/export.h"
#include "reports/export/output.h"
#include "reports/layout/layout.h"
#include "reports/model/definitions.h"
#include "tests/reports/report_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;
using data::Value;

// The fields of the member 住所, in the table's order.
const std::vector<std::string> kFields{
    "個人住所録ID", "郵便番号",    "住所",         "シメイ", "氏名",   "自宅TEL", "携帯TEL",    "E-Mail",
    "自宅FAX",      "会社直通TEL", "会社内線番号", "予備１", "予備２", "予備３",  "検索キー１", "検索キー２"};

struct Person {
    int id = 1;
    std::vector<std::string> texts;  // the fifteen text fields after the ID; missing ones are NULL
};

std::shared_ptr<MemoryRecordList> addressRecords(const std::vector<Person>& people)
{
    auto list = std::make_shared<MemoryRecordList>(kFields);
    for (const Person& p : people) {
        std::vector<Value> values{Value::longInt(p.id)};
        for (const std::string& t : p.texts)
            values.push_back(Value::text(t));
        list->addRecord(std::move(values));
    }
    return list;
}

Person fullPerson(int id)
{
    return {id,
            {"150-0001", "東京都渋谷区神宮前1-2-3", "ﾔﾏﾀﾞ ﾀﾛｳ", "山田 太郎", "03-1234-5678", "090-1111-2222",
             "taro@example.jp", "03-1234-5679", "03-9876-5432", "123", "髙橋さんの紹介", "年賀状", "① 同窓会の幹事",
             "大学", "友人"}};
}

class AddressReportsTest : public ReportLayoutFixture {
protected:
    const DisplayItem& nth(const ReportDefinition& def, const DisplayPage& page, const std::string& name,
                           std::size_t n = 0)
    {
        auto items = itemsNamed(def, page, name);
        EXPECT_GT(items.size(), n) << name;
        static const DisplayItem none;
        return items.size() > n ? *items[n] : none;
    }
};

// The 住所 block of fullPerson(id), relative to the block's top-left corner.
std::vector<ExpectedItem> addressBlock(const char* id)
{
    using K = ItemKind;
    return {
        {"txt個人住所録ID", K::Text, 1134, 567, 1128, 240, id},
        {"Label1", K::Label, 0, 567, 1134, 240, "個人住所録ID:"},
        {"txt郵便番号", K::Text, 3402, 567, 1700, 240, "150-0001"},
        {"Label2", K::Label, 2268, 567, 1134, 240, "郵便番号:"},
        {"txt住所", K::Text, 567, 1134, 6803, 567, "東京都渋谷区神宮前1-2-3"},
        {"Label3", K::Label, 0, 1134, 567, 240, "住所:"},
        {"txtEMail", K::Text, 567, 2835, 2256, 240, "taro@example.jp"},
        {"Label4", K::Label, 0, 2835, 567, 240, "E-Mail:"},
        {"txt自宅TEL", K::Text, 1134, 2268, 1692, 240, "03-1234-5678"},
        {"Label5", K::Label, 0, 2268, 1128, 240, "自宅TEL:"},
        {"txt携帯TEL", K::Text, 3969, 2268, 2267, 240, "090-1111-2222"},
        {"Label6", K::Label, 2835, 2268, 1700, 240, "携帯TEL:"},
        {"txt自宅FAX", K::Text, 3968, 2835, 2268, 240, "03-1234-5679"},
        {"Label7", K::Label, 2834, 2835, 1704, 240, "自宅FAX:"},
        {"txt会社直通TEL", K::Text, 1134, 3402, 2268, 240, "03-9876-5432"},
        {"Label8", K::Label, 0, 3402, 1140, 240, "会社直通TEL:"},
        {"txt会社内線番号", K::Text, 3968, 3402, 2268, 240, "123"},
        {"Label9", K::Label, 2835, 3402, 1692, 240, "会社内線番号:"},
        {"txt予備１", K::Text, 567, 3969, 3408, 240, "髙橋さんの紹介"},
        {"Label10", K::Label, 0, 3969, 564, 240, "予備１:"},
        {"txt予備２", K::Text, 4536, 3969, 3408, 240, "年賀状"},
        {"Label11", K::Label, 3969, 3969, 564, 240, "予備２:"},
        {"txt予備３", K::Text, 567, 4535, 7370, 240, "① 同窓会の幹事"},
        {"Label12", K::Label, 0, 4535, 567, 240, "予備３:"},
        {"txt検索キー１", K::Text, 1134, 5102, 2835, 240, "大学"},
        {"Label13", K::Label, 0, 5102, 1296, 240, "検索キー１:"},
        {"txt検索キー２", K::Text, 5103, 5102, 2832, 240, "友人"},
        {"Label14", K::Label, 3969, 5102, 1140, 240, "検索キー２:"},
        {"txtシメイ", K::Text, 567, 1701, 2268, 240, "ﾔﾏﾀﾞ ﾀﾛｳ"},
        {"Label15", K::Label, 0, 1701, 567, 240, "シメイ:"},
        {"txt氏名", K::Text, 3402, 1701, 2832, 240, "山田 太郎"},
        {"Label16", K::Label, 2835, 1701, 564, 240, "氏名:"},
    };
}

TEST_F(AddressReportsTest, AddressBlocksStandWhereTheDefinitionPutsThemEvenWhenEmpty)
{
    const ReportDefinition& def = addressDefinition();
    // A record with every field empty but its ID, then a full one.
    const auto pages = layout(def, addressRecords({{13, {}}, fullPerson(14)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    ASSERT_EQ(page.items.size(), 64u);  // the empty bands draw nothing

    // Report header 270 above the page header 174.
    const int top = 1440 + 270 + 174;
    // The empty record: all sixteen labels, fifteen boxes without text, and
    // a block of exactly 6054, since nothing grew.
    QStringList captions;
    int emptyBoxes = 0;
    for (std::size_t i = 0; i < 32; ++i) {
        const DisplayItem& item = page.items[i];
        if (item.kind == ItemKind::Label)
            captions << allLines(page, item);
        else if (item.lineCount == 0)
            ++emptyBoxes;
        EXPECT_EQ(item.y, top + def.sections[2].controls[i].top) << i;
        EXPECT_EQ(item.h, def.sections[2].controls[i].height) << i;
    }
    EXPECT_EQ(captions,
              QStringList({"個人住所録ID:", "郵便番号:", "住所:", "E-Mail:", "自宅TEL:", "携帯TEL:", "自宅FAX:",
                           "会社直通TEL:", "会社内線番号:", "予備１:", "予備２:", "予備３:", "検索キー１:",
                           "検索キー２:", "シメイ:", "氏名:"}));
    EXPECT_EQ(emptyBoxes, 15);
    EXPECT_EQ(allLines(page, page.items[0]), "13");

    expectItems(def, page, 32, addressBlock("14"), 1440, top + 6054);
}

TEST_F(AddressReportsTest, LongAddressGrowsItsBoxAndMovesTheLinesBelowOnly)
{
    const ReportDefinition& def = addressDefinition();
    Person p = fullPerson(21);
    p.texts[0] = "150-00011234567890";  // too long for its fixed box
    p.texts[1] = std::string("北海道札幌市中央区北一条西二丁目一番地 札幌時計台ビル 十階 ㈱ポルトム企画 営業部 ")
                     .append("気付 長い住所の例として三行を超えるように書き足した文章で、")
                     .append("箱の二行には収まらずに下へ伸びていく部分をここに置いておく。");
    const auto pages = layout(def, addressRecords({p, fullPerson(22)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    const int top = 1440 + 270 + 174;
    const int lh = lineHeight(def.font);

    const DisplayItem& addr = nth(def, page, "txt住所");
    const int fit = 567 / lh;
    ASSERT_GT(static_cast<int>(addr.lineCount), fit);
    const int growth = (static_cast<int>(addr.lineCount) - fit) * lh;
    EXPECT_EQ(addr.h, 567 + growth);
    EXPECT_EQ(allLines(page, addr).toStdString(), p.texts[1]);

    // The first line and the address's own label stay; the name line and
    // everything below it move down by the growth.
    EXPECT_EQ(nth(def, page, "txt個人住所録ID").y, top + 567);
    EXPECT_EQ(nth(def, page, "Label3").y, top + 1134);
    for (const char* name : {"txtシメイ", "Label16", "txt自宅TEL", "Label7", "txt予備３", "txt検索キー２"}) {
        const Control* c = nullptr;
        for (const Control& ctl : def.sections[2].controls)
            if (ctl.name == name)
                c = &ctl;
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(nth(def, page, name).y, top + c->top + growth) << name;
    }
    EXPECT_EQ(nth(def, page, "txt個人住所録ID", 1).y, top + 6054 + growth + 567);

    // The postal code keeps one line and is cut off at its box.
    const DisplayItem& zip = nth(def, page, "txt郵便番号");
    EXPECT_EQ(zip.h, 240);
    EXPECT_EQ(zip.lineCount, 1u);
    EXPECT_TRUE(zip.clip);
}

// One label of the 宛名ラベル report, relative to its frame's corner.
std::vector<ExpectedItem> labelBlock(const char* name, const char* address, const char* zip, int nameH = 240,
                                     int addressH = 240, int below = 0)
{
    using K = ItemKind;
    return {
        {"Shape1", K::Rect, 0, 0, 6240, 2268, ""},
        {"Label1", K::Label, 0, 567, 564, 240, "〒"},
        {"Label2", K::Label, 3402, 1701 + below, 567, 240, "様"},
        {"Text1", K::Text, 1134, 1701 + below, 2268, nameH, name},
        {"Text2", K::Text, 567, 1134, 5102, addressH, address},
        {"Text3", K::Text, 567, 567, 1140, 240, zip},
    };
}

TEST_F(AddressReportsTest, AddressLabelIsAFrameWithTheMarkCodeAddressAndNameFollowedByTheHonorific)
{
    const ReportDefinition& def = addressLabelDefinition();
    Person a = fullPerson(1);
    a.texts[3] = "林";  // a short name: "様" still stands after the whole box
    const auto pages = layout(def, addressRecords({a, fullPerson(2)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    ASSERT_EQ(page.items.size(), 12u);
    EXPECT_EQ(page.width, kA4Width);

    // The report header of height 0 takes nothing; the page header 360.
    const int top = 1440 + 360;
    expectItems(def, page, 0, labelBlock("林", "東京都渋谷区神宮前1-2-3", "150-0001"), 1440, top);
    // Frames 426 apart: the band is 2694 high.
    expectItems(def, page, 6, labelBlock("山田 太郎", "東京都渋谷区神宮前1-2-3", "150-0001"), 1440, top + 2694);

    const DisplayItem& name = page.items[3];
    const DisplayItem& sama = page.items[2];
    EXPECT_EQ(sama.x, name.x + name.w);
    EXPECT_EQ(sama.y, name.y);

    // The name and "様" in ＭＳ ゴシック 12 pt, the mark and the rest in the report font.
    const auto family = [&](const DisplayItem& item) {
        return QFontInfo(m_prepared->style(item.section, item.control).qfont);
    };
    EXPECT_EQ(family(sama).family(), "IPAGothic");
    EXPECT_EQ(family(sama).pixelSize(), 240);
    EXPECT_EQ(family(name).family(), "IPAGothic");
    EXPECT_EQ(family(page.items[1]).family(), "IPAPGothic");
    EXPECT_EQ(family(page.items[4]).pixelSize(), 180);
}

TEST_F(AddressReportsTest, GrowingAddressAndNameLeaveTheFrameAsItIs)
{
    const ReportDefinition& def = addressLabelDefinition();
    const std::string longAddress =
        "北海道札幌市中央区北一条西二丁目一番地 札幌時計台ビル 十階 ㈱ポルトム企画 営業部 気付";
    const std::string longName = "寿限無寿限無五劫の擦り切れ海砂利水魚";
    Person a = fullPerson(1);
    a.texts[1] = longAddress;
    a.texts[3] = longName;
    const auto pages = layout(def, addressRecords({a, fullPerson(2)}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    ASSERT_EQ(page.items.size(), 12u);
    const int top = 1440 + 360;

    const int small = lineHeight(def.font);
    const int large = lineHeight(*def.sections[2].controls[3].font);
    const int addressLines = static_cast<int>(page.items[4].lineCount);
    const int nameLines = static_cast<int>(page.items[3].lineCount);
    ASSERT_GT(addressLines, 1);
    ASSERT_GT(nameLines, 1);
    const int addressGrowth = (addressLines - std::max(1, 240 / small)) * small;
    const int nameGrowth = (nameLines - std::max(1, 240 / large)) * large;

    // The name line moves down below the grown address; "様" stays beside
    // the name's first line; the frame keeps its box.
    expectItems(def, page, 0,
                labelBlock(longName.c_str(), longAddress.c_str(), "150-0001", 240 + nameGrowth, 240 + addressGrowth,
                           addressGrowth),
                1440, top);
    // The band grew by both: the next frame starts that much lower.
    EXPECT_EQ(page.items[6].y, top + 2694 + addressGrowth + nameGrowth);
    EXPECT_EQ(page.items[6].h, 2268);
}

TEST_F(AddressReportsTest, FrameIsDrawnAsAnOutlineWithoutFill)
{
    const ReportDefinition& def = addressLabelDefinition();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ExportControl control;
    control.pngDpi = 144;
    ASSERT_TRUE(exportReport(OutputFormat::Png, def, addressRecords({fullPerson(1), fullPerson(2)}),
                             ExportTarget{dir.path().toStdString(), {}, false}, control)
                    .ok());
    const QImage page(QDir(dir.path()).filePath(QString::fromStdString(pngFileName(def.name, 1))));
    ASSERT_FALSE(page.isNull());

    // At 144 dpi one pixel is 10 twips.
    const auto px = [](int twips) { return twips / 10; };
    const auto darkest = [&](int x0, int x1, int y0, int y1) {
        int g = 255;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                g = std::min(g, qGray(page.pixel(x, y)));
        return g;
    };
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        const int left = px(1440), right = px(1440 + 6240);
        const int top = px(1440 + 360 + frame * 2694), bottom = px(1440 + 360 + frame * 2694 + 2268);
        const int midY = (top + bottom) / 2, midX = (left + right) / 2;
        // The four edges are drawn, inside the frame's box ...
        EXPECT_LT(darkest(left, left + 1, midY, midY), 128);
        EXPECT_LT(darkest(right - 2, right - 1, midY, midY), 128);
        EXPECT_LT(darkest(midX, midX, top, top + 1), 128);
        EXPECT_LT(darkest(midX, midX, bottom - 2, bottom - 1), 128);
        EXPECT_EQ(darkest(left - 3, left - 1, midY, midY), 255);
        EXPECT_EQ(darkest(midX, midX, bottom + 1, bottom + 3), 255);
        // ... and nothing fills it: the strip above the first line of text is white.
        EXPECT_EQ(darkest(left + 3, right - 4, top + 3, top + px(500)), 255);
    }
}

}  // namespace
}  // namespace porutomu::reports
