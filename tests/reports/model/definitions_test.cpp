// Invariants every report definition keeps, and the values in which the
// three notebook reports differ.
#include <gtest/gtest.h>

#include <set>

#include "reports/model/definitions.h"

namespace porutomu::reports {
namespace {

// Gathers each slot's definition. A null slot or one whose name differs from its definition's name
// fails without stopping the test. Null slots are skipped, so callers can dereference every
// pointer returned, but a null slot then shrinks the count checked below.
std::vector<const ReportDefinition*> allDefinitions()
{
    std::vector<const ReportDefinition*> defs;
    for (const auto& slot : definitionSlots()) {
        EXPECT_NE(slot.definition, nullptr) << slot.name;
        if (slot.definition) {
            EXPECT_EQ(slot.definition->name, slot.name);
            defs.push_back(slot.definition);
        }
    }
    return defs;
}

TEST(Definitions, EveryDefinitionKeepsTheModelsInvariants)
{
    const auto defs = allDefinitions();
    // Fatal, so the loop below only runs over the full set. The expected count must change
    // whenever a slot is added to or removed from definitionSlots.
    ASSERT_EQ(defs.size(), 7u);
    for (const ReportDefinition* d : defs) {
        SCOPED_TRACE(d->name);
        // Pointer equality: lookup by name must return the very object the slot holds, not an
        // equal copy.
        EXPECT_EQ(findDefinition(d->name), d);
        EXPECT_EQ(d->dataSource, "DataEnvironment1");
        EXPECT_EQ(d->window.caption, "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - " + d->name + " (DataReport)");
        EXPECT_EQ(d->font, (Font{"ＭＳ Ｐゴシック", 9, 400, false, false, false, 128}));

        // Sections in the order of their kind numbers, one of each of 1, 2, 4, 7, 8.
        std::multiset<int> kinds;
        // Requiring each kind to be strictly greater than the one before fixes the order and
        // already forbids repeats. The multiset still counts each kind so that a missing one is
        // reported by number.
        for (std::size_t i = 0; i < d->sections.size(); ++i) {
            kinds.insert(static_cast<int>(d->sections[i].kind));
            if (i > 0) {
                EXPECT_LT(static_cast<int>(d->sections[i - 1].kind), static_cast<int>(d->sections[i].kind));
            }
        }
        for (int k : {1, 2, 4, 7, 8})
            EXPECT_EQ(kinds.count(k), 1u) << "kind " << k;
        EXPECT_EQ(kinds.count(6), 0u);
        // Grouped: GroupHeader directly before the Detail, GroupFooter directly after.
        EXPECT_EQ(kinds.count(3), kinds.count(5));
        for (std::size_t i = 0; i < d->sections.size(); ++i) {
            if (d->sections[i].kind == SectionKind::GroupHeader) {
                // Fatal, so the two indexed reads below never run past the end when a GroupHeader
                // sits among the last two sections.
                ASSERT_LT(i + 2, d->sections.size());
                EXPECT_EQ(d->sections[i + 1].kind, SectionKind::Detail);
                EXPECT_EQ(d->sections[i + 2].kind, SectionKind::GroupFooter);
            }
        }

        EXPECT_EQ(d->leftMargin, 1440);
        EXPECT_EQ(d->rightMargin, 1440);
        EXPECT_EQ(d->topMargin, 1440);
        EXPECT_EQ(d->bottomMargin, 1440);

        // Unique names; every control inside its section and the report width.
        const int width = effectiveReportWidth(*d);
        std::set<std::string> sectionNames, controlNames;
        for (const Section& s : d->sections) {
            // insert().second is false for a name already present. controlNames is shared by all
            // sections of one report, so control names must be unique across the whole report, not
            // just within a section.
            EXPECT_TRUE(sectionNames.insert(s.name).second) << s.name;
            EXPECT_GE(s.height, 0);
            for (const Control& c : s.controls) {
                SCOPED_TRACE(c.name);
                EXPECT_TRUE(controlNames.insert(c.name).second);
                EXPECT_GE(c.left, 0);
                EXPECT_GE(c.top, 0);
                EXPECT_GT(c.width, 0);
                EXPECT_GT(c.height, 0);
                EXPECT_LE(c.left + c.width, width);
                // The bottom edge is measured against the section's own height, because control
                // tops are relative to their section.
                EXPECT_LE(c.top + c.height, s.height);
                if (c.kind == ControlKind::TextBox) {
                    EXPECT_FALSE(c.dataField.empty());
                    EXPECT_EQ(c.displayFormat.locale, 1041);
                    // Flat reports and group headers read the report's own
                    // member; a grouped report's details read its child member.
                    if (!isGrouped(*d) || s.kind == SectionKind::GroupHeader) {
                        EXPECT_EQ(c.dataMember, d->dataMember);
                    } else {
                        EXPECT_EQ(s.kind, SectionKind::Detail);
                        EXPECT_FALSE(c.dataMember.empty());
                        EXPECT_NE(c.dataMember, d->dataMember);
                    }
                }
                // A control's own font is optional. When present it must keep the report font's
                // charset 128, and a Shape never carries one.
                if (c.font) {
                    EXPECT_EQ(c.font->charset, 128);
                    EXPECT_NE(c.kind, ControlKind::Shape);
                }
                if (c.kind != ControlKind::Label) {
                    EXPECT_FALSE(c.furtherSetting.has_value());
                }
                if (c.kind == ControlKind::Label) {
                    EXPECT_FALSE(c.caption.empty());
                }
            }
        }
    }
}

TEST(Definitions, FoundByExactNameOnly)
{
    EXPECT_NE(findDefinition("日記"), nullptr);
    EXPECT_NE(findDefinition("スケジュール"), nullptr);
    EXPECT_NE(findDefinition("メモ"), nullptr);
    EXPECT_EQ(findDefinition("住所"), &addressDefinition());
    EXPECT_EQ(findDefinition("宛名ラベル"), &addressLabelDefinition());
    EXPECT_EQ(findDefinition("音楽コレクション"), &musicCollectionDefinition());
    EXPECT_EQ(findDefinition("収録曲"), &tracksDefinition());
    // Lookup is exact: no folding of half-width kana, no trimming of a trailing space, and a data
    // member's name does not count as a report's name.
    EXPECT_EQ(findDefinition("ｽｹｼﾞｭｰﾙ"), nullptr);                       // half-width
    EXPECT_EQ(findDefinition("音楽コレクション（収録曲用）"), nullptr);  // a data member, not a report
    EXPECT_EQ(findDefinition("個人住所録"), nullptr);
    EXPECT_EQ(findDefinition("日記 "), nullptr);
    EXPECT_EQ(findDefinition(""), nullptr);
}

// Uses at(), so an index past the Detail section's controls throws instead of reading out of
// range, and gtest reports the throw as a failure.
const Control& control(const ReportDefinition& d, std::size_t index)
{
    return findSection(d, SectionKind::Detail)->controls.at(index);
}

// Rows of the difference table between the three notebook reports: the
// control (1-based), then 日記, スケジュール, メモ.
struct Differ {
    // 1-based; the lookup below subtracts one. For example, row {10, 1134, 1296, 1134} checks
    // index 9, which is 1296 wide only in スケジュール.
    int control;
    int diary, schedule, memo;
};

TEST(Definitions, NotebookReportsDifferWhereTheTableSays)
{
    const ReportDefinition* defs[3] = {&diaryDefinition(), &scheduleDefinition(), &memoDefinition()};
    const Differ widths[] = {
        {1, 1134, 1140, 1128}, {2, 567, 564, 567},     {3, 2834, 2832, 2832},  {4, 567, 564, 564},
        {5, 4535, 4524, 4535}, {6, 1134, 1140, 1134},  {7, 2835, 2832, 2835},  {8, 1134, 1140, 1134},
        {9, 2835, 2832, 2835}, {10, 1134, 1296, 1134}, {11, 6803, 6792, 6792}, {12, 1134, 1296, 1134},
    };
    for (const auto& row : widths) {
        const int expected[3] = {row.diary, row.schedule, row.memo};
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(control(*defs[r], static_cast<std::size_t>(row.control - 1)).width, expected[r])
                << defs[r]->name << " control " << row.control;
    }
    const int label5Left[3] = {4535, 4536, 4535};
    const int bodyHeight[3] = {567, 576, 564};
    const char* body[3] = {"日記", "スケジュール", "メモ"};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(defs[r]->name);
        EXPECT_EQ(control(*defs[r], 9).left, label5Left[r]);
        EXPECT_EQ(control(*defs[r], 10).height, bodyHeight[r]);
        // The body box's name and field both follow the report name, matching the last field name
        // notebookRecords gives each notebook report.
        EXPECT_EQ(control(*defs[r], 10).name, std::string("txt") + body[r]);
        EXPECT_EQ(control(*defs[r], 10).dataField, body[r]);
        EXPECT_EQ(control(*defs[r], 11).caption, std::string(body[r]) + ":");
        // Only the search keys and the entry text can grow.
        for (std::size_t c = 0; c < 12; ++c)
            EXPECT_EQ(control(*defs[r], c).canGrow, c == 6 || c == 8 || c == 10) << c;
    }

