// Moving through a report and zooming: zoom steps and the fit modes, the
// keys of a document viewer, every command's key, menu entry and tooltip,
// the toolbar in a narrow window, Escape, and the thumbnails.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "reports/model/definitions.h"
#include "reports/window/find_bar.h"
#include "reports/window/page_view.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "reports/window/thumbnail_strip.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

// Types `text` key by key, as a keyboard (or xdotool) does; QTest's
// keyClicks takes only ASCII.
void typeText(QWidget* widget, const QString& text)
{
    // Sends each character as one key click. The key code is the upper-case code point, so letters
    // map to Qt::Key_A through Qt::Key_Z, and the event text carries the character itself, kana
    // included.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// One zoom step up from 1.0 gives 1.25; a Ctrl wheel notch of -120 steps back to 1.0.
TEST(ReportWindow, ZoomStepsAndCtrlWheel)
{
    DiaryReport report;
    ASSERT_TRUE(report.open(1, 9));
    ReportWindow& window = report.window;
    PageView& view = window.widget().view();
    view.setZoom(1.0);  // it opens at fit width
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.25);
    // A Ctrl-modified vertical wheel delta of -120 is one notch toward the user, which the view
    // takes as zooming out.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    // Fit width makes the page strip as wide as the viewport, to within a pixel.
    view.fitWidth();
    EXPECT_NEAR(view.strip().stripWidth(), view.viewport()->width(), 1.0);
}

TEST_F(OpenWindow, FitModesKeepFittingAcrossResizesUntilAPercentageIsChosen)
{
    QComboBox& box = w().zoomBox();
    struct Step {
        const char* choose;  // a zoom box entry, or typed text
        bool typed;
        ZoomMode mode;
        const char* shown;
    };
    const Step steps[] = {
        {"ページ全体", false, ZoomMode::FitPage, "ページ全体"},
        {"幅に合わせる", false, ZoomMode::FitWidth, "幅に合わせる"},
        {"150%", false, ZoomMode::Percent, "150%"},
        {"137", true, ZoomMode::Percent, "137%"},
        {"ページ全体", true, ZoomMode::FitPage, "ページ全体"},
        {"abc", true, ZoomMode::FitPage, "ページ全体"},  // no zoom: nothing changes
    };
    // Each step is chosen at 900 by 700 and then checked again after shrinking to 600 by 500, so
    // the fit modes must refit on the resize while a percentage must stay put.
    for (const auto& step : steps) {
        w().resize(900, 700);
        drainEvents();
        // Selecting all first makes the typed text replace what the box shows; Return commits it.
        if (step.typed) {
            box.lineEdit()->selectAll();
            typeText(box.lineEdit(), QString::fromUtf8(step.choose));
            QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        } else {
            const int i = box.findText(QString::fromUtf8(step.choose));
            ASSERT_GE(i, 0) << step.choose;
            // Setting the index from code does not emit activated, which Qt emits only for user
            // choices, so the test emits it to reach the window's handler.
            box.setCurrentIndex(i);
            emit box.activated(i);
        }
        EXPECT_EQ(view().zoomMode(), step.mode) << step.choose;
        EXPECT_EQ(box.currentText(), QString::fromUtf8(step.shown)) << step.choose;
        // In percent mode, the zoom recorded before the resize must survive the resize unchanged.
        const double before = view().zoom();
        w().resize(600, 500);
        drainEvents();
        const QSize vp = view().viewport()->size();
        switch (step.mode) {
        case ZoomMode::FitWidth: EXPECT_NEAR(view().strip().stripWidth(), vp.width(), 1.0) << step.choose; break;
        case ZoomMode::FitPage:
            // For fit page, the larger of the two overflows should be about zero: either the strip
            // width past the viewport width, or the page height plus a gap above and below past
            // the viewport height. One side touches the viewport and the other fits inside it.
            EXPECT_NEAR(std::max(view().strip().stripWidth() - vp.width(),
                                 view().strip().pageHeight() + 2 * view().strip().gap() - vp.height()),
                        0.0, 1.0)
                << step.choose;
            break;
        case ZoomMode::Percent: EXPECT_DOUBLE_EQ(view().zoom(), before) << step.choose; break;
        }
        // After the resize the box still names the mode. The "abc" step expects fit page to stay,
        // because the step before it chose fit page.
        EXPECT_EQ(box.currentText(), QString::fromUtf8(step.shown)) << step.choose;
    }
}

