// A report whose rows cannot be read: the window explains why in Japanese
// in place of the pages, offers no command that needs pages, and says why
// when a print or an export is asked for anyway.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "reports/model/definitions.h"
#include "reports/window/page_view.h"
#include "reports/window/report_window.h"
#include "reports/window/window_commands.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

// Closes every message box or file dialog that comes up, and counts them.
class DialogCloser {
public:
    DialogCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
                    if (qobject_cast<QMessageBox*>(dialog))
                        ++messages;
                    else
                        ++others;
                    dialog->done(0);
                }
        });
        m_timer.start(10);
    }
    int messages = 0;
    int others = 0;  // file or print dialogs

private:
    QTimer m_timer;
};

TEST(ReportWindow, FailedRefreshShowsAJapaneseExplanationInPlaceOfThePages)
{
    DiaryReport report;  // no member 日記 yet
    ReportWindow& window = report.window;
    ASSERT_TRUE(window.bind(&report.source).ok());
    const auto st = window.refresh();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().reason.find("日記"), std::string::npos);
    EXPECT_TRUE(window.show().ok());
    EXPECT_EQ(window.widget().pageStatus(), "0 / 0");
    const QString text = window.widget().failureText();
    EXPECT_TRUE(text.contains(QStringLiteral("読み込めませんでした"))) << text.toStdString();
    EXPECT_FALSE(window.widget().view().isVisible());

    // Rows again: the pages replace the explanation.
    ASSERT_TRUE(report.load(1, 2));
    EXPECT_TRUE(window.widget().failureText().isEmpty());
    EXPECT_TRUE(window.widget().view().isVisible());
}

TEST(ReportWindow, FailureExplanationsNameNoInternals)
{
    using data::ErrorCode;
    const ErrorCode codes[] = {
        ErrorCode::NotFound,      ErrorCode::Io,      ErrorCode::NotJet,   ErrorCode::Unsupported,
        ErrorCode::WrongPassword, ErrorCode::Damaged, ErrorCode::Encoding, ErrorCode::Syntax,
        ErrorCode::Semantic,      ErrorCode::State,   ErrorCode::Changed,  ErrorCode::OutOfMemory};
    const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{3,}"));
    for (ErrorCode code : codes) {
        for (bool pagesShown : {false, true}) {
            const QString text = failureExplanation({code, "rs住所 is not open"}, pagesShown);
            EXPECT_FALSE(text.isEmpty());
            EXPECT_FALSE(text.contains(QStringLiteral("rs住所"))) << text.toStdString();
            // Japanese only (ID aside): no English or internal word.
            EXPECT_FALSE(latinWord.match(text).hasMatch()) << text.toStdString();
        }
    }
}

// The explanation is chosen by the error's code; its English reason, whatever
// it says, chooses nothing.
TEST(ReportWindow, FailureExplanationFollowsTheCodeNotTheReason)
{
    using data::ErrorCode;
    const QString changed = QStringLiteral("読んでいる間にデータベースのファイルが書き換えられました。");
    const QString memory = QStringLiteral("メモリーが足りませんでした。");
    for (bool pagesShown : {false, true}) {
        EXPECT_TRUE(failureExplanation({ErrorCode::Changed, "anything"}, pagesShown).contains(changed));
        EXPECT_TRUE(failureExplanation({ErrorCode::OutOfMemory, "anything"}, pagesShown).contains(memory));
        const QString io = failureExplanation({ErrorCode::Io, "the database changed while it was read"}, pagesShown);
        EXPECT_FALSE(io.contains(changed)) << io.toStdString();
        EXPECT_TRUE(io.contains(QStringLiteral("データベースのファイルを読めませんでした。"))) << io.toStdString();
        const QString state = failureExplanation({ErrorCode::State, "not enough memory for the rows"}, pagesShown);
        EXPECT_FALSE(state.contains(memory)) << state.toStdString();
    }
    // Each code's own sentence, after what the window says of the pages.
    EXPECT_EQ(failureExplanation({ErrorCode::OutOfMemory, "not enough memory to lay the report out"}, true),
              QStringLiteral("途中でデータを読めなくなりました。表示しているのはそこまでのページです。") + memory);
    EXPECT_EQ(failureExplanation({ErrorCode::Changed, "the database changed while it was read"}, false),
              QStringLiteral("このレポートのデータを読み込めませんでした。\n") + changed +
                  QStringLiteral("\nID 範囲とデータベースを確かめて、もう一度「出力」を押してください。"));
}

TEST(ReportWindow, AFailedReportOffersNoPageCommandAndEveryJobSaysWhy)
{
    DiaryReport report;  // no member 日記 yet: the rows cannot be read
    ReportWindow& window = report.window;
    ASSERT_TRUE(window.bind(&report.source).ok());
    ASSERT_FALSE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    ReportWindowWidget& w = window.widget();
    drainEvents();
    // Only closing the window has something to act on.
    for (const CommandInfo& c : windowCommands()) {
        QAction* a = w.findChild<QAction*>(QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())));
        ASSERT_NE(a, nullptr) << c.id;
        EXPECT_EQ(a->isEnabled(), c.command == WindowCommand::Close) << c.id;
        EXPECT_EQ(c.needsPages, c.command != WindowCommand::Close) << c.id;
    }
    EXPECT_FALSE(w.zoomBox().isEnabled());
    EXPECT_FALSE(w.pageBox().isEnabled());
    QToolButton* exportButton = nullptr;
    for (auto* b : w.toolBar().findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("書き出し"))
            exportButton = b;
    ASSERT_NE(exportButton, nullptr);
    EXPECT_FALSE(exportButton->isEnabled());

    // Asked for anyway (the slots stay callable): a sentence, no dialog asking where.
    QSignalSpy done(&w, &ReportWindowWidget::exportFinished);
    {
        DialogCloser closer;
        for (auto kind : {OutputFormat::Pdf, OutputFormat::Png, OutputFormat::Csv, OutputFormat::Text})
            w.exportAs(kind);
        w.print();
        EXPECT_EQ(closer.messages, 5);
        EXPECT_EQ(closer.others, 0);
    }
    ASSERT_EQ(done.size(), 5);
    for (const auto& outcome : done) {
        EXPECT_FALSE(outcome.at(0).toBool());
        EXPECT_TRUE(outcome.at(1).toString().contains(QStringLiteral("できません")))
            << outcome.at(1).toString().toStdString();
    }

    // Rows again: every command is back.
    ASSERT_TRUE(report.load(1, 2));
    drainEvents();
    for (const CommandInfo& c : windowCommands())
        EXPECT_TRUE(
            w.findChild<QAction*>(QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())))->isEnabled())
            << c.id;
    EXPECT_TRUE(w.zoomBox().isEnabled());
    EXPECT_TRUE(exportButton->isEnabled());
}

}  // namespace
}  // namespace porutomu::reports
