// The program's icon: the small 16-colour pictures, the larger sizes drawn
// at their size, and the SVG for hicolor/scalable drawing the same shapes.
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "app/app_icon.h"
#include "tests/support/process.h"

using namespace porutomu;
using namespace porutomu::app;

TEST(AppIcon, LargeSizesAreDrawnNotBlownUp)
{
    for (const int size : {48, 64, 128, 256}) {
        const QImage smooth = appIconSmoothImage(size).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(smooth.size(), QSize(size, size));
        const QImage blownUp = appIconImage(32)
                                   .convertToFormat(QImage::Format_ARGB32)
                                   .scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QSet<QRgb> colours;
        int differing = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                colours.insert(smooth.pixel(x, y));
                differing += smooth.pixel(x, y) != blownUp.pixel(x, y);
            }
        EXPECT_GT(colours.size(), 16) << size << ": smoothed edges";
        EXPECT_GT(differing, size * size / 50) << size;
    }
    EXPECT_LE(appIconImage(32).colorCount(), 17);  // 16 colours and transparency
}

TEST(AppIcon, TheSvgDrawsTheSameShapes)
{
    const QByteArray svg = appIconSvg();
    QXmlStreamReader xml(svg);
    int shapes = 0;
    QString viewBox;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("svg"))
            viewBox = xml.attributes().value("viewBox").toString();
        else
            ++shapes;
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(viewBox, "0 0 32 32");
    EXPECT_EQ(shapes, static_cast<int>(appIconShapes().size()));

    // Drawn by an SVG renderer of its own, it matches the painter's drawing
    // but for the antialiased edges.
    if (!test::haveProgram("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath("icon.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svg);
    file.close();
    const auto run =
        test::runProcess({"convert", "-background", "none", "-density", "768", file.fileName().toStdString(), "-resize",
                          "256x256", dir.filePath("svg.png").toStdString()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The two renderers put edges half a pixel apart: compared at a
    // quarter of the size, that shift fades while a misplaced shape stays.
    const auto quarter = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_ARGB32)
            .scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage rendered = quarter(QImage(dir.filePath("svg.png")));
    const QImage painted = quarter(appIconSmoothImage(256));
    ASSERT_EQ(rendered.size(), painted.size());
    int differing = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QColor a = rendered.pixelColor(x, y), b = painted.pixelColor(x, y);
            const double d = std::max({std::abs(a.redF() - b.redF()), std::abs(a.greenF() - b.greenF()),
                                       std::abs(a.blueF() - b.blueF()), std::abs(a.alphaF() - b.alphaF())});
            differing += d > 0.3;
        }
    EXPECT_LT(differing, 64 * 64 / 100) << differing << " pixels differ";
}
