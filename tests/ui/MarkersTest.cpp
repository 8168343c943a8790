/*
 * Checks the conversions between samples and pixels and the marker lists built on them. The scales
 * map samples to pixels and back; CProtectedAreaScale keeps samples unsigned, CPlayAreaScale keeps
 * them signed, and CWaypointScale also stops at 0. The area marker lists keep spans ordered by
 * start sample and answer queries about which span holds a sample or pixel. CWaypoints pairs a
 * Guide sample with a Dub sample in each waypoint, clips both to per-track limits, and converts to
 * and from COrvoWaypoints by adding or removing the low limits.
 */
#include "ui/Markers.h"

#include "align/orvo/OrvoWaypoints.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// 100 samples to 10 pixels, view starting at sample 1000, pixel origin 5.
CProtectedAreaScale ProtectedScale()
{
    // pixel = origin + (sample - view start) × 10 / 100, and any fraction is dropped: 1155 gives 5
    // + 15.5, which becomes 20.
    return CProtectedAreaScale(0.0, 1000.0, 5, 100.0, 10.0);
}

// Collects the sample start and end of every marker, so that a whole list can be checked in one
// expectation.
std::vector<std::pair<uint64_t, uint64_t>> Spans(const CProtectedAreaMarkers& list)
{
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.emplace_back(list.GetMarker(i).m_nStartSample, list.GetMarker(i).m_nEndSample);
    return out;
}

} // namespace

// Sample 0 lies 1000 samples left of the view, giving 5 - 100 = -95. Results beyond the 16-bit
// range stop at 32767, and at -32768 for the play scale below.
TEST(MarkerScales, PixelsAndSamples)
{
    CProtectedAreaScale scale = ProtectedScale();
    struct Case {
        uint64_t nSample;
        int nPixel;
    } cases[] = {
        {1000, 5}, {1100, 15}, {1155, 20}, {0, -95}, {100000000, 32767}, {UINT64_MAX, 32767},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nPixel, scale.ToPixel(c.nSample)) << c.nSample;
    // Going back, sample = 1000 + (pixel - 5) × 10: pixel 15 gives 1100. Pixel -500 would give
    // -4050, which the protected scale holds at 0, while the play scale keeps -4000 for pixel
    // -495.
    EXPECT_EQ(1100u, scale.ToSample(15));
    EXPECT_EQ(1003u, scale.ToSample(5) + 3);
    EXPECT_EQ(0u, scale.ToSample(-500)) << "left of zero: protected samples stop at 0";

    CPlayAreaScale play(0.0, 1000.0, 5, 100.0, 10.0);
    EXPECT_EQ(-4000, play.ToSample(-495)) << "play samples keep their sign";
    EXPECT_EQ(-32768, play.ToPixel(-100000000));

    // The sample offset moves samples right on screen.
    CPlayAreaScale shifted(50.0, 1000.0, 0, 100.0, 10.0);
    EXPECT_EQ(5, shifted.ToPixel(1000));
    EXPECT_EQ(1000, shifted.ToSample(5));

    CWaypointScale waypoint(0.0, 0.0, 0, 100.0, 10.0);
    EXPECT_EQ(0u, waypoint.ToSample(-20)) << "no wrap-around to huge samples";

    // Degenerate scales neither crash nor produce undefined conversions.
    CPlayAreaScale flat(0.0, 0.0, 7, 0.0, 0.0);
    EXPECT_EQ(7, flat.ToPixel(0));
    EXPECT_EQ(0, flat.ToSample(3));
    CPlayAreaScale noPixels(0.0, 0.0, 0, 100.0, 0.0);
    EXPECT_EQ(INT64_MAX, noPixels.ToSample(3));
}

