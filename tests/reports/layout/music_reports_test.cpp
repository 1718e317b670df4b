// The music reports on the display list: the 音楽コレクション album block
// and the grouped 収録曲 report (album header, track lines, footer).
#include <gtest/gtest.h>

#include <QFontInfo>

#include "reports/layout/layout.h"
#include "reports/model/definitions.h"
#include "tests/reports/report_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;
using data::Value;

// Values in albumRecords are given in this column order, and addTrack reads column 0 as the album
// ID. The half-width ｱｰﾃｨｽﾄﾒｲ column sits beside the full-width アーティスト名.
const std::vector<std::string> kAlbumFields{"アルバムID", "タイトル", "ｱｰﾃｨｽﾄﾒｲ",   "アーティスト名",
                                            "ジャンル",   "レーベル", "リリース日", "収録メディア",
                                            "収録曲数",   "購入日",   "購入価格",   "備考"};
// Column 0 repeats the album's ID, which addTrack copies from the parent record.
const std::vector<std::string> kTrackFields{"アルバムID", "曲順", "収録曲", "コメント"};

// Only these three columns vary between albums in these tests; albumRecords gives every album the
// same artist, genre, label, dates, media, count and price.
struct Album {
    int id = 1;
    std::string title = "夜明けのうた";
    std::string remark = "初回限定盤";
};

// Builds one record per album. Each record also gets a 収録曲 child list with the track columns,
// which addTrack fills and the tracks report's detail reads.
std::shared_ptr<MemoryRecordList> albumRecords(const std::vector<Album>& albums)
{
    auto list = std::make_shared<MemoryRecordList>(kAlbumFields);
    // The member name matches the dataMember that the tracks detail boxes are checked against at
    // the end of the tracks test.
    list->declareChildMember("収録曲", kTrackFields);
    for (const Album& a : albums)
        list->addRecord({Value::longInt(a.id), Value::text(a.title), Value::text("ﾎﾟﾙﾄﾑ"), Value::text("ぽるとむ"),
                         Value::text("J-POP"), Value::text("髙山レコード"),
                         Value::dateTime(data::jetDateFromCivil(1999, 9, 5)), Value::text("CD"), Value::integer(12),
                         Value::dateTime(data::jetDateFromCivil(2000, 1, 9)), Value::currency(2500 * 10000),
                         Value::text(a.remark)});
    // Albums keep the order of `albums`, so addTrack's index 0 is the first album passed in.
    return list;
}

// `album` is a position in the list, not an album ID. The new track takes the ID from that album's
// column 0, so it belongs to its parent.
void addTrack(MemoryRecordList& albums, std::size_t album, int number, const std::string& title,
              const std::string& comment)
{
    // Column 0 of kAlbumFields is アルバムID.
    const auto id = albums.value(album, 0);
    albums.childList(album, "収録曲", kTrackFields)
        .addRecord({id, Value::integer(static_cast<std::int16_t>(number)), Value::text(title), Value::text(comment)});
}

// Long enough to wrap in the 6803-wide title box at the title's 12 pt font. The album and tracks
// tests rely on that wrap.
const std::string kLongTitle =
    "真夜中のオーケストラと夜明けの合唱団による、ぽるとむ交響曲第一番「はじまりの歌」完全収録版";

// Lays out definitions against record lists and checks the resulting display items through the
// ReportLayoutFixture helpers.
class MusicReportsTest : public ReportLayoutFixture {
protected:
    // How much a box of height 240 grows to hold `lines` lines of `font`.
    int growth(const Font& f, std::uint32_t lines)
    {
        // Line height of the font as the layout measures it.
        const int lh = lineHeight(f);
        // A 240-high box already holds max(1, 240 / lh) lines, and only lines beyond that add
        // height. With lh = 240 and 3 lines the growth is (3 − 1) × 240 = 480. With lh = 300 the
        // integer division gives 0, so one line is still counted as fitting.
        return (static_cast<int>(lines) - std::max(1, 240 / lh)) * lh;
    }
};

