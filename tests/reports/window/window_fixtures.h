// What the report window's tests share: a way to let queued events run, the
// diary entries they fill it with, and the window over a ten-page diary,
// shown at the size a test needs.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QIcon>
#include <QSize>
#include <memory>
#include <utility>
#include <vector>

#include "reports/model/definitions.h"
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

// The diary report's window over entries 1 to 40 (ten pages), laid out to
// the end, shown as a normal window of `size`.
class DiaryWindowTest : public ::testing::Test {
protected:
    explicit DiaryWindowTest(QSize size, QIcon icon = QIcon())
        : m_size(size), m_window{diaryDefinition(), std::move(icon)}
    {}
    void SetUp() override
    {
        m_source.setMember("日記", diaryEntries(1, 40));
        ASSERT_TRUE(m_window.bind(&m_source).ok());
        ASSERT_TRUE(m_window.refresh().ok());
        ASSERT_TRUE(m_window.document().finish().ok());
        ASSERT_TRUE(m_window.show().ok());
        w().showNormal();
        w().resize(m_size);
        drainEvents();
    }
    void TearDown() override { w().close(); }
    ReportWindowWidget& w() { return m_window.widget(); }

    QSize m_size;
    MemoryRecordSource m_source;  // before the window, which reads it until it closes
    ReportWindow m_window;
};

}  // namespace porutomu::reports::testing
