// Tests of the alignment driver: presets, buffer loading, path saving and the whole run.
#include "AlignSignals.h"

#include "align/Align.h"
#include "align/FBIndex.h"
#include "align/ProtectedAreas.h"
#include "align/TASPresets.h"
#include "align/Tas.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace align_test;

namespace {

// One row of the preset table: the preset number and the three tuning items that preset is
// expected to set.
struct PresetCase {
    int nPreset;
    int nHold;
    int nSkip;
    int nBeam;
};

class PresetTable : public ::testing::TestWithParam<PresetCase> {};

TEST_P(PresetTable, LoadsItsCostsAndKeepsTheOtherDefaults)
{
    const PresetCase& c = GetParam();
    TAS_parameter_block block{};
    // Every byte is first filled with a non-zero pattern, so a checked field that LoadTasPreset
    // left unwritten fails instead of passing by chance as zero.
    std::memset(&block, 0x5A, sizeof block);
    EXPECT_EQ(0, LoadTasPreset(c.nPreset, &block));
    EXPECT_EQ(c.nHold, block.m_nTuning[kTasHoldCost]);
    EXPECT_EQ(c.nSkip, block.m_nTuning[kTasSkipCost]);
    EXPECT_EQ(c.nBeam, block.m_nTuning[kTasBeam]);
    // These are the 19 tuning items every preset shares; the loop skips by index the three items
    // each preset sets itself.
    const int defaults[19] = {30, 0, 30, 0, 0, 75, 45, 25, 30, 2, 15, 40, 5, 100, 0, 5, 3, 6, 6};
    for (int i = 0; i < 19; ++i) {
        if (i != kTasHoldCost && i != kTasSkipCost && i != kTasBeam) {
            EXPECT_EQ(defaults[i], block.m_nTuning[i]) << "item " << i;
        }
    }
    EXPECT_EQ(0, block.m_nActiveBands);
    EXPECT_EQ(1, block.m_bFixedThresholds);
    EXPECT_EQ(0, block.m_bUseOrvo);
    EXPECT_EQ(0, block.m_bUseTransients);
    EXPECT_EQ(0, block.m_bDistanceVariant);
    // Per-band defaults for four bands, expected to be the same whatever the preset.
    const int32_t fixdsets[4] = {9, 1, 1, 1};
    const int32_t spchinc[4] = {5, 0, 0, 0};
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(fixdsets[b], block.m_nDefaultFixdsets[b]);
        EXPECT_EQ(spchinc[b], block.m_nDefaultSpchinc[b]);
    }
}

// Presets 0, 6 and -3 lie outside 1..5 and all expect the costs 110, 80 and 800, so any number
// outside the named range loads one fallback setting.
INSTANTIATE_TEST_SUITE_P(
    Presets, PresetTable,
    ::testing::Values(PresetCase{1, 150, 0, 1000}, PresetCase{2, 180, 150, 800},
                      PresetCase{3, 150, 100, 1000}, PresetCase{4, 80, 50, 800},
                      PresetCase{5, 0, 150, 1000}, PresetCase{0, 110, 80, 800},
                      PresetCase{6, 110, 80, 800}, PresetCase{-3, 110, 80, 800}),
    [](const ::testing::TestParamInfo<PresetCase>& info) {
        // Test names may hold only letters, digits and underscores, so -3 becomes Minus3 rather
        // than Preset-3.
        const int n = info.param.nPreset;
        return n < 0 ? "Minus" + std::to_string(-n) : "Preset" + std::to_string(n);
    });

TEST(PresetNames, NameEveryPresetAndNothingElse)
{
    const char* names[5] = {"Maximum Compression", "Low Flexibility", "Normal Flexibility",
                            "High Flexibility", "Maximum Expansion"};
    for (int p = 1; p <= 5; ++p) {
        // The name table is ordered so that entry p - 1 holds preset p; lookups by number find no
        // name for 0 or 6.
        EXPECT_EQ(p, TASPresetNames[p - 1].nValue);
        EXPECT_STREQ(names[p - 1], GetTASPresetName(p));
    }
    EXPECT_EQ(nullptr, GetTASPresetName(0));
    EXPECT_EQ(nullptr, GetTASPresetName(6));
}

