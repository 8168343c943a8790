// The graph zone's state: traces and their regions, the data extent, where the view
// stands and what a finished drag does.
#include "ui/GraphZone.h"

#include "platform/UpdateContext.h"

#include <gtest/gtest.h>

namespace {

// Builds a region from its start and length and a selection, all in frames.
MAudioRegion Region(double dStart, double dLength, double dSelectionStart, double dSelectionEnd)
{
    MAudioRegion region;
    region.m_dStart = dStart;
    region.m_dLength = dLength;
    region.m_dSelectionStart = dSelectionStart;
    region.m_dSelectionEnd = dSelectionEnd;
    return region;
}

} // namespace

// A new zone has the Guide panel selected and the Guide and Dub flagged as changed. With no
// traces, GetWaveform returns false and leaves the caller's region as it was, so its start stays
// 1.
TEST(GraphZone, StartsWithTheGuideSelectedAndNoTraces)
{
    CGraphZone zone;
    EXPECT_TRUE(zone.GetSelectedPanel());
    EXPECT_TRUE(zone.GetChange(gtGuide));
    EXPECT_TRUE(zone.GetChange(gtDub));
    EXPECT_FALSE(zone.GetChange(gtAligned));
    EXPECT_EQ(kDefaultTimeRange, zone.GetTimeRange());
    EXPECT_EQ(1, zone.GetDataRate());
    for (GraphTrace nTrace : {gtGuide, gtDub, gtAligned}) {
        MAudioRegion region = Region(1, 2, 3, 4);
        EXPECT_FALSE(zone.HasTrace(nTrace));
        EXPECT_FALSE(zone.GetWaveform(nTrace, &region));
        EXPECT_EQ(1.0, region.m_dStart);
    }
}

TEST(GraphZone, TracesKeepTheirRegionsUntilDetached)
{
    CGraphZone zone;
    CUpdateContext context;
    const MAudioRegion guide = Region(100, 500, 20, 480);
    const MAudioRegion dub = Region(50, 300, 5, 290);
    // The flag after the data rate becomes the trace's change flag: false for the Guide, true for
    // the Dub. Adding a trace invalidates the view through the context.
    zone.AddWaveform(&context, gtGuide, &guide, nullptr, 1, false, false);
    zone.AddWaveform(&context, gtDub, &dub, nullptr, 1, true, false);
    EXPECT_GT(context.GetInvalidationCount(), 0);
    MAudioRegion read;
    ASSERT_TRUE(zone.GetWaveform(gtGuide, &read));
    EXPECT_EQ(480.0, read.m_dSelectionEnd);
    ASSERT_TRUE(zone.GetWaveform(gtDub, &read));
    EXPECT_EQ(50.0, read.m_dStart);
    EXPECT_FALSE(zone.GetChange(gtGuide));
    EXPECT_TRUE(zone.GetChange(gtDub));

    const MAudioRegion aligned = Region(120, 285, 0, 285);
    // This overload also records the aligned trace's first frame (5) and frame count (285), with
    // data rate 2.
    zone.AddWaveform(&context, nullptr, nullptr, &aligned, 2, nullptr, 5, 285);
    EXPECT_TRUE(zone.HasTrace(gtAligned));
    EXPECT_EQ(5, zone.GetAlignedFirst());
    EXPECT_EQ(285, zone.GetAlignedCount());
    // Detaching one trace leaves the others in place.
    zone.DetachAligned(&context);
    EXPECT_FALSE(zone.HasTrace(gtAligned));
    zone.DetachWaveform(gtDub);
    EXPECT_FALSE(zone.GetWaveform(gtDub, &read));
    EXPECT_TRUE(zone.HasTrace(gtGuide));
}

