// Region planning: ranges into samples, lead-in trimming, and the user's waypoints and
// protected stretches as the aligner's frames.
#include "host/RegionPlan.h"

#include <gtest/gtest.h>

#include <string>

using namespace mirrin_host;

namespace {

// A 48 kHz file of nSeconds seconds, planned whole.
RegionPlan Plan(double dSeconds, long nFirst = 0, long nCount = -1)
{
    RegionPlan plan;
    plan.info.nSampleRate = 48000;
    plan.info.nChannels = 1;
    // Truncated to whole samples: 10 s gives 480000.
    plan.info.nSamples = static_cast<long>(dSeconds * 48000);
    plan.nFirst = nFirst;
    // A negative count runs to the file end, so Plan(10.0, 90000) covers 390000 samples.
    plan.nCount = nCount < 0 ? plan.info.nSamples - nFirst : nCount;
    return plan;
}

struct RangeCase {
    const char* pName;
    TimeRange range;
    bool bAccepted;
    long nFirst, nCount;
};

class ResolveRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ResolveRangeTest, GivesSamplesInsideTheFileOrAMessage)
{
    const RangeCase& c = GetParam();
    RegionPlan plan = Plan(10.0);
    std::string strError;
    // The file's length comes from plan.info; the result is written into the same plan's nFirst
    // and nCount.
    ASSERT_EQ(c.bAccepted, ResolveRange("Guide", c.range, plan.info, &plan, &strError));
    if (c.bAccepted) {
        EXPECT_EQ(c.nFirst, plan.nFirst);
        EXPECT_EQ(c.nCount, plan.nCount);
        EXPECT_TRUE(strError.empty());
    } else {
        EXPECT_NE(std::string::npos, strError.find("the Guide range")) << strError;
        EXPECT_NE(std::string::npos, strError.find("lies outside the file (10.000 s long)"));
    }
}

// An end of -1 means the file end: 2.5 s opens at 120000 and keeps 480000 - 120000 = 360000. An
// end equal to the length is accepted, but a start there leaves nothing and is refused, like an
// end past it.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ResolveRangeTest,
    ::testing::Values(RangeCase{"WholeFile", {0.0, -1.0}, true, 0, 480000},
                      RangeCase{"OpenEnd", {2.5, -1.0}, true, 120000, 360000},
                      RangeCase{"Closed", {1.0, 3.0}, true, 48000, 96000},
                      RangeCase{"EndAtTheFileEnd", {1.0, 10.0}, true, 48000, 432000},
                      RangeCase{"StartAtTheEnd", {10.0, -1.0}, false, 0, 0},
                      RangeCase{"EndPastTheFile", {1.0, 10.5}, false, 0, 0}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.pName); });

struct LeadInCase {
    const char* pName;
    long nGuideSound, nDubSound; // first sounds, -1 for none
    long nGuideFirst, nDubFirst; // expected region starts
};

class TrimLeadInsTest : public ::testing::TestWithParam<LeadInCase> {};

// A quarter second is 12000 samples at 48 kHz.
TEST_P(TrimLeadInsTest, KeepsAQuarterSecondAndNeverMoreBeforeTheGuideThanTheDub)
{
    const LeadInCase& c = GetParam();
    RegionPlan guide = Plan(10.0), dub = Plan(10.0);
    guide.nFirstSound = c.nGuideSound;
    dub.nFirstSound = c.nDubSound;
    TrimLeadIns(&guide, &dub);
    EXPECT_EQ(c.nGuideFirst, guide.nFirst);
    EXPECT_EQ(c.nDubFirst, dub.nFirst);
    // Only the start moves, so each count shrinks by the same samples and the region still ends at
    // 480000.
    EXPECT_EQ(480000 - c.nGuideFirst, guide.nCount);
    EXPECT_EQ(480000 - c.nDubFirst, dub.nCount);
}