// The path vector as the search leaves it: values from element 1, then -1.
std::vector<int> SavePath(const std::vector<int>& values, int nDubFrames, int* pStatus)
{
    int2Vector pathVector(0, 24000);
    pathVector.Lock();
    for (size_t i = 0; i < values.size(); ++i)
        pathVector[static_cast<int>(i) + 1] = values[i];
    // SavePath writes this -1 after the values, and the expected lists in the cases below never
    // include anything after it, such as the 77.
    pathVector[static_cast<int>(values.size()) + 1] = -1;
    pathVector[static_cast<int>(values.size()) + 2] = 77; // after the end: never read
    pathVector.Unlock();
    CPathFile path(12000);
    path.OpenReadWrite(nullptr, 4);
    *pStatus = SaveWarpPath(&pathVector, &path, nDubFrames);
    // Reads back whatever SaveWarpPath wrote; an empty file skips the Read.
    std::vector<int> entries(path.GetEntries());
    if (!entries.empty())
        path.Read(0, path.GetEntries(), entries.data());
    return entries;
}

TEST(SaveWarpPath, PadsToTheEndOfTheDubAndEndsWithMinusOne)
{
    struct Case {
        std::vector<int> values;
        int nDub;
        std::vector<int> expected;
    } cases[] = {
        {{1, 2, 2, 3}, 6, {1, 2, 2, 3, 4, 5, 6, -1}},
        {{1, 2, 2, 3}, 3, {1, 2, 2, 3, -1}},
        {{4, 5, 7}, 5, {4, 5, 7, -1}},
        {{}, 3, {1, 2, 3, -1}},
    };
    // Traced: values 1, 2, 2, 3 with a 6-frame Dub end at 3, so 4, 5 and 6 are appended before -1.
    // With a 3-frame Dub the last value already reaches the end and nothing is added. A final 7
    // beyond a 5-frame Dub adds nothing either, and no values at all pad from 1.
    for (const Case& c : cases) {
        int nStatus = -1;
        EXPECT_EQ(c.expected, SavePath(c.values, c.nDub, &nStatus));
        EXPECT_EQ(0, nStatus);
    }
}

TEST(SaveWarpPath, AFailedWriteIsTheStatusReturned)
{
    int2Vector pathVector(0, 10);
    pathVector.Lock();
    pathVector[1] = 1;
    pathVector[2] = -1;
    pathVector.Unlock();
    CPathFile notOpen(12000);
    // The path file is never opened, so its write cannot succeed; the vector holds one value and
    // the end marker before that write.
    EXPECT_EQ(kStatusDataWriteFailed, SaveWarpPath(&pathVector, &notOpen, 5));
}

class FilterBuffer : public ::testing::Test {
protected:
    // One interleaved buffer holds both signals; LoadFilterBuffer reports the band count and both
    // frame counts through the output fields.
    FilterBuffer() : m_Buffer(1, kFrameBufferSize), m_Guide(48000), m_Dub(48000) {}

    int Load()
    {
        return LoadFilterBuffer(&m_Buffer, &m_Guide, &m_Dub, &m_nBands, &m_nGuideFrames,
                                &m_nDubFrames);
    }

    int2Vector m_Buffer;
    CFilterFile m_Guide;
    CFilterFile m_Dub;
    int m_nBands = 0;
    int m_nGuideFrames = 0;
    int m_nDubFrames = 0;
};

TEST_F(FilterBuffer, InterleavesGuideAndDubThroughTheirWindows)
{
    Frames guide = MakeSpeech(300, 1);
    Frames dub = MakeSpeech(200, 2);
    WriteFilter(&m_Guide, guide);
    WriteFilter(&m_Dub, dub);
    // Exposes only guide frames 10 to 109, so 100 guide frames are loaded, while the unmasked dub
    // keeps all 200.
    m_Guide.SetAccessMask(10, 110);
    ASSERT_EQ(0, Load());
    EXPECT_EQ(4, m_nBands);
    EXPECT_EQ(100, m_nGuideFrames);
    EXPECT_EQ(200, m_nDubFrames);
    // The interleaved index depends on the band count, so it is set up for four bands before
    // fb_index is used.
    init_fb_index(4);
    ASSERT_TRUE(m_Buffer.Lock());
    for (int f = 1; f <= 100; ++f)
        for (int b = 1; b <= 4; ++b)
            ASSERT_EQ(guide[f + 9][b - 1], m_Buffer[fb_index(f, b, kGuideSignal)]);
    for (int f = 1; f <= 200; ++f)
        for (int b = 1; b <= 4; ++b)
            ASSERT_EQ(dub[f - 1][b - 1], m_Buffer[fb_index(f, b, kDubSignal)]);
    m_Buffer.Unlock();
}