TEST(GraphZone, ExtentIsTheUnionWidenedByOneSecond)
{
    CGraphZone zone;
    zone.SetSampleRate(100, 1.0);
    // The extent runs from the earliest trace start less one second to the latest end plus one
    // second. At 100 per second, Guide 100..600 gives 0..700. Adding Dub 250..850 gives 0..950,
    // and dropping the Guide leaves 250 - 100 = 150.
    const MAudioRegion guide = Region(100, 500, 0, 500);
    const MAudioRegion dub = Region(250, 600, 0, 600);
    zone.AddWaveform(nullptr, gtGuide, &guide, nullptr, 1, true, false);
    EXPECT_DOUBLE_EQ(0.0, zone.GetExtentStart());
    EXPECT_DOUBLE_EQ(700.0, zone.GetExtentEnd());
    zone.AddWaveform(nullptr, gtDub, &dub, nullptr, 1, true, false);
    EXPECT_DOUBLE_EQ(0.0, zone.GetExtentStart());
    EXPECT_DOUBLE_EQ(950.0, zone.GetExtentEnd());
    zone.DetachWaveform(gtGuide);
    EXPECT_DOUBLE_EQ(150.0, zone.GetExtentStart());
}

TEST(GraphZone, RepositionShowsTheEarlierSelectionWithALittleLeadIn)
{
    CGraphZone zone;
    zone.SetSampleRate(100, 1.0);
    // Index 7 shows 10 seconds: 1000 frames, so the lead-in is 10 frames.
    const MAudioRegion guide = Region(100, 500, 20, 480);
    const MAudioRegion dub = Region(50, 300, 30, 290);
    zone.AddWaveform(nullptr, gtGuide, &guide, nullptr, 1, true, true);
    EXPECT_DOUBLE_EQ(110.0, zone.GetTraceStart());
    zone.AddWaveform(nullptr, gtDub, &dub, nullptr, 1, true, true);
    EXPECT_DOUBLE_EQ(70.0, zone.GetTraceStart());
    const MAudioRegion early = Region(2, 300, 0, 290);
    zone.AddWaveform(nullptr, gtDub, &early, nullptr, 1, true, true);
    EXPECT_DOUBLE_EQ(0.0, zone.GetTraceStart());
}

TEST(GraphZone, DragsMoveEdgesAndTracesWithinLimits)
{
    CGraphZone zone;
    zone.SetSampleRate(100, 1.0);
    // For the Dub at 150..450 with selection 10..290, moving the start by -25 would give -15,
    // which is held at 0. Moving the end by -40 gives 290 - 40 = 250.
    const MAudioRegion dub = Region(150, 300, 10, 290);
    zone.AddWaveform(nullptr, gtDub, &dub, nullptr, 1, false, false);
    MAudioRegion read;

    zone.MoveSelectionEdge(gtDub, true, -25.0);
    zone.GetWaveform(gtDub, &read);
    EXPECT_EQ(0.0, read.m_dSelectionStart);
    EXPECT_TRUE(zone.GetChange(gtDub));
    zone.MoveSelectionEdge(gtDub, false, -40.0);
    zone.GetWaveform(gtDub, &read);
    EXPECT_EQ(250.0, read.m_dSelectionEnd);

    // The extent is 50..550: the start stays inside it.
    zone.MoveTrace(gtDub, -1000.0);
    zone.GetWaveform(gtDub, &read);
    EXPECT_EQ(50.0, read.m_dStart);
    zone.MoveTrace(gtDub, 20.0);
    zone.GetWaveform(gtDub, &read);
    EXPECT_EQ(70.0, read.m_dStart);

    // A trace that is not shown cannot be dragged.
    zone.MoveTrace(gtGuide, 20.0);
    EXPECT_FALSE(zone.HasTrace(gtGuide));
}

TEST(GraphZone, TimeRangeStaysInItsTable)
{
    CGraphZone zone;
    struct Case {
        int nStart, nDelta, nExpected;
    };
    // Stepping by -1 from 0 or by +1 from 10 changes nothing, 7 - 3 gives 4 and 3 + 100 is held at
    // 10. Setting 250 is held at 10 too.
    const Case cases[] = {{0, -1, 0}, {10, 1, 10}, {7, -3, 4}, {3, 100, 10}};
    for (const Case& c : cases) {
        zone.SetTimeRange(nullptr, c.nStart);
        zone.StepTimeRange(nullptr, c.nDelta);
        EXPECT_EQ(c.nExpected, zone.GetTimeRange());
    }
    zone.SetTimeRange(nullptr, 250);
    EXPECT_EQ(10, zone.GetTimeRange());
    zone.SetSampleRate(100, 1.0);
    // At index 10 the view shows 100 s, which at 100 frames per second is 10000 frames.
    EXPECT_DOUBLE_EQ(10000.0, zone.GetVisibleSpan());
}