// With limits 0..500, AddMarker(900, 100) is first put in order as 100..900, and then its end is
// clipped to 500. AddMarker returns the index where the marker lands, and the list stays sorted by
// start sample. Markers added without a scale get pixel 0.
TEST(AreaMarkers, AddKeepsOrderAndLimits)
{
    CProtectedAreaScale scale = ProtectedScale();
    CProtectedAreaMarkers list;
    list.SetLimits(0, 500);
    EXPECT_EQ(0, list.AddMarker(900, 100, &scale));
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{{100, 500}}), Spans(list));
    EXPECT_EQ(scale.ToPixel(100), list.GetMarker(0).m_nStartPixel);
    EXPECT_EQ(scale.ToPixel(500), list.GetMarker(0).m_nEndPixel);

    CProtectedAreaMarkers ordered;
    EXPECT_EQ(0, ordered.AddMarker(100, 200, nullptr));
    EXPECT_EQ(0, ordered.AddMarker(50, 80, nullptr));
    EXPECT_EQ(2, ordered.AddMarker(300, 400, nullptr));
    EXPECT_EQ(2, ordered.AddMarker(250, 260, nullptr));
    EXPECT_EQ(
        (std::vector<std::pair<uint64_t, uint64_t>>{{50, 80}, {100, 200}, {250, 260}, {300, 400}}),
        Spans(ordered));
    EXPECT_EQ(0, ordered.GetMarker(0).m_nStartPixel) << "no scale: pixel 0";
    // Touching and overlapping spans keep the order by start.
    EXPECT_EQ(1, ordered.AddMarker(80, 100, nullptr));
    EXPECT_EQ(2, ordered.AddMarker(90, 300, nullptr));
    EXPECT_EQ((std::vector<std::pair<uint64_t, uint64_t>>{
                  {50, 80}, {80, 100}, {90, 300}, {100, 200}, {250, 260}, {300, 400}}),
              Spans(ordered));

    // Indexes 17 and -1 are out of range and change nothing, so only one marker is removed.
    ordered.DeleteMarker(0);
    ordered.DeleteMarker(17);
    ordered.DeleteMarker(-1);
    EXPECT_EQ(5, ordered.GetCount());
    EXPECT_EQ(80u, ordered.GetMarker(0).m_nStartSample);
}

// A marker's end is exclusive, so sample 200 lies only in the second marker, and 300 and 500 lie
// in none. Where markers overlap, InMarkerSample reports the earlier one (160 gives 0) and
// InMarker by pixel reports the later one (160 gives 1). FirstMarker gives the first marker whose
// end lies past the position, or -1 after the last marker.
TEST(AreaMarkers, SampleAndPixelQueries)
{
    CProtectedAreaScale scale(0.0, 0.0, 0, 1.0, 1.0); // one sample per pixel
    CProtectedAreaMarkers list;
    list.AddMarker(100, 200, &scale);
    list.AddMarker(150, 300, &scale); // overlapping, not merged
    list.AddMarker(400, 500, &scale);

    struct Case {
        int nPosition;
        int nInSample, nInPixel, nFirst;
    } cases[] = {
        {99, -1, -1, 0},  {100, 0, 0, 0}, {160, 0, 1, 0},    {200, 1, 1, 1},
        {300, -1, -1, 2}, {450, 2, 2, 2}, {500, -1, -1, -1}, {0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.nInSample, list.InMarkerSample(static_cast<uint64_t>(c.nPosition)))
            << c.nPosition;
        EXPECT_EQ(c.nInPixel, list.InMarker(c.nPosition)) << c.nPosition;
        EXPECT_EQ(c.nFirst, list.FirstMarker(c.nPosition)) << c.nPosition;
    }
}

// With no markers the free stretch runs from 0 to 0x7FFFFFFF. Otherwise it is bounded by the end
// of the marker before and the start of the marker after. A pixel on a marker's end (200) belongs
// to the stretch that follows, and a pixel on a marker's start (400) belongs to the stretch before
// it.
TEST(AreaMarkers, WaypointLimitsFindTheFreeStretch)
{
    CProtectedAreaScale scale(0.0, 0.0, 0, 1.0, 1.0);
    CProtectedAreaMarkers list;
    int nLow = -1, nHigh = -1;
    list.GetWaypointLimits(50, &nLow, &nHigh);
    EXPECT_EQ(0, nLow);
    EXPECT_EQ(0x7FFFFFFF, nHigh);

    list.AddMarker(100, 200, &scale);
    list.AddMarker(400, 500, &scale);
    struct Case {
        int nPixel, nLow, nHigh;
    } cases[] = {
        {50, 0, 100}, {300, 200, 400}, {200, 200, 400}, {600, 500, 0x7FFFFFFF}, {400, 200, 400}};
    for (const Case& c : cases) {
        list.GetWaypointLimits(c.nPixel, &nLow, &nHigh);
        EXPECT_EQ(c.nLow, nLow) << c.nPixel;
        EXPECT_EQ(c.nHigh, nHigh) << c.nPixel;
    }
}

