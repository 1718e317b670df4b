// Find in the report window: hits across pages, full- and half-width
// forms, pages not yet paginated, stepping with F3 and the highlights.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <map>

#include "reports/model/definitions.h"
#include "reports/window/find_bar.h"
#include "reports/window/find_model.h"
#include "reports/window/page_view.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;
using data::Value;

// Diary entries 1..count, four to a page; `special` gives some of them
// their own title.
MemoryRecordSource diary(int count, const std::map<int, const char*>& special)
{
    std::vector<NotebookEntry> list;
    for (int i = 1; i <= count; ++i) {
        NotebookEntry e = shortEntry(i);
        if (auto it = special.find(i); it != special.end())
            e.title = Value::text(it->second);
        list.push_back(e);
    }
    return sourceWith("日記", notebookRecords("日記", list));
}

// The original text a hit covers.
QString hitText(ReportDocument& doc, const FoundHit& h)
{
    const DisplayPage& page = doc.page(h.page);
    return page.lineText(page.items[static_cast<std::size_t>(h.at.item)], static_cast<std::uint32_t>(h.at.line))
        .mid(h.at.start, h.at.length);
}

TEST(Find, HitsAcrossPagesInFullAndHalfWidthForms)
{
    // Pages of four entries: 2 on page 1, 7 on page 2, 18 on page 5.
    const auto source = diary(20, {{2, "アーティスト特集"}, {7, "ｱｰﾃｨｽﾄの夜"}, {18, "ＡＢＣとアーティスト"}});
    ReportDocument doc(diaryDefinition());
    ASSERT_TRUE(doc.refresh(source).ok());
    ASSERT_TRUE(doc.finish().ok());
    FindModel find(doc);

    struct Case {
        const char* pattern;
        std::vector<std::pair<int, const char*>> hits;  // page, original text
    };
    const std::vector<Case> cases{
        {"ｱｰﾃｨｽﾄ", {{0, "アーティスト"}, {1, "ｱｰﾃｨｽﾄ"}, {4, "アーティスト"}}},
        {"アーティスト", {{0, "アーティスト"}, {1, "ｱｰﾃｨｽﾄ"}, {4, "アーティスト"}}},
        {"abc", {{4, "ＡＢＣ"}}},
        {"見つからない", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        find.setPattern(QString::fromUtf8(c.pattern));
        find.scanNow();
        std::vector<std::pair<int, QString>> got;
        for (const FoundHit& h : find.hits())
            got.emplace_back(h.page, hitText(doc, h));
        std::vector<std::pair<int, QString>> want;
        for (const auto& [page, text] : c.hits)
            want.emplace_back(page, QString::fromUtf8(text));
        EXPECT_EQ(got, want);
        EXPECT_EQ(find.current(), c.hits.empty() ? -1 : 0);
        EXPECT_EQ(find.status(), QStringLiteral("%1 / %2").arg(c.hits.empty() ? 0 : 1).arg(c.hits.size()));
    }
}

// The highlight lies where the line is drawn: a right-aligned caption ends
// at its box's right edge, and a narrowed one's hit is narrower.
TEST(Find, HighlightFollowsAlignedAndNarrowedLines)
{
    const auto source = diary(1, {});
    ReportDocument doc(diaryDefinition());
    ASSERT_TRUE(doc.refresh(source).ok());
    ASSERT_TRUE(doc.finish().ok());
    DisplayPage page = doc.page(0);
    const auto at = std::find_if(page.items.begin(), page.items.end(),
                                 [](const DisplayItem& i) { return i.kind == ItemKind::Label && i.lineCount > 0; });
    ASSERT_NE(at, page.items.end());
    DisplayItem& item = *at;
    const PageHit whole{static_cast<int>(at - page.items.begin()), 0, 0,
                        static_cast<int>(page.lineText(item, 0).size())};
    const QRectF plain = hitRect(doc.prepared(), page, whole);
    EXPECT_NEAR(plain.left(), item.x, 0.01);

    item.align = Alignment::Right;
    item.narrowPermille = 900;
    const QRectF drawn = hitRect(doc.prepared(), page, whole);
    EXPECT_NEAR(drawn.width(), plain.width() * 0.9, 0.01);
    EXPECT_NEAR(drawn.right(), item.x + item.w, 0.01);
}

TEST(Find, StepsForwardAndBackWithWrapping)
{
    const auto source = diary(20, {{2, "雨"}, {7, "雨"}, {18, "雨"}});
    ReportDocument doc(diaryDefinition());
    ASSERT_TRUE(doc.refresh(source).ok());
    ASSERT_TRUE(doc.finish().ok());
    FindModel find(doc);
    // Starting from page 2 (index 1): the first hit there is current.
    find.setPattern(QStringLiteral("雨"), 1);
    find.scanNow();
    EXPECT_EQ(find.current(), 1);
    std::vector<int> pages;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(find.next());
        pages.push_back(find.hits()[static_cast<std::size_t>(find.current())].page);
    }
    EXPECT_EQ(pages, (std::vector<int>{4, 0, 1, 4}));
    ASSERT_TRUE(find.previous());
    ASSERT_TRUE(find.previous());
    ASSERT_TRUE(find.previous());
    EXPECT_EQ(find.current(), 2);  // wrapped back past the first
    EXPECT_EQ(find.status(), "3 / 3");

    find.setPattern(QStringLiteral("霧"));
    EXPECT_FALSE(find.next());
    EXPECT_FALSE(find.previous());
    EXPECT_EQ(find.status(), "0 / 0");
}

