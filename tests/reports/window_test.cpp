// The report window object: bind, refresh and show as the report request
// uses them, page status, printing a page range.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "report_fixtures.h"
#include "reports/definitions.h"
#include "reports/window/page_view.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "reports/window/report_windows.h"
#include "reports/window/thumbnail_strip.h"

namespace porutomu::reports {
namespace {

using namespace testing;

// Builds the diary member's records from shortEntry numbers from through to, both ends included,
// so entries(11, 40) gives 30 entries starting at 11.
std::shared_ptr<MemoryRecordList> entries(int from, int to)
{
    std::vector<NotebookEntry> list;
    for (int i = from; i <= to; ++i)
        list.push_back(shortEntry(i));
    return notebookRecords("日記", list);
}

// A filled 16 by 16 pixmap, so the icon is not null and the window icon check below has something
// to find.
QIcon someIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    return QIcon(pm);
}

// Runs a fixed number of event-loop passes, rather than waiting on a condition, so that queued
// pagination steps and repaints get their turn before the next check.
void drainEvents()
{
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
}

TEST(ReportWindow, BindRefreshShowOpensTheWindowFromItsSettings)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 3));
    // refresh needs a source from bind first and reports failure without one.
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
    // The expected rectangle comes from the definition's twip settings, converted at the primary
    // screen's logical DPI, so the check holds on any screen.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    EXPECT_EQ(
        w.geometry(),
        QRect(twipsToPixels(1092, dpi), twipsToPixels(2760, dpi), twipsToPixels(9108, dpi), twipsToPixels(6084, dpi)));
    // The page status is only right once the queued updates have run.
    drainEvents();
    EXPECT_EQ(window.widget().pageStatus(), "1 / 1");
    EXPECT_EQ(window.document().pageCount(), 1);
    window.widget().close();
}

TEST(ReportWindow, SecondRequestReusesTheOpenWindowWithTheNewRows)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 2));
    window.bind(&source);
    window.refresh();
    window.show();
    // The position set here must survive the second request, which the check after show confirms.
    window.widget().move(40, 50);  // the user moved it
    drainEvents();

    // Replacing the member and binding again stands in for a new query, and refresh then rebuilds
    // the document.
    source.setMember("日記", entries(11, 40));  // a new query on the member
    window.bind(&source);
    ASSERT_TRUE(window.refresh().ok());
    // The first page is there at once; the rest follows from the event loop.
    EXPECT_GE(window.document().pageCount(), 1);
    window.show();
    EXPECT_TRUE(window.widget().isVisible());
    EXPECT_EQ(window.widget().pos(), QPoint(40, 50));
    drainEvents();
    EXPECT_FALSE(window.document().paginating());
    // With four blocks a page, 30 entries round up to 8 pages, the last holding two.
    ASSERT_EQ(window.document().pageCount(), 8);  // 30 blocks, four a page
    const DisplayPage& page = window.document().page(0);
    EXPECT_EQ(page.lineText(*itemsNamed(diaryDefinition(), page, "txtID")[0], 0), "11");
    EXPECT_EQ(window.widget().pageStatus(), "1 / 8");

    // goToPage counts from zero, while the status counts from one, so page 7 reads "8 / 8".
    window.widget().view().goToPage(7);
    EXPECT_EQ(window.widget().view().currentPage(), 7);
    EXPECT_EQ(window.widget().pageStatus(), "8 / 8");
    window.widget().close();
}

TEST(ReportWindow, StatusCountsWhilePaginatingAndEscapeCloses)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 400));
    window.bind(&source);
    ASSERT_TRUE(window.refresh().ok());
    window.show();
    // 400 entries take long enough that pagination is still running right after show, and the
    // status marks this with a trailing ellipsis.
    EXPECT_TRUE(window.document().paginating());
    EXPECT_TRUE(window.widget().pageStatus().endsWith("…")) << window.widget().pageStatus().toStdString();
    // finish completes the pagination at once, here 400 blocks at four a page for 100 pages.
    ASSERT_TRUE(window.document().finish().ok());
    EXPECT_EQ(window.document().pageCount(), 100);
    drainEvents();
    EXPECT_EQ(window.widget().pageStatus(), "1 / 100");

    // The window is made active so that the Escape key reaches the view as a real key press would.
    QApplication::setActiveWindow(&window.widget());
    QTest::keyClick(&window.widget().view(), Qt::Key_Escape);
    EXPECT_FALSE(window.widget().isVisible());
    // Closed, the object remains and shows again on the next request.
    ASSERT_TRUE(window.refresh().ok());
    window.show();
    EXPECT_TRUE(window.widget().isVisible());
    window.widget().close();
}

