// Report layout and PDF speed over 100 000 in-memory records.
//
//   report_bench [RECORDS] [OUT_DIR] [address|memo]
//
// For the 住所 report (32 controls, 14 of them growing, address-length
// texts) and the メモ report: the time to the first page of records already
// in memory, and for 住所 also the time from the request (range 1 to
// RECORDS, through the data environment, on a generated database of
// RECORDS rows a table written to OUT_DIR and removed after) to its first
// page, query included; the time to
// paginate everything (layout only, pages kept as a window keeps them), the
// memory that takes against the size of the records' text, and layout plus
// paint to PDF against a raw QPainter loop drawing the same strings. A
// set-up that fails (records without the report's fields) stops the run
// with its reason.
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/deterministic_rng.h"
#include "data/connection_string.h"
#include "data/datetime.h"
#include "fonts/font_aliases.h"
#include "reports/export/export.h"
#include "reports/export/output.h"
#include "reports/format/format.h"
#include "reports/layout/layout.h"
#include "reports/model/definitions.h"
#include "request/environment_records.h"
#include "request/environment_target.h"
#include "tests/support/memory_record_source.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using namespace porutomu::reports;
using porutomu::bench::Rng;

namespace {

const char* const kPrefectures[] = {"東京都", "大阪府", "北海道", "神奈川県", "愛知県", "福岡県", "京都府"};
const char* const kTowns[] = {"中央区", "港区", "世田谷区", "札幌市北区", "横浜市青葉区", "名古屋市中区", "左京区"};
const char* const kBlocks[] = {"一丁目", "二丁目", "三丁目", "本町", "緑が丘", "桜台", "旭町"};
const char* const kNames[] = {"山田", "佐藤", "鈴木", "高橋", "田中", "伊藤", "渡辺", "中村"};
const char* const kGiven[] = {"太郎", "花子", "一郎", "美咲", "健", "由美", "翔太", "愛"};
const char* const kWords[] = {"会議", "打ち合わせ", "買い物", "読書", "散歩", "旅行", "料理", "映画", "電話", "メモ"};

// Joins a prefecture, a town and a block with three numbers in 1–30, 1–20 and 1–15. One call in
// three (next() % 3 == 0) adds a room of 100–999, as in "東京都港区本町12-3-7 グランドメゾン345号室". Otherwise
// the address ends in a trailing space.
std::string address(Rng& r)
{
    return std::string(r.pick(kPrefectures)) + r.pick(kTowns) + r.pick(kBlocks) + std::to_string(r.next() % 30 + 1) +
        "-" + std::to_string(r.next() % 20 + 1) + "-" + std::to_string(r.next() % 15 + 1) + " " +
        (r.next() % 3 == 0 ? "グランドメゾン" + std::to_string(r.next() % 900 + 100) + "号室" : "");
}

// Joins `words` picks with "の", ending every fourth word with "。". With six words that gives w0の
// w1の w2の w3。 w4の w5の, so the text ends with "。" only when `words` is a multiple of four.
std::string sentence(Rng& r, int words)
{
    std::string s;
    for (int i = 0; i < words; ++i)
        s += std::string(r.pick(kWords)) + (i % 4 == 3 ? "。" : "の");
    return s;
}

// Only text values add to the size the memory figures are compared against. Nulls, numbers and
// dates count zero.
std::size_t textBytes(const data::Value& v) { return v.type() == data::ValueType::Text ? v.bytes().size() : 0; }

// Adds each record's text bytes to `bytes` without clearing it first, so callers start it at 0.
std::shared_ptr<MemoryRecordList> addressRecords(int count, std::size_t& bytes)
{
    // The fields of the member 住所, in the order of the values below.
    const std::vector<std::string> fields{"個人住所録ID", "郵便番号",    "住所",         "E-Mail", "自宅TEL", "携帯TEL",
                                          "自宅FAX",      "会社直通TEL", "会社内線番号", "予備１", "予備２",  "予備３",
                                          "検索キー１",   "検索キー２",  "シメイ",       "氏名"};
    auto list = std::make_shared<MemoryRecordList>(fields);
    Rng r;
    for (int i = 1; i <= count; ++i) {
        // One number, such as "045-1234-5678", is reused for the home, mobile and company-line
        // fields of the record.
        const std::string tel = "0" + std::to_string(r.next() % 90 + 10) + "-" +
            std::to_string(r.next() % 9000 + 1000) + "-" + std::to_string(r.next() % 9000 + 1000);
        // Positional: the nth value fills the nth entry of `fields`. 予備３ gets a six-word sentence
        // in one record of ten and empty text otherwise. Empty text still counts as text with zero
        // bytes.
        std::vector<data::Value> v{
            data::Value::longInt(i),
            data::Value::text(std::to_string(r.next() % 900 + 100) + "-" + std::to_string(r.next() % 9000 + 1000)),
            data::Value::text(address(r)),
            data::Value::text("user" + std::to_string(i) + "@example.jp"),
            data::Value::text(tel),
            data::Value::text(tel),
            data::Value::null(),
            data::Value::text(tel),
            data::Value::text(std::to_string(r.next() % 900 + 100)),
            data::Value::null(),
            data::Value::null(),
            data::Value::text(r.next() % 10 == 0 ? sentence(r, 6) : ""),
            data::Value::text(r.pick(kWords)),
            data::Value::null(),
            data::Value::text("ヤマダ タロウ"),
            data::Value::text(std::string(r.pick(kNames)) + " " + r.pick(kGiven)),
        };
        // Counted before the vector is moved into the list.
        for (const auto& x : v)
            bytes += textBytes(x);
        list->addRecord(std::move(v));
    }
    return list;
}

// Memo records: a title numbered by record, two search keys and a memo body of 2 to 25 words.
std::shared_ptr<MemoryRecordList> memoRecords(int count, std::size_t& bytes)
{
    auto list = std::make_shared<MemoryRecordList>(
        std::vector<std::string>{"ID", "日付", "タイトル", "検索キー１", "検索キー２", "メモ"});
    Rng r;
    for (int i = 1; i <= count; ++i) {
        std::vector<data::Value> v{
            data::Value::longInt(i),
            data::Value::dateTime(data::jetDateFromCivil(1999, 1, 1) + i % 9000),
            data::Value::text(std::string(r.pick(kWords)) + "について " + std::to_string(i)),
            data::Value::text(r.pick(kWords)),
            data::Value::text(r.pick(kWords)),
            data::Value::text(sentence(r, static_cast<int>(r.next() % 24 + 2))),
        };
        for (const auto& x : v)
            bytes += textBytes(x);
        list->addRecord(std::move(v));
    }
    return list;
}

// Reads the process's high-water resident size in kB from the Linux status file. It returns 0 when
// the VmHWM line is absent.
long peakRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Same as peakRssKb, but the resident size now (VmRSS).
long currentRssKb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// An estimate of the heap the kept pages hold, from each vector's capacity times its element size.
// QString character data is not counted, only the QString objects.
std::size_t heldBytes(const std::vector<CompactPage>& pages)
{
    // An assumed allocator header per heap block, added once for every vector that has a buffer.
    constexpr std::size_t kMallocOverhead = 16;
    std::size_t n = pages.capacity() * sizeof(CompactPage);
    for (const CompactPage& p : pages) {
        n += p.bands.capacity() * sizeof(KeptBand) + (p.bands.capacity() ? kMallocOverhead : 0);
        n += p.wrappedBoxes.capacity() * sizeof(WrappedBox) + (p.wrappedBoxes.capacity() ? kMallocOverhead : 0);
        n += p.wrappedLines.capacity() * sizeof(LineSpan) + (p.wrappedLines.capacity() ? kMallocOverhead : 0);
        if (p.parts) {
            // `parts` is reached through a pointer, so the vector object is counted too. That
            // makes two blocks: the vector itself and its element buffer.
            n += sizeof(std::vector<BandPart>) + p.parts->capacity() * sizeof(BandPart) + 2 * kMallocOverhead;
            for (const BandPart& part : *p.parts)
                n += part.items.capacity() * sizeof(DisplayItem) + part.lines.capacity() * sizeof(LineSpan) +
                    part.texts.capacity() * sizeof(QString);
        }
    }
    return n;
}

// Lets the peak counter start again from the current size.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The raw loop: the same strings drawn to PDF at fixed places, no layout.
double rawPdf(const ReportDefinition& def, const RecordList& records, const QString& path)
{
    // Wall-clock time from opening the writer to closing the file, in milliseconds.
    QElapsedTimer t;
    t.start();
    QPdfWriter writer(path);
    // At 1440 dpi one unit is a twip, the unit of the controls' left and top and of the section
    // height. So 16838 below is the A4 height (297 mm) and 1440 is one inch.
    writer.setResolution(1440);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    QPainter p(&writer);
    QFont font(QString::fromStdString(def.font.face));
    // 180 twips is an eighth of an inch, a 9-point font.
    font.setPixelSize(180);
    p.setFont(font);
    const Section& detail = *findSection(def, SectionKind::Detail);
    // A field index per text box. Other controls, and text boxes whose field the records lack, get
    // nullopt and draw their caption instead.
    std::vector<std::optional<std::size_t>> fields;
    for (const Control& c : detail.controls)
        fields.push_back(c.kind == ControlKind::TextBox ? records.fieldIndex(c.dataField) : std::nullopt);
    int y = 1440;
    for (std::size_t r = 0; r < records.recordCount(); ++r) {
        // Starts a page when the band would pass one inch above the bottom. With a 1000-twip band
        // at y = 15000, 16000 > 15398 starts a page.
        if (y + detail.height > 16838 - 1440) {
            writer.newPage();
            y = 1440;
        }
        for (std::size_t c = 0; c < detail.controls.size(); ++c) {
            const Control& ctl = detail.controls[c];
            QString s = fields[c] ? QString::fromStdString(generalForm(records.value(r, *fields[c])))
                                  : QString::fromStdString(ctl.caption);
            // Draws at a one-inch left margin. The +160 moves the point down to a baseline near
            // the 180-twip font's ascent.
            p.drawText(QPointF(1440 + ctl.left, y + ctl.top + 160), s);
        }
        y += detail.height;
    }
    p.end();
    return static_cast<double>(t.elapsed());
}

// The paginator over `records`, or nullptr with the reason printed: a
// bench that went on without one would measure nothing.
std::unique_ptr<Paginator> paginatorFor(const PreparedReport& prepared, std::shared_ptr<MemoryRecordList> records)
{
    // The reason is printed here so callers need only check for nullptr.
    auto paginator = Paginator::create(prepared, std::move(records));
    if (!paginator) {
        std::fprintf(stderr, "report_bench: %s: %s\n", prepared.definition().name.c_str(),
                     paginator.error().reason.c_str());
        return nullptr;
    }
    // Moves the paginator out of the result; the result is left empty.
    return std::move(paginator.value());
}

// The request's report steps do nothing: the bench paginates the records
// itself.
class BenchReportSteps final : public request::ReportSteps {
public:
    void showRangeMessage() override {}
    data::Status bindReport(std::string_view) override { return {}; }
    data::Status refreshReport(std::string_view) override { return {}; }
    data::Status showReport(std::string_view) override { return {}; }
};

// The 住所 request for 1..count on a generated database of `count` rows a
// table, timed from the request to the first page: the query, the records
// read from the file and the layout of one page. False, with the reason
// printed, when the set-up fails or the request does not give `count` records.
bool queryAndFirstPage(int count, const QString& outDir)
{
    // The process id in the name keeps runs that share OUT_DIR from writing the same file.
    const std::filesystem::path db =
        std::filesystem::path(outDir.toStdString()) / ("report_bench_" + std::to_string(getpid()) + ".mdb");
    const std::string password(tools::sampledb::kSamplePassword);
    // Writes `count` rows in each table, so the range 1..count can select them all.
    if (auto st = tools::sampledb::writeSampleDatabase(db.string(), password, static_cast<std::uint32_t>(count)); !st) {
        std::fprintf(stderr, "report_bench: cannot write %s: %s\n", db.c_str(), st.error().reason.c_str());
        return false;
    }
    // Deletes the database on every return below. The error_code overload of remove keeps a failed
    // delete from throwing out of the destructor.
    struct Remove {
        std::filesystem::path path;
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } remove{db};

    // Points connection 1 of the environment at the new file; the request reads through this
    // environment.
    data::environment::DataEnvironment env;
    auto conn = env.connection(1);
    if (!conn) {
        std::fprintf(stderr, "report_bench: %s\n", conn.error().reason.c_str());
        return false;
    }
    if (auto st = (*conn)->setConnectionString(data::connectionStringForFile(password, db.string())); !st) {
        std::fprintf(stderr, "report_bench: %s\n", st.error().reason.c_str());
        return false;
    }
    const ReportDefinition& def = addressDefinition();
    request::EnvironmentRecordsets recordsets(env);
    BenchReportSteps reportSteps;
    request::EnvironmentRecordSource source(env);
    TextMeasurer measurer;

    // The timer starts after the file is written and connected, so neither is in the query time.
    QElapsedTimer t;
    t.start();
    // The range bounds go in as text: "1" and the record count.
    const auto outcome = request::runReportRequest("1", std::to_string(count), "住所", {recordsets, reportSteps});
    // Any other failed step ends the bench with its reason.
    for (const auto& f : outcome.failures) {
        // A first request finds no records open to close.
        if (f.step == request::RequestStep::Close && f.error.code == data::ErrorCode::State)
            continue;
        std::fprintf(stderr, "report_bench: %s failed: %s\n", std::string(request::describeRequestStep(f.step)).c_str(),
                     f.error.reason.c_str());
        return false;
    }
    if (outcome.kind != request::RequestOutcome::Kind::Ran) {
        std::fprintf(stderr, "report_bench: the 住所 request did not run\n");
        return false;
    }
    // Fetching the records the request left open for the report's data member is part of the query
    // time.
    auto records = source.records(def.dataMember);
    if (!records) {
        std::fprintf(stderr, "report_bench: records of %s: %s\n", def.dataMember.c_str(),
                     records.error().reason.c_str());
        return false;
    }
    const double queryMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    // A different count means the range did not select every row, and the first page would not be
    // comparable.
    if ((*records)->recordCount() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "report_bench: the request gave %zu records, not %d\n", (*records)->recordCount(), count);
        return false;
    }
    // Preparing the report and laying out one page add only to the total, not to the query time.
    PreparedReport prepared(def, measurer);
    auto paginator = Paginator::create(prepared, *records);
    if (!paginator) {
        std::fprintf(stderr, "report_bench: %s\n", paginator.error().reason.c_str());
        return false;
    }
    DisplayPage page;
    if ((*paginator)->next(page) != Paginator::Step::Page) {
        std::fprintf(stderr, "report_bench: no first page: %s\n", (*paginator)->error().reason.c_str());
        return false;
    }
    const double totalMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
    std::printf("\n== 住所 from the request, %d records of a %d-row database file\n", count, count);
    std::printf("query (request steps): %8.1f ms\n", queryMs);
    std::printf("query + first page:    %8.1f ms\n", totalMs);
    return true;
}