TEST(Find, ReachesAHitOnAPageNotYetPaginated)
{
    // 400 entries, 100 pages; the one hit is entry 390, on page 98.
    const auto source = diary(400, {{390, "ｻﾝﾌﾟﾙ"}});
    ReportDocument doc(diaryDefinition());
    ASSERT_TRUE(doc.refresh(source).ok());
    ASSERT_TRUE(doc.paginating());
    ASSERT_LT(doc.pageCount(), 98);
    FindModel find(doc);
    find.setPattern(QStringLiteral("サンプル"));
    find.scanNow();
    EXPECT_TRUE(find.hits().empty());
    EXPECT_EQ(find.status(), "0 / 0…");

    // F3 lays out pages ahead, in slices, until the hit turns up.
    if (!find.next()) {
        EXPECT_TRUE(find.stepping());
        while (find.stepping())
            QCoreApplication::processEvents();
    }
    ASSERT_EQ(find.hits().size(), 1u);
    EXPECT_EQ(find.current(), 0);
    EXPECT_EQ(find.hits()[0].page, 97);
    EXPECT_EQ(hitText(doc, find.hits()[0]), "ｻﾝﾌﾟﾙ");

    // The rest is scanned as the background pagination lays it out.
    drainEvents();
    EXPECT_FALSE(doc.paginating());
    EXPECT_EQ(find.status(), "1 / 1");
}

