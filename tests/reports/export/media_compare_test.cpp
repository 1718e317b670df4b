// What the window and the PNG pages show against what the PDF (and so the
// printer) gets: all seven reports over a generated database whose texts
// repeat, every page drawn by the raster path compared with the same page of
// the PDF rasterised by poppler's pdftoppm. And the window's painter draws a
// page the same the first time and once its texts are kept.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/connection_string.h"
#include "data/environment/data_environment.h"
#include "reports/export/export.h"
#include "reports/model/definitions.h"
#include "reports/paint/paint.h"
#include "request/environment_records.h"
#include "request/environment_target.h"
#include "request/request.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

namespace porutomu::reports {
namespace {

constexpr double kDpi = 150;
constexpr int kPagesPerReport = 6;
constexpr const char* kPassword = "media";

// The request's report steps: nothing shown.
class NoReportSteps final : public request::ReportSteps {
public:
    void showRangeMessage() override {}
    data::Status bindReport(std::string_view) override { return {}; }
    data::Status refreshReport(std::string_view) override { return {}; }
    data::Status showReport(std::string_view) override { return {}; }
};

// A page drawn as the window draws it: grey, antialiased, at `kDpi`.
QImage paintGrey(const PagePainter& painter, const DisplayPage& page)
{
    QImage image(static_cast<int>(std::lround(page.width * kDpi / 1440.0)),
                 static_cast<int>(std::lround(page.height * kDpi / 1440.0)), QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    painter.paintAt(p, page, QPointF(0, 0), kDpi, kDpi);
    return image;
}

ExportControl firstPages(int count)
{
    ExportControl control;
    control.lastPage = count;
    return control;
}

bool inked(const QImage& grey, int x, int y) { return grey.constScanLine(y)[x] < 128; }

// Ink of `a` with no ink of `b` within `radius` pixels.
long strayInk(const QImage& a, const QImage& b, int radius)
{
    long stray = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!inked(a, x, y))
                continue;
            bool near = false;
            for (int dy = -radius; dy <= radius && !near; ++dy) {
                for (int dx = -radius; dx <= radius && !near; ++dx) {
                    const int bx = x + dx, by = y + dy;
                    near = bx >= 0 && by >= 0 && bx < b.width() && by < b.height() && inked(b, bx, by);
                }
            }
            stray += near ? 0 : 1;
        }
    }
    return stray;
}

long inkCount(const QImage& grey)
{
    long n = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            n += inked(grey, x, y) ? 1 : 0;
    return n;
}

// Ink outside the report's margins' inner rectangle.
long marginInk(const QImage& grey, const ReportDefinition& def)
{
    const auto px = [](int twips) { return static_cast<int>(std::floor(twips * kDpi / 1440.0)); };
    const int left = px(def.leftMargin) - 1, top = px(def.topMargin) - 1;
    const int right = grey.width() - px(def.rightMargin) + 1, bottom = grey.height() - px(def.bottomMargin) + 1;
    long n = 0;
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            if ((x < left || x >= right || y < top || y >= bottom) && inked(grey, x, y))
                ++n;
    return n;
}

// Ink inside an item's box on the page.
long inkIn(const QImage& grey, const DisplayItem& item)
{
    const auto px = [](int twips) { return static_cast<int>(std::lround(twips * kDpi / 1440.0)); };
    const QRect box = QRect(px(item.x), px(item.y), px(item.w), px(item.h)).intersected(grey.rect());
    long n = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            n += inked(grey, x, y) ? 1 : 0;
    return n;
}

