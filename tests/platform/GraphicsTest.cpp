// The drawing primitives on an offscreen surface, checked by the colours of single pixels.
#include "platform/Graphics.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using Pixel = CImageSurface::Pixel;

// Allows one unit of rounding in each colour channel and requires the pixel to be fully opaque.
void ExpectColour(const Pixel& pixel, int r, int g, int b)
{
    EXPECT_NEAR(r, pixel.r, 1);
    EXPECT_NEAR(g, pixel.g, 1);
    EXPECT_NEAR(b, pixel.b, 1);
    EXPECT_EQ(255, pixel.a);
}

// Runs each drawing test at device scale 1.0 and at 2.0. The surface and the context get the same
// scale, and pixels are still addressed in view coordinates, so the same checks hold at both
// scales.
class Drawing : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override { AppCreateDefaultColoursDesigner(); }
};

TEST_P(Drawing, FillRectPaintsBackgroundThenColour)
{
    // The rectangle has left 10, top 5, width 20 and height 10, so it covers x 10 to 29 and y 5 to
    // 14. The checks probe two inside corners and one pixel past the right, left and bottom edges.
    CImageSurface surface(40, 30, GetParam());
    ASSERT_TRUE(surface.IsValid());
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 40, 30}, nullptr, GetParam());
    KRL::FillRect(&context, ccGuideSelected, ccNoBackground, CViewRect{10, 5, 20, 10});
    ExpectColour(surface.GetPixel(10, 5), 37, 95, 168);
    ExpectColour(surface.GetPixel(29, 14), 37, 95, 168);
    EXPECT_EQ(0, surface.GetPixel(30, 14).a);
    EXPECT_EQ(0, surface.GetPixel(9, 5).a);
    EXPECT_EQ(0, surface.GetPixel(10, 15).a);

    // A colour without an entry sets no colour: only the background shows.
    KRL::FillRect(&context, ccDubSelected1, ccDubSelected, CViewRect{0, 20, 10, 10});
    // ccDubSelected paints as 255, 204, 51; its green of 0.8 times 255 gives the 204.
    ExpectColour(surface.GetPixel(5, 25), 255, 204, 51);
}

TEST_P(Drawing, VerticalLinesCoverWholePixels)
{
    CImageSurface surface(20, 20, GetParam());
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 20, 20}, nullptr, GetParam());
    // A vertical line from y 3 to y 10 at x 5 must cover both end pixels and only column 5. Pixel
    // (5, 11) and the neighbours at x 4 and 6 must stay transparent.
    KRL::StrokeLine(&context, ccSettingsColor, 5, 3, 5, 10);
    ExpectColour(surface.GetPixel(5, 3), 255, 255, 255);
    ExpectColour(surface.GetPixel(5, 10), 255, 255, 255);
    EXPECT_EQ(0, surface.GetPixel(5, 11).a);
    EXPECT_EQ(0, surface.GetPixel(4, 6).a);
    EXPECT_EQ(0, surface.GetPixel(6, 6).a);
}

TEST_P(Drawing, TextIsDrawnInItsColourWithinItsRectangle)
{
    CImageSurface surface(120, 20, GetParam());
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 120, 20}, nullptr, GetParam());
    KRL::FillRect(&context, ccSettingsTextBackground, ccNoBackground, CViewRect{0, 0, 120, 20});
    KRL::CFont font("Arial", 9);
    KRL::DrawText(&context, "Normal Flexibility", ccSettingsColor, font, KRL::taLeft,
                  CViewRect{0, 0, 60, 20});
    // Counts the bright pixels and weights each one right of x 60 by 1000. A single stray pixel
    // beyond the text rectangle then pushes the total past the upper limit, while more than 20
    // bright pixels inside show that text was drawn.
    int nBright = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 120; ++x)
            if (surface.GetPixel(x, y).r > 128)
                nBright += x < 60 ? 1 : 1000;
    EXPECT_GT(nBright, 20);
    EXPECT_LT(nBright, 1000) << "text was drawn outside its rectangle";
}

INSTANTIATE_TEST_SUITE_P(Scales, Drawing, ::testing::Values(1.0, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             // Test names must be identifiers, so each scale maps to a fixed name
                             // instead of the printed double.
                             return info.param == 1.0 ? std::string("Scale1")
                                                      : std::string("Scale2");
                         });

TEST(Text, WidthsFollowTheFontAndAreWholePixels)
{
    KRL::CFont small("Tahoma", 9);
    KRL::CFont large("Tahoma", 18);
    // Measured with a null context. Doubling the point size should roughly double the width, and
    // the tolerance of 3 allows for widths rounded to whole pixels.
    const int nSmall = KRL::CalcTextWidth(nullptr, small, "+10.0");
    const int nLarge = KRL::CalcTextWidth(nullptr, large, "+10.0");
    EXPECT_GT(nSmall, 10);
    EXPECT_NEAR(2 * nSmall, nLarge, 3);
    EXPECT_EQ(0, KRL::CalcTextWidth(nullptr, small, ""));
    EXPECT_GT(small.GetHeight(), 8.0);
    EXPECT_LT(small.GetHeight(), 14.0);
}

