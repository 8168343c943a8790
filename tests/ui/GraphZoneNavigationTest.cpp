// The graph zone laid out as in the main view: zoom steps, the scroll model, whole-pixel
// trace starts, edge and body drags, and a drawing checked by pixel probes.
#include "ui/GraphZone.h"

#include "platform/Graphics.h"
#include "platform/UpdateContext.h"

#include <gtest/gtest.h>

namespace {

// Builds a region from its start and length and a selection, all in frames. Only the four fields
// that these tests read are set.
MAudioRegion Region(double dStart, double dLength, double dSelectionStart, double dSelectionEnd)
{
    MAudioRegion region;
    region.m_dStart = dStart;
    region.m_dLength = dLength;
    region.m_dSelectionStart = dSelectionStart;
    region.m_dSelectionEnd = dSelectionEnd;
    return region;
}

// The zone as the main view lays it out (plot x 84..568, upper panel y 22..92, lower
// 96..166), with test traces of 100 frames per second.
class LaidOutZone : public ::testing::Test {
protected:
    // With these margins the rect at x 32, 552 wide, gives a plot from 84 to 568, that is 484
    // pixels. At 100 frames per second, index 4 makes z, the frames per pixel, 100/484, and the
    // expected values below are built on that z.
    void SetUp() override
    {
        m_zone.SetMargins(22, 52, 44, 16);
        m_zone.Resize(nullptr, CViewRect{32, 0, 552, 210});
        m_zone.SetSampleRate(100, 1.0);
        m_zone.SetTimeRange(nullptr, 4); // 1 s over 484 pixels
        const MAudioRegion guide = Region(0, 300, 50, 250);
        const MAudioRegion dub = Region(0, 400, 20, 380);
        m_zone.AddWaveform(nullptr, gtGuide, &guide, nullptr, 1, false, false);
        m_zone.AddWaveform(nullptr, gtDub, &dub, nullptr, 1, false, false);
        // This runs after both traces are added, so that the scroll model covers the extent of
        // both.
        m_zone.AdjustScroll(nullptr);
    }
    // Presses and releases at the same point with no move in between, which is enough to work a
    // button.
    void Click(double dX, double dY)
    {
        const char* pTip = nullptr;
        m_zone.LeftButtonDown(&m_context, 0, dX, dY, &pTip);
        m_zone.LeftButtonUp(&m_context, 0, dX, dY);
    }
    double CentreX(const CViewRect& rect) { return rect.m_dLeft + rect.m_dWidth / 2; }
    double CentreY(const CViewRect& rect) { return rect.m_dTop + rect.m_dHeight / 2; }
    CGraphZone m_zone;
    CUpdateContext m_context;
};

// Time-range indexes run from 0 to 10. Plus steps toward 0 and minus steps toward 10, and each
// holds at its end. At index 10 the view shows 100 s, so z = 10000/484.
TEST_F(LaidOutZone, ZoomControlsStepAndStopAtTheEnds)
{
    const CViewRect plus = m_zone.GetZoomPlusRect();
    const CViewRect minus = m_zone.GetZoomMinusRect();
    m_zone.SetTimeRange(nullptr, 1);
    // Pressing 3 pixels inside the edge of each control keeps the click within it.
    Click(plus.m_dLeft + 3, CentreY(plus));
    EXPECT_EQ(0, m_zone.GetTimeRange());
    Click(plus.m_dLeft + 3, CentreY(plus));
    EXPECT_EQ(0, m_zone.GetTimeRange()) << "zooming in at 0 does nothing";
    m_zone.SetTimeRange(nullptr, 10);
    Click(minus.Right() - 3, CentreY(minus));
    EXPECT_EQ(10, m_zone.GetTimeRange()) << "zooming out at 10 does nothing";
    EXPECT_DOUBLE_EQ(100.0 * 100 / 484, m_zone.GetZoom());
}

TEST_F(LaidOutZone, AnExtentShorterThanTheSpanHasOneScrollPosition)
{
    // At index 7 the view shows 1000 frames, which is more than the extent holds, so there is a
    // single scroll position and the trace start stays at 0.
    m_zone.SetTimeRange(nullptr, 7); // 10 s: more than the 6 s extent
    EXPECT_EQ(1.0, m_zone.GetScrollPositions());
    EXPECT_EQ(0.0, m_zone.GetScrollPosition());
    EXPECT_EQ(0.0, m_zone.GetTraceStart());

    m_zone.SetTimeRange(nullptr, 4); // 1 s: the extent is 0..500 frames
    const double z = m_zone.GetZoom();
    // At index 4 the view shows 100 frames, leaving 500 - 100 = 400 frames to scroll through,
    // counted in pixels: 400 / z = 1936 positions.
    EXPECT_DOUBLE_EQ(std::max(1.0, (500.0 - 100.0) / z), m_zone.GetScrollPositions());
    m_zone.Scroll(nullptr, m_zone.GetScrollPositions());
    // Since trace starts are whole pixels, the last position lands within one pixel of frame 400
    // and never past it. TraceToScroll maps 400 back to the last position and a negative start to
    // 0.
    EXPECT_NEAR(400.0, m_zone.GetTraceStart(), z);
    EXPECT_LE(m_zone.GetTraceStart(), 400.0);
    EXPECT_EQ(m_zone.GetScrollPositions(), m_zone.TraceToScroll(400.0));
    EXPECT_EQ(0.0, m_zone.TraceToScroll(-50.0));
}

TEST_F(LaidOutZone, TheTraceStartMovesByWholePixels)
{
    const double z = m_zone.GetZoom();
    m_zone.SetTraceStart(0.0);
    // A start of 10.5 pixels' worth of frames is floored to 10 pixels, and the view is invalidated
    // through the context. A negative start is held at 0, even when no context is given.
    m_zone.TraceStart(&m_context, 10.5 * z);
    EXPECT_DOUBLE_EQ(10.0 * z, m_zone.GetTraceStart()) << "between two pixels: the lower";
    EXPECT_GT(m_context.GetInvalidationCount(), 0);
    m_zone.TraceStart(nullptr, -5.0 * z);
    EXPECT_DOUBLE_EQ(0.0, m_zone.GetTraceStart()) << "not below 0";
}

// A case gives the test's name suffix, an offset in pixels from the edge and the drag mode that is
// expected.
struct EdgeCase {
    const char* pName;
    double dOffset; // pixels from the Guide's left selection edge
    int nMode;
};

class EdgeGrab : public LaidOutZone, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeGrab, StartsWithinTwoPixelsOfAnEdge)
{
    // y 50 lies in the upper Guide panel (22..92). A press within 2 pixels of the edge grabs it,
    // and one 3 pixels away starts no drag.
    const double dEdge = m_zone.GetSelectionEdgePixel(gtGuide, true);
    const char* pTip = nullptr;
    m_zone.LeftButtonDown(&m_context, 0, dEdge + GetParam().dOffset, 50, &pTip);
    EXPECT_EQ(GetParam().nMode, m_zone.GetDragMode());
    m_zone.LeftButtonUp(&m_context, 0, dEdge + GetParam().dOffset, 50);
}

