// All seven reports over records of every length, and over the sample
// database, laid out by porutomu-export (--layout) as a user would run it: every label row whole
// on one page, nothing in the page footer band, no line wider than its box,
// no band split that an empty page holds, two lines or more of a split box
// on each side, no line against the Japanese line rules, no value or
// caption reaching into the caption or value beside it, and no band lost.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "reports/format/format.h"
#include "reports/layout/text_measure.h"
#include "reports/model/definitions.h"
#include "reports/model/model.h"
#include "tests/data/jet/test_files.h"
#include "tests/reports/layout/line_rule_expectations.h"
#include "tests/support/jetwriter_fixtures.h"
#include "tests/support/process.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::reports {
namespace {

using testing::kNoLineEnd;
using testing::kNoLineStart;
using testing::runAcross;

const std::string kTool = std::string(PORUTOMU_BINARY_DIR) + "/tools/export/porutomu-export";
constexpr const char* kPassword = "every-length";

struct Item {
    std::string kind;
    std::string section;
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<QString> lines;
    Font font;
    Alignment align = Alignment::Left;
    int narrowPermille = 1000;
};

struct Page {
    int number = 0;
    int height = 0;
    std::vector<Item> items;
};

std::vector<Page> parseLayout(const std::string& jsonLines)
{
    std::vector<Page> pages;
    std::istringstream in(jsonLines);
    std::string line;
    while (std::getline(in, line)) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        if (o["kind"].toString() == "page") {
            pages.push_back({o["page"].toInt(), o["h"].toInt(), {}});
            continue;
        }
        if (pages.empty())
            ADD_FAILURE() << "an item before its page: " << line;
        if (pages.empty())
            break;
        Item item;
        item.kind = o["kind"].toString().toStdString();
        item.section = o["section"].toString().toStdString();
        item.name = o["name"].toString().toStdString();
        item.x = o["x"].toInt();
        item.y = o["y"].toInt();
        item.w = o["w"].toInt();
        item.h = o["h"].toInt();
        for (const QJsonValue v : o["lines"].toArray())
            item.lines.push_back(v.toString());
        const QJsonObject f = o["font"].toObject();
        item.font = Font{f["face"].toString().toStdString(),
                         f["size"].toDouble(),
                         f["weight"].toInt(),
                         f["italic"].toBool(),
                         f["underline"].toBool(),
                         false,
                         128};
        const QString align = o["align"].toString();
        item.align = align == "right" ? Alignment::Right : align == "centre" ? Alignment::Centre : Alignment::Left;
        item.narrowPermille = o["narrowPermille"].toInt(1000);
        pages.back().items.push_back(std::move(item));
    }
    return pages;
}