    // In スケジュール two labels reach into the box beside them.
    const ReportDefinition& s = scheduleDefinition();
    // Right edge of label 9 minus left edge of box 8. A positive result is the overlap in twips,
    // here 163.
    EXPECT_EQ(control(s, 9).left + control(s, 9).width - control(s, 8).left, 163);
    EXPECT_EQ(control(s, 11).left + control(s, 11).width - control(s, 10).left, 162);

    // Only the schedule's date box has a format.
    EXPECT_EQ(control(s, 2).displayFormat.format, kLongJapaneseDate);
    EXPECT_EQ(kLongJapaneseDate.size(), 25u + 3 * 2);  // 25 characters, three of them 3-byte kanji
    EXPECT_TRUE(control(diaryDefinition(), 2).displayFormat.format.empty());
    EXPECT_TRUE(control(memoDefinition(), 2).displayFormat.format.empty());
}

TEST(Definitions, ReportWidthFallsBackToTheWidestControl)
{
    // Left at its defaults apart from one Detail section, so effectiveReportWidth must fall back
    // to the controls.
    ReportDefinition d;
    d.sections.push_back(Section{SectionKind::Detail, "D", 3000, {}});
    Control a;
    a.left = 100;
    a.width = 6140;
    Control b;
    b.left = 3402;
    b.width = 567;
    d.sections[0].controls = {a, b};
    // 6240 is the larger right edge, 100 + 6140, against 3402 + 567 = 3969. It is neither the
    // widest width (6140) nor a sum of widths.
    EXPECT_EQ(effectiveReportWidth(d), 6240);
    d.reportWidth = 8000;
    // Once reportWidth is set, it is returned instead of the computed 6240.
    EXPECT_EQ(effectiveReportWidth(d), 8000);
}

}  // namespace
}  // namespace porutomu::reports