// A start with a sound becomes that sound less 12000, but not below 0: 96000 gives 84000 and 48000
// gives 36000. A dub sound at 4800 leaves the dub at 0 with 4800 samples of lead-in, so the guide
// keeps 4800 too: 96000 - 4800 = 91200. A missing dub sound does not limit the guide, and a
// missing guide sound leaves its start alone.
INSTANTIATE_TEST_SUITE_P(
    LeadIns, TrimLeadInsTest,
    ::testing::Values(LeadInCase{"BothLongLeadIns", 96000, 48000, 84000, 36000},
                      LeadInCase{"ShortDubLeadInLimitsTheGuide", 96000, 4800, 91200, 0},
                      LeadInCase{"NoDubSoundKeepsAQuarterForTheGuide", 96000, -1, 84000, 0},
                      LeadInCase{"NoGuideSoundKeepsItsStart", -1, 48000, 0, 36000},
                      LeadInCase{"SoundAtTheStart", 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<LeadInCase>& info) { return std::string(info.param.pName); });

TEST(TrimLeadIns, ARegionNeverStartsBeforeItsRange)
{
    // Trimming alone would give 84000 and 36000; both lie before their range starts, so the starts
    // stay at 90000 and 40000.
    RegionPlan guide = Plan(10.0, 90000), dub = Plan(10.0, 40000);
    guide.nFirstSound = 96000;
    dub.nFirstSound = 48000;
    TrimLeadIns(&guide, &dub);
    EXPECT_EQ(90000, guide.nFirst);
    EXPECT_EQ(40000, dub.nFirst);
}

TEST(RegionFrames, WholeFramesUpToTheAlignersLimit)
{
    // Frames are 480 samples (10 ms): 48000 samples make 100, one sample fewer makes 99 since a
    // partial frame is dropped, and 130 s would be 13000 but is capped at 12000.
    EXPECT_EQ(100, RegionFrames(Plan(1.0)));
    EXPECT_EQ(99, RegionFrames(Plan(1.0, 0, 47999)));
    EXPECT_EQ(12000, RegionFrames(Plan(130.0)));
}

TEST(FrameOfSecond, CountsFromTheRegionAndRefusesWhatLiesOutside)
{
    // Frames count from the region start at one second, 100 per second: 1.5 s is frame 50 and
    // 2.999 s rounds down to 199. The region end at 3.0 s is outside, and so is a huge value,
    // which gives -1 like the rest.
    const RegionPlan plan = Plan(10.0, 48000, 96000); // seconds 1 to 3
    EXPECT_EQ(0, FrameOfSecond(plan, 1.0));
    EXPECT_EQ(50, FrameOfSecond(plan, 1.5));
    EXPECT_EQ(199, FrameOfSecond(plan, 2.999));
    EXPECT_EQ(-1, FrameOfSecond(plan, 0.99));
    EXPECT_EQ(-1, FrameOfSecond(plan, 3.0));
    EXPECT_EQ(-1, FrameOfSecond(plan, 1e300));
    EXPECT_DOUBLE_EQ(1.5, SecondOfFrame(plan, 50));
}

struct ConstraintCase {
    const char* pName;
    std::vector<SyncPoint> waypoints;
    std::vector<TimeRange> spans;
    bool bAccepted;
    const char* pMessage; // part of the message when refused
};

class ConvertConstraintsTest : public ::testing::TestWithParam<ConstraintCase> {};

// Guide seconds 1 to 9, Dub seconds 2 to 10 of 12 s files.
TEST_P(ConvertConstraintsTest, AcceptsWhatLiesInTheRegionsAndSaysWhyNot)
{
    const ConstraintCase& c = GetParam();
    AlignRequest request;
    request.waypoints = c.waypoints;
    request.protectedSpans = c.spans;
    // Guide region from 48000 to 432000 samples, Dub region from 96000 to 480000 of 576000.
    const RegionPlan guide = Plan(12.0, 48000, 8 * 48000);
    const RegionPlan dub = Plan(12.0, 96000, 8 * 48000);
    TAS_host_overrides overrides;
    std::string strError;
    ASSERT_EQ(c.bAccepted, ConvertConstraints(request, guide, dub, &overrides, &strError))
        << strError;
    if (!c.bAccepted) {
        EXPECT_NE(std::string::npos, strError.find(c.pMessage)) << strError;
    }
}

// Waypoints are pairs of Guide and Dub seconds; stretches are in Dub seconds. 2.0 and 2.004 both
// fall in Guide frame 100, as (2.004 - 1) x 100 = 100.4. A stretch ending at 13 s passes the 12 s
// file, and one at 0.5-1.5 s lies wholly before the Dub region at 2 s.
INSTANTIATE_TEST_SUITE_P(
    Constraints, ConvertConstraintsTest,
    ::testing::Values(
        ConstraintCase{"InsideBoth", {{2.0, 3.0}, {5.0, 6.5}}, {{4.0, 5.0}}, true, ""},
        ConstraintCase{"WaypointBeforeTheGuideRegion",
                       {{0.5, 3.0}},
                       {},
                       false,
                       "lies outside the aligned audio: Guide 1.000-9.000 s, Dub 2.000-10.000 s"},
        ConstraintCase{"TwoWaypointsInOneFrame",
                       {{2.0, 3.0}, {2.004, 3.005}},
                       {},
                       false,
                       "lies in the same 10 ms frame as the one before it"},
        ConstraintCase{"StretchPastTheDubFile", {}, {{9.0, 13.0}}, false, "lies outside the Dub"},
        ConstraintCase{"StretchBeforeTheDubRegion",
                       {},
                       {{0.5, 1.5}},
                       false,
                       "lies outside the aligned Dub audio"}),
    [](const ::testing::TestParamInfo<ConstraintCase>& info) {
        return std::string(info.param.pName);
    });

TEST(ConvertConstraints, FramesAreCountedFromTheRegionsAndStretchesKeepTheirLastFrames)
{
    AlignRequest request;
    request.waypoints = {{2.0, 3.0}};
    request.protectedSpans = {{1.0, 4.0}}; // starts before the Dub region
    const RegionPlan guide = Plan(12.0, 48000, 8 * 48000);
    const RegionPlan dub = Plan(12.0, 96000, 8 * 48000);
    TAS_host_overrides overrides;
    std::string strError;
    ASSERT_TRUE(ConvertConstraints(request, guide, dub, &overrides, &strError));
    ASSERT_EQ(1u, overrides.m_vWaypoints.size());
    // Guide 2.0 s is (2 - 1) x 100 and Dub 3.0 s is (3 - 2) x 100, both frame 100.
    EXPECT_EQ(100, overrides.m_vWaypoints[0].m_nGuide);
    EXPECT_EQ(100, overrides.m_vWaypoints[0].m_nDub);
    ASSERT_EQ(1u, overrides.m_vProtected.size());
    // Dub seconds 2 to 4 are frames 0 to 200, lengthened by all but one frame of the
    // largest step.
    EXPECT_EQ(0, overrides.m_vProtected[0].first);
    EXPECT_EQ(200 + kOrvoMaxDubStep - 1, overrides.m_vProtected[0].second);
}

} // namespace
