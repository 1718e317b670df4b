// CSV of a report's rows and plain text of its lines, checked against the
// display list the same records lay out into, and through the report
// command's --csv and --text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sstream>

#include "reports/export/export.h"
#include "reports/export/output.h"
#include "reports/format/rows_csv.h"
#include "reports/layout/layout.h"
#include "reports/model/definitions.h"
#include "tests/reports/report_fixtures.h"
#include "tests/support/csv.h"
#include "tools/export/report_command.h"

namespace porutomu::reports {
namespace {

using namespace testing;
using data::Value;

// Album fields in column order; the track lambda's `list->value(parent, 0)` reads the first of
// them, the album ID.
const std::vector<std::string> kAlbumFields{"アルバムID", "タイトル", "ｱｰﾃｨｽﾄﾒｲ", "アーティスト名"};
// Track fields; the first repeats the album ID, so each child row carries its parent's key.
const std::vector<std::string> kTrackFields{"アルバムID", "曲順", "収録曲", "コメント"};

// Three albums: two tracks, none, one track with a comment that needs quoting.
std::shared_ptr<MemoryRecordList> albumsWithTracks()
{
    auto list = std::make_shared<MemoryRecordList>(kAlbumFields);
    // Declared before any album is added; `childList` later reaches the member by the same name
    // and field list.
    list->declareChildMember("収録曲", kTrackFields);
    // Every album gets the same two artist texts, so only the ID and title tell albums apart.
    const auto album = [&](int id, const char* title) {
        list->addRecord({Value::longInt(id), Value::text(title), Value::text("ﾎﾟﾙﾄﾑ"), Value::text("ぽるとむ")});
    };
    // `parent` is the 0-based position of the album in `addRecord` order, not its ID, so `track(2,
    // ...)` lands on album 3; the track number is stored as a 16-bit integer value.
    const auto track = [&](std::size_t parent, int n, const char* title, const Value& comment) {
        list->childList(parent, "収録曲", kTrackFields)
            .addRecord(
                {list->value(parent, 0), Value::integer(static_cast<std::int16_t>(n)), Value::text(title), comment});
    };
    album(1, "夜明けのうた");
    album(2, "空のアルバム");
    album(3, "髙山①");
    // Album 1's first track has a NULL comment, which the CSV must show as an empty cell.
    track(0, 1, "はじまり", Value::null());
    track(0, 2, "おわり", Value::text("ライブ"));
    // Album 3's only track: the title holds a comma and quotes, so the CSV must quote it and
    // double the quotes; the comment's CRLF must read back as a single line break. Album 2 gets no
    // track at all.
    track(2, 1, "Rock, \"Roll\"", Value::text("一行目\r\n二行目"));
    return list;
}

// Adds nothing to `ReportLayoutFixture`; it only gives these tests a shared fixture name.
class ExportTest : public ReportLayoutFixture {};

TEST_F(ExportTest, CsvRowsAreTheTextBoxesOfTheDisplayList)
{
    const ReportDefinition& def = tracksDefinition();
    const auto records = albumsWithTracks();
    std::ostringstream out;
    // Writes one CSV row per laid-out track line, with the album header's cells repeated on each
    // row.
    const auto st = writeRowsCsv(def, *records, out);
    ASSERT_TRUE(st.ok()) << st.error().reason;
    // The written CSV parsed back into rows of cell texts, so cells are compared after unquoting.
    const auto rows = test::parseCsvTexts(out.str());

    // The same rows read off the display list: each album header's texts,
    // then one row per track line; an album whose header is followed by no
    // track line gets one row with the track cells empty.
    const std::vector<std::string> header{"タイトル", "アルバムID", "ｱｰﾃｨｽﾄﾒｲ", "アーティスト名",
                                          "曲順",     "収録曲",     "コメント"};
    // The header row comes first; further rows are appended as bands close.
    std::vector<std::vector<std::string>> expected{header};
    // The four cells of the most recent group header band.
    std::vector<std::string> album;
    // Starts true so that the first group header, which has no album before it, pushes nothing.
    bool albumHasTracks = true;
    // An album with no track line still yields one row: its four cells padded with empty strings
    // to the seven header columns.
    const auto pushAlbumWithoutTracks = [&] {
        expected.push_back(album);
        expected.back().resize(header.size());
    };
    // Finds the text of the box named "txt" plus the column name in the band; a missing box adds a
    // failure and gives an empty cell, so the comparison still runs.
    const auto cellOf = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& band) {
        for (const auto& [n, t] : band)
            if (n == "txt" + name)
                return t;
        ADD_FAILURE() << "no box for " << name;
        return std::string();
    };
    // Pairs of (control name, shown text) gathered since the last band was closed.
    std::vector<std::pair<std::string, std::string>> band;
    // Starts as ReportHeader, so the first text of any other kind only closes an empty band, which
    // is a no-op.
    SectionKind bandKind = SectionKind::ReportHeader;
    const auto closeBand = [&] {
        if (band.empty())
            return;
        // A group header first flushes the previous album if no track followed it, then takes the
        // first four columns as the new album and waits for its tracks.
        if (bandKind == SectionKind::GroupHeader) {
            if (!albumHasTracks)
                pushAlbumWithoutTracks();
            album.clear();
            for (std::size_t i = 0; i < 4; ++i)
                album.push_back(cellOf(header[i], band));
            albumHasTracks = false;
        } else {
            auto row = album;
            for (std::size_t i = 4; i < header.size(); ++i)
                row.push_back(cellOf(header[i], band));
            expected.push_back(row);
            albumHasTracks = true;
        }
        band.clear();
    };
    // Walks the display list that `layout` builds from the same definition and records; only text
    // items carry cell texts.
    for (const DisplayPage& page : layout(def, records)) {
        for (const DisplayItem& item : page.items) {
            if (item.kind != ItemKind::Text)
                continue;
            // The item's section and control indices point back into the definition, giving the
            // band kind and the box name.
            const SectionKind kind = def.sections[item.section].kind;
            const std::string name = def.sections[item.section].controls[item.control].name;
            // A box seen twice, or a new section, starts the next band.
            const bool again = std::any_of(band.begin(), band.end(), [&](const auto& b) { return b.first == name; });
            if (kind != bandKind || again)
                closeBand();
            bandKind = kind;
            band.emplace_back(name, page.texts[item.text].toStdString());
        }
    }
    // Flushes the last band; the check after it flushes the last album if it ended without tracks.
    closeBand();
    if (!albumHasTracks)
        pushAlbumWithoutTracks();

