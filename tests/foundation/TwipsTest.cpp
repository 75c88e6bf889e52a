// The one conversion of twips to pixels every form uses.
#include "platform/qt/Twips.h"

#include <gtest/gtest.h>

namespace pandrel {
namespace {

struct Case {
    double twips;
    int dpi;
    int pixels;
};

TEST(Twips, NearestPixelWithHalvesAwayFromZero)
{
    const Case cases[] = {
        {15, 96, 1},
        {15000, 96, 1000},
        {15000, 120, 1250},
        {7, 96, 0},
        {8, 96, 1},
        {-80, 96, -5},
        {-8, 96, -1},
        {5, 144, 1},
        {-5, 144, -1},
        {2680, 96, 179},
        {3645, 96, 243},
        {870, 96, 58},
        {0, 96, 0},
        // A resolution that cannot be read counts as 96.
        {1000, 0, 67},
        {1000, -1, 67},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Twips::toPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
}

TEST(Twips, TwipsPerPixel)
{
    EXPECT_DOUBLE_EQ(Twips::perPixel(96), 15.0);
    EXPECT_DOUBLE_EQ(Twips::perPixel(120), 12.0);
    EXPECT_DOUBLE_EQ(Twips::perPixel(0), 15.0);
}

} // namespace
} // namespace pandrel
