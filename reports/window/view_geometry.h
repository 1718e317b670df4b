// The arithmetic of the report window's page strip, without widgets: pages
// stacked top to bottom with a gap, zoom steps, fit width and fit page.
#pragma once

#include <optional>
#include <string_view>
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

// How the view's zoom is chosen: a fixed percentage, or worked out anew
// from the view's size whenever it changes, until a percentage is chosen.
enum class ZoomMode { Percent, FitWidth, FitPage };

// A percentage typed into the zoom box: "150", "150%", "150 %", also in
// full-width digits (１５０％). Nothing for other text or a value outside
// the zoom limits.
std::optional<int> parseZoomPercent(std::string_view utf8);

// Where the view stands in the strip, independent of the zoom: the page at
// the top and how far into it, as a fraction of the page and its gap.
struct StripPosition {
    int page = 0;
    double fraction = 0.0;  // 0 <= fraction < 1
};

// The window state a definition's further window setting asks for, in the
// usual numbering; any other value opens the window normally.
enum class InitialWindowState { Normal, Minimised, Maximised };
InitialWindowState initialWindowState(int setting);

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

    // The scroll value that puts page `index` at the top of the view, half
    // a gap above it.
    double scrollTopOf(int index) const;
    // The page at the top of a view scrolled to `scroll` (a whole-pixel
    // value, possibly rounded down from scrollTopOf).
    int pageInView(double scroll, int pages) const;
    // The largest scroll value: the strip's end at the view's bottom, or
    // further where needed so that every page can stand at the top.
    int scrollMaximum(int pages, int viewportHeight) const;
    // The position of a view scrolled to `scroll`, and the scroll value of
    // a position in this strip (at another zoom, say).
    StripPosition positionAt(double scroll, int pages) const;
    double scrollFor(StripPosition position) const;

    // Zoom that fits the page's width (or whole page) into a viewport.
    static double fitWidth(int pageWidthTwips, double dpi, int viewportWidth, int gap = 12);
    static double fitPage(int pageWidthTwips, int pageHeightTwips, double dpi, int viewportWidth, int viewportHeight,
                          int gap = 12);
    // The zoom of a mode for a viewport; `percentZoom` is the zoom of the
    // Percent mode.
    static double zoomFor(ZoomMode mode, double percentZoom, int pageWidthTwips, int pageHeightTwips, double dpi,
                          int viewportWidth, int viewportHeight, int gap = 12);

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
