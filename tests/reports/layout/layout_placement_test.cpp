// The page-break decision and the cut positions on plain numbers: no fonts,
// no Qt. One table of cases each, the expected answer beside every row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/layout/band_sequence.h"
#include "reports/layout/placement.h"
#include "reports/model/definitions.h"
#include "tests/support/memory_record_source.h"

namespace porutomu::reports {
namespace {

using O = PlacementOutcome;

TEST(PlacementRule, EveryOutcome)
{
    // An empty later page holds 13000 twips of body.
    constexpr int kEmpty = 13000;
    const struct {
        const char* name;
        int height;
        std::vector<int> cuts;
        PageRoom room;
        Placement expected;
    } cases[] = {
        {"fits with room to spare", 2835, {}, {10000, kEmpty, false}, {O::FitsHere, 2835}},
        {"fits exactly", 2835, {567, 1134}, {2835, kEmpty, false}, {O::FitsHere, 2835}},
        {"height 0 on a full page", 0, {}, {0, kEmpty, false}, {O::FitsHere, 0}},
        {"height 0 on a page its headers overfill", 0, {}, {-300, -300, true}, {O::FitsHere, 0}},
        // Kept whole rather than split, although a cut would fit here.
        {"too tall for the rest, fits an empty page", 2835, {567, 1134, 1701}, {2000, kEmpty, false}, {O::NextPage, 0}},
        {"exactly an empty page's height", kEmpty, {6000}, {12999, kEmpty, false}, {O::NextPage, 0}},
        // Page one: its report header leaves less than a later page. A band
        // a later page holds is not split to fill it.
        {"fits a later page, not page one's rest, page one empty",
         12500,
         {240, 6000},
         {11000, kEmpty, true},
         {O::NextPage, 0}},
        {"taller than a page: split at the deepest cut that fits",
         30000,
         {807, 1374, 2000, 2180, 9000},
         {2100, kEmpty, false},
         {O::SplitAtCut, 2000}},
        {"a cut exactly at the foot", 30000, {807, 2100, 2280}, {2100, kEmpty, false}, {O::SplitAtCut, 2100}},
        {"taller than a page on an empty page",
         30000,
         {807, 12000, 13100},
         {kEmpty, kEmpty, true},
         {O::SplitAtCut, 12000}},
        // A later page whose page header grew: the next page is no roomier,
        // so what does not fit this empty page is split here.
        {"empty later page with less than the usual body",
         12500,
         {240, 6000},
         {11000, 11000, true},
         {O::SplitAtCut, 6000}},
        // The case a used page must not take: nothing above any cut fits.
        {"tall, nothing above its first cut fits this used page",
         30000,
         {2000, 4000},
         {1500, kEmpty, false},
         {O::NextPage, 0}},
        {"tall, no cut at all, used page", 30000, {}, {5000, kEmpty, false}, {O::NextPage, 0}},
        // Nothing fits even an empty page: placed there and cut off, so
        // that layout moves on; the rest starts at the first cut.
        {"first piece taller than an empty page",
         40000,
         {20000, 30000},
         {kEmpty, kEmpty, true},
         {O::ClippedOnEmptyPage, 20000}},
        {"no cut, taller than an empty page", 40000, {}, {kEmpty, kEmpty, true}, {O::ClippedOnEmptyPage, 40000}},
        {"page overfull by its headers", 500, {200}, {-100, -100, true}, {O::ClippedOnEmptyPage, 200}},
        // Cuts outside the band are not cuts.
        {"cuts at 0 and at the height ignored", 30000, {0, 30000}, {5000, 5000, true}, {O::ClippedOnEmptyPage, 30000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decidePlacement(c.height, c.cuts, c.room), c.expected);
        // The cuts are asked for exactly when the answer depends on them.
        const bool dependsOnCuts = c.expected.outcome == O::SplitAtCut || c.expected.outcome == O::ClippedOnEmptyPage ||
            (c.expected.outcome == O::NextPage && c.height > c.room.emptyPage);
        EXPECT_EQ(placementNeedsCuts(c.height, c.room), dependsOnCuts);
    }
}

TEST(PlacementRule, CutPositions)
{
    // Line height 180 where an item grows; lineCount 0 means never split.
    const struct {
        const char* name;
        std::vector<CutItem> items;
        int height;
        std::vector<int> expected;
    } cases[] = {
        {"no items", {}, 3000, {}},
        // Rows are never parted, only the lines of a growing text.
        {"two rows that do not grow", {{567, 807, 0, 0}, {1134, 1374, 0, 0}}, 2000, {}},
        {"a one-line growing box is never split", {{100, 280, 180, 1}}, 1000, {}},
        {"four lines: two on each side", {{0, 720, 180, 4}}, 1000, {360}},
        {"six lines: two or more on each side", {{0, 1080, 180, 6}}, 1200, {360, 540, 720}},
        // Fewer than four lines: half of them on each side.
        {"three lines", {{0, 540, 180, 3}}, 1000, {180, 360}},
        {"two lines, room below the last", {{0, 567, 180, 2}}, 800, {180}},
        {"below a row, never above the box", {{0, 240, 0, 0}, {300, 1200, 180, 5}}, 1400, {660, 840}},
        // The label (240 high) beside the box is not cut either way.
        {"growing box beside its label", {{0, 240, 0, 0}, {0, 1080, 180, 6}}, 1200, {360, 540, 720}},
        {"a label taller than two lines", {{0, 500, 0, 0}, {0, 1080, 180, 6}}, 1200, {540, 720}},
        // A cut between the lines of one box must keep two lines of the
        // other on each side too, or pass below it.
        {"two growing boxes side by side", {{0, 720, 180, 4}, {0, 1080, 180, 6}}, 1200, {360, 720}},
        // A frame around growing boxes is never cut through.
        {"frame around a growing box", {{0, 2268, 0, 0}, {1134, 3000, 180, 10}}, 3200, {2394, 2574}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cutPositions(c.items, c.height), c.expected);
    }
}

TEST(RowRule, TextWidthsEndAtTheNeighbourOnTheRow)
{
    // Boxes are {left, top, width, height, drawsText}; rows 240 high.
    const struct {
        const char* name;
        std::vector<RowBox> boxes;
        std::vector<int> expected;
    } cases[] = {
        {"alone", {{1134, 0, 2268, 240, true}}, {2268}},
        // 住所's 会社直通TEL and the caption 会社内線番号: starting inside it.
        {"caption starting inside the box",
         {{1134, 3402, 2268, 240, true}, {2835, 3402, 1692, 240, true}},
         {1701, 1692}},
        {"value starting inside the box", {{0, 0, 3000, 240, true}, {2000, 0, 1000, 240, true}}, {2000, 1000}},
        {"neighbour just at the right edge", {{567, 0, 2268, 240, true}, {2835, 0, 564, 240, true}}, {2268, 564}},
        {"neighbour past the right edge", {{567, 0, 2268, 240, true}, {3000, 0, 564, 240, true}}, {2268, 564}},
        // The nearest of several, whatever their order.
        {"the nearest of two",
         {{0, 0, 5000, 240, true}, {4000, 0, 1000, 240, true}, {3000, 0, 500, 240, true}},
         {3000, 1000, 500}},
        // What starts at or left of the box's own left edge is not beside it.
        {"same left edge", {{567, 0, 2000, 240, true}, {567, 0, 1000, 240, true}}, {2000, 1000}},
        {"neighbour to the left overlapping", {{1000, 0, 2000, 240, true}, {0, 0, 1500, 240, true}}, {2000, 1000}},
        // Only a neighbour whose height overlaps the box's is on its row.
        {"row below", {{0, 0, 3000, 240, true}, {2000, 240, 1000, 240, true}}, {3000, 1000}},
        {"row above", {{0, 240, 3000, 240, true}, {2000, 0, 1000, 240, true}}, {3000, 1000}},
        {"a tall box reaching into the row", {{0, 240, 3000, 240, true}, {2000, 0, 1000, 300, true}}, {2000, 1000}},
        {"a tall box beside two rows",
         {{0, 0, 3000, 567, true}, {2000, 300, 500, 240, true}, {2500, 0, 500, 240, true}},
         {2000, 500, 500}},
        // A frame draws no text: a value may run over its edge.
        {"frame inside the box", {{0, 0, 3000, 240, true}, {2000, 0, 2000, 240, false}}, {3000, 2000}},
        // A box of no height still shows a line.
        {"zero height inside the row", {{0, 0, 3000, 240, true}, {2000, 100, 1000, 0, true}}, {2000, 1000}},
        {"zero height at the row's foot", {{0, 0, 3000, 240, true}, {2000, 240, 1000, 0, true}}, {3000, 1000}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(textWidthsInRows(c.boxes), c.expected);
    }
}

TEST(RowRule, TheControlsItNarrowsInTheSevenReports)
{
    // Every caption and value the rule gives less than its stored width,
    // and the width it gets. Most lose the few twips by which the stored
    // boxes overlap; 住所's 会社直通TEL loses a quarter of its box.
    const std::vector<std::string> expected{
        "スケジュール/txtID 1140->1134",
        "スケジュール/Label3 1140->1134",
        "スケジュール/Label4 1140->1134",
        "スケジュール/Label5 1296->1133",
        "スケジュール/Label6 1296->1134",
        "住所/Label6 1700->1134",
        "住所/Label7 1704->1134",
        "住所/txt会社直通TEL 2268->1701",
        "住所/Label8 1140->1134",
        "住所/Label9 1692->1133",
        "住所/txt予備１ 3408->3402",
        "住所/Label13 1296->1134",
        "住所/Label14 1140->1134",
        "音楽コレクション/Label2 1140->1134",
        "音楽コレクション/Label3 1140->1134",
        "音楽コレクション/Label5 1140->1134",
        "音楽コレクション/Label6 1140->1134",
        "収録曲/Label1 576->567",
        "収録曲/Label3 1140->1134",
        "収録曲/Label4 1140->1134",
        "収録曲/txt曲順 576->567",
    };
    std::vector<std::string> narrowed;
    for (const ReportDefinition* def :
         {&scheduleDefinition(), &memoDefinition(), &diaryDefinition(), &addressDefinition(), &addressLabelDefinition(),
          &musicCollectionDefinition(), &tracksDefinition()}) {
        for (const Section& section : def->sections) {
            std::vector<RowBox> boxes;
            for (const Control& c : section.controls)
                boxes.push_back({c.left, c.top, c.width, c.height, c.kind != ControlKind::Shape});
            const std::vector<int> widths = textWidthsInRows(boxes);
            for (std::size_t i = 0; i < widths.size(); ++i) {
                const Control& c = section.controls[i];
                if (c.kind == ControlKind::Shape || widths[i] == c.width)
                    continue;
                // Its item keeps the whole box, which an aligned caption
                // would stand in.
                EXPECT_TRUE(c.kind != ControlKind::Label || labelAlignment(c) == Alignment::Left) << c.name;
                narrowed.push_back(def->name + "/" + c.name + " " + std::to_string(c.width) + "->" +
                                   std::to_string(widths[i]));
            }
        }
    }
    EXPECT_EQ(narrowed, expected);
}

using data::Value;

// Which section and which records each band of the sequence has.
struct Step {
    std::size_t section;
    std::size_t parentRecord;
    bool child;
    std::size_t childRecord;
    friend bool operator==(const Step&, const Step&) = default;
};

std::vector<Step> drain(BandSequence& sequence)
{
    std::vector<Step> steps;
    for (;;) {
        auto next = sequence.next();
        EXPECT_TRUE(next.ok());
        if (!next.ok() || !next.value())
            return steps;
        const BandRef& b = *next.value();
        steps.push_back({b.section, b.records.parentRecord, b.records.child != nullptr, b.records.childRecord});
    }
}

ReportDefinition bandsOnly(bool grouped)
{
    ReportDefinition d;
    d.dataMember = "albums";
    using K = SectionKind;
    d.sections = {{K::ReportHeader, "RH", 0, {}}, {K::PageHeader, "PH", 100, {}}};
    if (grouped)
        d.sections.push_back({K::GroupHeader, "GH", 300, {}});
    d.sections.push_back({K::Detail, "D", 250, {}});
    if (grouped)
        d.sections.push_back({K::GroupFooter, "GF", 360, {}});
    d.sections.push_back({K::PageFooter, "PF", 100, {}});
    d.sections.push_back({K::ReportFooter, "RF", 50, {}});
    return d;
}

TEST(BandSequence, FlatGroupedAndEmpty)
{
    MemoryRecordList albums({"id"});
    albums.declareChildMember("tracks", {"track"});
    for (int i = 0; i < 3; ++i)
        albums.addRecord({Value::longInt(i)});
    albums.childList(0, "tracks", {"track"}).addRecord({Value::text("a1")});
    albums.childList(0, "tracks", {"track"}).addRecord({Value::text("a2")});
    albums.childList(2, "tracks", {"track"}).addRecord({Value::text("c1")});

    // Flat: sections RH 0, PH 1, D 2, PF 3, RF 4.
    const ReportDefinition flat = bandsOnly(false);
    BandSequence flatSequence(flat, albums, "");
    EXPECT_EQ(drain(flatSequence),
              (std::vector<Step>{{2, 0, false, 0}, {2, 1, false, 0}, {2, 2, false, 0}, {4, 2, false, 0}}));

    // Grouped: GH 2, D 3, GF 4, RF 6; the album without tracks has its
    // header and footer and no detail.
    const ReportDefinition grouped = bandsOnly(true);
    BandSequence groupedSequence(grouped, albums, "tracks");
    EXPECT_EQ(drain(groupedSequence),
              (std::vector<Step>{{2, 0, false, 0},
                                 {3, 0, true, 0},
                                 {3, 0, true, 1},
                                 {4, 0, false, 0},
                                 {2, 1, false, 0},
                                 {4, 1, false, 0},
                                 {2, 2, false, 0},
                                 {3, 2, true, 0},
                                 {4, 2, false, 0},
                                 {6, 2, false, 0}}));

    // No records: only the report footer, with no record current.
    MemoryRecordList none({"id"});
    BandSequence empty(flat, none, "");
    auto only = empty.next();
    ASSERT_TRUE(only.ok() && only.value());
    EXPECT_EQ(only.value()->section, 4u);
    EXPECT_EQ(only.value()->records.parent, nullptr);
    EXPECT_FALSE(empty.next().value().has_value());

    // A record without the child member: an error naming it.
    MemoryRecordList orphans({"id"});
    orphans.addRecord({Value::longInt(1)});
    BandSequence failing(grouped, orphans, "tracks");
    ASSERT_TRUE(failing.next().ok());  // the group header
    auto failed = failing.next();
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().reason.find("tracks"), std::string::npos);
}

}  // namespace
}  // namespace porutomu::reports