// Each measurement gets its own block with a new TextMeasurer, so no shaped text carries over from
// one timing to the next. The first failure returns false.
bool run(const char* title, const ReportDefinition& def, const std::shared_ptr<MemoryRecordList>& records,
         std::size_t bytes, const QString& outDir)
{
    std::printf("\n== %s: %zu records, %.1f MB of text\n", title, records->recordCount(),
                static_cast<double>(bytes) / 1e6);

    // First page.
    {
        // The timer covers preparing the report, creating the paginator and laying out one page.
        TextMeasurer measurer;
        QElapsedTimer t;
        t.start();
        PreparedReport prepared(def, measurer);
        auto paginator = paginatorFor(prepared, records);
        if (!paginator)
            return false;
        DisplayPage page;
        if (paginator->next(page) != Paginator::Step::Page) {
            std::fprintf(stderr, "report_bench: no first page: %s\n", paginator->error().reason.c_str());
            return false;
        }
        std::printf("first page:            %8.1f ms\n", static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    // Everything, pages kept.
    {
        // After resetPeak the kernel's high-water mark starts from the current size. Peak minus
        // `before` is then the growth during pagination.
        const long before = currentRssKb();
        resetPeak();
        TextMeasurer measurer;
        QElapsedTimer t;
        t.start();
        PreparedReport prepared(def, measurer);
        auto paginator = paginatorFor(prepared, records);
        if (!paginator)
            return false;
        std::vector<CompactPage> pages;
        CompactPage page;
        Paginator::Step step;
        // Each page is moved into the vector. The loop stops on any other step, and only Done with
        // at least one page counts as a full run.
        while ((step = paginator->next(page)) == Paginator::Step::Page)
            pages.push_back(std::move(page));
        if (step != Paginator::Step::Done || pages.empty()) {
            std::fprintf(stderr, "report_bench: pagination stopped: %s\n", paginator->error().reason.c_str());
            return false;
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        const long peak = peakRssKb();
        std::printf("full pagination:       %8.1f ms  (%zu pages, %zu texts shaped)\n", ms, pages.size(),
                    measurer.shapedCount());
        // What the kept pages hold, counted; and the process's peak growth,
        // which also counts the measuring cache and allocator slack.
        const double held = static_cast<double>(heldBytes(pages));
        std::printf("pages held:            %8.1f MB  (%.2f x the records' text)\n", held / 1e6,
                    held / static_cast<double>(bytes));
        // Figures in kB. Dividing by 1024 gives MB; multiplying by 1024 and dividing by the text
        // size gives the ratio. For example, 51200 kB over 10 MB of text is 50.0 MB and 5.24x.
        std::printf("peak memory growth:    %8.1f MB  (%.2f x the records' text)\n",
                    static_cast<double>(peak - before) / 1024.0,
                    static_cast<double>(peak - before) * 1024.0 / static_cast<double>(bytes));
        // Expanding a page for drawing, as the window does on demand.
        QElapsedTimer e;
        e.start();
        std::size_t items = 0;
        // A stride of size/100 + 1 visits at most 100 pages spread across the report.
        for (std::size_t i = 0; i < pages.size(); i += pages.size() / 100 + 1)
            items += paginator->expand(pages[i]).items.size();
        std::printf("expand one page:       %8.3f ms  (mean of 100, %zu items)\n",
                    static_cast<double>(e.nsecsElapsed()) / 1e6 / 100.0, items / 100);
    }
    // Layout and paint to PDF, against the raw loop.
    {
        QElapsedTimer t;
        t.start();
        // Layout, painting and writing, timed in wall-clock milliseconds so they compare with the
        // raw loop.
        const auto st = exportReport(OutputFormat::Pdf, def, records,
                                     ExportTarget{outDir.toStdString() + "/report_bench_layout.pdf", {}, false});
        const double ours = static_cast<double>(t.elapsed());
        if (!st) {
            std::fprintf(stderr, "report_bench: PDF failed: %s\n", englishMessage(st.failure()).c_str());
            return false;
        }
        // Run after ours over the same records, fonts and page size, with no layout.
        const double raw = rawPdf(def, *records, outDir + "/report_bench_raw.pdf");
        std::printf("layout + PDF:          %8.1f ms\n", ours);
        std::printf("raw QPainter loop PDF: %8.1f ms  (ratio %.2f)\n", raw, ours / raw);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for an argument that is not a number.
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QString outDir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("/tmp");
    // Without a platform set, Qt is pointed at offscreen so the bench runs with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fonts::installFontAliases();
    int qtArgc = 1;
    // Qt sees only the program name, so the bench's own arguments are never parsed as Qt options.
    QGuiApplication app(qtArgc, argv);
    // Line-buffered, so each result line appears as it is printed even when stdout is a pipe or
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // "memo" skips the address runs and "address" skips the memo run. Any other value, or none,
    // runs both.
    const std::string only = argc > 3 ? argv[3] : "";

    bool ok = true;
    if (only != "memo") {
        std::size_t bytes = 0;
        auto records = addressRecords(count, bytes);
        // Calling the bench before `&& ok` means it runs even after an earlier failure. The exit
        // code still reports any failure.
        ok = run("住所", addressDefinition(), records, bytes, outDir) && ok;
        // Runs after the in-memory 住所 run, and writes and removes its own database.
        ok = queryAndFirstPage(count, outDir) && ok;
    }
    if (only != "address") {
        std::size_t bytes = 0;
        auto memos = memoRecords(count, bytes);
        ok = run("メモ", memoDefinition(), memos, bytes, outDir) && ok;
    }
    return ok ? 0 : 1;
}
