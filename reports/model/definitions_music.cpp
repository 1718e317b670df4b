// The music reports: 音楽コレクション (one block per album) and 収録曲 (each
// album's header, one line per track, an empty footer).
#include <string>

#include "reports/model/definitions.h"
#include "reports/model/definitions_parts.h"

namespace porutomu::reports {
namespace {

using namespace parts;

// The album titles' own font.
Font titleFont() { return Font{"ＭＳ Ｐ明朝", 12, 700, true, true, false, 128}; }

ReportDefinition musicCollection()
{
    const std::string m = "音楽コレクション";
    const std::string date(kLongJapaneseDate);

    ReportDefinition d;
    d.name = "音楽コレクション";
    d.dataSource = kDataSource;
    d.dataMember = m;
    d.reportWidth = 8810;
    d.font = reportFont();
    d.window = WindowSettings{windowCaption(d.name), 648, 2508, 8292, 5868, 2};

    // Six lines below an empty 567: the title; the ID and the artist's
    // reading and name; genre and label; release date, medium and number of
    // tracks; purchase date and price; the remarks.
    std::vector<Control> detail{
        textBox("txtアルバムID", "アルバムID", m, 1134, 1134, 500, 240, true),
        label("Label1", "アルバムID:", 0, 1134, 1134, 240),
        withFont(textBox("txtタイトル", "タイトル", m, 1134, 567, 6803, 240, true), titleFont()),
        label("Label2", "タイトル:", 0, 567, 1140, 240),
        textBox("txtｱｰﾃｨｽﾄﾒｲ", "ｱｰﾃｨｽﾄﾒｲ", m, 2835, 1134, 1563, 240, true),
        label("Label3", "ｱｰﾃｨｽﾄﾒｲ:", 1701, 1134, 1140, 240),
        textBox("txtアーティスト名", "アーティスト名", m, 5669, 1134, 2268, 240, true),
        label("Label4", "アーティスト名:", 4535, 1134, 1128, 240),
        textBox("txtジャンル", "ジャンル", m, 1134, 1701, 2835, 240, true),
        label("Label5", "ジャンル:", 0, 1701, 1140, 240),
        textBox("txtレーベル", "レーベル", m, 5669, 1701, 2268, 240, true),
        label("Label6", "レーベル:", 4535, 1701, 1140, 240),
        textBox("txtリリース日", "リリース日", m, 1134, 2268, 1692, 240, false, date),
        label("Label7", "リリース日:", 0, 2268, 1134, 240),
        textBox("txt収録メディア", "収録メディア", m, 3969, 2268, 1692, 240, true),
        label("Label8", "収録メディア:", 2835, 2268, 1134, 240),
        textBox("txt収録曲数", "収録曲数", m, 6803, 2268, 1134, 240, false),
        label("Label9", "収録曲数:", 5669, 2268, 1134, 240),
        textBox("txt購入日", "購入日", m, 1134, 2835, 1701, 240, false, date),
        label("Label10", "購入日:", 0, 2835, 1134, 240),
        textBox("txt購入価格", "購入価格", m, 3969, 2835, 1440, 240, false),
        label("Label11", "購入価格:", 2835, 2835, 1134, 240),
        textBox("txt備考", "備考", m, 567, 3402, 7370, 240, true),
        label("Label12", "備考:", 0, 3402, 567, 240),
    };

    d.sections = {
        section(SectionKind::ReportHeader, "ReportHeader", 360),
        section(SectionKind::PageHeader, "PageHeader", 360),
        section(SectionKind::Detail, "音楽コレクション_Detail", 3870, std::move(detail)),
        section(SectionKind::PageFooter, "PageFooter", 360),
        section(SectionKind::ReportFooter, "ReportFooter", 360),
    };
    return d;
}

ReportDefinition tracks()
{
    const std::string album = "音楽コレクション（収録曲用）";  // full-width parentheses
    const std::string track = "収録曲";                        // its child member

    ReportDefinition d;
    d.name = "収録曲";
    d.dataSource = kDataSource;
    d.dataMember = album;
    d.reportWidth = 8352;
    d.font = reportFont();
    d.window = WindowSettings{windowCaption(d.name), 708, 2184, 8628, 5820, 2};

    // The album: its title (0); ID, the artist's reading and name (567); the
    // column headings over the track lines (1134).
    std::vector<Control> header{
        label("Label1", "曲順:", 567, 1134, 576, 240),
        label("Label2", "収録曲:", 1134, 1134, 1296, 240),
        textBox("txtアルバムID", "アルバムID", album, 1134, 567, 492, 240, false),
        label("Label3", "アルバムID:", 0, 567, 1140, 240),
        withFont(textBox("txtタイトル", "タイトル", album, 1134, 0, 6792, 240, true), titleFont()),
        label("Label4", "タイトル:", 0, 0, 1140, 240),
        textBox("txtｱｰﾃｨｽﾄﾒｲ", "ｱｰﾃｨｽﾄﾒｲ", album, 2835, 567, 1572, 240, false),
        label("Label5", "ｱｰﾃｨｽﾄﾒｲ:", 1701, 567, 1128, 240),
        textBox("txtアーティスト名", "アーティスト名", album, 5669, 567, 2268, 240, false),
        label("Label6", "アーティスト名:", 4535, 567, 1128, 240),
        label("Label7", "コメント:", 5669, 1134, 1128, 240),
    };
    // One line per track, under the headings.
    std::vector<Control> detail{
        textBox("txt曲順", "曲順", track, 567, 0, 576, 240, false),
        textBox("txt収録曲", "収録曲", track, 1134, 0, 4400, 240, true),
        textBox("txtコメント", "コメント", track, 5669, 0, 2268, 240, true),
    };

    // The group sections' names have no parentheses and a half-width ｺﾚｸｼｮﾝ.
    d.sections = {
        section(SectionKind::ReportHeader, "ReportHeader", 360),
        section(SectionKind::PageHeader, "PageHeader", 360),
        section(SectionKind::GroupHeader, "音楽ｺﾚｸｼｮﾝ収録曲用Header", 1386, std::move(header)),
        section(SectionKind::Detail, "収録曲_Detail", 246, std::move(detail)),
        section(SectionKind::GroupFooter, "音楽ｺﾚｸｼｮﾝ収録曲用Footer", 360),
        section(SectionKind::PageFooter, "PageFooter", 360),
        section(SectionKind::ReportFooter, "ReportFooter", 360),
    };
    return d;
}

}  // namespace

const ReportDefinition& musicCollectionDefinition()
{
    static const ReportDefinition d = musicCollection();
    return d;
}

const ReportDefinition& tracksDefinition()
{
    static const ReportDefinition d = tracks();
    return d;
}

}  // namespace porutomu::reports
