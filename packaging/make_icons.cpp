// Writes the program's icon for the desktop entry: OUTDIR/scalable/apps/
// porutomu-report.svg, and OUTDIR/SIZExSIZE/apps/porutomu-report.png for
// each size. 16 and 32 are the hand-tuned 16-colour pictures; the larger
// sizes are the same drawing drawn at their size, so none is blown up.
#include <QDir>
#include <QFile>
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
    const auto folder = [&](const QString& dir) {
        if (QDir().mkpath(dir))
            return true;
        std::fprintf(stderr, "porutomu-make-icons: cannot make %s\n", qPrintable(dir));
        return false;
    };
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        const QImage image = size <= 32 ? porutomu::app::appIconImage(size) : porutomu::app::appIconSmoothImage(size);
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!folder(dir))
            return 1;
        const QString file = dir + QStringLiteral("/porutomu-report.png");
        if (!image.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "porutomu-make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const QString dir = out + QStringLiteral("/scalable/apps");
    if (!folder(dir))
        return 1;
    QFile svg(dir + QStringLiteral("/porutomu-report.svg"));
    if (!svg.open(QIODevice::WriteOnly) || svg.write(porutomu::app::appIconSvg()) < 0 || !svg.flush()) {
        std::fprintf(stderr, "porutomu-make-icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    return 0;
}