// Names each instance after its pName.
INSTANTIATE_TEST_SUITE_P(
    Offsets, EdgeGrab,
    ::testing::Values(EdgeCase{"On", 0, gdGuideLeft}, EdgeCase{"TwoRight", 2, gdGuideLeft},
                      EdgeCase{"TwoLeft", -2, gdGuideLeft}, EdgeCase{"ThreeRight", 3, gdNone},
                      EdgeCase{"ThreeLeft", -3, gdNone}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.pName); });

// At index 7, z = 1000/484. Moving only shows the drag; the region changes on release, when the
// end becomes 250 + 20z, about 291.3 frames. Only the Guide's change flag is raised.
TEST_F(LaidOutZone, EdgeDragsMoveTheSelectionOnRelease)
{
    m_zone.SetTimeRange(nullptr, 7);
    const double z = m_zone.GetZoom();
    const double dEdge = m_zone.GetSelectionEdgePixel(gtGuide, false);
    const char* pTip = nullptr;
    ASSERT_TRUE(m_zone.LeftButtonDown(&m_context, 0, dEdge, 50, &pTip));
    EXPECT_EQ(gdGuideRight, m_zone.GetDragMode());
    m_zone.MouseMove(&m_context, 0, dEdge + 20, 50);
    MAudioRegion region;
    ASSERT_TRUE(m_zone.GetWaveform(gtGuide, &region));
    EXPECT_EQ(250.0, region.m_dSelectionEnd) << "nothing moves before the release";
    m_zone.LeftButtonUp(&m_context, 0, dEdge + 20, 50);
    ASSERT_TRUE(m_zone.GetWaveform(gtGuide, &region));
    EXPECT_DOUBLE_EQ(250.0 + 20 * z, region.m_dSelectionEnd);
    EXPECT_TRUE(m_zone.GetChange(gtGuide));
    EXPECT_FALSE(m_zone.GetChange(gtDub));
}

