// How long the report window stops answering while it exports or prints: a
// report is requested through the main window's request path, then exported
// (or printed to a PDF file through QPrinter, as the print command does once
// its dialog is accepted) from its window on the worker, while a 1 ms timer
// on the GUI thread records every gap between two of its ticks. The same run
// on the GUI thread itself (the window's old way) is timed for comparison:
// its whole duration is one stall.
//
// Each long gap is taken apart, so that one outlier can be told from a
// pattern and a busy machine from a window that waits: the GUI thread's own
// CPU time across the gap (it was working), its time waiting for a CPU (the
// machine or the worker starved it; from the scheduler's statistics), the
// rest (it slept: a lock, a page fault, a timer late), and the CPU time the
// other threads (the worker) used meanwhile.
//
// With "find", the window searches the report for a text found nowhere
// (Shift+F3, which needs every page, laid out and scanned in slices) instead,
// against the same scan of every page at once.
//
//   export_stall DB PASSWORD [REPORT] [FROM] [TO] [pdf|png|csv|text|print|find]
//   (default: 住所 1 100000 pdf; make DB with porutomu-sampledb --scale 100000)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app_icon.h"
#include "app/window_request.h"
#include "data/connection_string.h"
#include "fonts/font_aliases.h"
#include "reports/export/export.h"
#include "reports/model/definitions.h"
#include "reports/window/find_model.h"
#include "reports/window/print.h"
#include "reports/window/report_document.h"
#include "reports/window/report_window.h"
#include "reports/window/report_windows.h"
#include "request/request.h"

