// The report window object: bind, refresh and show as the report request
// uses them, page status, keys and focus, selecting and copying, printing a
// page range, and what a failed report still offers.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>
#include <functional>

#include "reports/model/definitions.h"
#include "reports/window/find_bar.h"
#include "reports/window/find_model.h"
#include "reports/window/page_view.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "reports/window/report_windows.h"
#include "reports/window/thumbnail_strip.h"
#include "reports/window/window_commands.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

QIcon someIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    return QIcon(pm);
}

// Types `text` key by key, as a keyboard (or xdotool) does; QTest's
// keyClicks takes only ASCII.
void typeText(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

TEST(ReportWindow, BindRefreshShowOpensTheWindowFromItsSettings)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 3));
    EXPECT_FALSE(window.refresh().ok());  // not bound yet
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());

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
    window.widget().close();
}

TEST(ReportWindow, SecondRequestReusesTheOpenWindowWithTheNewRows)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 2));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    window.widget().showNormal();
    window.widget().move(40, 50);  // the user moved it
    drainEvents();

    source.setMember("日記", diaryEntries(11, 40));  // a new query on the member
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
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
    window.widget().close();
}

TEST(ReportWindow, StatusCountsWhilePaginatingAndAClosedWindowComesBack)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 400));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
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
    window.widget().close();
}

TEST(ReportWindow, OneObjectPerReportAndDifferentReportsOpenSideBySide)
{
    ReportWindows windows(someIcon());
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

TEST(ReportWindow, FailedRefreshShowsAJapaneseExplanationInPlaceOfThePages)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;  // no member 日記
    ASSERT_TRUE(window.bind(&source).ok());
    const auto st = window.refresh();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().reason.find("日記"), std::string::npos);
    EXPECT_TRUE(window.show().ok());
    EXPECT_EQ(window.widget().pageStatus(), "0 / 0");
    const QString text = window.widget().failureText();
    EXPECT_TRUE(text.contains(QStringLiteral("読み込めませんでした"))) << text.toStdString();
    EXPECT_FALSE(window.widget().view().isVisible());

    // Rows again: the pages replace the explanation.
    source.setMember("日記", diaryEntries(1, 2));
    ASSERT_TRUE(window.refresh().ok());
    EXPECT_TRUE(window.widget().failureText().isEmpty());
    EXPECT_TRUE(window.widget().view().isVisible());
    window.widget().close();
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

TEST(ReportWindow, ZoomStepsAndCtrlWheel)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 9));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    PageView& view = window.widget().view();
    view.setZoom(1.0);  // it opens at fit width
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.25);
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    view.fitWidth();
    EXPECT_NEAR(view.strip().stripWidth(), view.viewport()->width(), 1.0);
    window.widget().close();
}

class OpenWindow : public DiaryWindowTest {
protected:
    OpenWindow() : DiaryWindowTest(QSize(900, 700), someIcon()) {}
    void SetUp() override
    {
        DiaryWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        QApplication::setActiveWindow(&w());
        w().view().setFocus();
        drainEvents();
    }
    PageView& view() { return w().view(); }
    QAction* action(const char* id) { return w().findChild<QAction*>(QString::fromLatin1(id)); }
};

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
    for (const auto& step : steps) {
        w().resize(900, 700);
        drainEvents();
        if (step.typed) {
            box.lineEdit()->selectAll();
            typeText(box.lineEdit(), QString::fromUtf8(step.choose));
            QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        } else {
            const int i = box.findText(QString::fromUtf8(step.choose));
            ASSERT_GE(i, 0) << step.choose;
            box.setCurrentIndex(i);
            emit box.activated(i);
        }
        EXPECT_EQ(view().zoomMode(), step.mode) << step.choose;
        EXPECT_EQ(box.currentText(), QString::fromUtf8(step.shown)) << step.choose;
        const double before = view().zoom();
        w().resize(600, 500);
        drainEvents();
        const QSize vp = view().viewport()->size();
        switch (step.mode) {
        case ZoomMode::FitWidth: EXPECT_NEAR(view().strip().stripWidth(), vp.width(), 1.0) << step.choose; break;
        case ZoomMode::FitPage:
            EXPECT_NEAR(std::max(view().strip().stripWidth() - vp.width(),
                                 view().strip().pageHeight() + 2 * view().strip().gap() - vp.height()),
                        0.0, 1.0)
                << step.choose;
            break;
        case ZoomMode::Percent: EXPECT_DOUBLE_EQ(view().zoom(), before) << step.choose; break;
        }
        EXPECT_EQ(box.currentText(), QString::fromUtf8(step.shown)) << step.choose;
    }
}