TEST_F(LaidOutZone, ADubBodyDragMovesTheDubByWholePixels)
{
    const double z = m_zone.GetZoom();
    const char* pTip = nullptr;
    // Pressing 40 pixels inside the Dub's selection, at y 130 in the lower panel (96..166), hits
    // the body and not an edge.
    const double dX = m_zone.GetSelectionEdgePixel(gtDub, true) + 40;
    ASSERT_TRUE(m_zone.LeftButtonDown(&m_context, 0, dX, 130, &pTip));
    EXPECT_EQ(gdDubBody, m_zone.GetDragMode());
    // The 7.6-pixel move is floored to 7 pixels, so the Dub's start goes from 0 to 7z frames.
    m_zone.MouseMove(&m_context, 0, dX + 7.6, 130);
    m_zone.LeftButtonUp(&m_context, 0, dX + 7.6, 130);
    MAudioRegion region;
    ASSERT_TRUE(m_zone.GetWaveform(gtDub, &region));
    EXPECT_DOUBLE_EQ(7 * z, region.m_dStart);
    EXPECT_TRUE(m_zone.GetChange(gtDub));
}

TEST_F(LaidOutZone, LockedEditingOnlyGivesTheGuideEdgeItsHelpTip)
{
    // With editing locked, a press on the edge still returns true and gives a help tip, but no
    // drag begins.
    m_zone.SetEditingLocked(true);
    const char* pTip = nullptr;
    EXPECT_TRUE(m_zone.LeftButtonDown(&m_context, 0, m_zone.GetSelectionEdgePixel(gtGuide, true),
                                      50, &pTip));
    EXPECT_STREQ("HelpTip412", pTip);
    EXPECT_EQ(gdNone, m_zone.GetDragMode());
}

TEST_F(LaidOutZone, TheGuideAndDubButtonsChooseThePanel)
{
    // GetSelectedPanel is true for the Guide panel and false for the Dub panel.
    Click(CentreX(m_zone.GetDubButtonRect()), CentreY(m_zone.GetDubButtonRect()));
    EXPECT_FALSE(m_zone.GetSelectedPanel());
    Click(CentreX(m_zone.GetGuideButtonRect()), CentreY(m_zone.GetGuideButtonRect()));
    EXPECT_TRUE(m_zone.GetSelectedPanel());
}

TEST_F(LaidOutZone, DrawsTracesInTheirColoursInsideAndOutsideTheSelection)
{
    // Default colours and an empty image folder are set up before the zone draws on a 620 by 220
    // image surface.
    AppCreateDefaultColoursDesigner();
    KRL::SetImageFolder("");
    m_zone.SetYScale(nullptr, 100, 100);
    CImageSurface surface(620, 220);
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 620, 220}, nullptr);
    m_zone.Update(&context);
    // Scans rows y0 up to, but not including, y1 at column x for an exact RGB match.
    auto columnHas = [&](double x, double y0, double y1, uint8_t r, uint8_t g, uint8_t b) {
        for (double y = y0; y < y1; ++y) {
            const CImageSurface::Pixel p = surface.GetPixel(x, y);
            if (p.r == r && p.g == g && p.b == b)
                return true;
        }
        return false;
    };
    const double dGuideStart = m_zone.GetSelectionEdgePixel(gtGuide, true);
    const double dGuideEnd = m_zone.GetSelectionEdgePixel(gtGuide, false);
    // Test traces are a tone: some column in each stretch reaches above the baseline.
    bool bSelected = false, bUnselected = false;
    // Staying 2 pixels inside each selection edge keeps the edge line out of the probe. The
    // unselected scan starts just right of the plot's left edge at 84.
    for (double x = dGuideStart + 2; x < dGuideEnd - 2; ++x)
        bSelected |= columnHas(x, 23, 91, 37, 95, 168);
    for (double x = 85; x < dGuideStart - 1; ++x)
        bUnselected |= columnHas(x, 23, 91, 127, 127, 127);
    EXPECT_TRUE(bSelected) << "Guide colour inside the selection";
    EXPECT_TRUE(bUnselected) << "unselected colour before it";
    EXPECT_TRUE(columnHas(dGuideStart, 23, 91, 79, 79, 79)) << "selection edge";
    const CImageSurface::Pixel background = surface.GetPixel(560, 40);
    EXPECT_EQ(0, background.r + background.g + background.b) << "graph background";
    bool bDub = false;
    // The Dub selection starts at frame 20, about 84 + 20 × 4.84 ≈ 181 pixels, so x 150..300
    // probes the lower panel rows 97..165 on both sides of that edge.
    for (double x = 150; x < 300; ++x)
        bDub |= columnHas(x, 97, 165, 255, 204, 51);
    EXPECT_TRUE(bDub) << "Dub colour in the lower panel";
}

} // namespace