const Section* sectionNamed(const ReportDefinition& def, const std::string& name)
{
    for (const Section& s : def.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

const Control* controlNamed(const Section& section, const std::string& name)
{
    for (const Control& c : section.controls)
        if (c.name == name)
            return &c;
    return nullptr;
}

// The nearest caption or value starting right of `control`'s left edge on
// its row (their stored heights overlap), wherever it ends.
const Control* nextOnRow(const Section& section, const Control& control)
{
    const Control* nearest = nullptr;
    for (const Control& c : section.controls) {
        const bool sameRow =
            c.top < control.top + std::max(control.height, 1) && control.top < c.top + std::max(c.height, 1);
        if (c.kind != ControlKind::Shape && sameRow && c.left > control.left && (!nearest || c.left < nearest->left))
            nearest = &c;
    }
    return nearest;
}

bool hasItem(const Page& page, const std::string& section, const std::string& name, int y)
{
    return std::any_of(page.items.begin(), page.items.end(),
                       [&](const Item& i) { return i.section == section && i.name == name && i.y == y; });
}

QString withoutTrailingBlanks(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}

// Whether each break between `lines` is a line feed of `source` ("\n"),
// where the lines are `source` laid out from some place in it (a split box
// goes on mid-text); nothing when they are not.
std::optional<std::vector<bool>> lineFeedsIn(const QString& source, const std::vector<QString>& lines)
{
    if (lines.size() < 2 || lines.front().isEmpty())
        return std::nullopt;
    for (qsizetype from = source.indexOf(lines.front()); from >= 0; from = source.indexOf(lines.front(), from + 1)) {
        std::vector<bool> feeds;
        qsizetype at = from + lines.front().size();
        bool follows = true;
        for (std::size_t i = 1; i < lines.size() && follows; ++i) {
            const bool feed = at < source.size() && source[at] == u'\n';
            at += feed ? 1 : 0;
            follows = source.mid(at, lines[i].size()) == lines[i];
            at += lines[i].size();
            feeds.push_back(feed);
        }
        if (follows)
            return feeds;
    }
    return std::nullopt;
}

class EveryLengthTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<test::TempDir>();
        s_fixture = (s_dir->path() / "every-length.mdb").string();
        const auto written = test::fixtures::writeEveryLength(s_fixture, kPassword);
        ASSERT_TRUE(written.ok()) << written.error().reason;
        s_sample = (s_dir->path() / "ZUMRA.mdb").string();
        const auto sample = tools::sampledb::writeSampleDatabase(s_sample, kPassword);
        ASSERT_TRUE(sample.ok()) << sample.error().reason;
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    static std::vector<Page> layout(const std::string& db, const std::string& report, const std::string& to = "100")
    {
        const auto r = test::runProcess({kTool, "report", report, "1", to, "--layout", "--db", db, "--password-stdin"},
                                        {{"QT_QPA_PLATFORM", "offscreen"}}, std::string(kPassword) + "\n");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return parseLayout(r.out);
    }

    TextMeasurer m_measurer;
    static std::unique_ptr<test::TempDir> s_dir;
    static std::string s_fixture;
    static std::string s_sample;
};

std::unique_ptr<test::TempDir> EveryLengthTest::s_dir;
std::string EveryLengthTest::s_fixture;
std::string EveryLengthTest::s_sample;

TEST_F(EveryLengthTest, SevenReportsKeepRowsWholeLinesInsideBoxesAndTheFooterClear)
{
    enum class Splits { No, Yes, Either };
    // Each report, the control drawn once in every record (or group)
    // block, and how many blocks the database gives: the fixture, then the
    // sample database.
    const struct {
        const ReportDefinition& def;
        const char* oncePerBlock;
        std::size_t fixtureBlocks;
        Splits fixtureSplits;  // some band of the fixture is taller than a page
        std::size_t sampleBlocks;
    } reports[] = {
        {scheduleDefinition(), "Label1", 43, Splits::Yes, 30},
        {memoDefinition(), "Label1", 43, Splits::Yes, 30},
        {diaryDefinition(), "Label1", 43, Splits::Yes, 30},
        {addressDefinition(), "Label1", 44, Splits::No, 30},
        {addressLabelDefinition(), "Shape1", 44, Splits::No, 30},
        {musicCollectionDefinition(), "Label1", 24, Splits::Yes, 20},
        // The tracks report reads the albums of the range that have tracks.
        {tracksDefinition(), "Label4", 17, Splits::No, 19},
    };
    for (const bool sample : {false, true}) {
        for (const auto& report : reports) {
            const ReportDefinition& def = report.def;
            SCOPED_TRACE(def.name + (sample ? " (sample)" : " (fixture)"));
            const std::vector<Page> pages = layout(sample ? s_sample : s_fixture, def.name);
            const std::size_t expectedBlocks = sample ? report.sampleBlocks : report.fixtureBlocks;
            const Splits splits = sample ? Splits::Either : report.fixtureSplits;
            ASSERT_GT(pages.size(), 1u);
            const Section* footer = findSection(def, SectionKind::PageFooter);
            ASSERT_NE(footer, nullptr);

            const Section* pageHeader = findSection(def, SectionKind::PageHeader);
            std::size_t blocks = 0;
            std::size_t continuations = 0;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const Page& page = pages[p];
                SCOPED_TRACE("page " + std::to_string(page.number));
                const int bodyBottom = page.height - def.bottomMargin - footer->height;
                for (const Item& item : page.items) {
                    SCOPED_TRACE(item.name);
                    const Section* section = sectionNamed(def, item.section);
                    ASSERT_NE(section, nullptr);
                    const Control* control = controlNamed(*section, item.name);
                    ASSERT_NE(control, nullptr);
                    if (item.name == report.oncePerBlock)
                        ++blocks;

                    // Nothing in the page footer band or above the top margin.
                    const int lineHeight =
                        item.kind == "rect" ? 0 : m_measurer.lineHeight(m_measurer.fontId(item.font));
                    const int linesBottom = item.y + static_cast<int>(item.lines.size()) * lineHeight;
                    EXPECT_GE(item.y, def.topMargin);
                    EXPECT_LE(std::max(item.y + item.h, linesBottom), bodyBottom);

                    // No line wider than its box, aligned ones inside it too.
                    const int font = item.kind == "rect" ? 0 : m_measurer.fontId(item.font);
                    for (std::size_t i = 0; i + 1 < item.lines.size(); ++i) {
                        const QString& line = item.lines[i];
                        const QString& next = item.lines[i + 1];
                        // A break the breaker does not make again on the two
                        // lines run together is a line feed of the text, where
                        // anything may follow.
                        std::vector<LineSpan> again;
                        m_measurer.wrap(font, line + next, item.w, again);
                        if (next.isEmpty() || again.empty() || again.front().length != line.size())
                            continue;
                        EXPECT_FALSE(!next.isEmpty() && kNoLineStart.contains(next.front())) << next.toStdString();
                        EXPECT_FALSE(!line.isEmpty() && kNoLineEnd.contains(line.back())) << line.toStdString();
                        const QString run = runAcross(line, next);
                        EXPECT_TRUE(run.isEmpty() || m_measurer.advance(font, run) > item.w)
                            << run.toStdString() << " is broken";
                    }
                    for (const QString& line : item.lines) {
                        const double natural = m_measurer.advance(font, withoutTrailingBlanks(line));
                        const double drawn = natural * item.narrowPermille / 1000.0;
                        EXPECT_LE(drawn, item.w + 0.5) << line.toStdString();
                        if (item.align == Alignment::Right) {
                            EXPECT_GE(item.x + item.w - m_measurer.advance(font, line) * item.narrowPermille / 1000.0,
                                      item.x);
                        }
                    }

                    // No caption or value reaches into the caption or value to
                    // its right on its row: its lines end where that control's
                    // box begins.
                    if (item.kind == "text" || (item.kind == "label" && item.align == Alignment::Left)) {
                        const Control* beside = nextOnRow(*section, *control);
                        const double limit = beside ? item.x + (beside->left - control->left) : item.x + control->width;
                        for (const QString& line : item.lines) {
                            const double drawn =
                                m_measurer.advance(font, withoutTrailingBlanks(line)) * item.narrowPermille / 1000.0;
                            EXPECT_LE(item.x + drawn, limit + 0.5)
                                << line.toStdString() << " runs into " << (beside ? beside->name : "the box's edge");
                        }
                    }

                    // A row (controls of one section starting at one top) is on
                    // one page, in one band; labels and boxes that never grow
                    // always stand in the first part of their band.
                    if (item.kind == "label" || (item.kind == "text" && !control->canGrow)) {
                        for (const Control& mate : section->controls) {
                            if (mate.top != control->top || &mate == control)
                                continue;
                            EXPECT_TRUE(hasItem(page, item.section, mate.name, item.y))
                                << mate.name << " is not beside " << item.name << " at y " << item.y;
                        }
                    }
                }

                // A box going on at the top of a page without the rest of its row
                // is the rest of a growing box split there; its first part, at
                // the foot of the page before, shows at least one line.
                const int bodyTop = def.topMargin + (pageHeader ? pageHeader->height : 0);
                for (const Item& item : page.items) {
                    const Section* section = sectionNamed(def, item.section);
                    if (!section)
                        continue;
                    const Control* control = controlNamed(*section, item.name);
                    if (!control || item.kind != "text" || item.y != bodyTop)
                        continue;
                    const bool alone =
                        std::any_of(section->controls.begin(), section->controls.end(), [&](const Control& c) {
                            return &c != control && c.top == control->top &&
                                !hasItem(page, item.section, c.name, item.y);
                        });
                    if (!alone)
                        continue;
                    ++continuations;
                    EXPECT_TRUE(control->canGrow) << item.name << ", a box that cannot grow, is split";
                    ASSERT_GT(p, 0u) << item.name << " goes on at the top of the first page";
                    const Item* before = nullptr;
                    for (const Item& i : pages[p - 1].items)
                        if (i.section == item.section && i.name == item.name)
                            before = &i;
                    ASSERT_NE(before, nullptr) << item.name;
                    ASSERT_FALSE(before->lines.empty()) << item.name << " leaves an empty slice on the page before";
                    ASSERT_FALSE(item.lines.empty()) << item.name;

                    // The split itself keeps the line rules and two lines on
                    // each side.
                    EXPECT_FALSE(kNoLineStart.contains(item.lines.front().front())) << item.lines.front().toStdString();
                    const QString run = runAcross(before->lines.back(), item.lines.front());
                    EXPECT_TRUE(run.isEmpty()) << run.toStdString() << " is broken across pages";
                    EXPECT_GE(before->lines.size(), 2u) << item.name;
                    EXPECT_GE(item.lines.size(), 2u) << item.name;

                    // Only a band taller than an empty page is split: from
                    // its top on the page before (its first label, which
                    // nothing pushes down) to its cut, then from this page's
                    // top to where the next band starts (or this page's last
                    // line).
                    const Page& prev = pages[p - 1];
                    const Control* first = nullptr;
                    for (const Control& c : section->controls)
                        if (c.kind == ControlKind::Label && (!first || c.top < first->top))
                            first = &c;
                    ASSERT_NE(first, nullptr);
                    const Item* top = nullptr;
                    for (const Item& i : prev.items)
                        if (i.name == first->name && i.section == item.section)
                            top = &i;
                    if (!top)
                        continue;  // the band began before the page before: taller than a page
                    const int lh = m_measurer.lineHeight(m_measurer.fontId(item.font));
                    const int cut = before->y + static_cast<int>(before->lines.size()) * lh;
                    int restEnd = bodyTop;
                    bool nextBand = false;
                    for (const Item& i : page.items) {
                        if (i.name == first->name && i.section == item.section) {
                            restEnd = i.y - first->top;
                            nextBand = true;
                            break;
                        }
                    }
                    if (!nextBand)
                        for (const Item& i : page.items)
                            restEnd = std::max(restEnd, i.y + static_cast<int>(i.lines.size()) * lh);
                    const int emptyPage = page.height - def.topMargin - def.bottomMargin -
                        (pageHeader ? pageHeader->height : 0) - footer->height;
                    EXPECT_GT((cut - (top->y - first->top)) + (restEnd - bodyTop), emptyPage)
                        << item.name << " split though an empty page holds its band";
                }
            }
            EXPECT_EQ(blocks, expectedBlocks);
            // The fixture's bodies and remarks of several pages are split.
            if (splits != Splits::Either) {
                EXPECT_EQ(continuations > 0, splits == Splits::Yes) << continuations;
            }
        }
    }
}