TEST_F(OpenWindow, ZoomChangesKeepTheCurrentPage)
{
    const int box = w().zoomBox().findText(QStringLiteral("ページ全体"));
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
    QTest::keyClicks(&w().pageBox(), "7");
    QTest::keyClick(&w().pageBox(), Qt::Key_Return);
    EXPECT_EQ(view().currentPage(), 6);

    // Keys typed into the find bar stay there.
    QTest::keyClick(&view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w().findBar().isVisible());
    QLineEdit& edit = w().findBar().edit();
    EXPECT_TRUE(edit.hasFocus());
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
    for (QAction* a : w().findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->objectName().startsWith("export"))
            ++exports;
        for (const QKeySequence& k : a->shortcuts()) {
            // Two actions on one key would both do nothing.
            EXPECT_FALSE(keys.contains(k.toString())) << k.toString().toStdString();
            keys.insert(k.toString());
        }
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
    for (const char* k : {"Home", "End", "Space", "Shift+Space", "Ctrl+0", "Ctrl+=", "Ctrl+-", "Ctrl+G", "Ctrl+P",
                          "Ctrl+F", "PgDown", "PgUp", "F3"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(k))) << k;
}

TEST_F(OpenWindow, AtTheSmallestSizeTheToolbarFoldsIntoItsOverflowButton)
{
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
    ASSERT_NE(overflow, nullptr);
    EXPECT_FALSE(allShown) << "the window was not narrow enough to test";
    EXPECT_TRUE(overflow->isVisible());
    EXPECT_TRUE(w().menuBar().isVisible());
}

TEST_F(OpenWindow, AReportAskedForAgainComesBackFromMinimised)
{
    w().showMinimized();
    drainEvents();
    ASSERT_TRUE(w().isMinimized());
    m_source.setMember("日記", diaryEntries(41, 44));
    ASSERT_TRUE(m_window.refresh().ok());
    ASSERT_TRUE(m_window.show().ok());
    drainEvents();
    EXPECT_FALSE(w().isMinimized());
    EXPECT_TRUE(w().isVisible());
    EXPECT_EQ(m_window.document().pageCount(), 1);
}

// The keys of the pages work at once: at open, and after a later request
// when focus had gone to the toolbar.
TEST(ReportWindow, ThePagesHaveTheKeyboardAtOpenAndAfterEveryRequest)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 40));  // ten pages
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.document().finish().ok());
    ASSERT_TRUE(window.show().ok());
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
    source.setMember("日記", diaryEntries(101, 120));
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.document().finish().ok());
    ASSERT_TRUE(window.show().ok());
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), &view);
    press(Qt::Key_End);
    EXPECT_EQ(view.currentPage(), 4);
    w.close();
}

TEST(ReportWindow, EscapeClosesTheFindBarAndOtherwiseLeavesTheWindowOpen)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 8));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    ReportWindowWidget& w = window.widget();
    QApplication::setActiveWindow(&w);
    drainEvents();

    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    QTest::keyClick(&w.view(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.findBar().isVisible());
    QTest::keyClick(&w.findBar().edit(), Qt::Key_Escape);
    EXPECT_FALSE(w.findBar().isVisible());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &w.view());
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_TRUE(w.isVisible());
    w.close();
}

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

