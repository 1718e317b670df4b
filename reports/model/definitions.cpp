/*
 * Builds the three notebook reports (日記, スケジュール, メモ) from one template, `notebook`, fed with each
 * report's own sizes, names and date format. Each public accessor builds its definition once, on
 * first call, into a function-local static and returns a reference to it. `definitionSlots` pairs
 * each of the seven report names with a pointer to such a static, and `findDefinition` searches
 * that table by name.
 */
#include "reports/model/definitions.h"

#include <string>

#include "reports/model/definitions_parts.h"

namespace porutomu::reports {
namespace {

using namespace parts;

// The values in which the three notebook reports differ, in the order of
// the Detail section's controls.
struct NotebookValues {
    std::string name;  // report name = data member = text field = label stem
    int reportWidth;
    int window[4];  // left, top, width, height
    std::string sectionNames[5];
    int sectionHeights[5];
    int widths[12];          // width of controls 1..12
    int label5Left;          // left of control 10
    int bodyHeight;          // height of control 11
    std::string dateFormat;  // display format of txt日付
};

// Every notebook report gets the same twelve Detail controls: each text box is followed by its
// label, and the rows sit at tops 567, 1134, 1701 and 2268. Only the widths, the left edge of
// Label5, the body's height and the date format come from `v`. For example, `w[10]` is the width
// of the body text box "txt" + name.
ReportDefinition notebook(const NotebookValues& v)
{
    ReportDefinition d;
    d.name = v.name;
    d.dataSource = kDataSource;
    d.dataMember = v.name;
    d.reportWidth = v.reportWidth;
    d.font = reportFont();
    d.window = WindowSettings{windowCaption(v.name), v.window[0], v.window[1], v.window[2], v.window[3], 2};

    const std::string& m = v.name;
    const int* w = v.widths;
    // The order of these controls matches the order of `widths`, so a new control must be added to
    // both at the same index.
    std::vector<Control> detail{
        textBox("txtID", "ID", m, 567, 567, w[0], 240, false),
        label("Label1", "ID:", 0, 567, w[1], 240),
        textBox("txt日付", "日付", m, 2268, 567, w[2], 240, false, v.dateFormat),
        label("Label2", "日付:", 1701, 567, w[3], 240),
        textBox("txtタイトル", "タイトル", m, 1134, 1134, w[4], 240, false),
        label("Label3", "タイトル:", 0, 1134, w[5], 240),
        textBox("txt検索キー１", "検索キー１", m, 1134, 1701, w[6], 240, true),
        label("Label4", "検索キー１:", 0, 1701, w[7], 240),
        textBox("txt検索キー２", "検索キー２", m, 5669, 1701, w[8], 240, true),
        label("Label5", "検索キー２:", v.label5Left, 1701, w[9], 240),
        textBox("txt" + m, m, m, 1134, 2268, w[10], v.bodyHeight, true),
        label("Label6", m + ":", 0, 2268, w[11], 240),
    };

    constexpr SectionKind kinds[5] = {SectionKind::ReportHeader, SectionKind::PageHeader, SectionKind::Detail,
                                      SectionKind::PageFooter, SectionKind::ReportFooter};
    // Sections are appended in the fixed order of `kinds`, and `sectionNames` and `sectionHeights`
    // are read at the same index. Only the Detail section receives controls; the other four stay
    // empty.
    for (int i = 0; i < 5; ++i) {
        Section s{kinds[i], v.sectionNames[i], v.sectionHeights[i], {}};
        if (kinds[i] == SectionKind::Detail)
            s.controls = detail;
        d.sections.push_back(std::move(s));
    }
    return d;
}

}  // namespace

std::string windowCaption(std::string_view reportName)
{
    std::string s = "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - ";
    s += reportName;
    s += " (DataReport)";
    return s;
}

const ReportDefinition& diaryDefinition()
{
    // The static is initialised once, so the reference stays valid for the rest of the program,
    // and `definitionSlots` depends on that when it stores the address.
    static const ReportDefinition d = notebook(NotebookValues{
        "日記",
        8844,
        {1092, 2760, 9108, 6084},
        {"Section4", "Section2", "Section1", "Section3", "Section5"},
        {360, 384, 2835, 360, 360},
        {1134, 567, 2834, 567, 4535, 1134, 2835, 1134, 2835, 1134, 6803, 1134},
        4535,
        567,
        "",
    });
    return d;
}

const ReportDefinition& scheduleDefinition()
{
    static const ReportDefinition d = notebook(NotebookValues{
        "スケジュール",
        8688,
        {588, 1848, 9144, 5664},
        {"Section4", "Section2", "Section1", "Section3", "Section5"},
        {702, 360, 2850, 582, 522},
        {1140, 564, 2832, 564, 4524, 1140, 2832, 1140, 2832, 1296, 6792, 1296},
        4536,
        576,
        std::string(kLongJapaneseDate),
    });
    return d;
}

const ReportDefinition& memoDefinition()
{
    static const ReportDefinition d = notebook(NotebookValues{
        "メモ",
        8616,
        {612, 1740, 9132, 5652},
        {"ReportHeader", "PageHeader", "メモ_Detail", "PageFooter", "ReportFooter"},
        {360, 360, 3522, 360, 360},
        {1128, 567, 2832, 564, 4535, 1134, 2835, 1134, 2835, 1134, 6792, 1134},
        4535,
        564,
        "",
    });
    return d;
}

const std::array<DefinitionSlot, 7>& definitionSlots()
{
    // Building this table calls every accessor, so the first call constructs all seven
    // definitions.
    static const std::array<DefinitionSlot, 7> slots{{
        {"音楽コレクション", &musicCollectionDefinition()},
        {"収録曲", &tracksDefinition()},
        {"住所", &addressDefinition()},
        {"宛名ラベル", &addressLabelDefinition()},
        {"日記", &diaryDefinition()},
        {"スケジュール", &scheduleDefinition()},
        {"メモ", &memoDefinition()},
    }};
    return slots;
}

const ReportDefinition* findDefinition(std::string_view name)
{
    // Linear search with an exact, case-sensitive match; a name not in the table yields nullptr.
    for (const auto& s : definitionSlots())
        if (s.name == name)
            return s.definition;
    return nullptr;
}

}  // namespace porutomu::reports