// Rescale fills in the pixels: sample 1000 gives pixel 5 and sample 2000 gives pixel 105. The !=
// operator compares samples, limits and marker count, but not pixels.
TEST(AreaMarkers, RescaleCopyAndCompare)
{
    CProtectedAreaMarkers list;
    list.SetLimits(0, 10000);
    list.AddMarker(1000, 2000, nullptr);
    CProtectedAreaScale scale = ProtectedScale();
    list.Rescale(&scale);
    EXPECT_EQ(5, list.GetMarker(0).m_nStartPixel);
    EXPECT_EQ(105, list.GetMarker(0).m_nEndPixel);

    CProtectedAreaMarkers copy;
    copy = list;
    EXPECT_FALSE(copy != list);
    copy.Rescale(nullptr);
    EXPECT_FALSE(copy != list) << "pixels are not compared";
    copy.GetMarker(0).SetSample(false, 2001, nullptr);
    EXPECT_TRUE(copy != list);
    copy = list;
    copy.SetLimits(0, 9999);
    EXPECT_TRUE(copy != list);
    copy = list;
    copy.AddMarker(5, 6, nullptr);
    EXPECT_TRUE(copy != list);

    CProtectedAreaMarker marker;
    // Pixel -300 gives 1000 + (-305) × 10 = -2050, which is held at sample 0 while the pixel stays
    // -300. Pixel 25 gives 1000 + 20 × 10 = 1200.
    marker.SetPixel(true, -300, &scale);
    EXPECT_EQ(0u, marker.m_nStartSample) << "a negative protected sample becomes 0";
    EXPECT_EQ(-300, marker.m_nStartPixel);
    marker.SetPixel(false, 25, &scale);
    EXPECT_EQ(1200u, marker.m_nEndSample);
}

// Play markers keep signed samples: (-50, -100) is stored as -100..-50. Clip holds values to the
// limits -10..10.
TEST(AreaMarkers, PlayAreasAreSigned)
{
    CPlayAreaMarkers list;
    EXPECT_EQ(0, list.AddMarker(-50, -100, nullptr));
    EXPECT_EQ(-100, list.GetMarker(0).m_nStartSample);
    EXPECT_EQ(0, list.InMarkerSample(-75));
    list.SetLimits(-10, 10);
    EXPECT_EQ(-10, list.Clip(-75));
    EXPECT_EQ(10, list.Clip(75));
}

namespace {

struct WaypointPair {
    uint64_t nGuide, nDub;
};

// Lists the Guide and Dub sample of each waypoint, in list order.
std::vector<WaypointPair> Pairs(const CWaypoints& list)
{
    std::vector<WaypointPair> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(
            {list.GetWaypointAt(i).GetSample(Guide), list.GetWaypointAt(i).GetSample(Dub)});
    return out;
}

void ExpectPairs(const std::vector<WaypointPair>& expected, const CWaypoints& list)
{
    std::vector<WaypointPair> got = Pairs(list);
    ASSERT_EQ(expected.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].nGuide, got[i].nGuide) << "waypoint " << i;
        EXPECT_EQ(expected[i].nDub, got[i].nDub) << "waypoint " << i;
    }
}

// m_nAlternate is 1 at even indexes and 0 at odd ones. It is checked after each change that shifts
// the indexes.
void ExpectAlternation(const CWaypoints& list)
{
    for (int i = 0; i < list.GetCount(); ++i)
        EXPECT_EQ(i % 2 == 0 ? 1 : 0, list.GetWaypointAt(i).m_nAlternate) << "waypoint " << i;
}

} // namespace