struct MediaFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<test::TempDir>();
        s_database = s_dir->file("media.mdb");
        // Generated rows: titles, artists, towns and keys recur, as in a real
        // collection, so the painter keeps their shapes.
        ASSERT_TRUE(tools::sampledb::writeSampleDatabase(s_database, kPassword, 400));
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    // The records of `report` over IDs 1 to 60, as the request gives them.
    static std::shared_ptr<const RecordList> records(const std::string& report)
    {
        data::environment::DataEnvironment env;
        auto connection = env.connection(1);
        EXPECT_TRUE(connection);
        if (!connection)
            return nullptr;
        EXPECT_TRUE((*connection)->setConnectionString(data::connectionStringForFile(kPassword, s_database)));
        request::EnvironmentRecordsets recordsets(env);
        NoReportSteps reportSteps;
        const auto outcome = request::runReportRequest("1", "60", report, {recordsets, reportSteps});
        EXPECT_EQ(outcome.kind, request::RequestOutcome::Kind::Ran) << report;
        const ReportDefinition* def = findDefinition(report);
        auto list = request::EnvironmentRecordSource(env).records(def->dataMember);
        EXPECT_TRUE(list) << report;
        return list ? list.value() : nullptr;
    }

    static std::unique_ptr<test::TempDir> s_dir;
    static std::string s_database;
};

std::unique_ptr<test::TempDir> MediaFixture::s_dir;
std::string MediaFixture::s_database;

// The PDF export of the first pages of `def`, rasterised by pdftoppm into greys.
std::vector<QImage> pdfPages(const ReportDefinition& def, const std::shared_ptr<const RecordList>& records,
                             const test::TempDir& dir)
{
    const std::string pdf = dir.file("report.pdf");
    const auto written =
        exportReport(OutputFormat::Pdf, def, records, ExportTarget{pdf, {}, false}, firstPages(kPagesPerReport));
    EXPECT_TRUE(written.ok()) << englishMessage(written.failure());
    const std::string prefix = dir.file("pdf");
    const auto r = test::runProcess({"pdftoppm", "-r", std::to_string(static_cast<int>(kDpi)), "-gray", pdf, prefix});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<QImage> pages;
    for (int n = 1; n <= kPagesPerReport; ++n) {
        // Fewer than ten pages: pdftoppm numbers them with one digit.
        QImage image;
        if (!image.load(QString::fromStdString(dir.file("pdf-" + std::to_string(n) + ".pgm"))))
            break;
        pages.push_back(image.convertToFormat(QImage::Format_Grayscale8));
    }
    return pages;
}

// The PNG export's own pages (1-bit) of the first `count` pages of `def`,
// read back as greys.
std::vector<QImage> pngPages(const ReportDefinition& def, const std::shared_ptr<const RecordList>& records,
                             const test::TempDir& dir, int count)
{
    const std::string folder = dir.file("png");
    std::filesystem::create_directory(folder);
    ExportControl control = firstPages(count);
    control.pngDpi = kDpi;
    const auto written = exportReport(OutputFormat::Png, def, records, ExportTarget{folder, {}, false}, control);
    EXPECT_TRUE(written.ok()) << englishMessage(written.failure());
    std::vector<QImage> pages;
    for (int n = 1; n <= count; ++n) {
        QImage image;
        if (!image.load(QString::fromStdString((std::filesystem::path(folder) / pngFileName(def.name, n)).string())))
            break;
        EXPECT_EQ(image.depth(), 1);
        pages.push_back(image.convertToFormat(QImage::Format_Grayscale8));
    }
    return pages;
}