// The album block of 音楽コレクション, relative to the block's corner; the
// title takes `titleH` and pushes the lines below it down by `down`.
std::vector<ExpectedItem> albumBlock(const char* id, const char* title, const char* remark, int titleH = 240,
                                     int down = 0, int remarkH = 240)
{
    using K = ItemKind;
    // Each item lists name, kind, x, y, width, height and text, in the detail's control order. The
    // title row at y 567 never moves. Rows at 1134 and below shift by `down`, and only the
    // remark's height changes with `remarkH`.
    return {
        {"txtアルバムID", K::Text, 1134, 1134 + down, 500, 240, id},
        {"Label1", K::Label, 0, 1134 + down, 1134, 240, "アルバムID:"},
        {"txtタイトル", K::Text, 1134, 567, 6803, titleH, title},
        {"Label2", K::Label, 0, 567, 1140, 240, "タイトル:"},
        {"txtｱｰﾃｨｽﾄﾒｲ", K::Text, 2835, 1134 + down, 1563, 240, "ﾎﾟﾙﾄﾑ"},
        {"Label3", K::Label, 1701, 1134 + down, 1140, 240, "ｱｰﾃｨｽﾄﾒｲ:"},
        {"txtアーティスト名", K::Text, 5669, 1134 + down, 2268, 240, "ぽるとむ"},
        {"Label4", K::Label, 4535, 1134 + down, 1128, 240, "アーティスト名:"},
        {"txtジャンル", K::Text, 1134, 1701 + down, 2835, 240, "J-POP"},
        {"Label5", K::Label, 0, 1701 + down, 1140, 240, "ジャンル:"},
        {"txtレーベル", K::Text, 5669, 1701 + down, 2268, 240, "髙山レコード"},
        {"Label6", K::Label, 4535, 1701 + down, 1140, 240, "レーベル:"},
        // Too long for its box, which cannot grow: the words that fit.
        {"txtリリース日", K::Text, 1134, 2268 + down, 1692, 240, " 1999年 9月 5日"},
        {"Label7", K::Label, 0, 2268 + down, 1134, 240, "リリース日:"},
        {"txt収録メディア", K::Text, 3969, 2268 + down, 1692, 240, "CD"},
        {"Label8", K::Label, 2835, 2268 + down, 1134, 240, "収録メディア:"},
        {"txt収録曲数", K::Text, 6803, 2268 + down, 1134, 240, "12"},
        {"Label9", K::Label, 5669, 2268 + down, 1134, 240, "収録曲数:"},
        {"txt購入日", K::Text, 1134, 2835 + down, 1701, 240, " 2000年 1月 9日"},
        {"Label10", K::Label, 0, 2835 + down, 1134, 240, "購入日:"},
        {"txt購入価格", K::Text, 3969, 2835 + down, 1440, 240, "2500"},
        {"Label11", K::Label, 2835, 2835 + down, 1134, 240, "購入価格:"},
        {"txt備考", K::Text, 567, 3402 + down, 7370, remarkH, remark},
        {"Label12", K::Label, 0, 3402 + down, 567, 240, "備考:"},
    };
}

