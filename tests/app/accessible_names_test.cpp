// The main window and the password prompt as a screen reader meets them:
// each control's role and Japanese name, asked through Qt's accessibility
// interfaces.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/password_prompt.h"
#include "app/rform1.h"

using namespace porutomu::app;

namespace {

// One control to check: a label for failure output, the widget, and the expected role and name.
struct Expected {
    const char* what;
    QWidget* widget;
    QAccessible::Role role;
    QString name;
};

void expectNamed(const std::vector<Expected>& controls)
{
    for (const Expected& c : controls) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c.widget);
        // ASSERT_NE returns from this helper only, so a missing interface skips the remaining
        // controls while the test goes on.
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_EQ(a->role(), c.role) << c.what;
        EXPECT_EQ(a->text(QAccessible::Name), c.name) << c.what;
    }
}

TEST(AccessibleNames, MainWindowNamesItsControlsByPurpose)
{
    RForm1 w({});
    // Two items with the second one selected, so the Value check below can tell the selection
    // apart from the first entry.
    w.combo1()->addItems({QStringLiteral("住所録"), QStringLiteral("日記")});
    w.combo1()->setCurrentIndex(1);
    w.show();
    expectNamed({
        {"report list", w.combo1(), QAccessible::ComboBox, QStringLiteral("レポート選択")},
        {"its text", w.combo1()->lineEdit(), QAccessible::EditableText, QStringLiteral("レポート選択")},
        {"range start", w.text1(), QAccessible::EditableText, QStringLiteral("ID 範囲の始め")},
        {"range end", w.text2(), QAccessible::EditableText, QStringLiteral("ID 範囲の終わり")},
        {"output", w.printReportButton(), QAccessible::PushButton, QStringLiteral("出力")},
        {"quit", w.command1(), QAccessible::PushButton, QStringLiteral("終了")},
    });
    // The report chosen is the list's value, not its name.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(w.combo1())->text(QAccessible::Value), QStringLiteral("日記"));
    w.close();
}

TEST(AccessibleNames, PasswordPromptNamesItsField)
{
    PasswordPrompt prompt;
    prompt.show();
    expectNamed({
        {"field", prompt.field(), QAccessible::EditableText, QStringLiteral("パスワード")},
        {"ok", prompt.okButton(), QAccessible::PushButton, QStringLiteral("OK")},
        {"cancel", prompt.cancelButton(), QAccessible::PushButton, QStringLiteral("キャンセル")},
    });
    // The field must report the passwordEdit state as well as its name, which marks it as a
    // password field.
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(prompt.field())->state().passwordEdit);
    prompt.close();
}

}  // namespace
