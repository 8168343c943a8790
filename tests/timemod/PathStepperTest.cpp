// The path stepper: runs and jumps read from a warping path.
#include "datafiles/PathFile.h"
#include "timemod/TMODPATH.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One NextFrame result: the length of the run just stepped, the jump that ended it, the frame it
// returned and the end flag.
struct Step {
    long nRunFrames;
    int nJumpFrames;
    int nCurrent; // frame after the discontinuity
    bool bEnd;
};

class PathStepperTest : public ::testing::Test {
protected:
    // Writes the entries from index 0, puts the stepper into path mode over m_Path, which must
    // report status 0, then calls StartNextFrame once before any test calls FirstFrame.
    void Load(const std::vector<int>& entries)
    {
        ASSERT_EQ(0, m_Path.OpenReadWrite(nullptr, 4));
        // An empty entry list skips Write, so the path file is opened but left empty.
        if (!entries.empty()) {
            ASSERT_EQ(0, m_Path.Write(0, static_cast<int>(entries.size()), entries.data()));
        }
        int nStatus = 0;
        ASSERT_EQ(kTMModePath, SetTM_Mode(-1.0f, &m_Path, &nStatus));
        ASSERT_EQ(0, nStatus);
        unsigned nStep = 0;
        StartNextFrame(0, 0, &nStep);
    }

    // Steps to the end and returns every step.
    std::vector<Step> Walk(int* pFirst)
    {
        std::vector<Step> steps;
        bool bEnd = false;
        unsigned nStatus = 0;
        *pFirst = FirstFrame(&bEnd, &nStatus);
        EXPECT_EQ(0u, nStatus);
        // The 100-step cap ends the loop even if the stepper never reports the end.
        while (!bEnd && steps.size() < 100) {
            Step s{};
            s.nCurrent = NextFrame(&s.nRunFrames, &s.nJumpFrames, &bEnd, &nStatus);
            EXPECT_EQ(0u, nStatus);
            // The frame NextFrame returns must also be what CurrentFrameNo reports afterwards.
            EXPECT_EQ(s.nCurrent, CurrentFrameNo());
            s.bEnd = bEnd;
            steps.push_back(s);
        }
        return steps;
    }

    // Clears path mode with a null path, so the next test does not step this fixture's path.
    void TearDown() override
    {
        int nStatus = 0;
        SetTM_Mode(-1.0f, nullptr, &nStatus);
    }

    CPathFile m_Path{64};
};

// Size is asserted first, so the loop never indexes past the shorter vector.
void ExpectSteps(const std::vector<Step>& expected, const std::vector<Step>& got)
{
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(expected[i].nRunFrames, got[i].nRunFrames) << "step " << i;
        EXPECT_EQ(expected[i].nJumpFrames, got[i].nJumpFrames) << "step " << i;
        EXPECT_EQ(expected[i].nCurrent, got[i].nCurrent) << "step " << i;
        EXPECT_EQ(expected[i].bEnd, got[i].bEnd) << "step " << i;
    }
}

TEST_F(PathStepperTest, StraightPathIsOneRun)
{
    // The last two entries (9 and -1) are not stepped, so the walk is one run from 1 through 8,
    // ending on 8.
    Load({1, 2, 3, 4, 5, 6, 7, 8, 9, -1});
    int nFirst = 0;
    ExpectSteps({{8, -1, 8, true}}, Walk(&nFirst));
    EXPECT_EQ(1, nFirst);
}

TEST_F(PathStepperTest, HeldAndSkippedFramesEndRuns)
{
    // The jump is the next frame minus the one after the run: the run ends on 3 and the next entry
    // is 3, giving 3 - 4 = -1. After 5 comes 7, giving 7 - 6 = 1.
    Load({1, 2, 3, 3, 4, 5, 7, 8, 9, -1});
    int nFirst = 0;
    // Frames 1-3 then back one; 3-5 then one skipped; 7-8 to the end.
    ExpectSteps({{3, -1, 3, false}, {3, 1, 7, false}, {2, -1, 8, true}}, Walk(&nFirst));
    EXPECT_EQ(1, nFirst);
}

TEST_F(PathStepperTest, TwoEntryPathIsAtItsEndAtOnce)
{
    // With nothing before the two closing entries, FirstFrame already reports the end and returns
    // -1.
    Load({5, -1});
    bool bEnd = false;
    unsigned nStatus = 0;
    EXPECT_EQ(-1, FirstFrame(&bEnd, &nStatus));
    EXPECT_TRUE(bEnd);
    EXPECT_EQ(0u, nStatus);
}

TEST_F(PathStepperTest, PathStartingLaterAndJumpingBack)
{
    // The run 10, 11 is followed by two holds of 11. After the last 11 comes 4, so the jump is 4 -
    // 12 = -8. After 5 comes 20, so the jump is 20 - 6 = 14.
    Load({10, 11, 11, 11, 4, 5, 20, 21, 0, -1});
    int nFirst = 0;
    ExpectSteps({{2, -1, 11, false},
                 {1, -1, 11, false},
                 {1, -8, 4, false},
                 {2, 14, 20, false},
                 {2, -1, 21, true}},
                Walk(&nFirst));
    EXPECT_EQ(10, nFirst);
}

// Negative entries name the same frame and mark it silent; a Guide frame without a Dub
// frame holds the current one.
TEST_F(PathStepperTest, SilentEntriesAndMissingFrames)
{
    // Stepping 1, 2, -3 gives a run of 3 ending on silent frame 3. The repeated -3 and then the
    // 0x7FFFFFFF entry each hold frame 3 for a run of 1. Then 3, 4, 5 run to the end, with 0 and
    // -1 left unread.
    Load({1, 2, -3, -3, 0x7FFFFFFF, 4, 5, 0, -1});
    bool bEnd = false;
    unsigned nStatus = 0;
    long nRun = 0;
    int nJump = 0;
    EXPECT_EQ(1, FirstFrame(&bEnd, &nStatus));
    EXPECT_FALSE(IsCurrentFrameSilent());
    EXPECT_EQ(3, NextFrame(&nRun, &nJump, &bEnd, &nStatus));
    EXPECT_EQ(3, nRun);
    EXPECT_EQ(-1, nJump);
    EXPECT_TRUE(IsCurrentFrameSilent());
    EXPECT_EQ(3, NextFrame(&nRun, &nJump, &bEnd, &nStatus)); // held by the missing frame
    EXPECT_EQ(1, nRun);
    EXPECT_EQ(-1, nJump);
    EXPECT_TRUE(IsCurrentFrameSilent());
    EXPECT_EQ(5, NextFrame(&nRun, &nJump, &bEnd, &nStatus));
    EXPECT_EQ(3, nRun); // 3, 4, 5
    EXPECT_TRUE(bEnd);
    EXPECT_FALSE(IsCurrentFrameSilent());
    EXPECT_EQ(0u, nStatus);
}

// Asking for path mode without a path still returns kTMModePath, but the status is
// kStatusEditNoPath and GetPathStep then yields -1.
TEST(PathStepperMode, MissingPathIsRefused)
{
    int nStatus = 0;
    EXPECT_EQ(kTMModePath, SetTM_Mode(-1.0f, nullptr, &nStatus));
    EXPECT_EQ(kStatusEditNoPath, nStatus);
    unsigned nStep = 0;
    EXPECT_EQ(-1, GetPathStep(&nStep));
}

} // namespace
