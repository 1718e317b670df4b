// Text selected on the pages, by a drag, Ctrl+A, a find hit or a right
// click, and copied to the clipboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>

#include "reports/window/find_model.h"
#include "reports/window/page_view.h"
#include "reports/window/report_window.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

// A mouse drag on the viewport, with the button held while moving.
void drag(QWidget* viewport, QPoint from, QPoint to)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    const QPoint steps[] = {from + (to - from) / 2, to};
    for (QPoint at : steps) {
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

TEST_F(OpenWindow, ADragSelectsTheLinesUnderItAndCtrlCCopiesThem)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));
    view().setZoom(1.0);
    view().goToPage(0);
    const auto lines = view().linesOfPage(0);
    const auto title = std::find_if(lines.begin(), lines.end(),
                                    [](const PageLine& l) { return l.text == QStringLiteral("タイトル2"); });
    ASSERT_NE(title, lines.end());
    // From inside the title's box to a point further inside it.
    const QRectF box = view().onViewport(0, QRectF(title->box));
    drag(view().viewport(), box.topLeft().toPoint() + QPoint(3, 3), box.center().toPoint());
    ASSERT_FALSE(view().selection().empty());
    EXPECT_EQ(view().selectionPage(), 0);
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    const QString copied = clipboard->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("タイトル2"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QStringLiteral("タイトル1"))) << copied.toStdString();
    EXPECT_FALSE(copied.contains(QStringLiteral("タイトル3"))) << copied.toStdString();

    // A click clears; Ctrl+C then leaves the clipboard as it was.
    QTest::mouseClick(view().viewport(), Qt::LeftButton, {}, box.center().toPoint());
    EXPECT_TRUE(view().selection().empty());
    clipboard->setText(QStringLiteral("kept"));
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("kept"));

    // Ctrl+A: the whole page in view, its four entries in reading order.
    view().goToPage(1);
    QTest::keyClick(&view(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view().selectionPage(), 1);
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    const QString page = clipboard->text();
    int at = -1;
    for (const char* t : {"タイトル5", "タイトル6", "タイトル7", "タイトル8"}) {
        const int found = static_cast<int>(page.indexOf(QString::fromUtf8(t)));
        EXPECT_GT(found, at) << t << " in " << page.toStdString();
        at = found;
    }
    EXPECT_FALSE(page.contains(QStringLiteral("タイトル4"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("タイトル9"))) << page.toStdString();
}

TEST_F(OpenWindow, AFindHitAndALineRightClickedCanBeCopied)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    view().setZoom(1.0);
    w().findModel().setPattern(QStringLiteral("タイトル3"));
    w().findModel().scanNow();
    drainEvents();
    ASSERT_GE(w().findModel().current(), 0);
    QTest::keyClick(&view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("タイトル3"));  // its line, and only it

    // The context menu offers コピー, on the line under the pointer.
    const auto lines = view().linesOfPage(view().currentPage());
    const auto other = std::find_if(lines.begin(), lines.end(),
                                    [](const PageLine& l) { return l.text == QStringLiteral("タイトル4"); });
    ASSERT_NE(other, lines.end());
    const QPoint at = view().onViewport(view().currentPage(), QRectF(other->box)).center().toPoint();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view().viewport()->mapToGlobal(at));
    QApplication::sendEvent(view().viewport(), &menuEvent);
    QMenu* menu = nullptr;
    for (QMenu* m : view().findChildren<QMenu*>())
        if (m->isVisible())
            menu = m;
    ASSERT_NE(menu, nullptr);
    QAction* copy = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QStringLiteral("コピー"))
            copy = a;
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isEnabled());
    copy->trigger();
    menu->close();
    EXPECT_EQ(clipboard->text(), QStringLiteral("タイトル4"));
}

}  // namespace
}  // namespace porutomu::reports
