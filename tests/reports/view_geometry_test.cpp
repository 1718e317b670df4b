// The page strip's arithmetic: zoom steps, fitting, which page is in view.
#include <gtest/gtest.h>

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

TEST(ViewGeometry, TwipsToPixels)
{
    EXPECT_EQ(twipsToPixels(1440, 96), 96);
    EXPECT_EQ(twipsToPixels(1092, 96), 73);  // 72.8
    EXPECT_EQ(twipsToPixels(9108, 144), 911);
}

}  // namespace
}  // namespace porutomu::reports