TEST(ImageSurface, WritesAPngAndLeavesNothingOnFailure)
{
    CTestTempDir dir;
    CImageSurface surface(8, 8);
    const std::string strPath = dir.Path() + "/out.png";
    // WritePng returns 0 on success and a nonzero value on failure.
    EXPECT_EQ(0, surface.WritePng(strPath));
    EXPECT_TRUE(std::filesystem::exists(strPath));
    const std::string strBad = dir.Path() + "/missing/out.png";
    EXPECT_NE(0, surface.WritePng(strBad));
    // A write into a folder that does not exist must fail and must not leave a .part file behind.
    EXPECT_FALSE(std::filesystem::exists(strBad + ".part"));
}

TEST(Image, AMissingImageDrawsNothing)
{
    // With the image folder pointing nowhere, Load fails and Draw must leave every pixel
    // transparent.
    KRL::SetImageFolder("/nonexistent");
    KRL::CImage image("AlignNormal");
    EXPECT_FALSE(image.Load());
    CImageSurface surface(10, 10);
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 10, 10}, nullptr);
    image.Draw(&context, CViewRect{0, 0, 10, 10});
    EXPECT_EQ(0, surface.GetPixel(5, 5).a);
    // The image folder is global, so it is cleared here to keep later tests unaffected.
    KRL::SetImageFolder("");
}

TEST(Image, LoadsByNameAndPrefersTheDoubleSizeAtScale2)
{
    CTestTempDir dir;
    {
        CImageSurface one(4, 4), two(8, 8);
        AppCreateDefaultColoursDesigner();
        CUpdateContext c1(one.GetCairo(), CViewRect{0, 0, 4, 4}, nullptr);
        CUpdateContext c2(two.GetCairo(), CViewRect{0, 0, 8, 8}, nullptr);
        KRL::FillRect(&c1, ccGuideSelected, ccNoBackground, CViewRect{0, 0, 4, 4});
        KRL::FillRect(&c2, ccDubSelected, ccNoBackground, CViewRect{0, 0, 8, 8});
        ASSERT_EQ(0, one.WritePng(dir.Path() + "/Face.png"));
        ASSERT_EQ(0, two.WritePng(dir.Path() + "/Face@2x.png"));
    }
    KRL::SetImageFolder(dir.Path());
    KRL::CImage image("Face");
    for (double dScale : {1.0, 2.0}) {
        CImageSurface surface(10, 10, dScale);
        CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 10, 10}, nullptr, dScale);
        image.Draw(&context, CViewRect{2, 2, 4, 4});
        const Pixel pixel = surface.GetPixel(3, 3);
        if (dScale == 1.0)
            ExpectColour(pixel, 37, 95, 168);
        else
            ExpectColour(pixel, 255, 204, 51);
        EXPECT_EQ(0, surface.GetPixel(7, 7).a);
    }
    KRL::SetImageFolder("");
}

} // namespace

namespace {

TEST(Gradient, RunsInItsDirectionAndFlips)
{
    AppCreateDefaultColoursDesigner();
    const CComponentCode code(7, 1);
    // Adds a gradient from red to blue under code (7, 1) to the global palette. Each case then
    // fills a 100x20 rectangle with it in one direction.
    auto pGradient = std::make_unique<CGradientFill>(code, "test", 0, 0, 0, 1, true);
    pGradient->AddStop(0.0, CRGBA{1, 0, 0, 1});
    pGradient->AddStop(1.0, CRGBA{0, 0, 1, 1});
    gAppColours.Add(std::move(pGradient));
    struct Case {
        int nDirection;
        bool bFlipped;
        double dX0, dY0; // where red should be strongest
        double dX1, dY1; // where blue should be
    };
    // Right-to-left puts red on the right, and a flipped left-to-right gives the same result.
    // Direction 0 runs vertically, with red near the bottom at y 18 and blue near the top at y 1.
    const Case cases[] = {{KRL::gdLeftToRight, false, 1, 10, 98, 10},
                          {KRL::gdRightToLeft, false, 98, 10, 1, 10},
                          {KRL::gdLeftToRight, true, 98, 10, 1, 10},
                          {0, false, 50, 18, 50, 1}};
    for (const Case& c : cases) {
        CImageSurface surface(100, 20);
        CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 100, 20}, nullptr);
        KRL::FillRect(&context, code, ccNoBackground, CViewRect{0, 0, 100, 20}, c.nDirection,
                      c.bFlipped);
        EXPECT_GT(surface.GetPixel(c.dX0, c.dY0).r, 200) << c.nDirection << c.bFlipped;
        EXPECT_GT(surface.GetPixel(c.dX1, c.dY1).b, 200) << c.nDirection << c.bFlipped;
    }
    // Rebuilds the default palette so the added gradient entry does not stay in gAppColours for
    // other tests.
    AppCreateDefaultColoursDesigner();
}

} // namespace
