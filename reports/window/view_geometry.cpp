/*
 * Holds the widget-free arithmetic of the page strip: zoom steps, parsing a typed zoom, and a
 * PageStrip. PageStrip converts a page size in twips to logical pixels at a dpi and zoom, and
 * stacks pages with a gap above each page and one after the last. Scroll values go through
 * scrollTopOf, half a gap above a page, and pageAt, pageInView and positionAt map them back to
 * that page. StripPosition carries a place across a change of zoom via positionAt and scrollFor.
 * fitWidth and fitPage pick zooms within kMinZoom and kMaxZoom.
 */
#include "reports/window/view_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace porutomu::reports {

const std::vector<int>& zoomPercentages()
{
    static const std::vector<int> steps{25, 50, 75, 100, 125, 150, 200, 300, 400};
    return steps;
}

double zoomIn(double zoom)
{
    // The 1e-9 keeps a zoom sitting on a step from matching that step: zoomIn(1.0) gives 1.25, and
    // so does zoomIn(1.1).
    for (int p : zoomPercentages())
        if (p / 100.0 > zoom + 1e-9)
            return p / 100.0;
    // Past the last step the zoom is kept as it is, capped at kMaxZoom: zoomIn(4.0) stays 4.0 and
    // zoomIn(5.0) stays 5.0.
    return std::min(kMaxZoom, std::max(zoom, zoomPercentages().back() / 100.0));
}

double zoomOut(double zoom)
{
    const auto& steps = zoomPercentages();
    for (auto it = steps.rbegin(); it != steps.rend(); ++it)
        if (*it / 100.0 < zoom - 1e-9)
            return *it / 100.0;
    // Below the first step the zoom is kept, down to kMinZoom: zoomOut(0.25) stays 0.25,
    // zoomOut(0.2) stays 0.2.
    return std::max(kMinZoom, std::min(zoom, steps.front() / 100.0));
}