TEST_F(EveryLengthTest, WaveDashesAndFullWidthRunsAtEveryOffsetKeepTheLineRules)
{
    // The bodies whose text is known here, followed line by line: every
    // break that is not a line feed of the text keeps the rules.
    const QString sources[] = {
        QString::fromStdString(normalizeLineBreaks(test::fixtures::waveDashAtEveryOffset())),
        QString::fromStdString(normalizeLineBreaks(test::fixtures::fullWidthRunsAtEveryOffset()))};
    for (const ReportDefinition* def : {&scheduleDefinition(), &memoDefinition(), &diaryDefinition()}) {
        SCOPED_TRACE(def->name);
        std::size_t wraps = 0;
        for (const Page& page : layout(s_fixture, def->name)) {
            for (const Item& item : page.items) {
                if (item.kind != "text")
                    continue;
                for (const QString& source : sources) {
                    const auto feeds = lineFeedsIn(source, item.lines);
                    if (!feeds)
                        continue;
                    const int font = m_measurer.fontId(item.font);
                    for (std::size_t i = 0; i + 1 < item.lines.size(); ++i) {
                        if ((*feeds)[i])
                            continue;
                        ++wraps;
                        const QString& line = item.lines[i];
                        const QString& next = item.lines[i + 1];
                        ASSERT_FALSE(line.isEmpty() || next.isEmpty());
                        EXPECT_FALSE(kNoLineStart.contains(next.front())) << next.toStdString();
                        EXPECT_FALSE(kNoLineEnd.contains(line.back())) << line.toStdString();
                        const QString run = runAcross(line, next);
                        EXPECT_TRUE(run.isEmpty() || m_measurer.advance(font, run) > item.w)
                            << run.toStdString() << " is broken";
                    }
                }
            }
        }
        // Both bodies wrap in every notebook report.
        EXPECT_GT(wraps, 100u);
    }
}

