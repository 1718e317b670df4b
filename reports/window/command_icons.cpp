/*
 * Draws the toolbar's command pictures in code on a 16-unit grid and wraps them as QIcon engines
 * that scale to any size. commandIcon prefers the desktop theme's icon of the given name. It keeps
 * that icon only if looksEnabledOn finds it coloured or contrasted enough against the toolbar
 * background, and otherwise falls back to the drawn one.
 */
#include "reports/window/command_icons.h"

#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace porutomu::reports {
namespace {

// The pictures are drawn on a 16-unit square, scaled to the size asked for.
constexpr double kGrid = 16.0;

// Fixed colours, independent of the palette, so the pictures look the same on any theme.
const QColor kInk(0x1f, 0x3a, 0x5f);       // outlines and marks
const QColor kArrow(0x1e, 0x66, 0xc8);     // page navigation
const QColor kGlass(0xd6, 0xea, 0xfb);     // a lens
const QColor kHandle(0x6b, 0x4a, 0x2b);    // a magnifier's handle
const QColor kPlus(0x1b, 0x80, 0x2e);      // zoom in
const QColor kMinus(0xc0, 0x39, 0x2b);     // zoom out
const QColor kPaper(0xff, 0xff, 0xff);     // sheets
const QColor kPrinter(0x6d, 0x76, 0x80);   // the printer's body
const QColor kExport(0x1b, 0x80, 0x2e);    // the arrow out of a sheet
const QColor kFindStep(0xd9, 0x73, 0x00);  // find previous / next

// Round caps and joins keep short strokes on the small grid from ending in hard corners.
QPen ink(double width, const QColor& colour = kInk)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Filled shapes get an outline in a darker shade of their own fill.
void triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& colour)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.setPen(ink(0.8, colour.darker(130)));
    p.setBrush(colour);
    p.drawPath(path);
}

// A vertical stop bar 2 by 10 units at x, beside the arrows of First and Last.
void bar(QPainter& p, double x)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kArrow.darker(130));
    p.drawRoundedRect(QRectF(x, 3, 2, 10), 0.6, 0.6);
}

// A magnifier whose lens is centred at (6.5, 6.5).
void magnifier(QPainter& p)
{
    p.setPen(ink(2.4, kHandle));
    p.drawLine(QPointF(10.2, 10.2), QPointF(14, 14));
    p.setPen(ink(1.4));
    p.setBrush(kGlass);
    p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
}

void sheet(QPainter& p, const QRectF& r)
{
    p.setPen(ink(1.0));
    p.setBrush(kPaper);
    p.drawRect(r);
}

