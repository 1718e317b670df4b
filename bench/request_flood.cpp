// 1,000 report requests in a row through the offscreen main window's request
// path, alternating reports and ranges, over the sample database (or the
// file given). Prints the resident memory every 100 requests: it should stay
// flat once every report window exists, since windows and recordsets are
// reused and only the rows of the current ranges are held.
//
//   request_flood [DB] [PASSWORD]     (default: a fresh sample database in /tmp)
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_icon.h"
#include "app/window_request.h"
#include "data/connection_string.h"
#include "fonts/font_aliases.h"
#include "reports/window/report_windows.h"
#include "request/request.h"
#include "tools/sampledb/sample_db.h"

namespace {

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace porutomu;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fonts::installFontAliases();
    // The offscreen platform warns on every raise(); keep the figures readable.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);

    std::string db = argc > 1 ? argv[1] : "";
    std::string password = argc > 2 ? argv[2] : std::string(tools::sampledb::kSamplePassword);
    std::filesystem::path temp;
    if (db.empty()) {
        temp = std::filesystem::temp_directory_path() / ("porutomu-flood-" + std::to_string(getpid()) + ".mdb");
        if (!tools::sampledb::writeSampleDatabase(temp.string(), password)) {
            std::fputs("cannot write the sample database\n", stderr);
            return 1;
        }
        db = temp.string();
    }

    data::environment::DataEnvironment env;
    auto conn = env.connection(1);
    if (!conn || !(*conn)->setConnectionString(data::connectionStringForFile(password, db))) {
        std::fputs("cannot set the connection string\n", stderr);
        return 1;
    }
    reports::ReportWindows windows(app::appIcon());
    QWidget mainWindow;
    app::WindowRequestTarget target(env, windows, &mainWindow);
    target.setRangeMessageHandler([] {});

    const auto& catalogue = request::reportCatalogue();
    const char* ranges[][2] = {{"1", "30"}, {"5", "9"}, {"1", "1"}, {"10", "20"}, {"abc", "1"}};
    const auto start = std::chrono::steady_clock::now();
    std::printf("requests  resident KiB\n");
    std::printf("%8d  %12ld\n", 0, residentKiB());
    int failures = 0;
    for (int i = 1; i <= 1000; ++i) {
        const auto& row = catalogue[static_cast<std::size_t>(i) % catalogue.size()];
        const auto* range = ranges[static_cast<std::size_t>(i / 7) % std::size(ranges)];
        auto outcome = request::runReportRequest(range[0], range[1], row.listText, target.target());
        for (const auto& f : outcome.failures)
            failures += f.step != request::RequestStep::Close;
        QCoreApplication::processEvents();
        if (i % 100 == 0)
            std::printf("%8d  %12ld\n", i, residentKiB());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("1000 requests in %.1f s; failed steps other than the first close: %d\n", seconds, failures);
    if (!temp.empty())
        std::filesystem::remove(temp);
    return 0;
}
