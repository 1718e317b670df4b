// What the report window's tests share: a way to let queued events run, the
// diary entries they fill it with, the diary report's window opened the way
// the report request opens it, and that window over a ten-page diary, shown
// at the size a test needs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <memory>
#include <utility>
#include <vector>

#include "reports/model/definitions.h"
#include "reports/window/page_view.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "tests/reports/report_fixtures.h"

namespace porutomu::reports::testing {

// Lets posted events, deferred layouts and timers at zero run.
inline void drainEvents()
{
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
}

// Diary entries `from` to `to`, four to a page.
inline std::shared_ptr<MemoryRecordList> diaryEntries(int from, int to)
{
    std::vector<NotebookEntry> list;
    for (int i = from; i <= to; ++i)
        list.push_back(shortEntry(i));
    return notebookRecords("日記", list);
}

// A stand-in for the program's icon: a red square.
inline QIcon testIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    return QIcon(pm);
}

// Whether the pages are all laid out before the window shows, or left to
// the event loop as a report request leaves them.
enum class Pagination { FromTheEventLoop, ToTheEnd };

// The diary report's window and the records it reads. A request sets the
// rows and makes the report request's calls on the window; the window is
// closed when this goes.
class DiaryReport {
public:
    explicit DiaryReport(QIcon icon = testIcon()) : window{diaryDefinition(), std::move(icon)} {}
    ~DiaryReport() { window.widget().close(); }
    DiaryReport(const DiaryReport&) = delete;
    DiaryReport& operator=(const DiaryReport&) = delete;

    // The rows become entries `from` to `to`; then bind and refresh, as a
    // request does before it shows the window.
    ::testing::AssertionResult load(int from, int to)
    {
        source.setMember("日記", diaryEntries(from, to));
        if (!window.bind(&source).ok())
            return ::testing::AssertionFailure() << "bind failed";
        if (const auto st = window.refresh(); !st.ok())
            return ::testing::AssertionFailure() << "refresh failed: " << st.error().reason;
        return ::testing::AssertionSuccess();
    }
    // A whole request: load, then show.
    ::testing::AssertionResult open(int from, int to, Pagination pagination = Pagination::FromTheEventLoop)
    {
        if (auto loaded = load(from, to); !loaded)
            return loaded;
        if (pagination == Pagination::ToTheEnd) {
            if (const auto st = window.document().finish(); !st.ok())
                return ::testing::AssertionFailure() << "pagination failed: " << st.error().reason;
        }
        if (!window.show().ok())
            return ::testing::AssertionFailure() << "show failed";
        return ::testing::AssertionSuccess();
    }
    ReportWindowWidget& widget() { return window.widget(); }
    ReportDocument& document() { return window.document(); }

    MemoryRecordSource source;  // before the window, which reads it until it closes
    ReportWindow window;
};

// The diary report's window over entries 1 to 40 (ten pages), laid out to
// the end, shown as a normal window of `size`.
class DiaryWindowTest : public ::testing::Test {
protected:
    explicit DiaryWindowTest(QSize size, QIcon icon = QIcon()) : m_size(size), m_report(std::move(icon)) {}
    void SetUp() override
    {
        ASSERT_TRUE(m_report.open(1, 40, Pagination::ToTheEnd));
        w().showNormal();
        w().resize(m_size);
        drainEvents();
    }
    ReportWindowWidget& w() { return m_report.widget(); }

    QSize m_size;
    DiaryReport m_report;
};

// The same window, 900 by 700, active, with the keyboard on the pages.
class OpenWindow : public DiaryWindowTest {
protected:
    OpenWindow() : DiaryWindowTest(QSize(900, 700), testIcon()) {}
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
};

}  // namespace porutomu::reports::testing