// One page a slice: a step whose hit lies far ahead goes on from the event
// loop, shows how far it has got, stops when cancelled and goes on when asked.
TEST(Find, AStepFarAheadProgressesInSlicesAndCanBeCancelled)
{
    struct Case {
        const char* step;
        bool forward;
        int landsOn;  // the current hit's page once the step lands
    };
    const Case cases[] = {
        {"F3 to the first hit, on the last page", true, 39},
        {"Shift+F3 around to the last hit of the report", false, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // 160 entries, 40 pages, the hit on the last one; still paginating.
        const auto source = diary(160, {{159, "ｻﾝﾌﾟﾙ"}});
        ReportDocument doc(diaryDefinition());
        ASSERT_TRUE(doc.refresh(source).ok());
        FindModel find(doc);
        find.setSliceMs(0);
        find.setPattern(QStringLiteral("サンプル"));
        EXPECT_FALSE(c.forward ? find.next() : find.previous());
        EXPECT_TRUE(find.stepping());
        const int first = find.scannedPages();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_GT(find.scannedPages(), first);
        EXPECT_TRUE(find.progress().startsWith(QStringLiteral("（%1 / ").arg(find.scannedPages())))
            << find.progress().toStdString();

        find.cancel();
        EXPECT_FALSE(find.stepping());
        EXPECT_FALSE(find.searching());
        EXPECT_EQ(find.progress(), QStringLiteral("（中止）"));
        const int stoppedAt = find.scannedPages();
        drainEvents();
        EXPECT_EQ(find.scannedPages(), stoppedAt);
        EXPECT_EQ(find.current(), -1);

        // Asked again, it goes on from where it stopped and lands.
        EXPECT_FALSE(c.forward ? find.next() : find.previous());
        while (find.stepping())
            QCoreApplication::processEvents();
        ASSERT_EQ(find.hits().size(), 1u);
        EXPECT_EQ(find.current(), 0);
        EXPECT_EQ(find.hits()[0].page, c.landsOn);
    }
}

TEST(Find, BackgroundScanCountsHitsAsPagesArrive)
{
    const auto source = diary(400, {{1, "ﾍﾟﾝ"}, {200, "ペン"}, {400, "ぺん ペン"}});
    ReportDocument doc(diaryDefinition());
    ASSERT_TRUE(doc.refresh(source).ok());
    FindModel find(doc);
    find.setPattern(QStringLiteral("ペン"));
    drainEvents();
    ASSERT_FALSE(doc.paginating());
    EXPECT_EQ(find.status(), "1 / 3");
    // A new layout drops the hits and searches again.
    const auto fewer = diary(4, {{3, "ペン"}});
    ASSERT_TRUE(doc.refresh(fewer).ok());
    drainEvents();
    EXPECT_EQ(find.status(), "1 / 1");
}

TEST(Find, WindowOpensTheBarStepsWithF3AndHighlights)
{
    const auto source = diary(20, {{2, "ＡＢＣ"}, {3, "abc"}, {11, "Abc"}});
    ReportWindow window(diaryDefinition(), QIcon());
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    drainEvents();
    ReportWindowWidget& w = window.widget();
    QApplication::setActiveWindow(&w);
    const QImage before = w.view().viewport()->grab().toImage();

    EXPECT_FALSE(w.findBar().isVisible());
    QTest::keyClick(&w.view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.findBar().isVisible());
    QTest::keyClicks(&w.findBar().edit(), "abc");
    QTest::keyClick(&w.findBar().edit(), Qt::Key_Return);  // searches at once
    drainEvents();
    EXPECT_EQ(w.findBar().status(), "1 / 3");
    QTest::keyClick(&w.findBar().edit(), Qt::Key_F3);
    EXPECT_EQ(w.findBar().status(), "2 / 3");
    QTest::keyClick(&w.view(), Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(&w.view(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(w.findBar().status(), "3 / 3");
    EXPECT_EQ(w.view().currentPage(), 2);  // entry 11 scrolled into view

    // Back at the first hits: page 1 now shows highlight colours it did not before.
    QTest::keyClick(&w.view(), Qt::Key_F3);
    drainEvents();
    EXPECT_EQ(w.view().currentPage(), 0);
    const auto yellowish = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                n += c.red() > 200 && c.blue() < c.green() - 40;  // yellow or orange over the paper
            }
        return n;
    };
    EXPECT_EQ(yellowish(before), 0);
    const QImage after = w.view().viewport()->grab().toImage();
    EXPECT_GT(yellowish(after), 50);

    // Escape in the pattern cancels a search still going on, and keeps the bar.
    w.findModel().setSliceMs(0);
    QTest::keyClicks(&w.findBar().edit(), "d");  // "abcd": no hit
    QTest::keyClick(&w.findBar().edit(), Qt::Key_Return);
    ASSERT_TRUE(w.findModel().searching());
    EXPECT_TRUE(w.findBar().status().contains(QStringLiteral("ページ"))) << w.findBar().status().toStdString();
    QTest::keyClick(&w.findBar().edit(), Qt::Key_Escape);
    EXPECT_TRUE(w.findBar().isVisible());
    EXPECT_FALSE(w.findModel().searching());
    EXPECT_EQ(w.findBar().status(), QStringLiteral("0 / 0（中止）"));

    // Escape closes the bar (and its highlights), and never the window.
    QTest::keyClick(&w.findBar().edit(), Qt::Key_Escape);
    EXPECT_FALSE(w.findBar().isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(window.widget().findModel().hits().empty());
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    w.close();
}

}  // namespace
}  // namespace porutomu::reports