// Two albums fit on one page, each laid out as a full copy of the detail section.
TEST_F(MusicReportsTest, AlbumBlockStandsWhereTheDefinitionPutsIt)
{
    const ReportDefinition& def = musicCollectionDefinition();
    // The second album's empty remark still yields its items: 24 per album either way.
    const auto pages = layout(def, albumRecords({{3, "夜明けのうた", "初回限定盤"}, {4, "午後の紅茶", ""}}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    // 48 = 2 records × the detail section's 24 controls.
    ASSERT_EQ(page.items.size(), 48u);
    // Report header 360, page header 360.
    const int top = 1440 + 360 + 360;
    // Album blocks start at the 1440 left margin, and the first sits right under both headers.
    expectItems(def, page, 0, albumBlock("3", "夜明けのうた", "初回限定盤"), 1440, top);
    // 3870 is the detail section's height. Neither box grows here, so the next block starts
    // exactly one section lower.
    expectItems(def, page, 24, albumBlock("4", "午後の紅茶", ""), 1440, top + 3870);

    // The title in its own font: ＭＳ Ｐ明朝 12 pt, bold, italic, underlined.
    const QFont& title = m_prepared->style(page.items[2].section, page.items[2].control).qfont;
    // QFontInfo reports the font actually matched, so the family is the one that stands in for ＭＳ
    // Ｐ明朝 where the test runs. A pixel size of 240 is 12 pt at twenty twips per point.
    const QFontInfo info(title);
    EXPECT_EQ(info.family(), "IPAPMincho");
    EXPECT_EQ(info.pixelSize(), 240);
    EXPECT_EQ(title.weight(), QFont::Bold);
    EXPECT_TRUE(title.italic());
    EXPECT_TRUE(title.underline());
    // Item 0, txtアルバムID, has no font of its own and takes the report's font, which matches to
    // IPAPGothic.
    EXPECT_EQ(QFontInfo(m_prepared->style(page.items[0].section, page.items[0].control).qfont).family(), "IPAPGothic");
}

// Both the title and the remark of the first album wrap, and the second album must move down by
// the sum of their growth.
TEST_F(MusicReportsTest, LongTitleAndRemarkWrapAndPushTheRestDown)
{
    const ReportDefinition& def = musicCollectionDefinition();
    // The remark is long enough to wrap in the 7370-wide 備考 box.
    const std::string remark = std::string("ライナーノーツ付き。") +
        std::string("帯に小さな傷があるが、盤面はとてもきれいで再生にも問題はない。中古店で購入。");
    // A second, short album shows where the next block lands after the growth.
    const auto pages = layout(def, albumRecords({{7, kLongTitle, remark}, {8, "午後の紅茶", ""}}));
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    ASSERT_EQ(page.items.size(), 48u);
    const int top = 1440 + 360 + 360;

    // Index 2 is txtタイトル and index 22 is txt備考, following albumBlock's order.
    const DisplayItem& title = page.items[2];
    const DisplayItem& rem = page.items[22];
    ASSERT_GT(title.lineCount, 1u) << "the title should wrap";
    ASSERT_GT(rem.lineCount, 1u) << "the remark should wrap";
    // Section 2 is the detail, and its control 2 is the title with its own font. That font, not
    // the report's, sets the line height.
    const int down = growth(*def.sections[2].controls[2].font, title.lineCount);
    // The remark has no font of its own, so its growth is measured in the report font.
    const int remarkDown = growth(def.font, rem.lineCount);
    EXPECT_GT(down, 0);
    // The title grows in place and pushes the rows beneath it down. The remark, the block's lowest
    // row, only gets taller.
    expectItems(def, page, 0, albumBlock("7", kLongTitle.c_str(), remark.c_str(), 240 + down, down, 240 + remarkDown),
                1440, top);
    // The next album starts lower by both.
    expectItems(def, page, 24, albumBlock("8", "午後の紅茶", ""), 1440, top + 3870 + down + remarkDown);

    // Every title line lies within the box's width.
    QFontMetricsF fm(m_prepared->style(title.section, title.control).qfont);
    // Lines are trimmed before measuring, so spaces at a break do not count against the 6803
    // width.
    for (std::uint32_t i = 0; i < title.lineCount; ++i)
        EXPECT_LE(fm.horizontalAdvance(page.lineText(title, i).trimmed()), 6803.0) << i;
}

// The group header of 収録曲 for an album, relative to the band's corner.
std::vector<ExpectedItem> groupHeader(const char* id, const char* title, int titleH = 240, int down = 0)
{
    using K = ItemKind;
    // Relative to the group header's corner. The title is at y 0 and stays put; the 567 and 1134
    // rows shift by `down`.
    return {
        {"Label1", K::Label, 567, 1134 + down, 576, 240, "曲順:"},
        {"Label2", K::Label, 1134, 1134 + down, 1296, 240, "収録曲:"},
        {"txtアルバムID", K::Text, 1134, 567 + down, 492, 240, id},
        {"Label3", K::Label, 0, 567 + down, 1140, 240, "アルバムID:"},
        {"txtタイトル", K::Text, 1134, 0, 6792, titleH, title},
        {"Label4", K::Label, 0, 0, 1140, 240, "タイトル:"},
        {"txtｱｰﾃｨｽﾄﾒｲ", K::Text, 2835, 567 + down, 1572, 240, "ﾎﾟﾙﾄﾑ"},
        {"Label5", K::Label, 1701, 567 + down, 1128, 240, "ｱｰﾃｨｽﾄﾒｲ:"},
        {"txtアーティスト名", K::Text, 5669, 567 + down, 2268, 240, "ぽるとむ"},
        {"Label6", K::Label, 4535, 567 + down, 1128, 240, "アーティスト名:"},
        {"Label7", K::Label, 5669, 1134 + down, 1128, 240, "コメント:"},
    };
}

// One row at the top of the 246-high detail band, with columns lined up under the header's
// headings.
std::vector<ExpectedItem> trackLine(const char* number, const char* title, const char* comment)
{
    using K = ItemKind;
    return {
        {"txt曲順", K::Text, 567, 0, 576, 240, number},
        {"txt収録曲", K::Text, 1134, 0, 4400, 240, title},
        {"txtコメント", K::Text, 5669, 0, 2268, 240, comment},
    };
}

// Three albums cover a header with two tracks, a header with none, and a header whose title wraps
// above one track.
TEST_F(MusicReportsTest, TracksReportPrintsEachAlbumsHeaderTracksAndFooter)
{
    const ReportDefinition& def = tracksDefinition();
    // Album IDs 1, 5 and 7 sit at positions 0, 1 and 2.
    auto albums = albumRecords({{1, "夜明けのうた", ""}, {5, "曲のないアルバム", ""}, {7, kLongTitle, ""}});
    // Tracks go to positions 0 and 2, so album 5 stays empty.
    addTrack(*albums, 0, 1, "はじまり", "インスト");
    addTrack(*albums, 0, 2, "朝の光", "");
    addTrack(*albums, 2, 1, "序曲", "ライブ録音");
    const auto pages = layout(def, albums);
    ASSERT_EQ(pages.size(), 1u);
    const DisplayPage& page = pages[0];
    // Each album prints 11 header items, and there are 3 track lines of 3 items each. The footers
    // add no items.
    ASSERT_EQ(page.items.size(), 3 * 11u + 3 * 3u);

    const int left = 1440;
    int y = 1440 + 360 + 360;
    // Album 1: header, two track lines of 246, the empty footer of 360.
    expectItems(def, page, 0, groupHeader("1", "夜明けのうた"), left, y);
    // 1386 is the group header's height.
    y += 1386;
    expectItems(def, page, 11, trackLine("1", "はじまり", "インスト"), left, y);
    expectItems(def, page, 14, trackLine("2", "朝の光", ""), left, y + 246);
    // Two detail bands of 246 each, then the 360 footer.
    y += 2 * 246 + 360;
    // Album 5 has no tracks: its header, then straight its footer.
    expectItems(def, page, 17, groupHeader("5", "曲のないアルバム"), left, y);
    // Album 5 has no tracks, so only its header and footer heights are added.
    y += 1386 + 360;
    // Album 7's long title wraps and pushes its header's lines and its tracks down.
    const DisplayItem& title = page.items[28 + 4];
    ASSERT_GT(title.lineCount, 1u);
    // Section 2 is the group header here, and its control 4 is the title.
    const int down = growth(*def.sections[2].controls[4].font, title.lineCount);
    expectItems(def, page, 28, groupHeader("7", kLongTitle.c_str(), 240 + down, down), left, y);
    // The header band grew by `down`, so its track line starts that much lower.
    expectItems(def, page, 39, trackLine("1", "序曲", "ライブ録音"), left, y + 1386 + down);

    // The headings stand at the left edges of the columns below them.
    const std::size_t headings[3] = {0, 1, 10};
    // Header items 0, 1 and 10 are the 曲順, 収録曲 and コメント headings. Items 11 to 13 are the first
    // track line's boxes, at x 567, 1134 and 5669.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(page.items[headings[i]].x, page.items[11 + i].x);
    // The detail boxes read the album's own tracks, the header the album.
    EXPECT_EQ(def.sections[3].controls[1].dataMember, "収録曲");
    EXPECT_EQ(def.sections[2].controls[2].dataMember, "音楽コレクション（収録曲用）");
}

}  // namespace
}  // namespace porutomu::reports