// A new waypoint copies its sample to the other track. That copy is clipped to the other track's
// limits and kept between the other-track samples of its neighbours. In the clamp list the Dub
// limit of 3000 turns 8000 into 3000, and the Guide 5000 waypoint then also gets Dub 3000.
TEST(WaypointList, OtherTrackStaysBetweenNeighbours)
{
    CWaypoints list;
    list.SetLimits(Guide, 0, 100000);
    list.SetLimits(Dub, 0, 100000);
    EXPECT_EQ(0, list.AddWaypoint(Dub, 1000, nullptr));
    EXPECT_EQ(1, list.AddWaypoint(Dub, 2000, nullptr));
    ExpectPairs({{1000, 1000}, {2000, 2000}}, list);
    // Guide 5000 lies after both Guide samples; its Dub sample is held at or above 2000.
    EXPECT_EQ(2, list.AddWaypoint(Guide, 5000, nullptr));
    ExpectPairs({{1000, 1000}, {2000, 2000}, {5000, 5000}}, list);

    CWaypoints between;
    between.AddWaypoint(Dub, 1000, nullptr);
    between.AddWaypoint(Dub, 2000, nullptr);
    // Move the second waypoint's Guide sample far right, then add a Guide waypoint between.
    between.DeleteWaypoint(1);
    between.AddWaypoint(Guide, 9000, nullptr);
    ExpectPairs({{1000, 1000}, {9000, 9000}}, between);
    EXPECT_EQ(1, between.AddWaypoint(Guide, 5000, nullptr));
    ExpectPairs({{1000, 1000}, {5000, 5000}, {9000, 9000}}, between);
    CWaypoints clamp;
    clamp.SetLimits(Dub, 0, 3000);
    clamp.AddWaypoint(Guide, 100, nullptr);
    clamp.AddWaypoint(Guide, 8000, nullptr);
    ExpectPairs({{100, 100}, {8000, 3000}}, clamp);
    EXPECT_EQ(1, clamp.AddWaypoint(Guide, 5000, nullptr));
    ExpectPairs({{100, 100}, {5000, 3000}, {8000, 3000}}, clamp);
    ExpectAlternation(clamp);
}

// The Dub copy of Guide 5000 would be 5000, but it is held down to the Dub sample 2000 of the next
// waypoint. This happens even though the limit has been widened by then.
TEST(WaypointList, ExampleBetweenDubThousandAndTwoThousand)
{
    // Waypoints at (Guide 1000, Dub 1000) and (Guide 9000, Dub 2000); a Guide waypoint at
    // 5000 between them gets Dub 2000.
    CWaypoints list;
    list.SetLimits(Dub, 0, 2000);
    list.AddWaypoint(Guide, 1000, nullptr);
    list.AddWaypoint(Guide, 9000, nullptr);
    ExpectPairs({{1000, 1000}, {9000, 2000}}, list);
    list.SetLimits(Dub, 0, 100000);
    EXPECT_EQ(1, list.AddWaypoint(Guide, 5000, nullptr));
    EXPECT_EQ(2000u, list.GetWaypointAt(1).GetSample(Dub));
}

// Guide 50 is raised to 100, and its Dub copy of 100 is raised to 300. Dub 1000 is lowered to 400,
// and its Guide copy is lowered to 200.
TEST(WaypointList, TrackLimitsClipTheSample)
{
    CWaypoints list;
    list.SetLimits(Guide, 100, 200);
    list.SetLimits(Dub, 300, 400);
    list.AddWaypoint(Guide, 50, nullptr);
    ExpectPairs({{100, 300}}, list);
    list.AddWaypoint(Dub, 1000, nullptr);
    ExpectPairs({{100, 300}, {200, 400}}, list);
    EXPECT_EQ(150u, list.Clip(Guide, 150));
}

