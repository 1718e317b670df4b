// The arithmetic of the report window's page strip, without widgets: pages
// stacked top to bottom with a gap, zoom steps, fit width and fit page.
#pragma once

#include <vector>

namespace porutomu::reports {

// Zoom as a factor of the page's real size (1.0 = 100 %).
inline constexpr double kMinZoom = 0.1;
inline constexpr double kMaxZoom = 8.0;

// The percentages offered in the zoom list.
const std::vector<int>& zoomPercentages();

// The next step of the list above or below `zoom`.
double zoomIn(double zoom);
double zoomOut(double zoom);

class PageStrip {
public:
    // Page size in twips, logical dots per inch of the screen, zoom, and
    // the gap around pages in logical pixels.
    PageStrip(int pageWidthTwips, int pageHeightTwips, double dpi, double zoom, int gap = 12);

    double pageWidth() const { return m_pageWidth; }  // logical pixels
    double pageHeight() const { return m_pageHeight; }
    int gap() const { return m_gap; }
    double zoom() const { return m_zoom; }

    // The whole strip of `pages` pages.
    double stripWidth() const { return m_pageWidth + 2.0 * m_gap; }
    double stripHeight(int pages) const;
    // Top of page `index` (0-based) in the strip.
    double pageTop(int index) const;
    // The page (0-based) shown at strip height `y`, clamped to [0, pages-1].
    int pageAt(double y, int pages) const;

    // Zoom that fits the page's width (or whole page) into a viewport.
    static double fitWidth(int pageWidthTwips, double dpi, int viewportWidth, int gap = 12);
    static double fitPage(int pageWidthTwips, int pageHeightTwips, double dpi, int viewportWidth, int viewportHeight,
                          int gap = 12);

private:
    double m_pageWidth;
    double m_pageHeight;
    double m_zoom;
    int m_gap;
};

// Twips to logical pixels: 1440 twips = `dpi` pixels.
inline int twipsToPixels(int twips, double dpi)
{
    return static_cast<int>(twips * dpi / 1440.0 + (twips >= 0 ? 0.5 : -0.5));
}

}  // namespace porutomu::reports
