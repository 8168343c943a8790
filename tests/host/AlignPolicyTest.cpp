// The automatic choice among candidates and the timing warning.
#include "host/AlignJob.h"

#include <gtest/gtest.h>

using namespace mirrin_host;

namespace {

TEST(ChooseCandidate, SmallestDistanceAmongThoseThatSucceededFirstOfEquals)
{
    // A trial is ruled out when its third field is nonzero or its distance is negative. Of the
    // remaining distances 21, 20.5 and 20.5, the first 20.5 (preset 3, not the alternative
    // aligner) wins. The last trial measured 1.0 but had failed, so it is skipped.
    const std::vector<CandidateTrial> trials = {
        {1, false, 0, 21.0}, {2, false, 2815, -1.0}, {3, false, 0, 20.5},
        {4, false, 0, 20.5}, {5, false, 0, -1.0}, // nothing compared: never chosen
        {3, true, 2031, 1.0}};                    // failed, whatever it measured
    const CandidateTrial* pBest = ChooseCandidate(trials);
    ASSERT_NE(nullptr, pBest);
    EXPECT_EQ(3, pBest->nPreset);
    EXPECT_FALSE(pBest->bOrvo);
}

TEST(ChooseCandidate, TheAlternativeAlignerWinsWhenClosest)
{
    // The alternative aligner's trial wins with 19 against 21.
    const std::vector<CandidateTrial> trials = {{1, false, 0, 21.0}, {3, true, 0, 19.0}};
    const CandidateTrial* pBest = ChooseCandidate(trials);
    ASSERT_NE(nullptr, pBest);
    EXPECT_TRUE(pBest->bOrvo);
}

TEST(ChooseCandidate, NoneWhenAllFailed)
{
    EXPECT_EQ(nullptr, ChooseCandidate({}));
    // Both an empty list and a list with no successful trial give null.
    EXPECT_EQ(nullptr, ChooseCandidate({{1, false, 2815, -1.0}, {2, false, 2031, 3.0}}));
}

TEST(TimingWarning, OnlyAboveTheSuspectRatio)
{
    PathDistance good;
    good.dDistance = 4.0;
    // The ratio compared is distance over misplaced distance. 4/20 = 0.2 gives no warning and
    // 10/20 = 0.5 does, so the suspect ratio lies between the two.
    good.dMisplaced = 20.0; // 0.2
    EXPECT_TRUE(TimingWarning(good, false).empty());

    PathDistance lost = good;
    lost.dDistance = 10.0; // 0.5
    const std::string strWarning = TimingWarning(lost, false);
    EXPECT_NE(std::string::npos, strWarning.find("distance 10.0, 50% of a misplaced path's"))
        << strWarning;
    EXPECT_NE(std::string::npos, strWarning.find("--aligner orvo"));
    // No advice to use the aligner that made the path.
    EXPECT_EQ(std::string::npos, TimingWarning(lost, true).find("--aligner orvo"));

    // Default values count as nothing compared, which also gives no warning.
    PathDistance unmeasured; // nothing compared
    EXPECT_TRUE(TimingWarning(unmeasured, false).empty());
}

} // namespace