TEST(WaypointList, DeleteRenumbersAlternation)
{
    CWaypoints list;
    for (uint64_t s : {10u, 20u, 30u, 40u})
        list.AddWaypoint(Guide, s, nullptr);
    ExpectAlternation(list);
    list.DeleteWaypoint(1);
    ExpectPairs({{10, 10}, {30, 30}, {40, 40}}, list);
    ExpectAlternation(list);
    // Index 3 is past the end of a three-waypoint list, so nothing is deleted.
    list.DeleteWaypoint(3);
    EXPECT_EQ(3, list.GetCount());
}

// The Guide scale is 10 samples per pixel with origin 0, so sample 100 gives pixel 10. The Dub
// scale is 10 samples per 2 pixels with origin 100, so sample 100 gives 120 and sample 300 gives
// 160.
TEST(WaypointList, PixelsScalesAndNextWaypoint)
{
    CWaypointScales scales;
    CWaypointScale guide(0.0, 0.0, 0, 10.0, 1.0);
    CWaypointScale dub(0.0, 0.0, 100, 10.0, 2.0);
    scales.SetTrack(Guide, &guide);
    scales.SetTrack(Dub, &dub);
    CWaypoints list;
    list.AddWaypoint(Guide, 100, &scales);
    list.AddWaypoint(Guide, 300, &scales);
    EXPECT_EQ(10, list.GetWaypointAt(0).GetPixel(Guide));
    EXPECT_EQ(120, list.GetWaypointAt(0).GetPixel(Dub));

    // GetWaypoint returns the first waypoint whose pixel on that track lies past the given pixel,
    // and puts that pixel in nNext. When no waypoint does, it returns -1 and 0x7FFFFFFF. Pixel 10
    // gives index 1, because waypoint 0 sits exactly at 10.
    int nNext = 0;
    EXPECT_EQ(0, list.GetWaypoint(Guide, 5, &nNext));
    EXPECT_EQ(10, nNext);
    EXPECT_EQ(1, list.GetWaypoint(Guide, 10, &nNext));
    EXPECT_EQ(30, nNext);
    EXPECT_EQ(-1, list.GetWaypoint(Guide, 30, &nNext));
    EXPECT_EQ(0x7FFFFFFF, nNext);
    EXPECT_EQ(1, list.GetWaypoint(Dub, 121, &nNext));
    EXPECT_EQ(160, nNext);

    list.Rescale(nullptr);
    EXPECT_EQ(0, list.GetWaypointAt(1).GetPixel(Dub));
    list.Rescale(&scales);
    EXPECT_EQ(160, list.GetWaypointAt(1).GetPixel(Dub));

    // Dub pixel 150 gives (150 - 100) / 2 × 10 = 250. With no scales the sample stays 0 and only
    // the pixel, 7, is kept.
    CWaypoint point;
    point.SetPixel(Dub, 150, &scales);
    EXPECT_EQ(250u, point.GetSample(Dub));
    point.SetPixel(Guide, 7, nullptr);
    EXPECT_EQ(0u, point.GetSample(Guide));
    EXPECT_EQ(7, point.GetPixel(Guide));
}

// Dub 4000 gives a Guide copy of 4000, which is clipped to 1000. Swap exchanges the two tracks in
// every waypoint and also swaps the track limits, so swapping twice gives back an equal list.
TEST(WaypointList, SwapExchangesTracksAndLimits)
{
    CWaypoints list;
    list.SetLimits(Guide, 0, 1000);
    list.SetLimits(Dub, 0, 5000);
    list.AddWaypoint(Guide, 800, nullptr);
    list.AddWaypoint(Dub, 4000, nullptr);
    ExpectPairs({{800, 800}, {1000, 4000}}, list);
    CWaypoints before;
    before = list;
    list.Swap();
    ExpectPairs({{800, 800}, {4000, 1000}}, list);
    EXPECT_EQ(5000u, list.GetHigh(Guide));
    EXPECT_TRUE(list != before);
    list.Swap();
    EXPECT_FALSE(list != before);
}

// The Dub waypoints at 100 and 150 lie inside the area 100..200 and are removed. The one at 200
// lies on the area's exclusive end and stays. The waypoints left are then renumbered.
TEST(WaypointList, RemoveWaypointsInProtectedAreas)
{
    CProtectedAreaMarkers areas;
    areas.AddMarker(100, 200, nullptr);
    CWaypoints list;
    for (uint64_t s : {50u, 100u, 150u, 200u, 250u})
        list.AddWaypoint(Dub, s, nullptr);
    list.RemoveFromProtectedBlocks(&areas);
    ExpectPairs({{50, 50}, {200, 200}, {250, 250}}, list);
    ExpectAlternation(list);
}

