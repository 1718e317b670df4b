// Painting the 住所 report: PDF against a bare drawText loop, and PNG per page.
//
//   paint_bench [RECORDS] [OUT_DIR] [PNG_PAGES]     (defaults 100000, /tmp, 40)
//
// PDF: our export (layout and painting through makeOutputSink and
// runExport, as `porutomu-export report --pdf` does it) against a bare loop of QPainter::drawText into a QPdfWriter
// over the very same lines, fonts and places, with nothing else (its layout is done beforehand and not timed). The two
// take turns, twice, and each keeps its better round; the goal is ours <= 0.9x the bare loop.
//
// PNG: milliseconds a page of our PNG export's sink at 150 dpi (painting,
// encoding and writing; the layout is not timed), beside the way it was
// written before (a colour image, zlib's default level), over the same
// first pages. The goal is <= 15 ms a page.
//
// Times are the thread's CPU time, so a busy machine moves them little.
#include <time.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "bench/deterministic_rng.h"
#include "fonts/font_aliases.h"
#include "reports/export/export.h"
#include "reports/layout/layout.h"
#include "reports/model/definitions.h"
#include "reports/paint/paint.h"
#include "tests/support/memory_record_source.h"

using namespace porutomu;
using namespace porutomu::reports;
using porutomu::bench::Rng;

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

const char* const kTowns[] = {"東京都千代田区丸の内",           "大阪府大阪市北区梅田", "北海道札幌市中央区北一条",
                              "神奈川県横浜市西区みなとみらい", "愛知県名古屋市中区栄", "福岡県福岡市博多区博多駅前",
                              "京都府京都市左京区下鴨"};
