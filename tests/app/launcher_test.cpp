// The desktop launcher: the Japanese password dialog, and the typed
// password reaching start-up as the program's argument text would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "app/main_program.h"
#include "app/password_prompt.h"
#include "app/rform1.h"
#include "tests/app/type_text.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using namespace porutomu::app;
using porutomu::test::typeText;
namespace fs = std::filesystem;

namespace {

// Runs `answer` on the dialog once it is shown, then asks.
std::optional<std::string> askAnswering(PasswordPrompt& prompt, const std::function<void(PasswordPrompt&)>& answer)
{
    QTimer::singleShot(0, &prompt, [&prompt, answer] {
        EXPECT_TRUE(prompt.isVisible());
        answer(prompt);
    });
    return prompt.ask();
}

}  // namespace

TEST(PasswordPrompt, JapaneseTextsAndAMaskedField)
{
    PasswordPrompt prompt;
    EXPECT_EQ(prompt.windowTitle(), QStringLiteral("ぽるとむデータベースレポート"));
    EXPECT_EQ(prompt.field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(prompt.okButton()->text(), QStringLiteral("OK"));
    EXPECT_EQ(prompt.cancelButton()->text(), QStringLiteral("キャンセル"));
    EXPECT_TRUE(prompt.okButton()->isDefault());
    const auto labels = prompt.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_TRUE(labels[0]->text().contains(QStringLiteral("パスワード")));
    EXPECT_FALSE(prompt.windowIcon().isNull());
}

TEST(PasswordPrompt, OkEnterCancelAndEscape)
{
    PasswordPrompt prompt;
    struct Case {
        const char* name;
        std::function<void(PasswordPrompt&)> answer;
        std::optional<std::string> expected;
    } cases[] = {
        {"typed, then OK",
         [](PasswordPrompt& p) {
             typeText(p.field(), QStringLiteral("Sec;ret pw ぱす"));
             QTest::mouseClick(p.okButton(), Qt::LeftButton);
         },
         std::string("Sec;ret pw ぱす")},
        {"typed, then Enter",
         [](PasswordPrompt& p) {
             QTest::keyClicks(p.field(), QStringLiteral("zumra"));
             QTest::keyClick(p.field(), Qt::Key_Return);
         },
         std::string("zumra")},
        {"nothing typed, OK: the empty password",
         [](PasswordPrompt& p) { QTest::mouseClick(p.okButton(), Qt::LeftButton); }, std::string()},
        {"typed, then キャンセル",
         [](PasswordPrompt& p) {
             QTest::keyClicks(p.field(), QStringLiteral("zumra"));
             QTest::mouseClick(p.cancelButton(), Qt::LeftButton);
         },
         std::nullopt},
        {"typed, then Esc",
         [](PasswordPrompt& p) {
             QTest::keyClicks(p.field(), QStringLiteral("zumra"));
             QTest::keyClick(p.field(), Qt::Key_Escape);
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(askAnswering(prompt, c.answer), c.expected) << c.name;
        // Nothing typed is kept in the dialog after it closes.
        EXPECT_TRUE(prompt.field()->text().isEmpty()) << c.name;
        EXPECT_FALSE(prompt.isVisible()) << c.name;
    }
}

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("porutomu-launcher-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        ASSERT_TRUE(
            tools::sampledb::writeSampleDatabase((m_dir / "ZUMRA.mdb").string(), tools::sampledb::kSamplePassword));
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

// What porutomu-launcher does: the typed password goes to start-up of the
// main window in the same process, as `porutomu-report PASSWORD` would.
TEST_F(LauncherTest, TheTypedPasswordOpensTheDatabase)
{
    const std::string executable = (m_dir / "porutomu-launcher").string();
    struct Case {
        QString typed;
        int reports;  // entries of the report list after start-up
    } cases[] = {
        {QStringLiteral("zumra"), 7}, {QStringLiteral("wrong"), 0},  // silent, as from a terminal
    };
    for (const auto& c : cases) {
        PasswordPrompt prompt;
        const auto password = askAnswering(prompt, [&](PasswordPrompt& p) {
            typeText(p.field(), c.typed);
            QTest::keyClick(p.field(), Qt::Key_Return);
        });
        ASSERT_TRUE(password);
        MainProgram program(*password, executable);
        EXPECT_TRUE(program.form().isVisible());
        EXPECT_EQ(program.form().combo1()->count(), c.reports) << program.startup().reason;
        EXPECT_EQ(program.startup().listFilled, c.reports == 7);
        program.form().close();
    }
}
