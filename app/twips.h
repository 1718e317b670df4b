// Twips (1440 to the inch) to device pixels at a given logical DPI.
#pragma once

#include <QRect>
#include <cmath>

namespace porutomu::app {

inline int twipsToPixels(int twips, double dpi) { return static_cast<int>(std::lround(twips * dpi / 1440.0)); }

struct TwipsRect {
    int left, top, width, height;
};

inline QRect toPixels(const TwipsRect& r, double dpiX, double dpiY)
{
    return {twipsToPixels(r.left, dpiX), twipsToPixels(r.top, dpiY), twipsToPixels(r.width, dpiX),
            twipsToPixels(r.height, dpiY)};
}

}  // namespace porutomu::app