TEST_F(OpenWindow, ZoomChangesKeepTheCurrentPage)
{
    const int box = w().zoomBox().findText(QStringLiteral("ページ全体"));
    // The pages include the first (0) and the last (9) of the ten pages.
    for (int page : {2, 9, 0, 5}) {
        view().setZoom(1.0);
        view().goToPage(page);
        ASSERT_EQ(view().currentPage(), page);
        w().zoomBox().setCurrentIndex(box);
        emit w().zoomBox().activated(box);
        EXPECT_EQ(view().currentPage(), page) << "fit page";
        view().zoomIn();
        EXPECT_EQ(view().currentPage(), page) << "zoom in";
        view().fitWidth();
        EXPECT_EQ(view().currentPage(), page) << "fit width";
        w().resize(500, 400);
        drainEvents();
        EXPECT_EQ(view().currentPage(), page) << "resized";
        w().resize(900, 700);
        drainEvents();
    }
}

TEST_F(OpenWindow, KeysOfADocumentViewer)
{
    view().setZoom(1.0);
    struct Case {
        QKeyCombination key;
        int page;     // expected page afterwards, -1: not looked at
        double zoom;  // expected zoom afterwards, 0: not looked at
    };
    // The cases run in order on one view, so each starts from the state the one before left.
    // PageDown from page 0 reaches 1, and the zoom keys go 1.0, 1.25, 1.5, 1.25, then 1.0.
    const Case cases[] = {
        {Qt::Key_End, 9, 0},
        {Qt::Key_Home, 0, 0},
        {Qt::Key_PageDown, 1, 0},
        {Qt::Key_PageUp, 0, 0},
        {Qt::CTRL | Qt::Key_End, 9, 0},
        {Qt::CTRL | Qt::Key_Home, 0, 0},
        {Qt::CTRL | Qt::Key_Equal, -1, 1.25},
        {Qt::CTRL | Qt::Key_Plus, -1, 1.5},
        {Qt::CTRL | Qt::Key_Minus, -1, 1.25},
        {Qt::CTRL | Qt::Key_0, 0, 1.0},
    };
    for (const auto& c : cases) {
        QTest::keyClick(&view(), c.key.key(), c.key.keyboardModifiers());
        if (c.page >= 0) {
            EXPECT_EQ(view().currentPage(), c.page) << QKeySequence(c.key).toString().toStdString();
        }
        if (c.zoom > 0) {
            EXPECT_DOUBLE_EQ(view().zoom(), c.zoom) << QKeySequence(c.key).toString().toStdString();
        }
    }

    // Space scrolls a screen down, Shift+Space back.
    const int top = view().verticalScrollBar()->value();
    QTest::keyClick(&view(), Qt::Key_Space);
    const int down = view().verticalScrollBar()->value();
    EXPECT_GT(down - top, view().viewport()->height() / 2);
    QTest::keyClick(&view(), Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(view().verticalScrollBar()->value(), top);

    // Ctrl+G: to the page box, ready for a number.
    QTest::keyClick(&view(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(w().pageBox().hasFocus());
    // The page box counts from 1, so typing 7 lands on page index 6.
    QTest::keyClicks(&w().pageBox(), "7");
    QTest::keyClick(&w().pageBox(), Qt::Key_Return);
    EXPECT_EQ(view().currentPage(), 6);

    // Keys typed into the find bar stay there.
    QTest::keyClick(&view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w().findBar().isVisible());
    QLineEdit& edit = w().findBar().edit();
    EXPECT_TRUE(edit.hasFocus());
    // The space and Home here must edit the find text rather than scroll the view or jump to the
    // first page, which is why the page is still 6 afterwards.
    QTest::keyClicks(&edit, "a b");
    QTest::keyClick(&edit, Qt::Key_Home);
    EXPECT_EQ(edit.text(), "a b");
    EXPECT_EQ(edit.cursorPosition(), 0);
    EXPECT_EQ(view().currentPage(), 6);
}

TEST_F(OpenWindow, EveryCommandHasOneKeyAMenuEntryAndATooltipNamingIt)
{
    QSet<QString> keys;
    QSet<QAction*> inMenus;
    // Recurses into submenus, so an action in a nested menu still counts as being in a menu.
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            inMenus.insert(a);
            if (a->menu())
                collect(a->menu());
        }
    };
    for (QAction* top : w().menuBar().actions())
        collect(top->menu());
    int exports = 0;
    // Only actions that are direct children of the window are checked.
    for (QAction* a : w().findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->objectName().startsWith("export"))
            ++exports;
        for (const QKeySequence& k : a->shortcuts()) {
            // Two actions on one key would both do nothing.
            EXPECT_FALSE(keys.contains(k.toString())) << k.toString().toStdString();
            keys.insert(k.toString());
        }
        // The tooltip must show the primary shortcut as it is written on this platform.
        if (!a->shortcut().isEmpty()) {
            EXPECT_TRUE(a->toolTip().contains(a->shortcut().toString(QKeySequence::NativeText)))
                << a->toolTip().toStdString();
        }
        // Every command but scrolling by a screen is in a menu.
        if (!a->objectName().isEmpty() && !a->objectName().startsWith("scroll")) {
            EXPECT_TRUE(inMenus.contains(a)) << a->objectName().toStdString();
        }
    }
    EXPECT_EQ(exports, 4);  // PDF, PNG, CSV, text: once each
    // Keys are compared in the form toString writes them, for example "PgDown" and "Ctrl+=".
    for (const char* k : {"Home", "End", "Space", "Shift+Space", "Ctrl+0", "Ctrl+=", "Ctrl+-", "Ctrl+G", "Ctrl+P",
                          "Ctrl+F", "PgDown", "PgUp", "F3"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(k))) << k;
}