TEST_F(MediaFixture, ScreenAndPngPagesShowWhatThePdfShows)
{
    if (!test::haveProgram("pdftoppm")) {
        if (test::underCi())
            FAIL() << "pdftoppm (poppler-utils) is needed";
        GTEST_SKIP() << "no pdftoppm";
    }
    for (const auto& slot : definitionSlots()) {
        SCOPED_TRACE(std::string(slot.name));
        const ReportDefinition& def = *slot.definition;
        const auto list = records(std::string(slot.name));
        ASSERT_TRUE(list);
        test::TempDir dir;
        const std::vector<QImage> pdf = pdfPages(def, list, dir);
        ASSERT_FALSE(pdf.empty());

        // The PNG export's pages, from one run whose painter keeps the
        // texts of page after page.
        const std::vector<QImage> png = pngPages(def, list, dir, static_cast<int>(pdf.size()));
        ASSERT_EQ(png.size(), pdf.size());

        // The same pages again, for the boxes of their texts.
        auto layoutRun = ReportRun::create(def, list);
        ASSERT_TRUE(layoutRun);
        std::size_t index = 0;
        ASSERT_TRUE((*layoutRun)->pages(firstPages(static_cast<int>(pdf.size())))([&](const DisplayPage& page) {
            SCOPED_TRACE("page " + std::to_string(page.number));
            const QImage& fromPng = png[index];
            // pdftoppm rounds the page's size in pixels up, we to the nearest.
            const QImage fromPdf = pdf[index].copy(QRect(QPoint(0, 0), fromPng.size()));
            ++index;
            EXPECT_LE(std::abs(pdf[index - 1].height() - fromPng.height()), 1);
            EXPECT_LE(std::abs(pdf[index - 1].width() - fromPng.width()), 1);
            const long ink = inkCount(fromPdf);
            EXPECT_GT(ink, 0);
            EXPECT_EQ(marginInk(fromPng, def), 0);
            EXPECT_EQ(marginInk(fromPdf, def), 0);
            // Ink in the same places, give or take the two rasterisers'
            // edges: a lost underline or a stray bar is a hundred pixels.
            EXPECT_LE(strayInk(fromPng, fromPdf, 2), ink / 1000 + 5);
            EXPECT_LE(strayInk(fromPdf, fromPng, 2), ink / 1000 + 5);

            // Made-up bold: the two rasterisers' edges differ, so the boxes
            // of bold texts are weighed against those of the other texts.
            long boldPng = 0, boldPdf = 0, plainPng = 0, plainPdf = 0;
            for (const DisplayItem& item : page.items) {
                if (item.kind == ItemKind::Rect)
                    continue;
                const bool bold = (*layoutRun)->prepared().style(item.section, item.control).decoration.syntheticBold;
                (bold ? boldPng : plainPng) += inkIn(fromPng, item);
                (bold ? boldPdf : plainPdf) += inkIn(fromPdf, item);
            }
            if (boldPdf > 0 && plainPdf > 0) {
                const double bold = static_cast<double>(boldPng) / static_cast<double>(boldPdf);
                const double plain = static_cast<double>(plainPng) / static_cast<double>(plainPdf);
                EXPECT_NEAR(bold / plain, 1.0, 0.08)
                    << "bold " << boldPng << "/" << boldPdf << ", other " << plainPng << "/" << plainPdf;
            }
            return data::Status{};
        }));
    }
}

TEST_F(MediaFixture, TheWindowsPainterDrawsAPageTheSameColdAndKept)
{
    for (const auto& slot : definitionSlots()) {
        SCOPED_TRACE(std::string(slot.name));
        const auto list = records(std::string(slot.name));
        ASSERT_TRUE(list);
        auto run = ReportRun::create(*slot.definition, list);
        ASSERT_TRUE(run);
        const PagePainter kept((*run)->prepared());
        ASSERT_TRUE((*run)->pages(firstPages(kPagesPerReport))([&](const DisplayPage& page) {
            SCOPED_TRACE("page " + std::to_string(page.number));
            const PagePainter cold((*run)->prepared());
            const QImage first = paintGrey(cold, page);
            // Drawn again by the same painter, and by one that has kept the
            // texts of every page before: the texts' shapes come from its store.
            EXPECT_TRUE(paintGrey(cold, page) == first);
            EXPECT_TRUE(paintGrey(cold, page) == first);
            EXPECT_TRUE(paintGrey(kept, page) == first);
            EXPECT_TRUE(paintGrey(kept, page) == first);
            return data::Status{};
        }));
    }
}

}  // namespace
}  // namespace porutomu::reports
