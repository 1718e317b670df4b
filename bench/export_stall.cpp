// How long the report window stops answering while it exports: a report is
// requested through the main window's request path, then exported from its
// window on the worker, while a 1 ms timer on the GUI thread records the
// longest gap between two of its ticks. The same export run on the GUI
// thread itself (the window's old way) is timed for comparison: its whole
// duration is one stall.
//
//   export_stall DB PASSWORD [REPORT] [FROM] [TO] [pdf|png|csv|text]
//   (default: 住所 1 100000 pdf; make DB with porutomu-sampledb --scale 100000)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_icon.h"
#include "app/request.h"
#include "app/window_request.h"
#include "data/connection_string.h"
#include "reports/definitions.h"
#include "reports/font_aliases.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "reports/window/report_windows.h"

int main(int argc, char** argv)
{
    using namespace porutomu;
    if (argc < 3) {
        std::fputs("usage: export_stall DB PASSWORD [REPORT] [FROM] [TO] [pdf|png|csv|text]\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    reports::installFontAliases();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    const std::string report = argc > 3 ? argv[3] : "住所";
    const std::string from = argc > 4 ? argv[4] : "1";
    const std::string to = argc > 5 ? argv[5] : "100000";
    const std::string formatName = argc > 6 ? argv[6] : "pdf";
    reports::OutputFormat format = reports::OutputFormat::Pdf;
    for (const auto& f : reports::outputFormats())
        if (f.option == "--" + formatName)
            format = f.format;

    data::environment::DataEnvironment env;
    auto conn = env.connection(1);
    if (!conn || !(*conn)->setConnectionString(data::connectionStringForFile(argv[2], argv[1]))) {
        std::fputs("cannot set the connection string\n", stderr);
        return 1;
    }
    reports::ReportWindows windows(app::appIcon());
    QWidget mainWindow;
    app::WindowRequestTarget target(env, windows, &mainWindow);
    QElapsedTimer clock;
    clock.start();
    app::runReportRequest(from, to, report, target);
    const qint64 requestMs = clock.elapsed();
    const reports::ReportDefinition* def = reports::findDefinition(report);
    reports::ReportWindow* window = def ? windows.find(*def) : nullptr;
    if (!window || !window->document().records()) {
        std::fputs("the report did not open\n", stderr);
        return 1;
    }
    reports::ReportWindowWidget& widget = window->widget();
    const auto out = std::filesystem::temp_directory_path() / "porutomu-export-stall";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string path =
        format == reports::OutputFormat::Png ? out.string() : (out / ("stall." + formatName)).string();

    // On the worker, with the window's own pagination going on beside it.
    std::vector<qint64> gaps;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestEnd = 0;  // when the longest gap ended, in µs from the start
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed() / 1000;
        if (now - last > longest) {
            longest = now - last;
            longestEnd = now;
        }
        gaps.push_back(now - last);
        last = now;
    });
    bool finished = false;
    bool ok = false;
    QObject::connect(&widget, &reports::ReportWindowWidget::exportFinished, [&](bool good, const QString&) {
        finished = true;
        ok = good;
    });
    clock.restart();
    last = 0;
    ticker.start(1);
    widget.startExport(format, QString::fromStdString(path), true);
    while (!finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    const double workerSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::sort(gaps.begin(), gaps.end());
    const auto pct = [&](double p) {
        return gaps.empty()
            ? 0.0
            : static_cast<double>(gaps[static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1))]) / 1000.0;
    };

    // The same export on the GUI thread: the window answers nothing until it ends.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    clock.restart();
    const bool blockingOk = widget.exportTo(format, QString::fromStdString(path), true).ok();
    const double blockingSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::filesystem::remove_all(out);

    std::printf("report %s %s-%s as %s; request %.2f s; pages laid out by the window %d%s\n", report.c_str(),
                from.c_str(), to.c_str(), formatName.c_str(), static_cast<double>(requestMs) / 1000.0,
                window->document().pageCount(), window->document().paginating() ? " (still paginating)" : "");
    std::printf(
        "worker export:   %.2f s, %s; GUI ticks %zu; longest gap %.1f ms; 99th percentile %.1f ms; median %.2f ms\n",
        workerSeconds, ok ? "ok" : "FAILED", gaps.size(), pct(1.0), pct(0.99), pct(0.5));
    std::printf("the longest gap ended %.2f s after the export started\n", static_cast<double>(longestEnd) / 1e6);
    std::printf("blocking export: %.2f s, %s (the window's longest stall the old way)\n", blockingSeconds,
                blockingOk ? "ok" : "FAILED");
    std::printf("stall ratio worker/blocking: %.5f\n", pct(1.0) / 1000.0 / std::max(blockingSeconds, 1e-9));
    return ok && blockingOk ? 0 : 1;
}