TEST_F(OpenWindow, AtTheSmallestSizeTheToolbarFoldsIntoItsOverflowButton)
{
    // The window is first resized to its minimum size hint; asking for 1 by 1 then lets the window
    // system clamp it to the layout's minimum.
    w().resize(w().minimumSizeHint());
    w().resize(1, 1);  // the window system's smallest: the layout's minimum
    drainEvents();
    QToolBar& bar = w().toolBar();
    bool allShown = true;
    for (QAction* a : bar.actions()) {
        QWidget* shown = bar.widgetForAction(a);
        if (!a->isSeparator() && (!shown || !shown->isVisible()))
            allShown = false;
    }
    // Hidden items are in the overflow button's popup; it must be there.
    auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    // "qt_toolbar_ext_button" is the object name QToolBar gives its overflow button.
    ASSERT_NE(overflow, nullptr);
    // Unless some action is hidden, the visibility checks below would prove nothing.
    EXPECT_FALSE(allShown) << "the window was not narrow enough to test";
    EXPECT_TRUE(overflow->isVisible());
    EXPECT_TRUE(w().menuBar().isVisible());
}

TEST(ReportWindow, EscapeClosesTheFindBarAndOtherwiseLeavesTheWindowOpen)
{
    DiaryReport report;
    ASSERT_TRUE(report.open(1, 8));
    ReportWindow& window = report.window;
    ReportWindowWidget& w = window.widget();
    // Making the window active lets focusWidget report the view after the find bar closes.
    QApplication::setActiveWindow(&w);
    drainEvents();

    // Escape with no find bar open must leave the window open.
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w.view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.findBar().isVisible());
    QTest::keyClick(&w.findBar().edit(), Qt::Key_Escape);
    EXPECT_FALSE(w.findBar().isVisible());
    EXPECT_TRUE(w.isVisible());
    // Closing the find bar must hand focus back to the view.
    EXPECT_EQ(QApplication::focusWidget(), &w.view());
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
}

TEST(ReportWindow, ThumbnailsAreRenderedOnlyWhenInView)
{
    DiaryReport report;
    ASSERT_TRUE(report.open(1, 400, Pagination::ToTheEnd));
    ReportWindow& window = report.window;
    drainEvents();
    ThumbnailStrip& strip = window.widget().thumbnails();
    // The report is paginated to the end, but a hidden strip renders no thumbnails.
    EXPECT_EQ(strip.renderCount(), 0);  // hidden: nothing drawn

    window.widget().setThumbnailsVisible(true);
    drainEvents();
    const PageStrip s = strip.strip();
    // The bound is the viewport height over one page plus its gap, rounded up, plus one for a
    // partly shown page. For example, 600 over 250 gives ceil(2.4) = 3, plus 1 is 4.
    const int inView = static_cast<int>(std::ceil(strip.viewport()->height() / (s.pageHeight() + s.gap()))) + 1;
    const int first = strip.renderCount();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, inView);

    // Scrolled to the end: the last few pages, not the ninety in between.
    strip.verticalScrollBar()->setValue(strip.verticalScrollBar()->maximum());
    // repaint paints at once, so thumbnails come into view and are rendered before they are
    // counted.
    strip.viewport()->repaint();
    drainEvents();
    EXPECT_GT(strip.renderCount(), first);
    // Scrolling to the end may render at most one more viewport's worth of thumbnails.
    EXPECT_LE(strip.renderCount(), first + inView);

    // A click on a thumbnail turns the view to its page, which the strip marks.
    const int last = window.document().pageCount() - 1;
    // The middle of the last thumbnail in viewport coordinates: its top in strip coordinates, plus
    // half a page, minus the scroll offset.
    const double y = s.pageTop(last) + s.pageHeight() / 2 - strip.verticalScrollBar()->value();
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(strip.viewport()->width() / 2, static_cast<int>(y)));
    EXPECT_EQ(window.widget().view().currentPage(), last);
    EXPECT_EQ(strip.currentPage(), last);
}

}  // namespace
}  // namespace porutomu::reports