TEST(ReportWindow, AFailedReportOffersNoPageCommandAndEveryJobSaysWhy)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;  // no member 日記: the rows cannot be read
    ASSERT_TRUE(window.bind(&source).ok());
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
    source.setMember("日記", diaryEntries(1, 2));
    ASSERT_TRUE(window.refresh().ok());
    drainEvents();
    for (const CommandInfo& c : windowCommands())
        EXPECT_TRUE(
            w.findChild<QAction*>(QString::fromUtf8(c.id.data(), static_cast<qsizetype>(c.id.size())))->isEnabled())
            << c.id;
    EXPECT_TRUE(w.zoomBox().isEnabled());
    EXPECT_TRUE(exportButton->isEnabled());
    w.close();
}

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

// Prints the diary report of `records` to the PDF file `path` on a printer
// set up as the window sets one up.
ExportStatus printToPdfFile(const std::shared_ptr<MemoryRecordList>& records, const QString& path,
                            const ExportControl& control = {})
{
    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    ExportFailure failure;
    auto sink = PrinterSink::create(printer, {}, failure);
    EXPECT_TRUE(sink);
    return sink ? runExport(*sink, diaryDefinition(), records, control) : ExportStatus(failure);
}

// The text pdftotext reads out of a PDF file.
QString pdfText(const QString& path)
{
    QProcess text;
    text.start("pdftotext", {"-enc", "UTF-8", path, "-"});
    EXPECT_TRUE(text.waitForFinished(60000));
    return QString::fromUtf8(text.readAllStandardOutput());
}

TEST(ReportWindow, PrintsThePageRangeOnAPrinter)
{
    QTemporaryDir dir;
    const auto records = diaryEntries(1, 20);
    const auto print = [&](int first, int last) {
        ExportControl control;
        control.firstPage = first;
        control.lastPage = last;
        return printToPdfFile(records, dir.filePath("printed.pdf"), control);
    };
    ASSERT_TRUE(print(2, 3).ok());  // of 5 pages

    const QString out = pdfText(dir.filePath("printed.pdf"));
    EXPECT_EQ(out.count(QChar(u'\f')), 2);    // two pages
    EXPECT_TRUE(out.contains("タイトル5"));   // first block of page 2
    EXPECT_TRUE(out.contains("タイトル12"));  // last block of page 3
    EXPECT_FALSE(out.contains("タイトル4\n"));
    EXPECT_FALSE(out.contains("タイトル13"));

    // Past the last page: nothing printed, and the file printed before stays.
    QFile before(dir.filePath("printed.pdf"));
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray printed = before.readAll();
    before.close();
    const auto beyond = print(7, 9);
    ASSERT_FALSE(beyond.ok());
    EXPECT_EQ(beyond.failure().problem, ExportProblem::Layout);
    QFile after(dir.filePath("printed.pdf"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), printed);
}

// Printed to a PDF file, text copies out as drawn: "～" (which shares its
// glyph with "〜" in the stand-in faces) stays "～".
TEST(ReportWindow, TextPrintedToAPdfFileExtractsAsDrawn)
{
    QTemporaryDir dir;
    NotebookEntry entry = shortEntry(1);
    entry.body = data::Value::text("１０時～１２時、〜は波ダッシュ");
    ASSERT_TRUE(printToPdfFile(notebookRecords("日記", {entry}), dir.filePath("printed.pdf")).ok());
    const QString out = pdfText(dir.filePath("printed.pdf"));
    EXPECT_TRUE(out.contains(QStringLiteral("１０時～１２時、〜は波ダッシュ"))) << out.toStdString();
}

}  // namespace
}  // namespace porutomu::reports