    // For example, header, album 1's two tracks, album 2 alone, then album 3's one track: five
    // rows.
    ASSERT_EQ(rows.size(), 5u);  // header, two tracks, an empty album, one track
    EXPECT_EQ(rows, expected);
    // Display forms and quoting made it through: NULL is empty, the line
    // break is the report's own.
    EXPECT_EQ(rows[1][6], "");
    // Row 3 is album 2; its track number column is empty because it has no tracks.
    EXPECT_EQ(rows[3][4], "");
    // The parsed cell has the quotes back as written.
    EXPECT_EQ(rows[4][5], "Rock, \"Roll\"");
    // The CRLF of the record reads back as "\n" alone.
    EXPECT_EQ(rows[4][6], "一行目\n二行目");
    // In the raw CSV the title is wrapped in quotes and each inner quote is doubled.
    EXPECT_NE(out.str().find("\"Rock, \"\"Roll\"\"\""), std::string::npos);
}

TEST_F(ExportTest, CsvOfAFlatReportUsesTheDisplayFormat)
{
    NotebookEntry e = shortEntry(7);
    // A fixed date, so the display form checked below is known.
    e.date = Value::dateTime(data::jetDateFromCivil(1999, 9, 5));
    const auto records = notebookRecords("日記", {e});
    std::ostringstream out;
    // A flat report of one record: one header row and one data row.
    ASSERT_TRUE(writeRowsCsv(diaryDefinition(), *records, out).ok());
    const auto rows = test::parseCsvTexts(out.str());
    ASSERT_EQ(rows.size(), 2u);
    const auto pages = layout(diaryDefinition(), records);
    ASSERT_EQ(pages.size(), 1u);
    // Every cell is the full text of one text box on the page, in the same
    // number as the boxes.
    std::vector<std::string> shown;
    for (const DisplayItem& item : pages[0].items)
        if (item.kind == ItemKind::Text)
            shown.push_back(pages[0].texts[item.text].toStdString());
    // Both sides are sorted, so only the set of texts must match, not the column order against the
    // item order on the page.
    auto cells = rows[1];
    std::sort(cells.begin(), cells.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(cells, shown);
    // The date cell is the report's display form, not the stored value.
    EXPECT_NE(std::find(rows[1].begin(), rows[1].end(), "1999/09/05"), rows[1].end());

    // A record list without a field the boxes need is refused with its name.
    auto missing = std::make_shared<MemoryRecordList>(std::vector<std::string>{"ID"});
    std::ostringstream none;
    const auto st = writeRowsCsv(diaryDefinition(), *missing, none);
    ASSERT_FALSE(st.ok());
    // The failure reason names the missing field 日付.
    EXPECT_NE(st.error().reason.find("日付"), std::string::npos);
}

// What stands on one row of the text: plain numbers in twips, a line as
// {top, bottom, left, text}.
TEST(TextRows, LinesWhoseExtentsOverlapShareARow)
{
    // Each case gives lines as {top, bottom, left, text} in twips and the rows expected back, with
    // texts on one row joined by two spaces.
    struct Case {
        const char* name;
        std::vector<PlacedLine> lines;
        std::vector<QString> rows;
    } cases[] = {
        {"nothing", {}, {}},
        {"caption and value at one height, value written first",
         {{0, 240, 2000, "山田太郎"}, {0, 240, 100, "氏名"}},
         {"氏名  山田太郎"}},
        {"a larger value a little lower than its caption",
         {{100, 340, 100, "氏名"}, {60, 420, 1500, "山田太郎"}},
         {"氏名  山田太郎"}},
        {"rows that touch stay apart", {{0, 240, 100, "一"}, {240, 480, 100, "二"}}, {"一", "二"}},
        {"a graze of a few twips stays apart", {{0, 240, 100, "一"}, {230, 470, 2000, "二"}}, {"一", "二"}},
        {"just half the shorter line is enough", {{0, 240, 100, "上"}, {120, 600, 2000, "下"}}, {"上  下"}},
        {"just under half is not", {{0, 240, 100, "上"}, {121, 600, 2000, "下"}}, {"上", "下"}},
        {"a value of two lines beside one caption: its second line is a row of its own",
         {{0, 240, 100, "住所"}, {0, 240, 1500, "東京都千代田区"}, {240, 480, 1500, "一丁目"}},
         {"住所  東京都千代田区", "一丁目"}},
        {"a tall title gathers the small lines stacked beside it",
         {{0, 480, 100, "音楽コレクション"}, {0, 240, 8000, "1999/09/05"}, {240, 480, 8000, "1 ページ"}},
         {"音楽コレクション  1999/09/05  1 ページ"}},
        {"three labels across a page, two lines each",
         {{0, 240, 100, "A1"},
          {240, 480, 100, "A2"},
          {0, 240, 4000, "B1"},
          {240, 480, 4000, "B2"},
          {0, 240, 8000, "C1"},
          {240, 480, 8000, "C2"}},
         {"A1  B1  C1", "A2  B2  C2"}},
        {"blank texts leave no gap; a row of them stays as an empty line",
         {{0, 240, 100, "上"}, {0, 240, 2000, " "}, {0, 240, 4000, "右"}, {240, 480, 100, ""}, {480, 720, 100, "下"}},
         {"上  右", "", "下"}},
        {"lines of no height stand alone", {{0, 0, 100, "a"}, {0, 240, 200, "b"}}, {"a", "b"}},
        {"boxes at one left: the upper first", {{150, 390, 100, "下"}, {0, 400, 100, "上"}}, {"上  下"}},
    };
    // Two lines share a row when their overlap is at least half the shorter one's height: 0–240
    // against 120–600 overlaps by 120, half of 240, so one row; starting at 121 overlaps by 119,
    // so two rows.
    for (const auto& c : cases)
        EXPECT_EQ(textRows(c.lines), c.rows) << c.name;
}

TEST_F(ExportTest, TextHasEachRowOfAPageOnALine)
{
    std::vector<NotebookEntry> entries;
    // Six short entries are enough to spill onto a second page once one body is long.
    for (int i = 1; i <= 6; ++i)
        entries.push_back(shortEntry(i));
    // Entry 2's body is 40 x's, then two long sentences, so it wraps over several laid-out lines.
    entries[1].body = Value::text(std::string(40, 'x') + " 朝から雨。図書館で借りた本を一日かけて読み終えた。" +
                                  "帰りに商店街でコロッケを買い、夕方には晴れ間が見えた。");
    const auto records = notebookRecords("日記", entries);
    const auto pages = layout(diaryDefinition(), records);
    ASSERT_EQ(pages.size(), 2u);
    QTemporaryDir dir;
    const QString path = dir.filePath("日記.txt");
    const auto written =
        exportReport(OutputFormat::Text, diaryDefinition(), records, ExportTarget{path.toStdString(), {}, false});
    ASSERT_TRUE(written.ok()) << englishMessage(written.failure());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();

    // Pages are split by a form feed; each page's text holds every line of
    // its display list once, in fewer text lines than laid-out lines.
    std::vector<std::string> pageTexts;
    std::istringstream split(text);
    // A form feed separates pages, so each part is one page's text.
    for (std::string part; std::getline(split, part, '\f');)
        pageTexts.push_back(part);
    ASSERT_EQ(pageTexts.size(), pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        std::vector<std::string> got;
        std::istringstream lines(pageTexts[p]);
        for (std::string line; std::getline(lines, line);)
            got.push_back(line);
        std::size_t laidOut = 0;
        const std::string& all = pageTexts[p];
        // Every laid-out line of every item must appear somewhere in its page's text; `laidOut`
        // counts them.
        for (const DisplayItem& item : pages[p].items)
            for (std::uint32_t i = 0; i < item.lineCount; ++i, ++laidOut)
                EXPECT_NE(all.find(pages[p].lineText(item, i).toStdString()), std::string::npos);
        EXPECT_GT(laidOut, 20u);
        // Fewer text lines than laid-out lines means that lines standing side by side were merged
        // into rows.
        EXPECT_LT(got.size(), laidOut) << "captions and values side by side";
    }
    // A block's caption stands on the line of its value, before it; the
    // wrapped body's lines follow one another.
    const auto lineHolding = [&](const std::string& s) {
        // Returns the whole text line holding `s`, from just after the previous newline to the
        // next one.
        const auto at = text.find(s);
        EXPECT_NE(at, std::string::npos) << s;
        const auto before = text.rfind('\n', at);
        const auto begin = before == std::string::npos ? 0 : before + 1;
        // With no newline after `at`, `find` gives npos and `substr` runs to the end.
        return text.substr(begin, text.find('\n', at) - begin);
    };
    const std::string title = lineHolding("タイトル1");
    // The caption comes before its value on the same text line.
    EXPECT_LT(title.find("タイトル:"), title.find("タイトル1")) << title;
    const auto at = [&](const std::string& s) { return text.find(s); };
    // Entries keep their order, and so do the wrapped body's lines.
    EXPECT_LT(at("タイトル1"), at("タイトル2"));
    EXPECT_LT(at("朝から雨"), at("夕方には"));
}

TEST(ExportCommand, CsvAndTextOptions)
{
    using tools::ReportCommandOptions;
    struct Case {
        std::vector<std::string> args;
        bool ok;
        ReportCommandOptions::Output output;
        const char* path;
    };
    // `--csv` and `--text` each need a path, and giving both outputs is refused.
    const std::vector<Case> cases{
        {{"日記", "1", "2", "--csv", "rows.csv"}, true, ReportCommandOptions::Output::Csv, "rows.csv"},
        {{"日記", "1", "2", "--text", "out.txt"}, true, ReportCommandOptions::Output::Text, "out.txt"},
        {{"日記", "1", "2", "--csv"}, false, {}, ""},
        {{"日記", "1", "2", "--csv", "a", "--text", "b"}, false, {}, ""},
    };
    for (const Case& c : cases) {
        const auto o = tools::parseReportArguments(c.args);
        // On failure the message shows the case's last argument.
        ASSERT_EQ(o.ok(), c.ok) << c.args.back();
        if (c.ok) {
            EXPECT_EQ(o.value().output, c.output);
            EXPECT_EQ(o.value().path, c.path);
        }
    }

    // The command writes the same bytes as the writers.
    QTemporaryDir dir;
    // A source whose 日記 member holds two entries.
    const auto source = sourceWith("日記", notebookRecords("日記", {shortEntry(1), shortEntry(2)}));
    std::ostringstream out, err;
    ReportCommandOptions csv{"日記", "1", "2", ReportCommandOptions::Output::Csv, dir.filePath("d.csv").toStdString(),
                             false,  {}};
    ASSERT_EQ(tools::runReportCommand(csv, source, out, err), 0) << err.str();
    ReportCommandOptions txt{"日記", "1", "2", ReportCommandOptions::Output::Text, dir.filePath("d.txt").toStdString(),
                             false,  {}};
    ASSERT_EQ(tools::runReportCommand(txt, source, out, err), 0) << err.str();
    const auto read = [](const QString& p) {
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        return f.readAll().toStdString();
    };
    // The expected CSV comes from `writeRowsCsv` over an identical record list; equal bytes show
    // the command adds nothing to the writer's output.
    std::ostringstream wantCsv;
    ASSERT_TRUE(
        writeRowsCsv(diaryDefinition(), *notebookRecords("日記", {shortEntry(1), shortEntry(2)}), wantCsv).ok());
    EXPECT_EQ(read(dir.filePath("d.csv")), wantCsv.str());
    const std::string text = read(dir.filePath("d.txt"));
    // The second entry's title ends a text line.
    EXPECT_NE(text.find("タイトル2\n"), std::string::npos);
    // File outputs write nothing to the command's output stream.
    EXPECT_TRUE(out.str().empty());

    // An output that cannot be written is exit 1 with the reason.
    ReportCommandOptions bad{"日記", "1", "2", ReportCommandOptions::Output::Text, "/nonexistent/dir/x.txt", false, {}};
    std::ostringstream badErr;
    EXPECT_EQ(tools::runReportCommand(bad, source, out, badErr), 1);
    EXPECT_NE(badErr.str().find("/nonexistent/dir/x.txt"), std::string::npos);
}

}  // namespace
}  // namespace porutomu::reports