// COrvoWaypoints::AddWaypoint takes the Dub frame first. AddWaypoints adds each track's low limit,
// so (10, 20) becomes Guide 120 and Dub 210, and Dub 5000 + 200 is clipped to 1000. Entries with a
// Dub frame of -1 are skipped.
TEST(WaypointList, ConvertsToAndFromAlignerWaypoints)
{
    COrvoWaypoints orvo;
    orvo.AddWaypoint(10, 20); // Dub 10, Guide 20
    orvo.AddWaypoint(-1, 5);  // skipped: no Dub frame
    orvo.AddWaypoint(30, 40);
    orvo.AddWaypoint(5000, 50); // Dub beyond its limit: limited

    CWaypoints list;
    list.SetLimits(Guide, 100, 10000);
    list.SetLimits(Dub, 200, 1000);
    EXPECT_TRUE(list.AddWaypoints(&orvo, nullptr));
    ExpectPairs({{120, 210}, {140, 230}, {150, 1000}}, list);
    ExpectAlternation(list);

    // UpdateOrvoWaypoints replaces what was there before, the (1, 1) entry, with each waypoint
    // less the low limits. The last Dub frame comes back as 1000 - 200 = 800.
    COrvoWaypoints back;
    back.AddWaypoint(1, 1);
    list.UpdateOrvoWaypoints(&back);
    ASSERT_EQ(3u, back.GetCount());
    int nDub = 0, nGuide = 0;
    back.GetRawWaypoint(0, &nDub, &nGuide);
    EXPECT_EQ(10, nDub);
    EXPECT_EQ(20, nGuide);
    back.GetRawWaypoint(2, &nDub, &nGuide);
    EXPECT_EQ(800, nDub);
    EXPECT_EQ(50, nGuide);

    // When no entry converts, AddWaypoints returns false and the list stays empty.
    COrvoWaypoints none;
    none.AddWaypoint(-1, -1);
    CWaypoints empty;
    EXPECT_FALSE(empty.AddWaypoints(&none, nullptr));
    EXPECT_EQ(0, empty.GetCount());
}

using WaypointListDeathTest = ::testing::Test;

// The pattern escapes each | because EXPECT_DEATH reads its message argument as a regular
// expression.
TEST_F(WaypointListDeathTest, UnknownTrackIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CWaypoints list;
    EXPECT_DEATH(list.AddWaypoint(2, 10, nullptr), "nTrack == Guide \\|\\| nTrack == Dub");
}

// The low limits 1000 and 2000 are added to the converted frames. The entry with -1 is dropped, so
// two waypoints go back out.
TEST(OrvoWaypoints, MarkerWaypointsRoundTrip)
{
    COrvoWaypoints orvo;
    orvo.AddWaypoint(30, 10);
    orvo.AddWaypoint(-1, 20); // no Dub frame: not converted
    orvo.AddWaypoint(90, 70);
    CWaypoints markers;
    markers.SetLimits(Guide, 1000, 100000);
    markers.SetLimits(Dub, 2000, 100000);
    ASSERT_TRUE(markers.AddWaypoints(&orvo, nullptr));
    ASSERT_EQ(2, markers.GetCount());
    EXPECT_EQ(1010u, markers.GetWaypointAt(0).GetSample(Guide));
    EXPECT_EQ(2030u, markers.GetWaypointAt(0).GetSample(Dub));

    COrvoWaypoints back;
    back.AddWaypoint(1, 1); // replaced
    markers.UpdateOrvoWaypoints(&back);
    ASSERT_EQ(2u, back.GetCount());
    int nDub = 0, nGuide = 0;
    back.GetRawWaypoint(1, &nDub, &nGuide);
    EXPECT_EQ(90, nDub);
    EXPECT_EQ(70, nGuide);
}