namespace porutomu::reports {
namespace {

TEST(ReportWindow, ThumbnailsAreRenderedOnlyWhenInView)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 400));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.document().finish().ok());
    ASSERT_TRUE(window.show().ok());
    drainEvents();
    ThumbnailStrip& strip = window.widget().thumbnails();
    EXPECT_EQ(strip.renderCount(), 0);  // hidden: nothing drawn

    window.widget().setThumbnailsVisible(true);
    drainEvents();
    const PageStrip s = strip.strip();
    const int inView = static_cast<int>(std::ceil(strip.viewport()->height() / (s.pageHeight() + s.gap()))) + 1;
    const int first = strip.renderCount();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, inView);

    // Scrolled to the end: the last few pages, not the ninety in between.
    strip.verticalScrollBar()->setValue(strip.verticalScrollBar()->maximum());
    strip.viewport()->repaint();
    drainEvents();
    EXPECT_GT(strip.renderCount(), first);
    EXPECT_LE(strip.renderCount(), first + inView);

    // A click on a thumbnail turns the view to its page, which the strip marks.
    const int last = window.document().pageCount() - 1;
    const double y = s.pageTop(last) + s.pageHeight() / 2 - strip.verticalScrollBar()->value();
    QTest::mouseClick(strip.viewport(), Qt::LeftButton, {}, QPoint(strip.viewport()->width() / 2, static_cast<int>(y)));
    EXPECT_EQ(window.widget().view().currentPage(), last);
    EXPECT_EQ(strip.currentPage(), last);
    window.widget().close();
}

TEST(ReportWindow, ExportsWriteEveryPageWhilePaginationStillRuns)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 40));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.document().paginating());
    QTemporaryDir dir;
    using Kind = ReportWindowWidget::ExportKind;
    ReportWindowWidget& w = window.widget();

    ASSERT_TRUE(w.exportTo(Kind::Text, dir.filePath("d.txt")).ok());
    QFile text(dir.filePath("d.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(text.readAll());
    EXPECT_EQ(t.count(QChar(u'\f')), 9);  // 10 pages
    EXPECT_TRUE(t.contains("タイトル1\n"));
    EXPECT_TRUE(t.contains("タイトル40\n"));

    ASSERT_TRUE(w.exportTo(Kind::Csv, dir.filePath("d.csv")).ok());
    QFile csv(dir.filePath("d.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().count("\r\n"), 41);  // the header and 40 rows

    ASSERT_TRUE(QDir(dir.path()).mkdir("png"));
    ASSERT_TRUE(w.exportTo(Kind::Png, dir.filePath("png")).ok());
    EXPECT_EQ(QDir(dir.filePath("png")).entryList({"日記-*.png"}).size(), 10);
    // Again: the pages are there, so only an export that may replace them writes.
    EXPECT_EQ(w.exportTo(Kind::Png, dir.filePath("png")).failure().problem, ExportProblem::FilesExist);
    EXPECT_TRUE(w.exportTo(Kind::Png, dir.filePath("png"), true).ok());
    EXPECT_EQ(QDir(dir.filePath("png")).entryList(QDir::Files | QDir::Hidden).size(), 10);  // no temporary file left

    EXPECT_FALSE(w.exportTo(Kind::Csv, dir.filePath("no/such/folder/d.csv")).ok());
}

}  // namespace
}  // namespace porutomu::reports

namespace porutomu::reports {
namespace {

// An export runs beside the event loop: the window keeps handling events
// while it writes, and a cancelled export leaves nothing in the folder.
TEST(ReportWindow, ExportRunsBesideTheEventLoopAndCancelLeavesNoFile)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 1200));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ReportWindowWidget& w = window.widget();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("日記.pdf");

    // Events posted while the export runs are handled before it ends.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(0);
    QSignalSpy done(&w, &ReportWindowWidget::exportFinished);
    ASSERT_TRUE(w.startExport(ReportWindowWidget::ExportKind::Pdf, pdf));
    EXPECT_TRUE(w.jobRunning());
    EXPECT_FALSE(w.startExport(ReportWindowWidget::ExportKind::Csv, dir.filePath("x.csv")));  // one at a time
    const int ticksAtStart = ticks;
    ASSERT_TRUE(done.wait(120000));
    EXPECT_GT(ticks, ticksAtStart);
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_TRUE(QFile::exists(pdf));

    // Cancelled at once: the worker stops at its next band, the temporary
    // file goes, and an existing file of that name is left as it was.
    const QString kept = dir.filePath("kept.txt");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(w.startExport(ReportWindowWidget::ExportKind::Text, kept));
    w.cancelRunningJob();
    ASSERT_TRUE(done.wait(120000));
    EXPECT_FALSE(done.takeFirst().at(0).toBool());
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.txt", "日記.pdf"}));
}

}  // namespace
}  // namespace porutomu::reports