namespace {

TEST_F(LaidOutZone, TimeLabelsAreSecondsFromTheLeftEdgeAndItsTimeCodeAtTheOrigin)
{
    m_zone.SetTimeRange(nullptr, 7);
    m_zone.SetFrameRate(nullptr, 25.0, false);
    // 372548 frames at 100 per second is 3725.48 s, that is 1 h 2 min 5 s plus 0.48 s. At 25 fps,
    // 0.48 s is 12 frames, so the origin reads 1:02:05:12, and 5e-6 s still counts as the origin.
    m_zone.SetTraceStart(100.0 * 3725 + 48); // 1 h 2 min 5.48 s
    EXPECT_EQ("1:02:05:12", m_zone.FormatTime(0.0));
    EXPECT_EQ("1:02:05:12", m_zone.FormatTime(5e-6));
    // Other labels show seconds relative to the origin, with one decimal at the 10 s span and two
    // at index 0.
    EXPECT_EQ("+2.0", m_zone.FormatTime(2.0));
    m_zone.SetTimeRange(nullptr, 0);
    EXPECT_EQ("+0.01", m_zone.FormatTime(0.01));
    // The axis is laid out from the current range: ticks of 0.01 s over 0.05 s.
    EXPECT_DOUBLE_EQ(0.05, m_zone.GetTopAxis().GetSpan());
    EXPECT_DOUBLE_EQ(0.01, m_zone.GetTopAxis().GetMajorStep());
}

TEST(GraphZoneScale, YScaleStepsStopAtTheEnds)
{
    // The static step moves by one and holds at 0 and at 5.
    EXPECT_EQ(0, CGraphZone::StepYScale(0, -1));
    EXPECT_EQ(1, CGraphZone::StepYScale(0, +1));
    EXPECT_EQ(5, CGraphZone::StepYScale(5, +1));
    EXPECT_EQ(4, CGraphZone::StepYScale(5, -1));
}

} // namespace

namespace {

TEST_F(LaidOutZone, APressOnATraceChoosesWhatToListenTo)
{
    // Before any press there is no play trace (-1) and the cursor is negative.
    EXPECT_EQ(-1, m_zone.GetPlayTrace());
    EXPECT_LT(m_zone.GetPlayCursor(), 0.0) << "no play cursor before listening";
    const double z = m_zone.GetZoom();
    const char* pTip = nullptr;
    // x 184 is 100 pixels into the plot and y 130 is in the Dub panel, so play starts on the Dub
    // at frame 100z.
    m_zone.LeftButtonDown(&m_context, 0, 84 + 100, 130, &pTip);
    m_zone.LeftButtonUp(&m_context, 0, 84 + 100, 130);
    EXPECT_EQ(gtDub, m_zone.GetPlayTrace());
    EXPECT_DOUBLE_EQ(100 * z, m_zone.GetPlayStartFrame());

    const MAudioRegion aligned = Region(50, 200, 0, 200);
    // This AddWaveform overload adds the aligned trace with data rate 1, first frame 0 and 200
    // frames.
    m_zone.AddWaveform(nullptr, nullptr, nullptr, &aligned, 1, nullptr, 0, 200);
    // Once an aligned trace exists, a press in the upper panel picks it, and Shift picks the Guide
    // instead.
    m_zone.LeftButtonDown(&m_context, 0, 84 + 30, 40, &pTip);
    m_zone.LeftButtonUp(&m_context, 0, 84 + 30, 40);
    EXPECT_EQ(gtAligned, m_zone.GetPlayTrace());
    m_zone.LeftButtonDown(&m_context, KRL::CEvent::kShift, 84 + 30, 40, &pTip);
    m_zone.LeftButtonUp(&m_context, KRL::CEvent::kShift, 84 + 30, 40);
    EXPECT_EQ(gtGuide, m_zone.GetPlayTrace()) << "Shift picks the Guide";
}

} // namespace