const char* const kSurnames[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村"};
const char* const kKana[] = {"ヤマダ", "サトウ", "スズキ", "タカハシ", "タナカ", "イトウ", "ワタナベ", "ナカムラ"};
const char* const kGiven[] = {"太郎", "花子", "一郎", "美咲", "健", "由美", "翔太", "愛"};
const char* const kKeys[] = {"友人", "仕事", "親戚", "重要", "料理", "趣味", "年賀状"};
const char* const kNotes[] = {"年賀状：毎年送る。", "誕生日に電話する。", "引っ越し予定あり。", ""};

// Records with the fields of 個人住所録, shaped like the generated sample rows.
std::shared_ptr<MemoryRecordList> addressRecords(int count)
{
    auto list = std::make_shared<MemoryRecordList>(std::vector<std::string>{
        "個人住所録ID", "郵便番号", "住所", "シメイ", "氏名", "自宅TEL", "携帯TEL", "E-Mail", "自宅FAX", "会社直通TEL",
        "会社内線番号", "予備１", "予備２", "予備３", "検索キー１", "検索キー２"});
    Rng r;
    auto text = [](std::string s) { return data::Value::text(std::move(s)); };
    auto maybe = [&](int percent, data::Value v) {
        return static_cast<int>(r.next() % 100) < percent ? std::move(v) : data::Value::null();
    };
    for (int i = 1; i <= count; ++i) {
        const std::uint32_t n = r.next();
        const std::size_t s = n % 8, g = (n / 8) % 8;
        auto phone = [&](int area) {
            return "0" + std::to_string(area) + "-" + std::to_string(1000 + r.next() % 9000) + "-" +
                std::to_string(1000 + i % 9000);
        };
        list->addRecord({
            data::Value::longInt(i),
            text(std::to_string(100 + n % 900) + "-" + std::to_string(1000 + n % 9000)),
            text(std::string(r.pick(kTowns)) + std::to_string(1 + n % 9) + "－" + std::to_string(1 + n % 20) + "－" +
                 std::to_string(1 + n % 15) + "　" + kSurnames[n % 8] + "ビル" + std::to_string(1 + n % 12) + "階"),
            text(std::string(kKana[s]) + " " + "タロウ"),
            text(std::string(kSurnames[s]) + "　" + kGiven[g]),
            text(phone(3)),
            maybe(90, text(phone(90))),
            maybe(80, text("user" + std::to_string(i) + "@example.jp")),
            maybe(50, text(phone(3))),
            maybe(70, text(phone(6))),
            maybe(70, text(std::to_string(100 + n % 900))),
            maybe(60, text(r.pick(kNotes))),
            data::Value::null(),
            maybe(40, text("ソニックミュージック 営業部 渡辺様")),
            text(r.pick(kKeys)),
            maybe(60, text(r.pick(kKeys))),
        });
    }
    return list;
}

// Ours: layout and paint, through the export's own sink and run.
double oursPdf(const ReportDefinition& def, const std::shared_ptr<MemoryRecordList>& records, const QString& path)
{
    const double t0 = cpuSeconds();
    const auto written = exportReport(OutputFormat::Pdf, def, records, ExportTarget{path.toStdString(), {}, false});
    if (!written) {
        std::fprintf(stderr, "paint_bench: our PDF failed: %s\n", englishMessage(written.failure()).c_str());
        std::exit(1);
    }
    return cpuSeconds() - t0;
}

// The bare loop: every line our pages hold, drawn with drawText in its font
// at its place; the layout that finds them is not timed.
double barePdf(const ReportDefinition& def, const std::shared_ptr<MemoryRecordList>& records, const QString& path,
               std::size_t& lines)
{
    TextMeasurer measurer;
    PreparedReport prepared(def, measurer);
    auto paginator = Paginator::create(prepared, records);
    if (!paginator)
        std::exit(1);
    double drawing = 0;
    double t0 = cpuSeconds();
    QPdfWriter writer(path);
    writer.setResolution(1440);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    drawing += cpuSeconds() - t0;
    bool first = true;
    lines = 0;
    DisplayPage page;
    while ((*paginator)->next(page) == Paginator::Step::Page) {
        t0 = cpuSeconds();
        if (first)
            painter.begin(&writer);
        else
            writer.newPage();
        first = false;
        for (const DisplayItem& item : page.items) {
            if (item.kind == ItemKind::Rect)
                continue;
            const ControlStyle& style = prepared.style(item.section, item.control);
            painter.setFont(style.qfont);
            for (std::uint32_t i = 0; i < item.lineCount; ++i) {
                painter.drawText(QPointF(item.x, item.y + static_cast<double>(i) * style.lineHeight + style.ascent),
                                 page.lineText(item, i));
                ++lines;
            }
        }
        drawing += cpuSeconds() - t0;
    }
    t0 = cpuSeconds();
    painter.end();
    drawing += cpuSeconds() - t0;
    return drawing;
}

// The pages written the way PNG export did before: a colour image, zlib's default level.
double pngBefore(const PreparedReport& prepared, const std::vector<DisplayPage>& pages, const QString& dir)
{
    const double t0 = cpuSeconds();
    const PagePainter painter(prepared);
    const double dpi = 150;
    for (const DisplayPage& page : pages) {
        QImage image(static_cast<int>(std::lround(page.width * dpi / 1440.0)),
                     static_cast<int>(std::lround(page.height * dpi / 1440.0)), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            painter.paintAt(p, page, QPointF(0, 0), dpi, dpi);
        }
        image.save(QDir(dir).filePath(QStringLiteral("before-%1.png").arg(page.number)), "PNG");
    }
    return cpuSeconds() - t0;
}

// A sink that passes everything to the export's own and keeps the CPU time
// spent inside it: the painting and writing of the pages, apart from the
// layout runExport does between its calls.
class TimedSink final : public OutputSink {
public:
    explicit TimedSink(std::unique_ptr<OutputSink> sink) : m_sink(std::move(sink)) {}
    const std::string& name() const override { return m_sink->name(); }
    bool takesPages() const override { return m_sink->takesPages(); }
    data::Status begin(const PreparedReport& report) override
    {
        return timed([&] { return m_sink->begin(report); });
    }
    data::Status addPage(const DisplayPage& page) override
    {
        ++m_pages;
        return timed([&] { return m_sink->addPage(page); });
    }
    data::Status writeRows(const ReportDefinition& def, const RecordList& records) override
    {
        return timed([&] { return m_sink->writeRows(def, records); });
    }
    data::Status end() override
    {
        return timed([&] { return m_sink->end(); });
    }
    std::optional<ExportFailure> writeFailure() const override { return m_sink->writeFailure(); }
    void abandon() override { m_sink->abandon(); }
    ExportStatus commit() override
    {
        return timed([&] { return m_sink->commit(); });
    }
    double seconds() const { return m_seconds; }
    int pages() const { return m_pages; }

private:
    template <typename Step>
    std::invoke_result_t<Step> timed(Step step)
    {
        const double t0 = cpuSeconds();
        auto outcome = step();
        m_seconds += cpuSeconds() - t0;
        return outcome;
    }
    std::unique_ptr<OutputSink> m_sink;
    double m_seconds = 0;
    int m_pages = 0;
};

// Ours: the PNG export's sink over an export run of the first `pageCount`
// pages. Only the sink's own work is timed (painting, encoding, writing,
// putting the files in place), not the layout between its calls.
double oursPng(const ReportDefinition& def, const std::shared_ptr<MemoryRecordList>& records, const QString& dir,
               int pageCount)
{
    ExportControl control;
    control.lastPage = pageCount;
    control.pngDpi = 150;
    ExportFailure failure;
    const double t0 = cpuSeconds();
    auto sink = makeOutputSink(OutputFormat::Png, def, ExportTarget{dir.toStdString(), {}, true}, control, failure);
    const double made = cpuSeconds() - t0;
    if (!sink) {
        std::fprintf(stderr, "paint_bench: PNG export failed: %s\n", englishMessage(failure).c_str());
        std::exit(1);
    }
    TimedSink timed(std::move(sink));
    if (const auto written = runExport(timed, def, records, control); !written) {
        std::fprintf(stderr, "paint_bench: PNG export failed: %s\n", englishMessage(written.failure()).c_str());
        std::exit(1);
    }
    if (timed.pages() != pageCount) {
        std::fprintf(stderr, "paint_bench: the export wrote %d pages, not %d\n", timed.pages(), pageCount);
        std::exit(1);
    }
    return made + timed.seconds();
}

qint64 folderBytes(const QString& dir, const QString& pattern)
{
    qint64 n = 0;
    for (const QFileInfo& f : QDir(dir).entryInfoList({pattern}, QDir::Files))
        n += f.size();
    return n;
}

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString outDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    const int pngPages = argc > 3 ? std::atoi(argv[3]) : 40;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fonts::installFontAliases();
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    const ReportDefinition* def = findDefinition("住所");
    if (!def) {
        std::fprintf(stderr, "paint_bench: no 住所 report\n");
        return 1;
    }
    auto records = addressRecords(count);
    std::printf("== 住所, %d records\n", count);

    double ours = 1e9, bare = 1e9;
    std::size_t lines = 0;
    for (int round = 0; round < 2; ++round) {
        ours = std::min(ours, oursPdf(*def, records, outDir + "/paint_bench_ours.pdf"));
        bare = std::min(bare, barePdf(*def, records, outDir + "/paint_bench_bare.pdf", lines));
    }
    std::printf("PDF, layout + paint (ours): %8.2f s CPU\n", ours);
    std::printf("PDF, bare drawText loop:    %8.2f s CPU  (%zu lines; drawing only)\n", bare, lines);
    std::printf("ratio ours / bare:          %8.2f   (goal <= 0.90)\n", ours / bare);

    // PNG: the first pages, now and as before.
    TextMeasurer measurer;
    PreparedReport prepared(*def, measurer);
    auto paginator = Paginator::create(prepared, records);
    std::vector<DisplayPage> pages;
    DisplayPage page;
    while (static_cast<int>(pages.size()) < pngPages && (*paginator)->next(page) == Paginator::Step::Page)
        pages.push_back(page);
    const QString pngDir = outDir + "/paint_bench_png";
    QDir(pngDir).removeRecursively();
    QDir().mkpath(pngDir);
    const double before = pngBefore(prepared, pages, pngDir);
    const double now = oursPng(*def, records, pngDir, static_cast<int>(pages.size()));
    const double n = static_cast<double>(pages.size());
    std::printf(
        "PNG, 150 dpi, %zu pages:    %8.1f ms a page, %.0f KB a page  (goal <= 15 ms)\n", pages.size(), now * 1000 / n,
        static_cast<double>(folderBytes(pngDir, QString::fromStdString(prepared.definition().name) + "-*.png")) / 1024 /
            n);
    std::printf("PNG as before (RGB, zlib 6): %7.1f ms a page, %.0f KB a page\n", before * 1000 / n,
                static_cast<double>(folderBytes(pngDir, "before-*.png")) / 1024 / n);
    QDir(pngDir).removeRecursively();
    return 0;
}
