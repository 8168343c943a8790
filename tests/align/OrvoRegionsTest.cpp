// Tests of the alternative aligner's waypoint and region lists.
#include "align/orvo/OrvoWaypoints.h"

#include <gtest/gtest.h>

// Waypoints are stored raw, and trimmed queries subtract the offsets set here: 20 on the Dub track
// and 10 on the Guide track.
TEST(OrvoWaypoints, TrimmedQueriesSubtractTheOffsets)
{
    COrvoWaypoints w;
    w.AddWaypoint(100, 80); // Dub 100, Guide 80
    w.AddWaypoint(5, 3);    // before the trimmed start on both tracks
    w.SetOffsets(20, 10);
    struct Case {
        unsigned nIndex;
        int nDub, nGuide;
    };
    // Index 0 gives 100 - 20 = 80 and 80 - 10 = 70. Index 1 (5, 3) lies below both offsets, so the
    // test expects -1 for both frames, as it does for index 2, which is past the end of the list.
    const Case kCases[] = {{0, 80, 70}, {1, -1, -1}, {2, -1, -1}};
    for (const Case& c : kCases) {
        int nDub = 0, nGuide = 0;
        w.GetWaypoint(c.nIndex, &nDub, &nGuide);
        EXPECT_EQ(c.nDub, nDub) << c.nIndex;
        EXPECT_EQ(c.nGuide, nGuide) << c.nIndex;
    }
    int nDub = 0, nGuide = 0;
    // Raw access ignores the offsets and returns the stored frames; an index out of range also
    // gives -1.
    w.GetRawWaypoint(1, &nDub, &nGuide);
    EXPECT_EQ(5, nDub);
    EXPECT_EQ(3, nGuide);
    w.GetRawWaypoint(2, &nDub, &nGuide);
    EXPECT_EQ(-1, nDub);
    EXPECT_EQ(-1, nGuide);
    // Clear empties the list but keeps the offsets.
    w.Clear();
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_EQ(20, w.GetDubOffset());
}

TEST(OrvoAlignedRegions, CheckDubFollowsTheFirstContainingRegion)
{
    // With no regions at all, every Dub frame may be matched.
    COrvoAlignedRegions none;
    EXPECT_TRUE(none.CheckDub(0));
    EXPECT_TRUE(none.CheckDub(5000));

    // Protected regions are half-open [start, end), and with no aligned region a frame outside
    // them is allowed.
    COrvoAlignedRegions protectedOnly;
    protectedOnly.AddProtectedRegion(100, 200);
    EXPECT_FALSE(protectedOnly.CheckDub(100));
    EXPECT_FALSE(protectedOnly.CheckDub(199));
    EXPECT_TRUE(protectedOnly.CheckDub(200)); // end exclusive
    EXPECT_TRUE(protectedOnly.CheckDub(99));

    COrvoAlignedRegions aligned;
    // Aligned region Dub 100..200 / Guide 50..150 overlaps the protected region 150..300, so the
    // region added first decides frames 150..199. Once an aligned region exists, a frame outside
    // every region is refused.
    aligned.AddAlignedRegion(100, 200, 50, 150);
    aligned.AddProtectedRegion(150, 300);
    EXPECT_TRUE(aligned.CheckDub(160));  // the aligned region comes first
    EXPECT_FALSE(aligned.CheckDub(250)); // protected
    EXPECT_FALSE(aligned.CheckDub(99));  // outside every region
    EXPECT_FALSE(aligned.CheckDub(400));
    // The query is trimmed, so it is raised by the Dub offset before the regions are tested.
    aligned.SetOffsets(50, 0);
    EXPECT_TRUE(aligned.CheckDub(50)); // 50 + 50 = 100
}

TEST(OrvoAlignedRegions, GuideEndsPinDubFramesFirstRegionWins)
{
    COrvoAlignedRegions r;
    EXPECT_EQ(-1, r.CheckGuideForStartorEndOfRegion(10));
    r.AddAlignedRegion(100, 200, 50, 150);
    r.AddAlignedRegion(210, 300, 150, 250); // Guide 150 ends the first and starts the second
    r.AddProtectedRegion(400, 500);         // Guide -1 never pins
    EXPECT_EQ(100, r.CheckGuideForStartorEndOfRegion(50));
    // First region wins: its end (Dub 200) is returned, not the second region's start (Dub 210).
    EXPECT_EQ(200, r.CheckGuideForStartorEndOfRegion(150));
    EXPECT_EQ(300, r.CheckGuideForStartorEndOfRegion(250));
    EXPECT_EQ(-1, r.CheckGuideForStartorEndOfRegion(-1));
    EXPECT_EQ(-1, r.CheckGuideForStartorEndOfRegion(51));
    // Trimmed Guide 30 plus 20 gives raw Guide 50, which pins raw Dub 100; less the Dub offset of
    // 30 that is 70.
    r.SetOffsets(30, 20);
    EXPECT_EQ(70, r.CheckGuideForStartorEndOfRegion(30)); // raw Guide 50 -> raw Dub 100
}

TEST(OrvoAlignedRegions, TrimmedRegionsAreClampedAtZero)
{
    COrvoAlignedRegions r;
    r.AddAlignedRegion(10, 200, 5, 150);
    // Trimming gives 10-20 and 5-10, which both clamp to 0; the ends become 200-20 = 180 and
    // 150-10 = 140.
    r.SetOffsets(20, 10);
    int a, b, c, d;
    r.GetAlignedRegion(0, &a, &b, &c, &d);
    EXPECT_EQ(0, a);
    EXPECT_EQ(180, b);
    EXPECT_EQ(0, c);
    EXPECT_EQ(140, d);
    r.GetRawRegion(0, &a, &b, &c, &d);
    EXPECT_EQ(10, a);
    EXPECT_EQ(5, c);
    r.GetAlignedRegion(1, &a, &b, &c, &d);
    EXPECT_EQ(-1, a);
    EXPECT_EQ(-1, d);
    EXPECT_TRUE(r.HasAlignedRegions());
    // After Clear the stored flag stays set, but HasAlignedRegions looks at the now empty list.
    r.Clear();
    EXPECT_EQ(0u, r.GetCount());
    EXPECT_TRUE(r.GetHasAlignedRegionsFlag());
    EXPECT_FALSE(r.HasAlignedRegions());
    EXPECT_TRUE(r.CheckDub(5)); // nothing left restricts matching
}

TEST(OrvoProtectedRegions, MembershipAndOffsets)
{
    COrvoProtectedRegions p;
    p.AddRegion(100, 200);
    // Region 100..200 trimmed by 150 gives -50, clamped to 0, and 50. Queries add the offset back,
    // so 0 maps to raw 150.
    p.SetDubOffset(150);
    int s = 0, e = 0;
    EXPECT_EQ(0, p.GetProtectedRegion(0, &s, &e));
    EXPECT_EQ(0, s);
    EXPECT_EQ(50, e);
    EXPECT_EQ(0, p.GetRawRegion(0, &s, &e));
    EXPECT_EQ(100, s);
    // An index out of range returns -1 and sets both outputs to -1.
    EXPECT_EQ(-1, p.GetProtectedRegion(1, &s, &e));
    EXPECT_EQ(-1, s);
    EXPECT_TRUE(p.CheckDub(0));   // 150
    EXPECT_FALSE(p.CheckDub(50)); // 200, end exclusive
}
