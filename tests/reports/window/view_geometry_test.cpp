// The page strip's arithmetic: zoom steps, fitting, which page is in view.
#include <gtest/gtest.h>

#include <cmath>

#include "reports/window/view_geometry.h"

namespace porutomu::reports {
namespace {

TEST(ViewGeometry, ZoomStepsMoveToTheNextListedPercentage)
{
    struct Case {
        double from, in, out;
    };
    const Case cases[] = {
        {1.0, 1.25, 0.75}, {0.25, 0.5, 0.25}, {4.0, 4.0, 3.0}, {0.8, 1.0, 0.75},  // between steps: to the neighbours
        {0.1, 0.25, 0.1},  {6.0, 6.0, 4.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(zoomIn(c.from), c.in) << c.from;
        EXPECT_DOUBLE_EQ(zoomOut(c.from), c.out) << c.from;
    }
}

TEST(ViewGeometry, PagesStackWithGapsAndArePickedByHeight)
{
    // A4 at 96 dpi and 100 %: 793.7 x 1122.5 pixels.
    const PageStrip s(11906, 16838, 96, 1.0, 10);
    EXPECT_NEAR(s.pageWidth(), 793.73, 0.01);
    EXPECT_NEAR(s.pageHeight(), 1122.53, 0.01);
    EXPECT_DOUBLE_EQ(s.pageTop(0), 10);
    EXPECT_NEAR(s.pageTop(2), 10 + 2 * 1132.53, 0.01);
    EXPECT_NEAR(s.stripHeight(3), 3 * 1132.53 + 10, 0.01);
    EXPECT_EQ(s.stripHeight(0), 0);
    EXPECT_EQ(s.pageAt(0, 3), 0);
    EXPECT_EQ(s.pageAt(1130, 3), 0);
    EXPECT_EQ(s.pageAt(1140, 3), 1);
    EXPECT_EQ(s.pageAt(1e9, 3), 2);
    EXPECT_EQ(s.pageAt(-50, 3), 0);

    const PageStrip doubled(11906, 16838, 96, 2.0, 10);
    EXPECT_NEAR(doubled.pageWidth(), 2 * s.pageWidth(), 1e-9);
}

TEST(ViewGeometry, FitWidthAndFitPage)
{
    // 813.73 = page + two gaps of 10: exactly 100 %.
    EXPECT_NEAR(PageStrip::fitWidth(11906, 96, 814, 10), 1.0, 0.001);
    EXPECT_NEAR(PageStrip::fitWidth(11906, 192, 814, 10), 0.5, 0.001);
    // A wide, low view: the height decides.
    EXPECT_NEAR(PageStrip::fitPage(11906, 16838, 96, 2000, 581, 10), (581 - 20) / 1122.53, 0.001);
    // A tall, narrow view: the width decides.
    EXPECT_NEAR(PageStrip::fitPage(11906, 16838, 96, 417, 3000, 10), (417 - 20) / 793.73, 0.001);
    EXPECT_DOUBLE_EQ(PageStrip::fitWidth(11906, 96, 5, 10), kMinZoom);
}

TEST(ViewGeometry, ZoomForEachMode)
{
    // The fit modes follow the viewport; the percentage does not.
    for (int width : {600, 1200}) {
        EXPECT_NEAR(PageStrip::zoomFor(ZoomMode::FitWidth, 1.5, 11906, 16838, 96, width, 500, 10),
                    (width - 20) / 793.73, 0.001);
        EXPECT_NEAR(PageStrip::zoomFor(ZoomMode::FitPage, 1.5, 11906, 16838, 96, width, 500, 10), (500 - 20) / 1122.53,
                    0.001);
        EXPECT_DOUBLE_EQ(PageStrip::zoomFor(ZoomMode::Percent, 1.5, 11906, 16838, 96, width, 500, 10), 1.5);
    }
    EXPECT_DOUBLE_EQ(PageStrip::zoomFor(ZoomMode::Percent, 50.0, 11906, 16838, 96, 600, 500, 10), kMaxZoom);
}

TEST(ViewGeometry, AZoomChangeKeepsThePageAtTheTop)
{
    // The position is read at one zoom and applied at another, through the
    // whole-pixel scroll value a scroll bar holds.
    struct Case {
        double from, to;
        int page;
        double into;  // how far into the page, as a fraction of page and gap
    };
    const Case cases[] = {
        {1.0, 0.3, 2, 0.0},   // whole page from page 3: still page 3 (once page 2)
        {0.3, 1.0, 2, 0.0},   // and back
        {1.0, 2.0, 4, 0.5},   // mid-page stays mid-page
        {2.0, 0.25, 9, 0.9},  // the last page, near its end
        {0.5, 0.5, 0, 0.0},
    };
    for (const auto& c : cases) {
        const PageStrip before(11906, 16838, 96, c.from);
        const PageStrip after(11906, 16838, 96, c.to);
        const int scroll = static_cast<int>(std::floor(before.scrollFor({c.page, c.into})));
        const StripPosition at = before.positionAt(scroll, 10);
        EXPECT_EQ(at.page, c.page) << c.from << " -> " << c.to;
        EXPECT_NEAR(at.fraction, c.into, 0.002);
        const int newScroll = static_cast<int>(std::floor(after.scrollFor(at)));
        EXPECT_EQ(after.pageInView(newScroll, 10), c.page) << c.from << " -> " << c.to;
    }
}

TEST(ViewGeometry, EveryPageCanStandAtTheTop)
{
    // Three pages at 25 % in a tall view: without room below, the last
    // page could never be the current one.
    const PageStrip s(11906, 16838, 96, 0.25, 12);
    const int view = 2000;
    const int max = s.scrollMaximum(3, view);
    EXPECT_GE(max, static_cast<int>(std::floor(s.scrollTopOf(2))));
    EXPECT_EQ(s.pageInView(max, 3), 2);
    for (int page = 0; page < 3; ++page)
        EXPECT_EQ(s.pageInView(std::floor(s.scrollTopOf(page)), 3), page);
    // A long strip in a small view ends where the strip ends.
    const PageStrip big(11906, 16838, 96, 1.0, 12);
    EXPECT_EQ(big.scrollMaximum(3, 500), static_cast<int>(std::ceil(big.stripHeight(3) - 500)));
    EXPECT_EQ(big.scrollMaximum(1, 5000), 0);
    EXPECT_EQ(big.scrollMaximum(0, 500), 0);
}

TEST(ViewGeometry, TypedZoomPercentages)
{
    struct Case {
        const char* text;
        std::optional<int> percent;
    };
    const Case cases[] = {
        {"150", 150},
        {"150%", 150},
        {" 75 % ", 75},
        {"１５０％", 150},
        {"800", 800},
        {"10", 10},
        {"5", std::nullopt},
        {"801", std::nullopt},
        {"", std::nullopt},
        {"%", std::nullopt},
        {"abc", std::nullopt},
        {"1.5", std::nullopt},
        {"-100", std::nullopt},
        {"100%%", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseZoomPercent(c.text), c.percent) << c.text;
}

TEST(ViewGeometry, InitialWindowStateFromTheDefinitionsSetting)
{
    EXPECT_EQ(initialWindowState(0), InitialWindowState::Normal);
    EXPECT_EQ(initialWindowState(1), InitialWindowState::Minimised);
    EXPECT_EQ(initialWindowState(2), InitialWindowState::Maximised);
    EXPECT_EQ(initialWindowState(3), InitialWindowState::Normal);
    EXPECT_EQ(initialWindowState(-1), InitialWindowState::Normal);
}

TEST(ViewGeometry, TwipsToPixels)
{
    EXPECT_EQ(twipsToPixels(1440, 96), 96);
    EXPECT_EQ(twipsToPixels(1092, 96), 73);  // 72.8
    EXPECT_EQ(twipsToPixels(9108, 144), 911);
}

}  // namespace
}  // namespace porutomu::reports