TEST_F(FilterBuffer, CutsASignalToTwelveThousandFrames)
{
    Frames guide = MakeSpeech(13000, 3);
    WriteFilter(&m_Guide, guide);
    WriteFilter(&m_Dub, MakeSpeech(50, 4));
    ASSERT_EQ(0, Load());
    // The 13000 frames are cut to 12000, and the last frame kept, guide[11999], sits at buffer
    // frame 12000.
    EXPECT_EQ(12000, m_nGuideFrames);
    init_fb_index(4);
    ASSERT_TRUE(m_Buffer.Lock());
    EXPECT_EQ(guide[11999][3], m_Buffer[fb_index(12000, 4, kGuideSignal)]);
    m_Buffer.Unlock();
}

TEST_F(FilterBuffer, RejectsFilesItCannotPack)
{
    Frames frames = MakeSpeech(100, 5);
    struct Case {
        int nGuideFrames, nGuideBands, nDubFrames, nDubBands;
    } cases[] = {{100, 4, 100, 3}, {0, 4, 100, 4}, {100, 4, 0, 4}, {100, 5, 100, 5}};
    // The cases are 4 bands against 3, an empty guide, an empty dub, and five bands in both; each
    // must be refused with 2801.
    for (const Case& c : cases) {
        std::vector<int> values(static_cast<size_t>(100) * 5, 60);
        // Each case reopens both files with its own band count before writing.
        m_Guide.OpenMemory(0, c.nGuideBands, 144, 144);
        m_Dub.OpenMemory(0, c.nDubBands, 144, 144);
        if (c.nGuideFrames > 0)
            m_Guide.WriteFrames(0, c.nGuideFrames, values.data());
        if (c.nDubFrames > 0)
            m_Dub.WriteFrames(0, c.nDubFrames, values.data());
        EXPECT_EQ(2801, Load()) << c.nGuideBands << " " << c.nDubBands;
    }
    // A missing guide file is refused with the same status.
    EXPECT_EQ(2801, LoadFilterBuffer(&m_Buffer, nullptr, &m_Dub, &m_nBands, &m_nGuideFrames,
                                     &m_nDubFrames));
}

class WarpPathReading : public ::testing::Test {
protected:
    // Ten filter frames where frame f holds 10f + 1 to 10f + 4 in its four bands, so each level
    // names its frame and band; for example, 42 is the second band of frame 4.
    WarpPathReading() : m_Filter(48000), m_Path(12000), m_Levels(0, 19), m_Flags(0, 19)
    {
        Frames frames(10);
        for (int f = 0; f < 10; ++f)
            frames[f] = Frame{10 * f + 1, 10 * f + 2, 10 * f + 3, 10 * f + 4};
        WriteFilter(&m_Filter, frames);
        m_Path.OpenReadWrite(nullptr, 4);
        // The entries include a zero, a negative value and two values far past the ten frames, so
        // the tests cover how each kind is read.
        const int entries[] = {1, 2, 5, 0, -3, 0x7FFFFFFF, 100};
        m_Path.Write(0, 7, entries);
        m_Markers.SetLimits(0, 1000);
        m_Markers.AddMarker(2, 4, nullptr);
    }

    std::vector<int> Levels(int nCount)
    {
        std::vector<int> v;
        m_Levels.Lock();
        for (int k = 0; k < nCount; ++k)
            v.push_back(m_Levels[k]);
        m_Levels.Unlock();
        return v;
    }
    std::vector<int> Flags(int nCount)
    {
        std::vector<int> v;
        m_Flags.Lock();
        for (int k = 0; k < nCount; ++k)
            v.push_back(m_Flags[k]);
        m_Flags.Unlock();
        return v;
    }

    CFilterFile m_Filter;
    CPathFile m_Path;
    CProtectedAreaMarkers m_Markers;
    int2Vector m_Levels;
    int2Vector m_Flags;
};

