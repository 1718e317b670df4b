// The desktop launcher: the Japanese password dialog, the checks before the
// main window (a missing file, a wrong password asked again), and the typed
// password reaching start-up as the program's argument text would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app_icon.h"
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
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0]->text().contains(QStringLiteral("パスワード")));
    // The line saying why it asks again is hidden until there is a reason.
    auto* problem = prompt.findChild<QLabel*>("problem");
    ASSERT_EQ(problem, labels[1]);
    EXPECT_TRUE(problem->isHidden());
    prompt.setProblem(QStringLiteral("パスワードが違います。"));
    EXPECT_FALSE(problem->isHidden());
    prompt.setProblem({});
    EXPECT_TRUE(problem->isHidden());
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

namespace {

// Answers the dialog each time it shows, with the next of `answers`; records
// what the dialog said above the field at that moment.
class Answerer : public QObject {
public:
    Answerer(PasswordPrompt& prompt, std::deque<std::function<void(PasswordPrompt&)>> answers)
        : m_prompt(prompt), m_answers(std::move(answers))
    {
        prompt.installEventFilter(this);
    }
    std::vector<QString> problemsShown;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            problemsShown.push_back(m_prompt.isVisible() && !m_prompt.problem().isEmpty() ? m_prompt.problem()
                                                                                          : QString());
            QTimer::singleShot(0, this, [this] {
                if (m_answers.empty()) {
                    ADD_FAILURE() << "asked once more than expected";
                    m_prompt.reject();
                    return;
                }
                auto answer = std::move(m_answers.front());
                m_answers.pop_front();
                answer(m_prompt);
            });
        }
        return false;
    }

private:
    PasswordPrompt& m_prompt;
    std::deque<std::function<void(PasswordPrompt&)>> m_answers;
};

std::function<void(PasswordPrompt&)> typeAndEnter(const QString& text)
{
    return [text](PasswordPrompt& p) {
        typeText(p.field(), text);
        QTest::keyClick(p.field(), Qt::Key_Return);
    };
}

std::function<void(PasswordPrompt&)> escape()
{
    return [](PasswordPrompt& p) { QTest::keyClick(p.field(), Qt::Key_Escape); };
}

}  // namespace

// A wrong password is said in the dialog, which asks again as often as
// needed; the right one ends the questions, キャンセル ends them with nothing.
TEST_F(LauncherTest, AWrongPasswordIsSaidAndAskedAgain)
{
    const std::string executable = (m_dir / "porutomu-launcher").string();
    const QString wrong = QStringLiteral("パスワードが違います。もう一度入力してください。");
    struct Case {
        const char* name;
        std::deque<std::function<void(PasswordPrompt&)>> answers;
        std::optional<std::string> password;
        std::vector<QString> problems;  // above the field, at each showing
    } cases[] = {
        {"right at once", {typeAndEnter("zumra")}, std::string("zumra"), {QString()}},
        {"wrong three times, then right",
         {typeAndEnter("wrong"), typeAndEnter(""), typeAndEnter("Zumra"), typeAndEnter("zumra")},
         std::string("zumra"),
         {QString(), wrong, wrong, wrong}},
        {"wrong, then キャンセル", {typeAndEnter("wrong"), escape()}, std::nullopt, {QString(), wrong}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasswordPrompt prompt;
        Answerer answerer(prompt, c.answers);
        std::vector<QString> messages;
        const LauncherAnswer answer = askForDatabase(prompt, executable, data::environment::jetDatabaseOpener(),
                                                     [&](const QString& m) { messages.push_back(m); });
        EXPECT_EQ(answer.password, c.password);
        EXPECT_FALSE(answer.failed);
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(answerer.problemsShown, c.problems);
        EXPECT_TRUE(prompt.field()->text().isEmpty());
    }
}

// No database file: one message naming where it has to be, and no question.
// The package's layout: the program's ZUMRA.mdb is a link into a data folder.
TEST_F(LauncherTest, AMissingDatabaseIsNamedWithWhatToDo)
{
    const fs::path program = m_dir / "lib";
    const fs::path data = m_dir / "var";
    fs::create_directories(program);
    fs::create_directories(data);
    fs::create_symlink(data / "ZUMRA.mdb", program / "ZUMRA.mdb");
    {
        std::ofstream(m_dir / "not-jet.mdb") << std::string(4096, 'x');
    }
    struct Case {
        const char* name;
        std::string executable;
        std::function<void()> arrange;
        QStringList saying;
    } cases[] = {
        {"the link leads nowhere",
         (program / "porutomu-launcher").string(),
         [] {},
         {QStringLiteral("見つかりません"), QString::fromStdString((data / "ZUMRA.mdb").string()),
          QStringLiteral("リンク")}},
        {"not a database",
         (program / "porutomu-launcher").string(),
         [&] { fs::create_symlink(m_dir / "not-jet.mdb", data / "ZUMRA.mdb"); },
         {QStringLiteral("開けません"), QString::fromStdString((m_dir / "not-jet.mdb").string())}},
        {"no folder for the program", "porutomu-launcher", [] {}, {QStringLiteral("プログラムのフォルダー")}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        PasswordPrompt prompt;
        // The file is checked before the question; "not a database" is found
        // once a password has been typed.
        Answerer answerer(prompt, {typeAndEnter("zumra")});
        std::vector<QString> messages;
        const LauncherAnswer answer = askForDatabase(prompt, c.executable, data::environment::jetDatabaseOpener(),
                                                     [&](const QString& m) { messages.push_back(m); });
        EXPECT_FALSE(answer.password);
        EXPECT_TRUE(answer.failed);
        ASSERT_EQ(messages.size(), 1u);
        for (const QString& part : c.saying)
            EXPECT_TRUE(messages[0].contains(part)) << messages[0].toStdString() << "\nlacks " << part.toStdString();
        EXPECT_EQ(answerer.problemsShown.size(), std::string(c.name) == "not a database" ? 1u : 0u);
    }
}

TEST(LauncherMessage, ACriticalBoxWithTheProgramsNameAndSelectableText)
{
    const QString text = QStringLiteral("データベースのファイルが見つかりません。\n\n/var/lib/porutomu/ZUMRA.mdb");
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (!box || !box->isVisible())
                continue;
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("ぽるとむデータベースレポート"));
            EXPECT_EQ(box->text(), text);
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_TRUE(box->textInteractionFlags() & Qt::TextSelectableByMouse);
            box->accept();
        }
    });
    showDatabaseMessage(text);
    EXPECT_TRUE(seen);
}

// The windows belong to the menu entry: the names the programs take are the
// entry's file name and its StartupWMClass.
TEST(DesktopEntry, TheWindowsNameTheEntry)
{
    belongToDesktopEntry();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("porutomu-report"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("porutomu-report"));
    const fs::path entry = fs::path(PORUTOMU_SOURCE_DIR) / "packaging" / (std::string(kDesktopEntryName) + ".desktop");
    std::ifstream in(entry);
    ASSERT_TRUE(in) << entry;
    std::vector<std::string> wmClasses;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("StartupWMClass=", 0) == 0)
            wmClasses.push_back(line.substr(line.find('=') + 1));
    EXPECT_EQ(wmClasses, std::vector<std::string>{kDesktopEntryName});
}
