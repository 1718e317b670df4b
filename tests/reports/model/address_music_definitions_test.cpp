// The address and music definitions: report values, sections, fonts,
// formats, growing boxes and the one label with a further setting. The
// control positions are checked on the display list (address_reports_test,
// music_reports_test).
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "reports/model/definitions.h"

namespace porutomu::reports {
namespace {

// The expected kind, name, height and control count of one section.
struct SectionRow {
    SectionKind kind;
    const char* name;
    int height;
    std::size_t controls;
};

// The expected report values. `reportWidth` is absent where the definition sets none, and `window`
// holds left, top, width, height.
struct ReportRow {
    const ReportDefinition* def;
    const char* dataMember;
    std::optional<int> reportWidth;
    int effectiveWidth;
    int window[4];
    std::vector<SectionRow> sections;
};

TEST(AddressMusicDefinitions, ReportValuesAndSections)
{
    using K = SectionKind;
    const ReportRow rows[] = {
        {&musicCollectionDefinition(),
         "音楽コレクション",
         8810,
         8810,
         {648, 2508, 8292, 5868},
         {{K::ReportHeader, "ReportHeader", 360, 0},
          {K::PageHeader, "PageHeader", 360, 0},
          {K::Detail, "音楽コレクション_Detail", 3870, 24},
          {K::PageFooter, "PageFooter", 360, 0},
          {K::ReportFooter, "ReportFooter", 360, 0}}},
        {&tracksDefinition(),
         "音楽コレクション（収録曲用）",
         8352,
         8352,
         {708, 2184, 8628, 5820},
         {{K::ReportHeader, "ReportHeader", 360, 0},
          {K::PageHeader, "PageHeader", 360, 0},
          {K::GroupHeader, "音楽ｺﾚｸｼｮﾝ収録曲用Header", 1386, 11},
          {K::Detail, "収録曲_Detail", 246, 3},
          {K::GroupFooter, "音楽ｺﾚｸｼｮﾝ収録曲用Footer", 360, 0},
          {K::PageFooter, "PageFooter", 360, 0},
          {K::ReportFooter, "ReportFooter", 360, 0}}},
        {&addressDefinition(),
         "住所",
         7944,
         7944,
         {1164, 1932, 8304, 7260},
         {{K::ReportHeader, "ReportHeader", 270, 0},
          {K::PageHeader, "PageHeader", 174, 0},
          {K::Detail, "住所_Detail", 6054, 32},
          {K::PageFooter, "PageFooter", 360, 0},
          {K::ReportFooter, "ReportFooter", 360, 0}}},
        // No report width of its own: the frame is the widest control.
        {&addressLabelDefinition(),
         "住所",
         std::nullopt,
         6240,
         {2232, 1980, 7776, 6084},
         {{K::ReportHeader, "ReportHeader", 0, 0},
          {K::PageHeader, "PageHeader", 360, 0},
          {K::Detail, "住所_Detail", 2694, 6},
          {K::PageFooter, "PageFooter", 360, 0},
          {K::ReportFooter, "ReportFooter", 360, 0}}},
    };
    // Each row checks one definition.
    for (const ReportRow& r : rows) {
        const ReportDefinition& d = *r.def;
        // Failures name the report.
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.dataMember, r.dataMember);
        EXPECT_EQ(d.reportWidth, r.reportWidth);
        // Matches reportWidth where one is set. The label definition falls back to 6240.
        EXPECT_EQ(effectiveReportWidth(d), r.effectiveWidth);
        EXPECT_EQ(d.window.left, r.window[0]);
        EXPECT_EQ(d.window.top, r.window[1]);
        EXPECT_EQ(d.window.width, r.window[2]);
        EXPECT_EQ(d.window.height, r.window[3]);
        // Every definition here is expected to have window state 2.
        EXPECT_EQ(d.window.windowState, 2);
        // A fatal assertion in this loop ends the whole test, so later rows go unchecked after a
        // mismatch.
        ASSERT_EQ(d.sections.size(), r.sections.size());
        for (std::size_t i = 0; i < r.sections.size(); ++i) {
            const Section& s = d.sections[i];
            EXPECT_EQ(s.kind, r.sections[i].kind) << i;
            EXPECT_EQ(s.name, r.sections[i].name) << i;
            EXPECT_EQ(s.height, r.sections[i].height) << s.name;
            EXPECT_EQ(s.controls.size(), r.sections[i].controls) << s.name;
        }
        // Only the tracks definition has group sections among these rows, and only it should
        // report grouped.
        EXPECT_EQ(isGrouped(d), &d == &tracksDefinition());
    }
}

// The controls of a definition, by name.
const Control* find(const ReportDefinition& d, const std::string& name)
{
    // Searches sections in order and returns the first control with that name, or nullptr if none
    // has it.
    for (const Section& s : d.sections)
        for (const Control& c : s.controls)
            if (c.name == name)
                return &c;
    return nullptr;
}

// One definition and the control names in it that are expected to have the property.
struct ControlSet {
    const ReportDefinition* def;
    std::set<std::string> names;
};

// For each definition, the controls in `sets` have the property, and every
// other control of the kind `kind` of those definitions has not.
template <typename Has>
void expectExactly(const std::vector<ControlSet>& sets, ControlKind kind, Has has, const char* what)
{
    // Checks every control of `kind` plus every named control, whatever its kind. A named control
    // is expected to have the property, and an unnamed control of `kind` is expected not to.
    for (const ControlSet& set : sets) {
        ASSERT_NE(set.def, nullptr);
        for (const Section& s : set.def->sections)
            for (const Control& c : s.controls) {
                // Named controls of another kind are included, so a name listed under the wrong
                // kind still fails.
                if (c.kind == kind || set.names.count(c.name)) {
                    // `count` is 0 or 1 in a set, so the comparison gives the expected truth
                    // value.
                    EXPECT_EQ(has(c), set.names.count(c.name) == 1) << set.def->name << " " << c.name << ": " << what;
                }
            }
    }
}

TEST(AddressMusicDefinitions, FontsFormatsAndGrowingBoxes)
{
    const ReportDefinition& music = musicCollectionDefinition();
    const ReportDefinition& tracks = tracksDefinition();
    const ReportDefinition& address = addressDefinition();
    const ReportDefinition& labels = addressLabelDefinition();

    // Control fonts: the album titles, and the name and honorific of a label.
    const Font title{"ＭＳ Ｐ明朝", 12, 700, true, true, false, 128};
    const Font large{"ＭＳ ゴシック", 12, 400, false, false, false, 128};
    // The album title has the same font in both music definitions.
    EXPECT_EQ(find(music, "txtタイトル")->font, title);
    EXPECT_EQ(find(tracks, "txtタイトル")->font, title);
    EXPECT_EQ(find(labels, "Label2")->font, large);
    EXPECT_EQ(find(labels, "Text1")->font, large);
    // A control without a font of its own takes the report's font.
    const auto hasFont = [](const Control& c) { return c.font.has_value(); };
    // Fonts are checked on labels and on text boxes, each kind in its own pass.
    for (ControlKind kind : {ControlKind::Label, ControlKind::TextBox})
        expectExactly(
            {{&music, {"txtタイトル"}}, {&tracks, {"txtタイトル"}}, {&address, {}}, {&labels, {"Label2", "Text1"}}},
            kind, hasFont, "control font");

    // The long date on the release and purchase dates; every other box general.
    EXPECT_EQ(find(music, "txtリリース日")->displayFormat.format, kLongJapaneseDate);
    EXPECT_EQ(find(music, "txt購入日")->displayFormat.format, kLongJapaneseDate);
    // An empty format string is the general format.
    const auto hasFormat = [](const Control& c) { return !c.displayFormat.format.empty(); };
    // The tracks and address definitions are expected to have no formatted box.
    expectExactly({{&music, {"txtリリース日", "txt購入日"}}, {&tracks, {}}, {&address, {}}, {&labels, {}}},
                  ControlKind::TextBox, hasFormat, "format");

    // Which boxes can grow.
    const auto grows = [](const Control& c) { return c.canGrow; };
    // The music dates, track count and price are missing from the music set, so they must not
    // grow.
    expectExactly(
        {{&music,
          {"txtアルバムID", "txtタイトル", "txtｱｰﾃｨｽﾄﾒｲ", "txtアーティスト名", "txtジャンル", "txtレーベル",
           "txt収録メディア", "txt備考"}},
         {&tracks, {"txtタイトル", "txt収録曲", "txtコメント"}},
         {&address,
          {"txt住所", "txtEMail", "txt自宅TEL", "txt携帯TEL", "txt自宅FAX", "txt会社直通TEL", "txt会社内線番号",
           "txt予備１", "txt予備２", "txt予備３", "txt検索キー１", "txt検索キー２", "txtシメイ", "txt氏名"}},
         {&labels, {"Text1", "Text2"}}},
        ControlKind::TextBox, grows, "can grow");

    // Only the "〒" label carries the further setting.
    ASSERT_NE(find(labels, "Label1"), nullptr);
    // Label1 of the label definition is the 〒 label.
    EXPECT_EQ(find(labels, "Label1")->caption, "〒");
    // Only its presence matters elsewhere; this checks its value.
    EXPECT_EQ(find(labels, "Label1")->furtherSetting, 1);
    const auto hasSetting = [](const Control& c) { return c.furtherSetting.has_value(); };
    // Covers every definition slot, not just these four, so any other label with the setting
    // fails.
    for (const auto& slot : definitionSlots()) {
        // Label1 is named only for the label definition; every other slot expects none.
        const std::set<std::string> names =
            slot.definition == &labels ? std::set<std::string>{"Label1"} : std::set<std::string>{};
        expectExactly({{slot.definition, names}}, ControlKind::Label, hasSetting, "further setting");
    }

    // The frame: a shape with nothing but its box.
    const Control* frame = find(labels, "Shape1");
    // The later checks dereference `frame`.
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->kind, ControlKind::Shape);
    EXPECT_FALSE(frame->canGrow);
    EXPECT_FALSE(frame->font.has_value());
    EXPECT_TRUE(frame->caption.empty());
    // The shape is bound to no field and has no caption, font or growth.
    EXPECT_TRUE(frame->dataField.empty());