namespace porutomu::reports {
namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The size of the largest file this process is writing in `folder`, named
// or still nameless (a nameless file shows only among the open files).
qint64 largestFileBeingWritten(const QString& folder)
{
    qint64 largest = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget().startsWith(folder + QLatin1Char('/')))
            largest = std::max(largest, fd.size());
    return largest;
}

// Printing goes its own way to the worker (a QPrinter, not an export file):
// printed to a file it gives the pages asked for, and a cancelled print
// leaves no part of the report under the file's name.
TEST(ReportWindow, PrintRunsOnTheWorkerAndCancelLeavesNoPartOfTheReport)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", diaryEntries(1, 6000));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ReportWindowWidget& w = window.widget();
    QTemporaryDir dir;
    const auto pdfPrinter = [&](const QString& file) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        setUpPrinter(*printer);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        return printer;
    };
    QSignalSpy done(&w, &ReportWindowWidget::exportFinished);

    const QString printed = dir.filePath("printed.pdf");
    ASSERT_TRUE(w.startPrint(pdfPrinter(printed), 2, 3));
    EXPECT_FALSE(w.startPrint(pdfPrinter(dir.filePath("x.pdf"))));  // one at a time
    ASSERT_TRUE(done.wait(120000));
    EXPECT_TRUE(done.takeFirst().at(0).toBool());
    EXPECT_TRUE(fileBytes(printed).startsWith("%PDF"));

    // Cancelled once pages are being printed: the file of that name keeps
    // what it had, and nothing else is left in the folder.
    const QString kept = dir.filePath("kept.pdf");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(w.startPrint(pdfPrinter(kept)));
    // Cancelled once some pages are written, wherever the printer writes them.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (largestFileBeingWritten(dir.path()) > 4096) {
            w.cancelRunningJob();
            watch.stop();
        }
    });
    watch.start(1);
    ASSERT_TRUE(done.wait(120000));
    const QList<QVariant> outcome = done.takeFirst();
    EXPECT_FALSE(outcome.at(0).toBool());
    EXPECT_EQ(outcome.at(1).toString(), QStringLiteral("印刷を取り消しました。"));
    EXPECT_EQ(fileBytes(kept), QByteArray("old"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.pdf", "printed.pdf"}));

    // A file that cannot be printed to fails with its reason, and the
    // database is never printed over.
    QTemporaryDir other;
    const QString database = other.filePath("db.mdb");
    {
        QFile f(database);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jet");
    }
    protectFromExports(database.toStdString());
    const struct {
        QString file;
        QString saying;
    } refused[] = {
        {database, QStringLiteral("データベースのファイルそのもの")},
        {other.filePath("no/such/folder/p.pdf"), QStringLiteral("フォルダー")},
    };
    // The window shows the reason in a message box too; it is closed here.
    QTimer dismiss;
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                box->done(0);
    });
    dismiss.start(10);
    for (const auto& c : refused) {
        ASSERT_TRUE(w.startPrint(pdfPrinter(c.file)));
        ASSERT_TRUE(done.wait(120000));
        const QList<QVariant> failed = done.takeFirst();
        EXPECT_FALSE(failed.at(0).toBool());
        EXPECT_TRUE(failed.at(1).toString().contains(c.saying)) << failed.at(1).toString().toStdString();
    }
    EXPECT_EQ(fileBytes(database), QByteArray("jet"));
    EXPECT_EQ(QDir(other.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"db.mdb"}));
}

}  // namespace
}  // namespace porutomu::reports
