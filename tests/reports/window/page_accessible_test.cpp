// What assistive technology is told about the report window, asked in
// process through Qt's accessibility interfaces: a Japanese name for every
// control, and the page view's text in reading order with its page.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <functional>

#include "reports/model/definitions.h"
#include "reports/window/find_bar.h"
#include "reports/window/page_accessible.h"
#include "reports/window/page_view.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

// Roles a user acts on or reads; containers and decorations aside.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::Document:
    case QAccessible::StaticText:
    case QAccessible::MenuItem:
    case QAccessible::ScrollBar:
    case QAccessible::PageTab: return true;
    default: return false;
    }
}

struct Named {
    QAccessible::Role role;
    QString name;
    QString value;
};

// Every visible control under `root`, with its name.
std::vector<Named> controlsUnder(QAccessibleInterface* root)
{
    std::vector<Named> found;
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node, int depth) {
        if (!node || depth > 30 || node->state().invisible)
            return;
        // A label showing nothing (an empty status line) has nothing to say.
        const bool emptyLabel = node->role() == QAccessible::StaticText && node->text(QAccessible::Name).isEmpty();
        if (isControl(node->role()) && !emptyLabel)
            found.push_back({node->role(), node->text(QAccessible::Name), node->text(QAccessible::Value)});
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), depth + 1);
    };
    walk(root, 0);
    return found;
}

class AccessibleWindow : public DiaryWindowTest {
protected:
    AccessibleWindow() : DiaryWindowTest(QSize(1000, 700)) {}
};

TEST_F(AccessibleWindow, EveryControlHasAJapaneseNameAndTheZoomBoxItsPurpose)
{
    w().findBar().open();
    drainEvents();
    const auto controls = controlsUnder(QAccessible::queryAccessibleInterface(&w()));
    ASSERT_GT(controls.size(), 15u);
    const QRegularExpression japanese(QStringLiteral("[\\x{3000}-\\x{30ff}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    for (const Named& c : controls)
        EXPECT_TRUE(japanese.match(c.name).hasMatch()) << "role " << c.role << " named \"" << c.name.toStdString()
                                                       << "\", value \"" << c.value.toStdString() << "\"";

    // Named by purpose; the value says the zoom.
    QAccessibleInterface* zoom = QAccessible::queryAccessibleInterface(&w().zoomBox());
    EXPECT_EQ(zoom->role(), QAccessible::ComboBox);
    EXPECT_EQ(zoom->text(QAccessible::Name), QStringLiteral("倍率"));
    EXPECT_EQ(zoom->text(QAccessible::Value), w().zoomBox().currentText());
    // The find bar's arrow and cross buttons.
    std::vector<QString> names;
    for (const Named& c : controlsUnder(QAccessible::queryAccessibleInterface(&w().findBar())))
        names.push_back(c.name);
    for (const char* name : {"検索する文字列", "前を検索", "次を検索", "検索バーを閉じる", "検索結果"})
        EXPECT_NE(std::find(names.begin(), names.end(), QString::fromUtf8(name)), names.end()) << name;
}

TEST_F(AccessibleWindow, ThePageViewReadsAsItsPageTextInReadingOrder)
{
    PageView& view = w().view();
    QAccessibleInterface* page = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->role(), QAccessible::Document);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("10 ページ中 1 ページ目"));
    EXPECT_TRUE(page->state().readOnly);
    QAccessibleTextInterface* text = page->textInterface();
    ASSERT_NE(text, nullptr);

    const auto readAll = [&] { return text->text(0, text->characterCount()); };
    const QString first = readAll();
    int at = -1;
    for (const char* t : {"タイトル1", "タイトル2", "タイトル3", "タイトル4"}) {
        const int found = static_cast<int>(first.indexOf(QString::fromUtf8(t)));
        EXPECT_GT(found, at) << t << " in " << first.toStdString();
        at = found;
    }
    EXPECT_FALSE(first.contains(QStringLiteral("タイトル5")));
    EXPECT_EQ(first, copiedText(view.linesOfPage(0)));

    // Turned to the last page: its name and its text.
    view.goToPage(9);
    EXPECT_EQ(page->text(QAccessible::Name), QStringLiteral("10 ページ中 10 ページ目"));
    EXPECT_TRUE(readAll().contains(QStringLiteral("タイトル40")));
    EXPECT_FALSE(readAll().contains(QStringLiteral("タイトル4\n")));

    // The selection both ways: a drag's lines are ranges of the text, and
    // a range asked for selects the lines it touches.
    const QString all = readAll();
    const int title = static_cast<int>(all.indexOf(QStringLiteral("タイトル38")));
    ASSERT_GE(title, 0);
    text->setSelection(0, title + 2, title + 4);
    ASSERT_EQ(view.selection().size(), 1u);
    EXPECT_EQ(view.selectedText(), QStringLiteral("タイトル38"));
    ASSERT_EQ(text->selectionCount(), 1);
    int start = -1;
    int end = -1;
    text->selection(0, &start, &end);
    EXPECT_EQ(all.mid(start, end - start), QStringLiteral("タイトル38"));
    // Where that line is drawn, and the line found again from there.
    const QRect box = text->characterRect(start);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(text->offsetAtPoint(box.center()), start);
    view.clearSelection();
    EXPECT_EQ(text->selectionCount(), 0);
}

TEST(PageViewName, SaysWhichPageAndHowMany)
{
    EXPECT_EQ(pageViewName(3, 10, false), QStringLiteral("10 ページ中 3 ページ目"));
    EXPECT_EQ(pageViewName(1, 4, true), QStringLiteral("1 ページ目 (ページ数を数えています)"));
    EXPECT_EQ(pageViewName(0, 0, false), QStringLiteral("ページはありません"));
}

}  // namespace
}  // namespace porutomu::reports
