#include "reports/window/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace porutomu::reports {

const std::vector<int>& zoomPercentages()
{
    static const std::vector<int> steps{25, 50, 75, 100, 125, 150, 200, 300, 400};
    return steps;
}

double zoomIn(double zoom)
{
    for (int p : zoomPercentages())
        if (p / 100.0 > zoom + 1e-9)
            return p / 100.0;
    return std::min(kMaxZoom, std::max(zoom, zoomPercentages().back() / 100.0));
}

double zoomOut(double zoom)
{
    const auto& steps = zoomPercentages();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it / 100.0 < zoom - 1e-9)
            return *it / 100.0;
    return std::max(kMinZoom, std::min(zoom, steps.front() / 100.0));
}

PageStrip::PageStrip(int pageWidthTwips, int pageHeightTwips, double dpi, double zoom, int gap)
    : m_pageWidth(pageWidthTwips * dpi / 1440.0 * zoom), m_pageHeight(pageHeightTwips * dpi / 1440.0 * zoom),
      m_zoom(zoom), m_gap(gap)
{}

double PageStrip::stripHeight(int pages) const { return pages <= 0 ? 0.0 : pages * (m_pageHeight + m_gap) + m_gap; }

double PageStrip::pageTop(int index) const { return m_gap + index * (m_pageHeight + m_gap); }

int PageStrip::pageAt(double y, int pages) const
{
    if (pages <= 0)
        return 0;
    const int i = static_cast<int>(std::floor((y - m_gap / 2.0) / (m_pageHeight + m_gap)));
    return std::clamp(i, 0, pages - 1);
}

double PageStrip::fitWidth(int pageWidthTwips, double dpi, int viewportWidth, int gap)
{
    const double page = pageWidthTwips * dpi / 1440.0;
    return std::clamp((viewportWidth - 2.0 * gap) / page, kMinZoom, kMaxZoom);
}

double PageStrip::fitPage(int pageWidthTwips, int pageHeightTwips, double dpi, int viewportWidth, int viewportHeight,
                          int gap)
{
    const double h = pageHeightTwips * dpi / 1440.0;
    const double byHeight = (viewportHeight - 2.0 * gap) / h;
    return std::clamp(std::min(fitWidth(pageWidthTwips, dpi, viewportWidth, gap), byHeight), kMinZoom, kMaxZoom);
}

}  // namespace porutomu::reports
