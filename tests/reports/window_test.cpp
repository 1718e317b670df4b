// The report window object: bind, refresh and show as the report request
// uses them, page status, printing a page range.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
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

std::shared_ptr<MemoryRecordList> entries(int from, int to)
{
    std::vector<NotebookEntry> list;
    for (int i = from; i <= to; ++i)
        list.push_back(shortEntry(i));
    return notebookRecords("日記", list);
}

QIcon someIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    return QIcon(pm);
}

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
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    EXPECT_EQ(
        w.geometry(),
        QRect(twipsToPixels(1092, dpi), twipsToPixels(2760, dpi), twipsToPixels(9108, dpi), twipsToPixels(6084, dpi)));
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
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    window.widget().move(40, 50);  // the user moved it
    drainEvents();

    source.setMember("日記", entries(11, 40));  // a new query on the member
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

TEST(ReportWindow, StatusCountsWhilePaginatingAndEscapeCloses)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 400));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    EXPECT_TRUE(window.document().paginating());
    EXPECT_TRUE(window.widget().pageStatus().endsWith("…")) << window.widget().pageStatus().toStdString();
    ASSERT_TRUE(window.document().finish().ok());
    EXPECT_EQ(window.document().pageCount(), 100);
    drainEvents();
    EXPECT_EQ(window.widget().pageStatus(), "1 / 100");

    QApplication::setActiveWindow(&window.widget());
    QTest::keyClick(&window.widget().view(), Qt::Key_Escape);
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
    source.setMember("日記", entries(1, 2));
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

TEST(ReportWindow, FailedRefreshLeavesAnEmptyWindowThatStillShows)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;  // no member 日記
    ASSERT_TRUE(window.bind(&source).ok());
    const auto st = window.refresh();
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().reason.find("日記"), std::string::npos);
    EXPECT_TRUE(window.show().ok());
    EXPECT_EQ(window.widget().pageStatus(), "0 / 0");
    window.widget().close();
}

TEST(ReportWindow, ZoomStepsAndCtrlWheel)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 9));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.show().ok());
    PageView& view = window.widget().view();
    EXPECT_DOUBLE_EQ(view.zoom(), 1.0);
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

TEST(ReportWindow, PrintsThePageRangeOnAPrinter)
{
    QTemporaryDir dir;
    ReportDocument document(diaryDefinition());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 20));
    ASSERT_TRUE(document.refresh(source).ok());
    ASSERT_TRUE(document.finish().ok());
    ASSERT_EQ(document.pageCount(), 5);

    QPrinter printer(QPrinter::HighResolution);
    setUpPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("printed.pdf"));
    ASSERT_TRUE(printPages(document.prepared(), document.pages(2, 3), printer).ok());

    QProcess text;
    text.start("pdftotext", {"-enc", "UTF-8", dir.filePath("printed.pdf"), "-"});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_EQ(out.count(QChar(u'\f')), 2);    // two pages
    EXPECT_TRUE(out.contains("タイトル5"));   // first block of page 2
    EXPECT_TRUE(out.contains("タイトル12"));  // last block of page 3
    EXPECT_FALSE(out.contains("タイトル4\n"));
    EXPECT_FALSE(out.contains("タイトル13"));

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

TEST(ReportWindow, ExportsFinishPaginationAndWriteEveryPage)
{
    ReportWindow window(diaryDefinition(), someIcon());
    MemoryRecordSource source;
    source.setMember("日記", entries(1, 40));
    ASSERT_TRUE(window.bind(&source).ok());
    ASSERT_TRUE(window.refresh().ok());
    ASSERT_TRUE(window.document().paginating());
    QTemporaryDir dir;
    using Kind = ReportWindowWidget::ExportKind;
    ReportWindowWidget& w = window.widget();

    ASSERT_TRUE(w.exportTo(Kind::Text, dir.filePath("d.txt")).ok());
    EXPECT_FALSE(window.document().paginating());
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

    ASSERT_TRUE(w.exportTo(Kind::Png, dir.filePath("png")).ok());
    EXPECT_EQ(QDir(dir.filePath("png")).entryList({"page-*.png"}).size(), 10);

    EXPECT_FALSE(w.exportTo(Kind::Csv, dir.filePath("no/such/folder/d.csv")).ok());
}

}  // namespace
}  // namespace porutomu::reports