    // Field names with a hyphen or full-width digits, unlike their controls.
    EXPECT_EQ(find(address, "txtEMail")->dataField, "E-Mail");
    // Full-width digits are kept as they are in the field name.
    EXPECT_EQ(find(address, "txt予備１")->dataField, "予備１");
    EXPECT_EQ(find(address, "txt検索キー２")->dataField, "検索キー２");
    // Half-width katakana are kept as they are in the field name.
    EXPECT_EQ(find(music, "txtｱｰﾃｨｽﾄﾒｲ")->dataField, "ｱｰﾃｨｽﾄﾒｲ");
    EXPECT_EQ(find(tracks, "Label5")->caption, "ｱｰﾃｨｽﾄﾒｲ:");
}

// A label reaching into the box beside it is drawn after it, so over it.
TEST(AddressMusicDefinitions, LabelsThatReachIntoTheirBoxComeAfterIt)
{
    // One pair of controls in a section, and by how much the left one reaches into the right one.
    struct Overlap {
        const ReportDefinition* def;
        const char* first;   // drawn first
        const char* second;  // drawn over it
        int twips;
    };
    // Each row names the control drawn first, the control drawn over it, and the overlap in twips.
    const Overlap overlaps[] = {
        {&addressDefinition(), "txt携帯TEL", "Label6", 566},
        {&addressDefinition(), "txt自宅FAX", "Label7", 570},
        {&addressDefinition(), "txt会社内線番号", "Label9", 559},
        {&addressDefinition(), "txt検索キー１", "Label13", 162},
        {&addressDefinition(), "txt会社直通TEL", "Label8", 6},
        {&addressDefinition(), "txt検索キー２", "Label14", 6},
        {&musicCollectionDefinition(), "txtタイトル", "Label2", 6},
        {&musicCollectionDefinition(), "txtｱｰﾃｨｽﾄﾒｲ", "Label3", 6},
        {&musicCollectionDefinition(), "txtジャンル", "Label5", 6},
        {&musicCollectionDefinition(), "txtレーベル", "Label6", 6},
        {&tracksDefinition(), "Label1", "Label2", 9},
        {&tracksDefinition(), "txt曲順", "txt収録曲", 9},
    };
    // Finds both controls' positions and checks that they share a row and overlap by the stated
    // amount.
    for (const Overlap& o : overlaps) {
        SCOPED_TRACE(o.def->name + " " + o.first + "/" + o.second);
        // `s` is the section that holds the first control, but `b` is searched in every section.
        const Section* s = nullptr;
        std::size_t a = 0, b = 0;
        for (const Section& sec : o.def->sections)
            for (std::size_t i = 0; i < sec.controls.size(); ++i) {
                if (sec.controls[i].name == o.first) {
                    s = &sec;
                    a = i;
                }
                if (sec.controls[i].name == o.second)
                    b = i;
            }
        // Stops if the first control was not found.
        ASSERT_NE(s, nullptr);
        const Control& ca = s->controls[a];
        const Control& cb = s->controls[b];
        // A second control found in another section would give an index that names a different
        // control in `s`.
        EXPECT_EQ(cb.name, o.second) << "not in the same section";
        // Both controls stand on the same row.
        EXPECT_EQ(ca.top, cb.top);
        // Whichever stands left reaches into the other by `twips`.
        const Control& l = ca.left < cb.left ? ca : cb;
        // The control with the larger left edge is the one reached into.
        const Control& r = ca.left < cb.left ? cb : ca;
        // For the music title, Label2 spans 0 to 1140 and txtタイトル starts at 1134, so the overlap
        // is 6.
        EXPECT_EQ(l.left + l.width - r.left, o.twips);
        // The control drawn over must come later in the section's control order.
        EXPECT_LT(a, b);
    }
    // The last spare field ends exactly at the report width.
    const ReportDefinition& address = addressDefinition();
    // The address definition's last spare field.
    const Control* spare2 = find(address, "txt予備２");
    ASSERT_NE(spare2, nullptr);
    // The address report width is 7944, so this field's right edge must equal it.
    EXPECT_EQ(spare2->left + spare2->width, *address.reportWidth);
}

}  // namespace
}  // namespace porutomu::reports