TEST_F(WarpPathReading, ReadsTheDubLevelOfEveryEntryAndFlagsProtectedFrames)
{
    int nRead = 0;
    ASSERT_EQ(
        0, LoadWarpPath(&m_Path, &m_Filter, 1, &m_Markers, 0, 0, 100, &m_Levels, &m_Flags, &nRead));
    EXPECT_EQ(7, nRead);
    // Levels are the second band's. Entry 1 reads frame 0 (2), entry 2 reads frame 1 (12), entry 5
    // reads frame 4 (42) and -3 reads frame 2 (22). The zero and the two entries past the last
    // frame give 0.
    EXPECT_EQ((std::vector<int>{2, 12, 42, 0, 22, 0, 0}), Levels(7));
    // Only the fifth entry, -3, is flagged as protected.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 1, 0, 0}), Flags(7));

    ASSERT_EQ(
        0, LoadWarpPath(&m_Path, &m_Filter, 0, &m_Markers, 1, 2, 3, &m_Levels, &m_Flags, &nRead));
    EXPECT_EQ(3, nRead);
    // Three entries from the third on, now in the first band: 5 gives 41, 0 gives 0 and -3 gives
    // 21.
    EXPECT_EQ((std::vector<int>{41, 0, 21}), Levels(3));
    EXPECT_EQ((std::vector<int>{0, 0, 1}), Flags(3));

    // Without markers only the levels are read; a window on the filter hides frames.
    m_Filter.SetAccessMask(1, 4);
    ASSERT_EQ(0,
              LoadWarpPath(&m_Path, &m_Filter, 0, nullptr, 0, 0, 7, &m_Levels, &m_Flags, &nRead));
    // With the window at filter frames 1 to 3, entry 1 reads frame 1 (11), entry 2 reads frame 2
    // (21) and -3 reads frame 3 (31). Entry 5 lies past the three visible frames and reads 0.
    EXPECT_EQ((std::vector<int>{11, 21, 0, 0, 31, 0, 0}), Levels(7));
}

TEST_F(WarpPathReading, NothingToReadGives120)
{
    int nRead = 5;
    // A start at entry 7 of a seven-entry path leaves nothing to read, so 120 comes back and nRead
    // is reset from 5 to 0.
    EXPECT_EQ(120,
              LoadWarpPath(&m_Path, &m_Filter, 0, nullptr, 0, 7, 10, &m_Levels, nullptr, &nRead));
    EXPECT_EQ(0, nRead);
    CPathFile empty(12000);
    empty.OpenReadWrite(nullptr, 4);
    EXPECT_EQ(120,
              LoadWarpPath(&empty, &m_Filter, 0, nullptr, 0, 0, 10, &m_Levels, nullptr, &nRead));
    // A count beyond the output vector is cut to its size.
    int2Vector small(0, 1);
    // The output vector spans only elements 0 and 1, so a request for 100 entries reads two.
    EXPECT_EQ(0, LoadWarpPath(&m_Path, &m_Filter, 0, nullptr, 0, 0, 100, &small, nullptr, &nRead));
    EXPECT_EQ(2, nRead);
}

TEST(AlignRun, IdenticalSignalsGiveTheDiagonal)
{
    Frames guide = MakeSpeech(600, 11);
    AlignResult r = RunAlign(guide, guide, 3);
    ASSERT_EQ(0, r.nStatus);
    // One entry per Guide frame from the second, then the end marker. The last Dub frame is
    // written as its own number, which leaves nothing to pad.
    ASSERT_EQ(600u, r.entries.size());
    for (int k = 0; k < 598; ++k)
        ASSERT_EQ(k + 1, r.entries[k]) << "entry " << k;
    EXPECT_EQ(600, r.entries[598]);
    EXPECT_EQ(-1, r.entries.back());
}

TEST(AlignRun, FailuresLeaveThePathEmpty)
{
    Frames speech = MakeSpeech(300, 12);
    Frames quiet(300, Frame{30, 30, 30, 30});
    struct Case {
        Frames guide, dub;
        int nStatus;
    } cases[] = {
        {speech, Frames(speech.begin(), speech.begin() + 24), 2803},
        {speech, quiet, 2804},
        {speech, Frames(), 2801},
        {Frames(), speech, 2801},
    };
    // A 24-frame dub gives 2803, a dub at one constant level gives 2804, and an empty signal on
    // either side gives 2801; no failure writes any path entry.
    for (const Case& c : cases) {
        AlignResult r = RunAlign(c.guide, c.dub, 3);
        EXPECT_EQ(c.nStatus, r.nStatus);
        EXPECT_TRUE(r.entries.empty());
    }
}