namespace {

constexpr qint64 kLongGapUs = 50'000;     // the window must answer within 50 ms
constexpr qint64 kTakenApartUs = 20'000;  // gaps this long are taken apart

std::int64_t cpuNanoseconds(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The calling thread's time spent waiting on a run queue (ready, no CPU),
// from /proc/thread-self/schedstat; -1 where the kernel does not tell.
class RunQueueWait {
public:
    RunQueueWait() : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~RunQueueWait()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RunQueueWait(const RunQueueWait&) = delete;
    RunQueueWait& operator=(const RunQueueWait&) = delete;
    std::int64_t nanoseconds() const
    {
        char buf[128];
        const ssize_t n = m_fd < 0 ? -1 : ::pread(m_fd, buf, sizeof buf - 1, 0);
        if (n <= 0)
            return -1;
        buf[n] = '\0';
        long long running = 0;
        long long waiting = 0;
        if (std::sscanf(buf, "%lld %lld", &running, &waiting) != 2)
            return -1;
        return waiting;
    }

private:
    int m_fd;
};

struct Sample {
    qint64 wallUs;
    std::int64_t guiCpuNs;
    std::int64_t processCpuNs;
    std::int64_t runQueueNs;
};

struct Gap {
    qint64 endUs;
    qint64 wallUs;
    double guiCpuMs;
    double runQueueMs;
    double othersCpuMs;  // every other thread: the worker, Qt's own
};

// Looks at the GUI thread from beside it: while a tick is overdue by more
// than 30 ms, notes where in the kernel the GUI thread is (its wait channel
// and system call), so that a wait on a lock shows as a futex and its address.
class StallWatch {
public:
    explicit StallWatch(const QElapsedTimer& clock, const std::atomic<qint64>& lastTickUs)
        : m_clock(clock), m_lastTickUs(lastTickUs), m_tid(::gettid())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~StallWatch()
    {
        m_stop.store(true);
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    std::map<std::string, int> seen() const
    {
        const std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    static std::string firstLine(const std::string& file)
    {
        std::FILE* f = std::fopen(file.c_str(), "r");
        if (!f)
            return "?";
        char buf[256] = {};
        const bool read = std::fgets(buf, sizeof buf, f) != nullptr;
        std::fclose(f);
        std::string line = read ? buf : "?";
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
        return line;
    }
    // A futex's address named by the symbol or the mapping it lies in.
    static std::string lockName(const std::string& call)
    {
        if (call.rfind("202 ", 0) != 0)
            return {};
        const auto address = std::strtoull(call.c_str() + 4, nullptr, 16);
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(address), &info) != 0 && info.dli_fname)
            return std::string(" (") + (info.dli_sname ? info.dli_sname : "static data") + " in " + info.dli_fname +
                ")";
        // Anonymous memory right after a library's file is its zero-filled data.
        std::FILE* maps = std::fopen("/proc/self/maps", "r");
        if (!maps)
            return {};
        char line[512];
        std::string found = " (anonymous memory)";
        std::string previous;
        while (std::fgets(line, sizeof line, maps)) {
            unsigned long long lo = 0;
            unsigned long long hi = 0;
            char path[400] = {};
            if (std::sscanf(line, "%llx-%llx %*s %*s %*s %*s %399s", &lo, &hi, path) < 2)
                continue;
            if (address >= lo && address < hi) {
                found = path[0] ? std::string(" (in ") + path + ")" : " (anonymous memory after " + previous + ")";
                break;
            }
            if (path[0])
                previous = path;
        }
        std::fclose(maps);
        return found;
    }
    void run()
    {
        const std::string task = "/proc/self/task/" + std::to_string(m_tid) + "/";
        while (!m_stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (m_clock.nsecsElapsed() / 1000 - m_lastTickUs.load() < 30'000)
                continue;
            // The system call's number and first argument (a futex's address).
            std::string call = firstLine(task + "syscall");
            if (const auto cut = call.find(' ', call.find(' ') + 1); cut != std::string::npos)
                call.resize(cut);
            std::string where = firstLine(task + "wchan") + " / syscall " + call + lockName(call);
            const std::lock_guard lock(m_mutex);
            ++m_seen[where];
        }
    }

    const QElapsedTimer& m_clock;
    const std::atomic<qint64>& m_lastTickUs;
    const pid_t m_tid;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_seen;
    std::thread m_thread;
};

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

long majorFaults()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_majflt;
}

long maxResidentMb()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace porutomu;
    if (argc < 3) {
        std::fputs("usage: export_stall DB PASSWORD [REPORT] [FROM] [TO] [pdf|png|csv|text|print|find]\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fonts::installFontAliases();
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    int qtArgc = 1;
    QApplication qapp(qtArgc, argv);
    const std::string report = argc > 3 ? argv[3] : "住所";
    const std::string from = argc > 4 ? argv[4] : "1";
    const std::string to = argc > 5 ? argv[5] : "100000";
    const std::string formatName = argc > 6 ? argv[6] : "pdf";
    const bool printing = formatName == "print";
    const bool finding = formatName == "find";
    reports::OutputFormat format = reports::OutputFormat::Pdf;
    bool known = printing || finding;
    for (const auto& f : reports::outputFormats()) {
        if (f.option == "--" + formatName) {
            format = f.format;
            known = true;
        }
    }
    if (!known) {
        std::fprintf(stderr, "unknown output %s\n", formatName.c_str());
        return 2;
    }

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
    request::runReportRequest(from, to, report, target.target());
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
    const std::string path = format == reports::OutputFormat::Png && !printing
        ? out.string()
        : (out / ("stall." + (printing ? std::string("pdf") : formatName))).string();
    // The print command's printer, with its dialog's "print to file" answered.
    const auto pdfPrinter = [&] {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        reports::setUpPrinter(*printer);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(path));
        return printer;
    };

    // On the worker, with the window's own pagination going on beside it.
    const RunQueueWait runQueue;
    const auto sample = [&] {
        return Sample{clock.nsecsElapsed() / 1000, cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID),
                      cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID), runQueue.nanoseconds()};
    };
    std::vector<qint64> gaps;
    std::vector<Gap> longGaps;
    Sample last{};
    std::atomic<qint64> lastTickUs{0};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Sample now = sample();
        const qint64 gap = now.wallUs - last.wallUs;
        gaps.push_back(gap);
        if (gap > kTakenApartUs) {
            const std::int64_t gui = now.guiCpuNs - last.guiCpuNs;
            longGaps.push_back(Gap{now.wallUs, gap, ms(gui),
                                   now.runQueueNs < 0 ? -1.0 : ms(now.runQueueNs - last.runQueueNs),
                                   ms(now.processCpuNs - last.processCpuNs - gui)});
        }
        last = now;
        lastTickUs.store(now.wallUs);
    });
    bool finished = false;
    bool ok = false;
    QObject::connect(&widget, &reports::ReportWindowWidget::exportFinished, [&](bool good, const QString&) {
        finished = true;
        ok = good;
    });
    const long faultsBefore = majorFaults();
    clock.restart();
    const Sample start = sample();
    last = start;
    ticker.start(1);
    std::optional<StallWatch> watch;
    watch.emplace(clock, lastTickUs);
    reports::FindModel& find = widget.findModel();
    const QString nowhere = QStringLiteral("どこにもない検索語");
    bool started = false;
    if (finding) {
        find.setPattern(nowhere);
        (void)find.previous();
        started = true;
    } else {
        started =
            printing ? widget.startPrint(pdfPrinter()) : widget.startExport(format, QString::fromStdString(path), true);
    }
    if (!started) {
        std::fputs("the window did not start the run\n", stderr);
        return 1;
    }
    while (finding ? (find.searching() || find.stepping()) : !finished)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (finding)
        ok = find.scannedPages() == window->document().pageCount() && !window->document().paginating();
    ticker.stop();
    const auto stalledIn = watch->seen();
    watch.reset();
    const Sample end = sample();
    const long faultsDuring = majorFaults() - faultsBefore;
    const double workerSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::sort(gaps.begin(), gaps.end());
    const auto pct = [&](double p) {
        return gaps.empty()
            ? 0.0
            : static_cast<double>(gaps[static_cast<std::size_t>(p * static_cast<double>(gaps.size() - 1))]) / 1000.0;
    };

    // The same run on the GUI thread: the window answers nothing until it ends.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    clock.restart();
    bool blockingOk = false;
    if (finding) {
        // Every page scanned at once, as Enter and Shift+F3 did (the layout is done by now).
        find.setPattern(nowhere);
        find.scanNow();
        blockingOk = find.scannedPages() == window->document().pageCount();
    } else if (printing) {
        auto printer = pdfPrinter();
        reports::ExportFailure failure;
        auto sink = reports::PrinterSink::create(*printer, {}, failure);
        blockingOk = sink && reports::runExport(*sink, *def, window->document().records()).ok();
    } else {
        blockingOk = widget.exportTo(format, QString::fromStdString(path), true).ok();
    }
    const double blockingSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    std::filesystem::remove_all(out);

    std::printf("report %s %s-%s as %s; request %.2f s; pages laid out by the window %d%s\n", report.c_str(),
                from.c_str(), to.c_str(), formatName.c_str(), static_cast<double>(requestMs) / 1000.0,
                window->document().pageCount(), window->document().paginating() ? " (still paginating)" : "");
    std::printf("worker run:      %.2f s, %s; GUI ticks %zu; median gap %.2f ms; 99th percentile %.1f ms; 99.9th "
                "%.1f ms; longest %.1f ms\n",
                workerSeconds, ok ? "ok" : "FAILED", gaps.size(), pct(0.5), pct(0.99), pct(0.999), pct(1.0));
    const auto over50 =
        std::count_if(longGaps.begin(), longGaps.end(), [](const Gap& g) { return g.wallUs > kLongGapUs; });
    std::printf(
        "gaps over 50 ms: %td, over 20 ms: %zu; GUI thread: CPU %.2f s, waiting for a CPU %.2f s; other threads CPU %.2f s; "
        "major page faults %ld; peak RSS %ld MB\n",
        over50, longGaps.size(), ms(end.guiCpuNs - start.guiCpuNs) / 1000.0,
        start.runQueueNs < 0 ? -1.0 : ms(end.runQueueNs - start.runQueueNs) / 1000.0,
        ms(end.processCpuNs - start.processCpuNs - (end.guiCpuNs - start.guiCpuNs)) / 1000.0, faultsDuring,
        maxResidentMb());
    // The longest ones, each taken apart.
    std::sort(longGaps.begin(), longGaps.end(), [](const Gap& a, const Gap& b) { return a.wallUs > b.wallUs; });
    for (std::size_t i = 0; i < longGaps.size() && i < 8; ++i) {
        const Gap& g = longGaps[i];
        const double wall = static_cast<double>(g.wallUs) / 1000.0;
        const double asleep = wall - g.guiCpuMs - std::max(g.runQueueMs, 0.0);
        std::printf("  gap %.1f ms ending at %.2f s: GUI thread ran %.1f ms, waited for a CPU %.1f ms, slept %.1f ms; "
                    "other threads ran %.1f ms\n",
                    wall, static_cast<double>(g.endUs) / 1e6, g.guiCpuMs, g.runQueueMs, asleep, g.othersCpuMs);
    }
    for (const auto& [where, count] : stalledIn)
        std::printf("  overdue tick, GUI thread seen in %s: %d times\n", where.c_str(), count);
    std::printf("blocking run:    %.2f s, %s (the window's longest stall the old way)\n", blockingSeconds,
                blockingOk ? "ok" : "FAILED");
    std::printf("stall ratio worker/blocking: %.5f\n", pct(1.0) / 1000.0 / std::max(blockingSeconds, 1e-9));
    return ok && blockingOk ? 0 : 1;
}