TEST(ReportWindow, OneObjectPerReportAndDifferentReportsOpenSideBySide)
{
    ReportWindows windows(someIcon());
    // find does not create anything; only windowFor adds a window for a definition.
    EXPECT_EQ(windows.find(diaryDefinition()), nullptr);
    ReportWindow& diary = windows.windowFor(diaryDefinition());
    // A second request for the same definition returns the same object.
    EXPECT_EQ(&windows.windowFor(diaryDefinition()), &diary);
    ReportWindow& memo = windows.windowFor(memoDefinition());
    EXPECT_NE(&memo, &diary);
    EXPECT_EQ(windows.find(memoDefinition()), &memo);

    MemoryRecordSource source;
    source.setMember("日記", entries(1, 2));
    source.setMember("メモ", notebookRecords("メモ", {shortEntry(5)}));
    for (ReportWindow* w : {&diary, &memo}) {
        w->bind(&source);
        ASSERT_TRUE(w->refresh().ok());
        w->show();
    }
    EXPECT_TRUE(diary.widget().isVisible());
    EXPECT_TRUE(memo.widget().isVisible());
    EXPECT_EQ(memo.widget().windowTitle(), "ぽるとむﾃﾞｰﾀﾍﾞｰｽﾚﾎﾟｰﾄ - メモ (DataReport)");
    // Both report windows are open and neither is modal.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    diary.widget().close();
    memo.widget().close();
}

TEST(ReportWindow, FailedRefreshLeavesAnEmptyWindowThatStillShows)
{
    ReportWindow window(diaryDefinition(), someIcon());
    // Refresh then fails, and its reason names the missing member.
    MemoryRecordSource source;  // no member 日記
    window.bind(&source);
    const auto st = window.refresh();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().reason.find("日記"), std::string::npos);
    EXPECT_TRUE(window.show().ok());
    // The window still shows, with an empty document and no pages in its status.
    EXPECT_EQ(window.widget().pageStatus(), "0 / 0");
    window.widget().close();
}

TEST(ReportWindow, ZoomStepsAndCtrlWheel)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 9));
    window.bind(&source);
    window.refresh();
    window.show();
    PageView& view = window.widget().view();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    view.zoomIn();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.25);
    // One notch back with Ctrl held (angle delta −120) steps the zoom down by the same step that
    // zoomIn went up, from 1.25 back to 1.0.
    QWheelEvent wheel(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
    view.fitWidth();
    // After fitWidth, the page strip's width matches the viewport to within a pixel.
    EXPECT_NEAR(view.strip().stripWidth(), view.viewport()->width(), 1.0);
    window.widget().close();
}

TEST(ReportWindow, PrintsThePageRangeOnAPrinter)
{
    QTemporaryDir dir;
    ReportDocument document(diaryDefinition());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 20));
    ASSERT_TRUE(document.refresh(source).ok());
    // The document is built without a window, and finish completes the pagination before the page
    // count is checked: 20 entries make 5 pages.
    ASSERT_TRUE(document.finish().ok());
    ASSERT_EQ(document.pageCount(), 5);

    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    // pages takes an inclusive range counted from one, so 2 to 3 covers blocks 5 to 12.
    ASSERT_TRUE(printPages(document.prepared(), document.pages(2, 3), printer).ok());

    QProcess text;
    text.start("pdftotext", {"-enc", "UTF-8", dir.filePath("printed.pdf"), "-"});
    // The PDF is read back with the external pdftotext tool, allowing it up to a minute to run.
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    // pdftotext ends each page with a form feed, so two form feeds mean two printed pages.
    EXPECT_EQ(out.count(QChar(u'\f')), 2);    // two pages
    EXPECT_TRUE(out.contains("タイトル5"));   // first block of page 2
    EXPECT_TRUE(out.contains("タイトル12"));  // last block of page 3
    EXPECT_FALSE(out.contains("タイトル4\n"));
    EXPECT_FALSE(out.contains("タイトル13"));

    // A range past the fifth page cannot be printed and fails.
    EXPECT_FALSE(printPages(document.prepared(), document.pages(7, 9), printer).ok());
}

}  // namespace
}  // namespace porutomu::reports