TEST(AlignRun, PathStopsAtTheLastDubFrameWhenTheGuideIsLonger)
{
    Frames guide = MakeSpeech(800, 13);
    Frames dub(guide.begin(), guide.begin() + 400);
    AlignResult r = RunAlign(guide, dub, 3);
    ASSERT_EQ(0, r.nStatus);
    ASSERT_GE(r.entries.size(), 2u);
    EXPECT_EQ(-1, r.entries.back());
    // The second-to-last entry is the last dub frame, 400, so padding stops there.
    EXPECT_EQ(400, r.entries[r.entries.size() - 2]);
    // There are fewer entries than guide frames, since the path ends once the dub is used up.
    EXPECT_LT(r.entries.size(), 800u);
    for (size_t k = 0; k + 2 < r.entries.size(); ++k) {
        EXPECT_LE(r.entries[k], r.entries[k + 1]);
        // Steps never go back and cover at most three dub frames per guide frame.
        EXPECT_LE(r.entries[k + 1] - r.entries[k], 3);
    }
    // Up to the end of the Dub the path is still the diagonal.
    for (int k = 0; k < 390; ++k)
        ASSERT_EQ(k + 1, r.entries[k]);
}

TEST(AlignRun, AlternativeAlignerFlagRunsTheAlternativeAligner)
{
    Frames guide = MakeSpeech(200, 14);
    CFilterFile guideFile(48000);
    WriteFilter(&guideFile, guide);
    CPathFile path(12000);
    path.OpenReadWrite(nullptr, 4);
    TAS_parameter_block block{};
    // Preset 3 with the alternative aligner switched on; the guide file serves as both signals.
    LoadTasPreset(3, &block);
    block.m_bUseOrvo = 1;
    unsigned nAux = 0, nStatus = 0;
    tas(&block, 441, 44100, 0, 0, 0, 0, &guideFile, &guideFile, nullptr, nullptr, nullptr, 60.0f,
        &path, &nAux, nullptr, nullptr, &nStatus);
    EXPECT_EQ(0u, nStatus);
    // One entry per Guide frame, then the end marker.
    EXPECT_EQ(201, path.GetEntries());
}

TEST(AlignRun, NothingCarriesOverFromOneAlignmentToTheNext)
{
    Frames guide = MakeSpeech(700, 15);
    std::vector<int> source;
    Frames dub = Warp(guide, 6, 9, &source);
    AlignResult first = RunAlign(guide, dub, 2);
    ASSERT_EQ(0, first.nStatus);
    // Another alignment in between: other signals, another preset, then a failing one.
    Frames other = MakeSpeech(1500, 16);
    // In between come a 1500-frame pair under preset 5 and then a run on a 20-frame dub that fails
    // with 2803.
    ASSERT_EQ(0, RunAlign(other, Warp(other, 0, 3, &source), 5).nStatus);
    ASSERT_EQ(2803, RunAlign(other, Frames(other.begin(), other.begin() + 20), 1).nStatus);
    AlignResult again = RunAlign(guide, dub, 2);
    // The same status and the same path entries as the first run show that the runs in between
    // left no state behind.
    EXPECT_EQ(first.nStatus, again.nStatus);
    EXPECT_EQ(first.entries, again.entries);
}

TEST(AlignRun, RandomLevelsNeverBreakTheRun)
{
    // A fixed seed keeps the twelve random cases the same on every run.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> level(0, 255);
    std::uniform_int_distribution<int> length(1, 700);
    for (int n = 0; n < 12; ++n) {
        Frames guide(length(rng)), dub(length(rng));
        for (Frame& f : guide)
            for (int& v : f)
                v = level(rng);
        for (Frame& f : dub)
            for (int& v : f)
                v = level(rng);
        // Presets cycle through 1 to 5.
        AlignResult r = RunAlign(guide, dub, 1 + n % 5);
        // Random levels may make the run fail, but only with one of these statuses.
        const int allowed[] = {0, 2803, 2804, 2806, 2807, 2808, 2809};
        EXPECT_NE(std::end(allowed), std::find(std::begin(allowed), std::end(allowed), r.nStatus))
            << r.nStatus;
        if (r.nStatus == 0) {
            ASSERT_FALSE(r.entries.empty());
            EXPECT_EQ(-1, r.entries.back());
            // Every entry before the end marker must name a dub frame between 0 and the dub's
            // length.
            for (size_t k = 0; k + 1 < r.entries.size(); ++k) {
                EXPECT_GE(r.entries[k], 0);
                EXPECT_LE(r.entries[k], static_cast<int>(dub.size()));
            }
        }
    }
}

} // namespace
