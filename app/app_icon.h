// The program's own icon, drawn in code: 32×32 and 16×16 images in the
// 16 colours of the classic VGA palette. The report windows use it too.
// Also the program's tie to its menu entry.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <vector>

namespace porutomu::app {

// One shape of the icon's drawing, on a 32-unit grid.
struct IconShape {
    enum class Kind { Rect, Ellipse, LowerHalfEllipse, Line };  // a Line runs along the top of its box
    Kind kind;
    QRectF box;
    QColor pen;
    double penWidth;
    QColor fill;  // invalid: none
};
const std::vector<IconShape>& appIconShapes();

QImage appIconImage(int size);        // 16 or 32; indexed, at most 16 colours
QImage appIconSmoothImage(int size);  // any size, drawn at that size, antialiased
QByteArray appIconSvg();              // the same drawing as SVG, for hicolor/scalable
QIcon appIcon();

// Makes the windows of this process belong to the menu entry
// porutomu-report.desktop: the desktop file name (Wayland's app id) and the
// application name that X11's WM_CLASS carries, which the entry names as its
// StartupWMClass. Needs the application object.
inline constexpr const char* kDesktopEntryName = "porutomu-report";
void belongToDesktopEntry();

}  // namespace porutomu::app
