// How the report window looks and what it says: our own command icons where
// the theme has none or greys them, a toolbar that stays put as the page
// count grows, and messages that say where a print or an export went.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPrinter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolBar>

#include "reports/model/definitions.h"
#include "reports/window/command_icons.h"
#include "reports/window/finished_message.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

const CommandIcon kCommands[] = {
    CommandIcon::First,  CommandIcon::Previous, CommandIcon::Next,         CommandIcon::Last,
    CommandIcon::ZoomIn, CommandIcon::ZoomOut,  CommandIcon::Print,        CommandIcon::Export,
    CommandIcon::Find,   CommandIcon::FindNext, CommandIcon::FindPrevious, CommandIcon::Thumbnails,
};

// Renders the icon at size by size in the given mode and converts it to ARGB32, so icons from
// different sources can be compared pixel for pixel with ==.
QImage imageOf(const QIcon& icon, int size = 16, QIcon::Mode mode = QIcon::Normal)
{
    return icon.pixmap(size, size, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Paints a 10 by 10 square at (3, 3) on a transparent 16 by 16 pixmap, or the whole pixmap when
// `whole` is set; the enabled-reading and theme tests judge these simple icons.
QIcon filled(const QColor& colour, bool whole = false)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // With `whole` and a fully transparent colour, no pixel of the icon is visible at all, which
    // is the "all transparent" case below.
    p.fillRect(whole ? QRect(0, 0, 16, 16) : QRect(3, 3, 10, 10), colour);
    p.end();
    return QIcon(pm);
}

// Each command's drawing must read as enabled on both a light 0xef bar and a dark 0x2a bar, and
// must differ from every drawing before it.
TEST(CommandIcons, OneDistinctDrawingPerCommandAtEverySize)
{
    std::vector<QImage> images;
    for (const CommandIcon c : kCommands) {
        const QIcon icon = drawnCommandIcon(c);
        const QImage small = imageOf(icon);
        EXPECT_TRUE(looksEnabledOn(icon, QColor(0xef, 0xef, 0xef))) << static_cast<int>(c);
        EXPECT_TRUE(looksEnabledOn(icon, QColor(0x2a, 0x2a, 0x2a))) << static_cast<int>(c);
        // Drawn afresh at each size, not a small picture blown up; disabled
        // reads as disabled.
        const QImage large = imageOf(icon, 64);
        EXPECT_EQ(large.size(), QSize(64, 64));
        // If the 64 pixel rendering scaled down to 16 matched the 16 pixel one exactly, the icon
        // would be one picture resized rather than drawn for each size.
        EXPECT_NE(large.scaled(16, 16), small);
        // The Disabled mode must give a picture other than the Normal one.
        EXPECT_NE(imageOf(icon, 16, QIcon::Disabled), small);
        // Comparing each drawing with all earlier ones covers every pair: 66 comparisons for the
        // twelve commands.
        for (std::size_t i = 0; i < images.size(); ++i)
            EXPECT_NE(images[i], small) << "commands " << i << " and " << static_cast<int>(c) << " look alike";
        images.push_back(small);
    }
}

TEST(CommandIcons, WhatReadsAsEnabled)
{
    const QColor light(0xef, 0xef, 0xef);
    const QColor dark(0x2a, 0x2a, 0x2a);
    struct Case {
        const char* name;
        QIcon icon;
        QColor background;
        bool enabled;
    } cases[] = {
        {"dark grey marks on a light bar", filled(QColor(0x2e, 0x34, 0x36)), light, true},
        {"light grey marks on a light bar (a symbolic theme)", filled(QColor(0xbe, 0xbe, 0xbe)), light, false},
        {"the same grey on a dark bar", filled(QColor(0xbe, 0xbe, 0xbe)), dark, true},
        {"colour on a bar of its own lightness", filled(QColor(0x1e, 0x88, 0x40)), QColor(0x80, 0x80, 0x80), true},
        {"nothing drawn", QIcon(), light, false},
        {"all transparent", filled(QColor(0, 0, 0, 0), true), light, false},
    };
    // The expected verdict depends on the background and not on the grey alone: 0xbe marks are
    // disabled on the 0xef bar but enabled on the 0x2a bar. An empty icon and a fully transparent
    // icon both read as disabled.
    for (const auto& c : cases)
        EXPECT_EQ(looksEnabledOn(c.icon, c.background), c.enabled) << c.name;
}

// A theme of our own: a coloured go-next, a pale grey go-last, no go-first.
TEST(CommandIcons, TheThemesIconOnlyWhereItReadsAsEnabled)
{
    // Builds a minimal icon theme in a temporary folder: an index.theme naming one fixed 16 pixel
    // Actions directory.
    QTemporaryDir dir;
    const QString theme = dir.filePath("testtheme");
    ASSERT_TRUE(QDir().mkpath(theme + "/16x16/actions"));
    {
        QFile index(theme + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=testtheme\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nContext=Actions\nType=Fixed\n");
    }
    // go-next is green and go-last is the pale 0xbe grey, which the cases above expect to read as
    // disabled on the 0xef bar. No go-first file is written.
    ASSERT_TRUE(imageOf(filled(QColor(0x1e, 0x88, 0x40))).save(theme + "/16x16/actions/go-next.png"));
    ASSERT_TRUE(imageOf(filled(QColor(0xbe, 0xbe, 0xbe))).save(theme + "/16x16/actions/go-last.png"));
    // The theme search paths and theme name are global to the application, so they are saved here
    // and put back after the cases.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName("testtheme");
    const QColor bar(0xef, 0xef, 0xef);
    struct Case {
        const char* themeName;
        CommandIcon command;
        bool themed;
    } cases[] = {
        {"go-next", CommandIcon::Next, true},
        {"go-last", CommandIcon::Last, false},
        {"go-first", CommandIcon::First, false},
    };
    // Where commandIcon falls back to the drawn icon, its 16 pixel image equals
    // drawnCommandIcon's; for a themed command it must differ.
    for (const auto& c : cases) {
        const QImage got = imageOf(commandIcon(c.themeName, c.command, bar));
        const QImage ours = imageOf(drawnCommandIcon(c.command));
        EXPECT_EQ(got == ours, !c.themed) << c.themeName;
    }
    QIcon::setThemeName(name);
    QIcon::setThemeSearchPaths(paths);
}

// The printer's name "Office" appears nowhere in its message. A printed file is named by its full
// path, an exported file only by its file name, and a page folder by its full path with the page
// count.
TEST(FinishedMessages, SayWhereTheOutputWent)
{
    struct Case {
        FinishedOutput output;
        QString where;
        int pages;
        QString message;
    } cases[] = {
        {FinishedOutput::Printer, "Office", 3, "印刷を終えました。"},
        {FinishedOutput::PrintedFile, "/tmp/出力/日記.pdf", 3, "「/tmp/出力/日記.pdf」に印刷しました。"},
        {FinishedOutput::File, "/tmp/出力/日記.csv", 0, "「日記.csv」に書き出しました。"},
        {FinishedOutput::PageFolder, "/tmp/出力", 12, "フォルダー「/tmp/出力」に 12 ページを PNG で書き出しました。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(finishedMessage(c.output, c.where, c.pages), c.message);
}

// Opens the diary window at 1200 by 700 for the look tests.
class LookOfTheWindow : public DiaryWindowTest {
protected:
    LookOfTheWindow() : DiaryWindowTest(QSize(1200, 700)) {}
};

TEST_F(LookOfTheWindow, EveryToolbarCommandHasAPictureOfItsOwn)
{
    std::vector<std::pair<QString, QImage>> seen;
    // Separators and actions without an icon are skipped; every remaining icon is compared with
    // all icons already seen.
    for (QAction* a : w().toolBar().actions()) {
        if (a->isSeparator() || a->icon().isNull())
            continue;
        const QImage image = imageOf(a->icon());
        for (const auto& [name, other] : seen)
            EXPECT_NE(image, other) << name.toStdString() << " and " << a->objectName().toStdString();
        seen.emplace_back(a->objectName(), image);
    }
    // At least nine distinct pictures must have been found on the toolbar.
    EXPECT_GE(seen.size(), 9u);
}

// The page box has room for six digits from the start: the buttons after it
// stay where they were when "/ 10" becomes "/ 999999".
TEST_F(LookOfTheWindow, TheToolbarStaysPutAsThePageCountGrows)
{
    QToolBar& bar = w().toolBar();
    QAction* last = w().findChild<QAction*>("lastPage");
    QAction* print = w().findChild<QAction*>("print");
    ASSERT_TRUE(last && print);
    auto* box = bar.findChild<QSpinBox*>();
    // The page count label is the one whose text starts with "/ "; if several match, the last one
    // wins.
    QLabel* count = nullptr;
    for (QLabel* l : bar.findChildren<QLabel*>())
        if (l->text().startsWith("/ "))
            count = l;
    ASSERT_TRUE(box && count);
    // The fixture's report has 10 pages.
    EXPECT_EQ(count->text(), "/ 10");
    // The x positions of the later buttons are taken before the page count grows, so they can be
    // compared after it grows.
    const int lastAt = bar.widgetForAction(last)->x();
    const int printAt = bar.widgetForAction(print)->x();
    // What a report of 999,999 pages shows, while it is still paginating.
    box->setRange(1, 999999);
    box->setValue(999999);
    count->setText("/ 999999…");
    // Invalidating and then activating makes the toolbar lay itself out now instead of on a later
    // event, so the positions read next reflect the longer texts.
    bar.layout()->invalidate();
    bar.layout()->activate();
    EXPECT_EQ(bar.widgetForAction(last)->x(), lastAt);
    EXPECT_EQ(bar.widgetForAction(print)->x(), printAt);
    // The digits fit in the box.
    EXPECT_GE(box->width(), box->sizeHint().width());
}

TEST_F(LookOfTheWindow, MessagesNameTheFileAndTheFolderWithItsPages)
{
    QTemporaryDir dir;
    // Each exportFinished emission carries success as argument 0 and the message as argument 1.
    QSignalSpy done(&w(), &ReportWindowWidget::exportFinished);

    const QString folder = dir.filePath("ページ");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The PNG export to a folder must report the full folder path and all 10 pages.
    ASSERT_TRUE(w().startExport(ReportWindowWidget::ExportKind::Png, folder));
    ASSERT_TRUE(done.wait(120000));
    QList<QVariant> outcome = done.takeFirst();
    EXPECT_TRUE(outcome.at(0).toBool());
    EXPECT_EQ(outcome.at(1).toString(),
              QStringLiteral("フォルダー「%1」に 10 ページを PNG で書き出しました。").arg(folder));
    EXPECT_EQ(QDir(folder).entryList({"*.png"}).size(), 10);

    const QString file = dir.filePath("印刷.pdf");
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    setUpPrinter(*printer);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    // Prints pages 2 to 3 to a PDF file; its message gives the full path and no page count.
    ASSERT_TRUE(w().startPrint(std::move(printer), 2, 3));
    ASSERT_TRUE(done.wait(120000));
    outcome = done.takeFirst();
    EXPECT_TRUE(outcome.at(0).toBool());
    EXPECT_EQ(outcome.at(1).toString(), QStringLiteral("「%1」に印刷しました。").arg(file));
}

}  // namespace
}  // namespace porutomu::reports
