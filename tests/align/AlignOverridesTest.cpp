// The host's settings over the presets: applied after each preset load, only when set, and
// gone once cleared, so that the plug-in's own alignments stay the presets'.
#include "AlignSignals.h"

#include "align/orvo/OrvoWaypoints.h"

#include <gtest/gtest.h>

using namespace align_test;

namespace {

// Clears the host's settings even when a test fails half-way.
struct OverridesScope {
    explicit OverridesScope(const TAS_host_overrides& overrides) { set_host_overrides(&overrides); }
    ~OverridesScope() { set_host_overrides(nullptr); }
};

AlignResult RunAlignWith(const Frames& guide, const Frames& dub, COrvoWaypoints* pWaypoints)
{
    CFilterFile guideFile(48000), dubFile(48000);
    WriteFilter(&guideFile, guide);
    WriteFilter(&dubFile, dub);
    CPathFile path(12000);
    path.OpenReadWrite(nullptr, 4);
    InitAlign(&guideFile, &dubFile, nullptr, nullptr, nullptr, &path, nullptr, nullptr, pWaypoints,
              nullptr, nullptr);
    AlignResult result;
    result.nStatus = Align(3, 44100, 0, 0, 0, 0);
    result.entries.resize(static_cast<size_t>(path.GetEntries()));
    if (!result.entries.empty())
        path.Read(0, path.GetEntries(), result.entries.data());
    InitAlign(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
              nullptr, nullptr);
    return result;
}

} // namespace

TEST(HostOverrides, ApplyOverThePresetOnlyWhileSet)
{
    const Frames guide = MakeSpeech(300, 71);
    const TAS_parameter_block* pBlock = GetTasParameterBlock();

    // Cleared (the default): the preset decides, the frame-level search runs.
    ASSERT_FALSE(GetHostOverrides().IsSet());
    const AlignResult plain = RunAlignWith(guide, guide, nullptr);
    ASSERT_EQ(0, plain.nStatus);
    EXPECT_EQ(0, pBlock->m_bUseOrvo);
    EXPECT_LT(pBlock->m_Orvo.m_fBeam, 0.0f);

    {
        TAS_host_overrides overrides;
        overrides.m_nUseOrvo = 1;
        overrides.m_fOrvoBeam = 25000.0f;
        OverridesScope scope(overrides);
        const AlignResult orvo = RunAlignWith(guide, guide, nullptr);
        ASSERT_EQ(0, orvo.nStatus);
        EXPECT_EQ(1, pBlock->m_bUseOrvo);
        EXPECT_EQ(25000.0f, pBlock->m_Orvo.m_fBeam);
        EXPECT_LT(pBlock->m_Orvo.m_nWaypoints, 1); // no waypoints given: none honoured
        // The alternative aligner: one entry per Guide frame, 1-based, then the end marker.
        ASSERT_EQ(guide.size() + 1, orvo.entries.size());
        for (size_t g = 0; g < guide.size(); ++g)
            ASSERT_EQ(static_cast<int>(g) + 1, std::abs(orvo.entries[g])) << g;
    }

    // Cleared again: exactly the preset's run.
    const AlignResult again = RunAlignWith(guide, guide, nullptr);
    EXPECT_EQ(0, pBlock->m_bUseOrvo);
    EXPECT_EQ(plain.entries, again.entries);
}

TEST(HostOverrides, WaypointsAndProtectedStretchesReachTheSearchAndLeaveTheCallersListAlone)
{
    const Frames guide = MakeSpeech(400, 73);
    COrvoWaypoints callers;
    TAS_host_overrides overrides;
    overrides.m_nUseOrvo = 1;
    overrides.m_nHardConstraints = 1;
    overrides.m_vWaypoints.push_back(COrvoWaypoint{200, 215});
    overrides.m_vProtected.emplace_back(300, 340);
    OverridesScope scope(overrides);
    const AlignResult r = RunAlignWith(guide, guide, &callers);
    ASSERT_EQ(0, r.nStatus);
    ASSERT_GT(r.entries.size(), 300u);
    EXPECT_EQ(216, std::abs(r.entries[200]));
    // Every protected Dub frame is reached from the one before it.
    int nPrevious = -1;
    for (size_t g = 0; g + 1 < r.entries.size(); ++g) {
        const int d = std::abs(r.entries[g]) - 1;
        if (d > 300 && d < 340) {
            EXPECT_EQ(d - 1, nPrevious) << "Guide frame " << g;
        }
        nPrevious = d;
    }
    EXPECT_TRUE(callers.IsEmpty());
    EXPECT_EQ(0, callers.GetDubOffset());
}
