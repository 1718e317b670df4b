// The report window as the report request uses it: bind, refresh and show
// open it from its settings; a report asked for again reuses its window,
// also once closed or minimised; the status counts pages while they are
// laid out; and the pages have the keyboard after every request.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>

#include "reports/model/definitions.h"
#include "reports/window/page_view.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "reports/window/report_windows.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

TEST(ReportWindow, BindRefreshShowOpensTheWindowFromItsSettings)
{
    DiaryReport report;
    ReportWindow& window = report.window;
    EXPECT_FALSE(window.refresh().ok());  // not bound yet
    ASSERT_TRUE(report.open(1, 3));

    QWidget& w = window.widget();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isWindow());
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.windowTitle(), "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - 日記 (DataReport)");
    EXPECT_FALSE(w.windowIcon().isNull());
    // The definition's window state, 2: maximised, at fit width; the
    // settings' place and size are where it goes back to.
    EXPECT_TRUE(w.isMaximized());
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    EXPECT_EQ(
        w.normalGeometry(),
        QRect(twipsToPixels(1092, dpi), twipsToPixels(2760, dpi), twipsToPixels(9108, dpi), twipsToPixels(6084, dpi)));
    drainEvents();
    PageView& view = window.widget().view();
    EXPECT_EQ(view.zoomMode(), ZoomMode::FitWidth);
    EXPECT_NEAR(view.strip().stripWidth(), view.viewport()->width(), 1.0);
    EXPECT_EQ(window.widget().zoomBox().currentText(), QStringLiteral("幅に合わせる"));
    EXPECT_EQ(window.widget().pageStatus(), "1 / 1");
    EXPECT_EQ(window.document().pageCount(), 1);
}

TEST(ReportWindow, SecondRequestReusesTheOpenWindowWithTheNewRows)
{
    DiaryReport report;
    ASSERT_TRUE(report.open(1, 2));
    ReportWindow& window = report.window;
    window.widget().showNormal();
    window.widget().move(40, 50);  // the user moved it
    drainEvents();

    ASSERT_TRUE(report.load(11, 40));  // a new query on the member
    // The first page is there at once; the rest follows from the event loop.
    EXPECT_GE(window.document().pageCount(), 1);
    ASSERT_TRUE(window.show().ok());
    EXPECT_TRUE(window.widget().isVisible());
    EXPECT_EQ(window.widget().pos(), QPoint(40, 50));
    drainEvents();
    EXPECT_FALSE(window.document().paginating());
    ASSERT_EQ(window.document().pageCount(), 8);  // 30 blocks, four a page
    const DisplayPage& page = window.document().page(0);
    EXPECT_EQ(page.lineText(*itemsNamed(diaryDefinition(), page, "txtID")[0], 0), "11");
    EXPECT_EQ(window.widget().pageStatus(), "1 / 8");

    window.widget().view().goToPage(7);
    EXPECT_EQ(window.widget().view().currentPage(), 7);
    EXPECT_EQ(window.widget().pageStatus(), "8 / 8");
}

TEST(ReportWindow, StatusCountsWhilePaginatingAndAClosedWindowComesBack)
{
    DiaryReport report;
    ASSERT_TRUE(report.open(1, 400));
    ReportWindow& window = report.window;
    EXPECT_TRUE(window.document().paginating());
    EXPECT_TRUE(window.widget().pageStatus().endsWith("…")) << window.widget().pageStatus().toStdString();
    ASSERT_TRUE(window.document().finish().ok());
    EXPECT_EQ(window.document().pageCount(), 100);
    drainEvents();
    EXPECT_EQ(window.widget().pageStatus(), "1 / 100");

    window.widget().close();
    EXPECT_FALSE(window.widget().isVisible());
    // Closed, the object remains and shows again on the next request.
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    EXPECT_TRUE(window.widget().isVisible());
}

TEST(ReportWindow, OneObjectPerReportAndDifferentReportsOpenSideBySide)
{
    ReportWindows windows(testIcon());
    EXPECT_EQ(windows.find(diaryDefinition()), nullptr);
    ReportWindow& diary = windows.windowFor(diaryDefinition());
    EXPECT_EQ(&windows.windowFor(diaryDefinition()), &diary);
    ReportWindow& memo = windows.windowFor(memoDefinition());
    EXPECT_NE(&memo, &diary);
    EXPECT_EQ(windows.find(memoDefinition()), &memo);

    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 2));
    source.setMember("メモ", notebookRecords("メモ", {shortEntry(5)}));
    for (ReportWindow* w : {&diary, &memo}) {
        ASSERT_TRUE(w->bind(&source).ok());
        ASSERT_TRUE(w->refresh().ok());
        ASSERT_TRUE(w->show().ok());
    }
    EXPECT_TRUE(diary.widget().isVisible());
    EXPECT_TRUE(memo.widget().isVisible());
    EXPECT_EQ(memo.widget().windowTitle(), "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - メモ (DataReport)");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    diary.widget().close();
    memo.widget().close();
}

TEST_F(OpenWindow, AReportAskedForAgainComesBackFromMinimised)
{
    w().showMinimized();
    drainEvents();
    ASSERT_TRUE(w().isMinimized());
    ASSERT_TRUE(m_report.open(41, 44));
    drainEvents();
    EXPECT_FALSE(w().isMinimized());
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(m_report.document().pageCount(), 1);
}

// The keys of the pages work at once: at open, and after a later request
// when focus had gone to the toolbar.
TEST(ReportWindow, ThePagesHaveTheKeyboardAtOpenAndAfterEveryRequest)
{
    DiaryReport report;
    ASSERT_TRUE(report.open(1, 40, Pagination::ToTheEnd));  // ten pages
    ReportWindow& window = report.window;
    ReportWindowWidget& w = window.widget();
    QApplication::setActiveWindow(&w);
    drainEvents();
    PageView& view = w.view();
    const auto press = [](QKeyCombination key) {
        // Wherever the keyboard is, as a user's key press goes.
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, key.key(), key.keyboardModifiers());
    };
    EXPECT_EQ(QApplication::focusWidget(), &view);
    press(Qt::Key_End);
    EXPECT_EQ(view.currentPage(), 9);
    press(Qt::Key_Home);
    EXPECT_EQ(view.currentPage(), 0);
    const int top = view.verticalScrollBar()->value();
    press(Qt::Key_Space);
    EXPECT_GT(view.verticalScrollBar()->value(), top);
    press(Qt::SHIFT | Qt::Key_Space);
    EXPECT_EQ(view.verticalScrollBar()->value(), top);

    // The user was typing a page number; a new request gives the keys back to the pages.
    w.pageBox().setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &w.pageBox());
    ASSERT_TRUE(report.open(101, 120, Pagination::ToTheEnd));
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), &view);
    press(Qt::Key_End);
    EXPECT_EQ(view.currentPage(), 4);
}

}  // namespace
}  // namespace porutomu::reports
