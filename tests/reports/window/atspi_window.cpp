// A report window for the AT-SPI test: the diary report over forty short
// entries (ten pages), shown until the test ends this process. It writes
// "shown" on standard output once the window is up.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "reports/model/definitions.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "tests/reports/report_fixtures.h"

using namespace porutomu::reports;
using namespace porutomu::reports::testing;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    std::vector<NotebookEntry> list;
    for (int i = 1; i <= 40; ++i)
        list.push_back(shortEntry(i));
    MemoryRecordSource source;
    source.setMember("日記", notebookRecords("日記", list));
    ReportWindow window(diaryDefinition(), QIcon());
    if (!window.bind(&source).ok() || !window.refresh().ok() || !window.document().finish().ok() || !window.show().ok())
        return 1;
    window.widget().showNormal();
    window.widget().resize(1000, 700);
    std::puts("shown");
    std::fflush(stdout);
    // Never outlive a test that lost track of this process.
    QTimer::singleShot(120000, &app, &QApplication::quit);
    return app.exec();
}
