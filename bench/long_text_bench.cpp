// One memo of many megabytes laid out by the text measurer: the whole text
// in one QTextLayout (what wrap did before it shaped long texts in pieces)
// against wrap itself, time and peak memory each, in one run; the lines of
// the two must be the same.
//
//   long_text_bench [MEGABYTES] [paragraphs|one-paragraph]
//   long_text_bench --write-db FILE [MEGABYTES] [paragraphs|one-paragraph]
//
// MEGABYTES (default 15) is the memo's size in UTF-8. "paragraphs" (the
// default) breaks it into paragraphs of one to eight sentences, as a diary
// is typed; "one-paragraph" has no line feed at all. --write-db writes the
// memo as the body of diary entry 1 of a new database (password "pw") for
// porutomu-export, and measures nothing.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/deterministic_rng.h"
#include "fonts/font_aliases.h"
#include "reports/layout/text_measure.h"
#include "reports/model/definitions.h"
#include "tests/support/jetwriter_fixtures.h"

using namespace porutomu;
using namespace porutomu::reports;
using porutomu::bench::Rng;

namespace {

const char* const kWords[] = {"会議",    "打ち合わせ", "買い物", "読書",   "散歩",     "旅行",    "料理",
                              "映画",    "電話",       "メモ",   "カレー", "コーヒー", "ＣＤ",    "２８度",
                              "Windows", "PC-9801",    "1999年", "9月5日", "ちょっと", "ヴァッハ"};
const char* const kJoints[] = {"の", "と", "を", "に", "で", "、", "から", "まで"};
const char* const kEnds[] = {"。", "。", "。", "！", "？", "」と言った。", "（注）。", "〜。"};

std::string memo(std::size_t bytes, bool paragraphs)
{
    Rng r(5);
    std::string s;
    s.reserve(bytes + 64);
    int sentences = 0;
    while (s.size() < bytes) {
        if (sentences == 0 && !s.empty() && paragraphs)
            s += "\r\n";
        if (sentences == 0) {
            sentences = static_cast<int>(r.next() % 8) + 1;
            s += r.next() % 3 == 0 ? "　" : r.next() % 3 == 0 ? "「" : "";
        }
        const int words = static_cast<int>(r.next() % 12) + 2;
        for (int i = 0; i < words; ++i)
            s += std::string(r.pick(kWords)) + (i + 1 < words ? r.pick(kJoints) : r.pick(kEnds));
        --sentences;
    }
    return s;
}

long peakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The peak from here on; false where the kernel does not let it be reset.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

struct Run {
    double seconds = 0;
    long peakKb = 0;
    std::vector<LineSpan> lines;
};

template <typename Wrap>
Run measure(long baseKb, Wrap wrap)
{
    Run run;
    run.lines.reserve(4'000'000);
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    wrap(run.lines);
    run.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    run.peakKb = peakKilobytes() - baseKb;
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string dbPath;
    if (args.size() >= 2 && args[0] == "--write-db") {
        dbPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    const double megabytes = args.empty() ? 15.0 : std::atof(args[0].c_str());
    const bool paragraphs = args.size() < 2 || args[1] != "one-paragraph";
    const std::string body = memo(static_cast<std::size_t>(megabytes * 1e6), paragraphs);

    if (!dbPath.empty()) {
        const data::Status st = test::fixtures::writeDiaryEntry(dbPath, "pw", body);
        if (!st) {
            std::fprintf(stderr, "long_text_bench: %s\n", st.error().reason.c_str());
            return 1;
        }
        std::printf("%s: diary entry 1, %zu bytes of UTF-8\n", dbPath.c_str(), body.size());
        return 0;
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fonts::installFontAliases();
    QGuiApplication app(argc, argv);

    QString text = QString::fromStdString(body);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    TextMeasurer measurer;
    const ReportDefinition& def = diaryDefinition();
    const int font = measurer.fontId(def.font);
    const int width = 12 * 180 * 4;  // a body box of the 日記 report: 48 full-width characters

    if (!resetPeak())
        std::printf("note: the peak memory cannot be reset here; the second figure includes the first\n");
    const long baseKb = peakKilobytes();
    const Run pieces = measure(baseKb, [&](std::vector<LineSpan>& out) { measurer.wrap(font, text, width, out); });
    const Run whole =
        measure(baseKb, [&](std::vector<LineSpan>& out) { measurer.wrapInOneLayout(font, text, width, out); });

    bool same = pieces.lines.size() == whole.lines.size();
    for (std::size_t i = 0; same && i < pieces.lines.size(); ++i)
        same = pieces.lines[i].start == whole.lines[i].start && pieces.lines[i].length == whole.lines[i].length;

    std::printf("memo: %.1f MB of UTF-8, %lld UTF-16 code units, %s\n", static_cast<double>(body.size()) / 1e6,
                static_cast<long long>(text.size()), paragraphs ? "paragraphs" : "one paragraph");
    std::printf("%-30s %10s %14s %10s\n", "", "seconds", "peak MB", "lines");
    std::printf("%-30s %10.2f %14.1f %10zu\n", "whole text, one QTextLayout", whole.seconds,
                static_cast<double>(whole.peakKb) / 1024.0, whole.lines.size());
    std::printf("%-30s %10.2f %14.1f %10zu\n", "wrap (in pieces)", pieces.seconds,
                static_cast<double>(pieces.peakKb) / 1024.0, pieces.lines.size());
    std::printf("ratio whole/pieces: time %.2f, peak memory %.1f\n", whole.seconds / pieces.seconds,
                static_cast<double>(whole.peakKb) / static_cast<double>(std::max(1L, pieces.peakKb)));
    std::printf("lines %s\n", same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