TEST_F(EveryLengthTest, DiaryEntryAtAPageFootStartsTheNextPageWhole)
{
    // Entry 5 of the sample is taller than a page; its first row would fit
    // page one's foot, but the entry starts page two with all its rows.
    const ReportDefinition& def = diaryDefinition();
    const std::vector<Page> pages = layout(s_sample, def.name, "30");
    ASSERT_GE(pages.size(), 3u);
    for (const Item& item : pages[0].items)
        EXPECT_FALSE(item.name == "txtID" && item.lines == std::vector<QString>{"5"}) << "entry 5 begins on page one";
    const Section* detail = findSection(def, SectionKind::Detail);
    ASSERT_NE(detail, nullptr);
    const Item* id = nullptr;
    for (const Item& item : pages[1].items)
        if (item.name == "txtID" && !id)
            id = &item;
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->lines, std::vector<QString>{"5"});
    const int bandTop = id->y - controlNamed(*detail, "txtID")->top;
    EXPECT_EQ(bandTop, def.topMargin + findSection(def, SectionKind::PageHeader)->height);
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "txtタイトル", "txt日記"})
        EXPECT_TRUE(hasItem(pages[1], detail->name, name, bandTop + controlNamed(*detail, name)->top)) << name;
}

TEST_F(EveryLengthTest, PostalMarkStandsAtTheRightOfItsBoxOffTheFrame)
{
    const std::vector<Page> pages = layout(s_fixture, "宛名ラベル");
    ASSERT_FALSE(pages.empty());
    std::size_t marks = 0;
    for (const Page& page : pages) {
        for (const Item& mark : page.items) {
            if (mark.name != "Label1")
                continue;
            ++marks;
            ASSERT_EQ(mark.lines.size(), 1u);
            EXPECT_EQ(mark.lines[0], "〒");
            EXPECT_EQ(mark.align, Alignment::Right);
            const double width = m_measurer.advance(m_measurer.fontId(mark.font), mark.lines[0]);
            const double left = mark.x + mark.w - width;
            // The frame's outline is 15 twips wide along the box's left edge
            // (x); the mark ends at its box's right edge, 3 twips before
            // the postal code's box.
            EXPECT_GT(left, mark.x + 15 + 200) << "the mark should stand well off the frame line";
            EXPECT_EQ(mark.x + mark.w, 1440 + 564);
        }
    }
    EXPECT_EQ(marks, 44u);
}

}  // namespace
}  // namespace porutomu::reports
