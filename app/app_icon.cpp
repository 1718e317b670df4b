/*
 * Draws the program's icon from one list of shapes on a 32-unit grid, so every output shows the
 * same picture. shapes() builds the list once; drawIcon paints it through a QPainter scaled from
 * 32 units to the target size, and appIconSvg writes the same shapes as SVG elements in a 32-unit
 * viewBox. appIconImage paints without antialiasing, then reduces the result to the 16-colour
 * palette plus one extra fully transparent entry. appIconSmoothImage paints antialiased at any
 * size, and appIcon gathers both kinds of image into one QIcon.
 */
#include "app/app_icon.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace porutomu::app {
namespace {

// The table appIconImage converts against; with a given colour table, each colour's place in this
// list becomes its pixel index.
QList<QRgb> vgaPalette()
{
    return {qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
            qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
            qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
            qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

// A database drum with a report sheet in front of it, on a 32-unit grid.
// The painter and the SVG both draw this list, so every size agrees.
const std::vector<IconShape>& shapes()
{
    // A function-local static, built once by the immediately called lambda on the first call;
    // every later call returns the same vector.
    static const std::vector<IconShape> list = [] {
        std::vector<IconShape> s;
        const QColor navy(0, 0, 128), teal(0, 128, 128), cyan(0, 255, 255), maroon(128, 0, 0);
        // Later shapes paint over earlier ones: the body spans y 6 to 24, the top ellipse (y 2 to
        // 10) covers its upper edge, and the chord's box (y 20 to 28) is centred on y 24, so its
        // lower half rounds off the bottom.
        s.push_back({IconShape::Kind::Rect, QRectF(3, 6, 18, 18), navy, 1, teal});  // the drum
        s.push_back({IconShape::Kind::Ellipse, QRectF(3, 2, 18, 8), navy, 1, cyan});
        s.push_back({IconShape::Kind::LowerHalfEllipse, QRectF(3, 20, 18, 8), navy, 1, teal});
        // Added after the drum, so the sheet (x 14 to 29, y 11 to 30) covers the drum's right
        // side.
        s.push_back({IconShape::Kind::Rect, QRectF(14, 11, 15, 19), Qt::black, 1, Qt::white});  // the sheet
        // Four text lines at y 15, 19, 23 and 27, each from x 17 to 26; a zero-height box and an
        // invalid fill, since a Line needs neither.
        for (int y = 15; y <= 27; y += 4)
            s.push_back({IconShape::Kind::Line, QRectF(17, y, 9, 0), maroon, 2, QColor()});
        return s;
    }();
    return list;
}

void drawIcon(QPainter& p, bool smooth)
{
    // Without antialiasing only the shapes' own colours are painted, and navy, teal, cyan, maroon,
    // black and white all appear in the palette, so the indexed conversion loses nothing.
    p.setRenderHint(QPainter::Antialiasing, smooth);
    for (const IconShape& s : shapes()) {
        p.setPen(QPen(s.pen, s.penWidth));
        p.setBrush(s.fill.isValid() ? QBrush(s.fill) : Qt::NoBrush);
        switch (s.kind) {
        case IconShape::Kind::Rect: p.drawRect(s.box); break;
        case IconShape::Kind::Ellipse: p.drawEllipse(s.box); break;
        // Angles are in sixteenths of a degree: the chord starts at 180° (the left end) and sweeps
        // 180° counter-clockwise through the bottom, closing along the middle line.
        case IconShape::Kind::LowerHalfEllipse: p.drawChord(s.box, 180 * 16, 180 * 16); break;
        // For the box (17, 15, 9, 0) this draws from (17, 15) to (26, 15).
        case IconShape::Kind::Line: p.drawLine(s.box.topLeft(), s.box.topRight()); break;
        }
    }
}

// An invalid colour becomes "none", so a Line gets fill="none"; any other becomes #rrggbb.
QString svgColour(const QColor& c) { return c.isValid() ? c.name(QColor::HexRgb) : QStringLiteral("none"); }

}  // namespace

const std::vector<IconShape>& appIconShapes() { return shapes(); }

// Paints into ARGB32, converts to the palette, then replaces every pixel below half alpha with an
// added transparent index, so the 16- and 32-pixel images keep hard edges and a see-through
// background.
QImage appIconImage(int size)
{
    QImage rgb(size, size, QImage::Format_ARGB32);
    rgb.fill(Qt::transparent);
    {
        // The painter lives in its own block so painting ends before the image is read and
        // converted.
        QPainter p(&rgb);
        // Maps the 32-unit grid onto the image: at size 16 the factor is 0.5, so the drum's x of 3
        // lands at pixel 1.5.
        p.scale(size / 32.0, size / 32.0);
        drawIcon(p, false);
    }
    // Keep transparency through an alpha threshold, then map to 16 colours.
    QImage indexed = rgb.convertToFormat(QImage::Format_Indexed8, vgaPalette(), Qt::ThresholdDither | Qt::AvoidDither);
    // The palette holds no transparent colour, so one is appended after its entries and its index
    // is kept for the pass below.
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

// Premultiplied ARGB with antialiasing, for sizes where blended edges look right; at 256 the scale
// factor is 8.
QImage appIconSmoothImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    drawIcon(p, true);
    return image;
}

QByteArray appIconSvg()
{
    QString svg =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n");
    for (const IconShape& s : shapes()) {
        // Caps and joins as QPen draws them by default.
        const QString paint = QStringLiteral(" fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\" "
                                             "stroke-linecap=\"square\" stroke-linejoin=\"bevel\"/>\n")
                                  .arg(svgColour(s.fill), svgColour(s.pen))
                                  .arg(s.penWidth);
        const QRectF& b = s.box;
        switch (s.kind) {
        case IconShape::Kind::Rect:
            svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"")
                       .arg(b.x())
                       .arg(b.y())
                       .arg(b.width())
                       .arg(b.height()) +
                paint;
            break;
        case IconShape::Kind::Ellipse:
            // For the top ellipse's box (3, 2, 18, 8) this writes cx 12, cy 6, rx 9, ry 4.
            svg += QStringLiteral("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"")
                       .arg(b.center().x())
                       .arg(b.center().y())
                       .arg(b.width() / 2)
                       .arg(b.height() / 2) +
                paint;
            break;
        case IconShape::Kind::LowerHalfEllipse:
            // From the left end of the middle line round the bottom to the right end, closed.
            svg += QStringLiteral("  <path d=\"M %1 %2 A %3 %4 0 0 0 %5 %2 Z\"")
                       .arg(b.left())
                       .arg(b.center().y())
                       .arg(b.width() / 2)
                       .arg(b.height() / 2)
                       .arg(b.right()) +
                paint;
            break;
        case IconShape::Kind::Line:
            // %2 is used for both y1 and y2, so the line stays horizontal along the box's top.
            svg += QStringLiteral("  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\"")
                       .arg(b.left())
                       .arg(b.top())
                       .arg(b.right()) +
                paint;
            break;
        }
    }
    svg += QStringLiteral("</svg>\n");
    return svg.toUtf8();
}

void belongToDesktopEntry()
{
    QGuiApplication::setApplicationName(QString::fromLatin1(kDesktopEntryName));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopEntryName));
}

// The two indexed sizes come first; QIcon picks whichever added pixmap suits the size asked for.
QIcon appIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(appIconImage(32)));
    icon.addPixmap(QPixmap::fromImage(appIconImage(16)));
    // Larger places (task switchers, high-density screens) get the drawing
    // at their size, not the small pictures blown up.
    for (const int size : {48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(appIconSmoothImage(size)));
    return icon;
}

}  // namespace porutomu::app
