// Printing and exporting: a page range on a printer, text that extracts as
// drawn from a PDF printed to, exports while the window still lays pages
// out, and export and print runs beside the event loop that leave nothing
// behind when cancelled or refused.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "reports/export/export.h"
#include "reports/export/export_file.h"
#include "reports/model/definitions.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "tests/reports/report_fixtures.h"
#include "tests/reports/window/window_fixtures.h"

namespace porutomu::reports {
namespace {

using namespace testing;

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

TEST(ReportWindow, ExportsWriteEveryPageWhilePaginationStillRuns)
{
    DiaryReport report;
    ASSERT_TRUE(report.load(1, 40));
    ReportWindow& window = report.window;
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

// An export runs beside the event loop: the window keeps handling events
// while it writes, and a cancelled export leaves nothing in the folder.
TEST(ReportWindow, ExportRunsBesideTheEventLoopAndCancelLeavesNoFile)
{
    DiaryReport report;
    ASSERT_TRUE(report.load(1, 1200));
    ReportWindow& window = report.window;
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
    DiaryReport report;
    ASSERT_TRUE(report.load(1, 6000));
    ReportWindow& window = report.window;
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