std::optional<int> parseZoomPercent(std::string_view utf8)
{
    // Full-width digits and ％ as a Japanese input method types them.
    constexpr std::string_view kFullWidthPercent = "\xEF\xBC\x85";
    std::string ascii;
    // Matched three-byte sequences become an ASCII digit or '%'. Every other byte is copied
    // unchanged, so the checks below reject other text.
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBC) {
            const unsigned char last = static_cast<unsigned char>(utf8[i + 2]);
            if (last >= 0x90 && last <= 0x99) {
                ascii.push_back(static_cast<char>('0' + (last - 0x90)));
                i += 3;
                continue;
            }
            if (utf8.substr(i, 3) == kFullWidthPercent) {
                ascii.push_back('%');
                i += 3;
                continue;
            }
        }
        ascii.push_back(static_cast<char>(c));
        ++i;
    }
    std::size_t pos = 0;
    // Only ASCII spaces count as blanks.
    auto skipBlanks = [&] {
        while (pos < ascii.size() && ascii[pos] == ' ')
            ++pos;
    };
    skipBlanks();
    long value = 0;
    std::size_t digits = 0;
    // At most six digits are read, so value cannot overflow. A seventh digit is left over and
    // fails the end check, so "1234567" gives nothing.
    while (pos < ascii.size() && ascii[pos] >= '0' && ascii[pos] <= '9' && digits < 6) {
        value = value * 10 + (ascii[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    skipBlanks();
    // The percent sign is optional, and at most one is accepted.
    if (pos < ascii.size() && ascii[pos] == '%')
        ++pos;
    skipBlanks();
    if (pos != ascii.size())
        return std::nullopt;
    // The limits work out to 10 to 800: "5" and "900%" give nothing, while "150 %" gives 150.
    if (value < std::lround(kMinZoom * 100) || value > std::lround(kMaxZoom * 100))
        return std::nullopt;
    return static_cast<int>(value);
}

InitialWindowState initialWindowState(int setting)
{
    // 1 gives Minimised and 2 gives Maximised; 0 and any other value give Normal.
    switch (setting) {
    case 1: return InitialWindowState::Minimised;
    case 2: return InitialWindowState::Maximised;
    default: return InitialWindowState::Normal;
    }
}

PageStrip::PageStrip(int pageWidthTwips, int pageHeightTwips, double dpi, double zoom, int gap)
    : m_pageWidth(pageWidthTwips * dpi / 1440.0 * zoom), m_pageHeight(pageHeightTwips * dpi / 1440.0 * zoom),
      m_zoom(zoom), m_gap(gap)
{}

// There is a gap above every page and one after the last: 3 pages 100 high with gap 12 give 3·112
// + 12 = 348.
double PageStrip::stripHeight(int pages) const { return pages <= 0 ? 0.0 : pages * (m_pageHeight + m_gap) + m_gap; }

double PageStrip::pageTop(int index) const { return m_gap + index * (m_pageHeight + m_gap); }

int PageStrip::pageAt(double y, int pages) const
{
    if (pages <= 0)
        return 0;
    // Each page owns the band starting half a gap above its top. With height 100 and gap 12, y 0
    // gives −1, clamped to 0, and y 118, which is scrollTopOf(1), gives 1.
    const int i = static_cast<int>(std::floor((y - m_gap / 2.0) / (m_pageHeight + m_gap)));
    return std::clamp(i, 0, pages - 1);
}

double PageStrip::scrollTopOf(int index) const { return pageTop(index) - m_gap / 2.0; }

int PageStrip::pageInView(double scroll, int pages) const
{
    // One pixel in: the scroll value may be rounded down from scrollTopOf.
    return pageAt(scroll + 1.0, pages);
}

int PageStrip::scrollMaximum(int pages, int viewportHeight) const
{
    if (pages <= 0)
        return 0;
    const double stripEnd = stripHeight(pages) - viewportHeight;
    // Several pages fit in the view: the last one can still come to the top,
    // so that "last page" shows it as the current one.
    const double lastAtTop = pages > 1 ? scrollTopOf(pages - 1) : 0.0;
    // With 3 pages 100 high, gap 12 and a view 500 high, the strip's end gives −152 but putting
    // the last page at the top needs 230, so the result is 230.
    return std::max(0, static_cast<int>(std::ceil(std::max(stripEnd, lastAtTop))));
}

StripPosition PageStrip::positionAt(double scroll, int pages) const
{
    if (pages <= 0)
        return {};
    const int page = pageInView(scroll, pages);
    const double pitch = m_pageHeight + m_gap;
    // Measured from the page's scroll top and clamped below 1, so a scroll just short of
    // scrollTopOf from rounding gives fraction 0.
    const double fraction = (scroll - scrollTopOf(page)) / pitch;
    return {page, std::clamp(fraction, 0.0, 0.999)};
}

double PageStrip::scrollFor(StripPosition position) const
{
    return scrollTopOf(position.page) + position.fraction * (m_pageHeight + m_gap);
}

double PageStrip::zoomFor(ZoomMode mode, double percentZoom, int pageWidthTwips, int pageHeightTwips, double dpi,
                          int viewportWidth, int viewportHeight, int gap)
{
    switch (mode) {
    case ZoomMode::FitWidth: return fitWidth(pageWidthTwips, dpi, viewportWidth, gap);
    case ZoomMode::FitPage: return fitPage(pageWidthTwips, pageHeightTwips, dpi, viewportWidth, viewportHeight, gap);
    case ZoomMode::Percent: break;
    }
    // Percent mode is only clamped to the zoom limits.
    return std::clamp(percentZoom, kMinZoom, kMaxZoom);
}

double PageStrip::fitWidth(int pageWidthTwips, double dpi, int viewportWidth, int gap)
{
    const double page = pageWidthTwips * dpi / 1440.0;
    // One gap of margin is kept on each side. A page 1440 twips wide at 96 dpi is 96 pixels, so a
    // viewport 216 wide gives (216 − 24)/96 = 2.0.
    return std::clamp((viewportWidth - 2.0 * gap) / page, kMinZoom, kMaxZoom);
}

double PageStrip::fitPage(int pageWidthTwips, int pageHeightTwips, double dpi, int viewportWidth, int viewportHeight,
                          int gap)
{
    const double h = pageHeightTwips * dpi / 1440.0;
    const double byHeight = (viewportHeight - 2.0 * gap) / h;
    // The smaller of the two zooms is taken, so the whole page fits both ways.
    return std::clamp(std::min(fitWidth(pageWidthTwips, dpi, viewportWidth, gap), byHeight), kMinZoom, kMaxZoom);
}

}  // namespace porutomu::reports
