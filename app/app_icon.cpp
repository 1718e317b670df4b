#include "app/app_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace porutomu::app {
namespace {

QList<QRgb> vgaPalette()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A database drum with a report sheet in front of it, drawn on a 32-unit grid.
void drawIcon(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    // The drum.
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(0, 128, 128));
    p.drawRect(QRectF(3, 6, 18, 18));
    p.setBrush(QColor(0, 255, 255));
    p.drawEllipse(QRectF(3, 2, 18, 8));
    p.setBrush(QColor(0, 128, 128));
    p.drawChord(QRectF(3, 20, 18, 8), 180 * 16, 180 * 16);
    // The sheet.
    p.setPen(QPen(QColor(0, 0, 0), 1));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(14, 11, 15, 19));
    p.setPen(QPen(QColor(128, 0, 0), 2));
    for (int y = 15; y <= 27; y += 4)
        p.drawLine(QPointF(17, y), QPointF(26, y));
}

}  // namespace

QImage appIconImage(int size)
{
    QImage rgb(size, size, QImage::Format_ARGB32);
    rgb.fill(Qt::transparent);
    {
        QPainter p(&rgb);
        p.scale(size / 32.0, size / 32.0);
        drawIcon(p);
    }
    // Keep transparency through an alpha threshold, then map to 16 colours.
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8, vgaPalette(), Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = indexed.colorTable();
    table.append(qRgba(0, 0, 0, 0));
    indexed.setColorTable(table);
    const uchar transparentIndex = static_cast<uchar>(table.size() - 1);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (qAlpha(rgb.pixel(x, y)) < 128)
                indexed.setPixel(x, y, transparentIndex);
    return indexed;
}

void belongToDesktopEntry()
{
    QGuiApplication::setApplicationName(QString::fromLatin1(kDesktopEntryName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
}

QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(appIconImage(32)));
    icon.addPixmap(QPixmap::fromImage(appIconImage(16)));
    return icon;
}

}  // namespace porutomu::app
