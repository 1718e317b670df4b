// Writes the program's icon as hicolor PNGs for the desktop entry:
// OUTDIR/SIZExSIZE/apps/porutomu-report.png for each size. 16 and 32 are
// the hand-drawn sizes; the larger multiples of 32 are the 32 enlarged
// pixel for pixel, keeping its look; 48 is drawn at that size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "app/app_icon.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: porutomu-make-icons OUTDIR\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QImage image = size % 32 == 0 && size > 32
            ? porutomu::app::appIconImage(32).scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            : porutomu::app::appIconImage(size);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "porutomu-make-icons: cannot make %s\n", qPrintable(dir));
            return 1;
        }
        const QString file = dir + QStringLiteral("/porutomu-report.png");
        if (!image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "porutomu-make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