// Coordinates are grid units. The engine has already scaled 16 of them to the icon's side.
void draw(QPainter& p, CommandIcon command)
{
    switch (command) {
    case CommandIcon::First:
        bar(p, 3);
        triangle(p, {13, 3}, {13, 13}, {5.5, 8}, kArrow);
        break;
    case CommandIcon::Previous: triangle(p, {11.5, 2.5}, {11.5, 13.5}, {4, 8}, kArrow); break;
    case CommandIcon::Next: triangle(p, {4.5, 2.5}, {4.5, 13.5}, {12, 8}, kArrow); break;
    case CommandIcon::Last:
        triangle(p, {3, 3}, {3, 13}, {10.5, 8}, kArrow);
        bar(p, 11);
        break;
    case CommandIcon::ZoomIn:
    case CommandIcon::ZoomOut:
        magnifier(p);
        p.setPen(ink(1.6, command == CommandIcon::ZoomIn ? kPlus : kMinus));
        p.drawLine(QPointF(4.2, 6.5), QPointF(8.8, 6.5));
        if (command == CommandIcon::ZoomIn)
            p.drawLine(QPointF(6.5, 4.2), QPointF(6.5, 8.8));
        break;
    case CommandIcon::Find:
        magnifier(p);
        p.setPen(ink(0.9));
        for (double y : {5.0, 6.8, 8.6})
            p.drawLine(QPointF(4.3, y), QPointF(8.7, y));
        break;
    case CommandIcon::FindPrevious:
    case CommandIcon::FindNext: {
        const bool up = command == CommandIcon::FindPrevious;
        p.setPen(ink(0.9));
        // FindPrevious mirrors the lines about y 8 (2.5 and 5 become 13.5 and 11) and turns the
        // triangle to point up. FindNext's triangle points down from y 6.5 to 14.
        for (double y : {2.5, 5.0})
            p.drawLine(QPointF(2, up ? 16 - y : y), QPointF(14, up ? 16 - y : y));
        const double tip = up ? 6 : 14;
        const double base = up ? 13.5 : 6.5;
        triangle(p, {3.5, base}, {12.5, base}, {8, tip}, kFindStep);
        break;
    }
    case CommandIcon::Print:
        sheet(p, QRectF(4.5, 1.5, 7, 5));
        p.setPen(ink(1.0));
        p.setBrush(kPrinter);
        p.drawRoundedRect(QRectF(1.5, 6, 13, 6), 1.2, 1.2);
        sheet(p, QRectF(4.5, 10, 7, 4.5));
        p.setPen(ink(0.8, kArrow));
        p.drawLine(QPointF(6, 12), QPointF(10, 12));
        p.setPen(Qt::NoPen);
        p.setBrush(kPlus);
        p.drawEllipse(QPointF(12.5, 8), 0.8, 0.8);
        break;
    case CommandIcon::Export:
        sheet(p, QRectF(1.5, 1.5, 9, 13));
        p.setPen(ink(0.8, kPrinter));
        for (double y : {4.5, 7.0, 9.5})
            p.drawLine(QPointF(3.5, y), QPointF(7.5, y));
        p.setPen(ink(1.8, kExport));
        p.drawLine(QPointF(7.5, 11), QPointF(13, 11));
        triangle(p, {12, 8}, {12, 14}, {15, 11}, kExport);
        break;
    case CommandIcon::Thumbnails:
        for (double x : {1.5, 9.0})
            for (double y : {1.5, 9.0})
                sheet(p, QRectF(x, y, 5.5, 5.5));
        break;
    }
}

class DrawnIconEngine final : public QIconEngine {
public:
    explicit DrawnIconEngine(CommandIcon command) : m_command(command) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // Draws into the largest centred square. In a 24 by 16 rect, side is 16 and the picture
        // starts 4 units in, at scale 1.
        const double side = std::min(rect.width(), rect.height());
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / kGrid, side / kGrid);
        // Disabled icons are the same picture drawn faint.
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.35);
        draw(*painter, m_command);
        painter->restore();
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        // The corners left outside the drawn square stay transparent.
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new DrawnIconEngine(m_command); }
    QString key() const override { return QStringLiteral("porutomu-command"); }

private:
    CommandIcon m_command;
};

}  // namespace

QIcon drawnCommandIcon(CommandIcon command) { return QIcon(new DrawnIconEngine(command)); }

bool looksEnabledOn(const QIcon& icon, const QColor& background)
{
    // Judged on a 16 by 16 rendering in a fixed pixel format, so pixelColor reads straight colour
    // and alpha values.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    const double backgroundLightness = background.lightnessF();
    int marked = 0;
    int coloured = 0;
    double contrast = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Mostly transparent pixels are background and take no part in the count or the
            // averages.
            if (c.alphaF() < 0.5)
                continue;
            ++marked;
            contrast += std::abs(c.lightnessF() - backgroundLightness);
            // A coloured mark is saturated and not near black.
            if (c.hsvSaturationF() > 0.3 && c.valueF() > 0.25)
                ++coloured;
        }
    }
    // A picture with no opaque pixel is never kept. Otherwise, of 100 marked pixels, 20 coloured
    // ones are enough (20 × 5 = 100), as is a mean lightness gap of 0.35.
    if (marked == 0)
        return false;
    // A fifth of the marks in colour, or marks a third of the scale away
    // from the bar in lightness: grey pictures close to the bar's own grey
    // are what reads as disabled.
    return coloured * 5 >= marked || contrast / marked >= 0.35;
}

QIcon commandIcon(const char* themeName, CommandIcon command, const QColor& background)
{
    const QString name = QString::fromLatin1(themeName);
    // The theme may lack the name, or offer a grey picture that reads as disabled on this bar.
    // Either way the drawn picture is used.
    if (QIcon::hasThemeIcon(name)) {
        const QIcon themed = QIcon::fromTheme(name);
        if (looksEnabledOn(themed, background))
            return themed;
    }
    return drawnCommandIcon(command);
}

}  // namespace porutomu::reports