namespace porutomu::reports {
namespace {

TEST(ReportWindow, ThumbnailsAreRenderedOnlyWhenInView)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 400));
    window.bind(&source);
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.document().finish().ok());
    window.show();
    drainEvents();
    ThumbnailStrip& strip = window.widget().thumbnails();
    // The thumbnail strip is hidden at first, so it renders no pages at all.
    EXPECT_EQ(strip.renderCount(), 0);  // hidden: nothing drawn

    window.widget().setThumbnailsVisible(true);
    drainEvents();
    const PageStrip s = strip.strip();
    // This is the most thumbnails one screenful can show: for a 600 pixel viewport and 150 pixels
    // per page with its gap, ceil(4) plus one makes 5, the extra one covering a page cut at the
    // top or bottom.
    const int inView = static_cast<int>(std::ceil(strip.viewport()->height() / (s.pageHeight() + s.gap()))) + 1;
    const int first = strip.renderCount();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, inView);

    // Scrolled to the end: the last few pages, not the ninety in between.
    strip.verticalScrollBar()->setValue(strip.verticalScrollBar()->maximum());
    strip.viewport()->repaint();
    drainEvents();
    EXPECT_GT(strip.renderCount(), first);
    // Jumping to the end renders at most one more screenful, not the pages skipped over.
    EXPECT_LE(strip.renderCount(), first + inView);

    // A click on a thumbnail turns the view to its page, which the strip marks.
    const int last = window.document().pageCount() - 1;
    // pageTop is in strip coordinates, so the scroll offset is subtracted to aim at the middle of
    // the last thumbnail within the viewport.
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
    source.setMember("日記", entries(1, 40));
    window.bind(&source);
    ASSERT_TRUE(window.refresh().ok());
    // The export checks run while pagination is still unfinished, yet each file covers all the
    // rows.
    ASSERT_TRUE(window.document().paginating());
    QTemporaryDir dir;
    using Kind = ReportWindowWidget::ExportKind;
    ReportWindowWidget& w = window.widget();

    ASSERT_TRUE(w.exportTo(Kind::Text, dir.filePath("d.txt")).ok());
    QFile text(dir.filePath("d.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(text.readAll());
    // The text export puts a form feed only between pages, so 10 pages give 9.
    EXPECT_EQ(t.count(QChar(u'\f')), 9);  // 10 pages
    EXPECT_TRUE(t.contains("タイトル1\n"));
    EXPECT_TRUE(t.contains("タイトル40\n"));

    ASSERT_TRUE(w.exportTo(Kind::Csv, dir.filePath("d.csv")).ok());
    QFile csv(dir.filePath("d.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Each CSV line ends in CRLF: one header line and one line for each of the 40 entries.
    EXPECT_EQ(csv.readAll().count("\r\n"), 41);  // the header and 40 rows

    ASSERT_TRUE(QDir(dir.path()).mkdir("png"));
    ASSERT_TRUE(w.exportTo(Kind::Png, dir.filePath("png")).ok());
    // The PNG export writes one file for each page, named after the member.
    EXPECT_EQ(QDir(dir.filePath("png")).entryList({"日記-*.png"}).size(), 10);
    // Again: the pages are there, so only an export that may replace them writes.
    EXPECT_EQ(w.exportTo(Kind::Png, dir.filePath("png")).failure().problem, ExportProblem::FilesExist);
    EXPECT_TRUE(w.exportTo(Kind::Png, dir.filePath("png"), true).ok());
    // Hidden files are counted too, so any leftover temporary file would raise the count above 10.
    EXPECT_EQ(QDir(dir.filePath("png")).entryList(QDir::Files | QDir::Hidden).size(), 10);  // no temporary file left

    // A folder that does not exist makes the export fail, not create it.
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
    // 1200 entries make the PDF export run long enough to watch the event loop while it works.
    source.setMember("日記", entries(1, 1200));
    window.bind(&source);
    ASSERT_TRUE(window.refresh().ok());
    ReportWindowWidget& w = window.widget();
    QTemporaryDir dir;
    const QString pdf = dir.filePath("日記.pdf");

    // Events posted while the export runs are handled before it ends.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // With a zero interval, the timer fires on each pass of the event loop, so the count grows
    // only if the loop keeps running during the export.
    ticker.start(0);
    QSignalSpy done(&w, &ReportWindowWidget::exportFinished);
    ASSERT_TRUE(w.startExport(ReportWindowWidget::ExportKind::Pdf, pdf));
    EXPECT_TRUE(w.jobRunning());
    // startExport refuses a second job while one is running and returns false.
    EXPECT_FALSE(w.startExport(ReportWindowWidget::ExportKind::Csv, dir.filePath("x.csv")));  // one at a time
    const int ticksAtStart = ticks;
    ASSERT_TRUE(done.wait(120000));
    EXPECT_GT(ticks, ticksAtStart);
    // The first argument of exportFinished is true when the export succeeded.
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
    // The cancel is sent straight after the start, before the worker can have finished.
    w.cancelRunningJob();
    ASSERT_TRUE(done.wait(120000));
    // A cancelled export finishes with false.
    EXPECT_FALSE(done.takeFirst().at(0).toBool());
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
    // Only the earlier PDF and the untouched file remain, so the cancelled export left no
    // temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"kept.txt", "日記.pdf"}));
}

}  // namespace
}  // namespace porutomu::reports
