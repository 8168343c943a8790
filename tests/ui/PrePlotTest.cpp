// Plot reading and the block cache: column counts, clipping, reuse and eviction.
#include "ui/PrePlot.h"

#include "align/ProtectedAreas.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A memory filter file of nFrames frames whose band 0 holds the level f % 100 + 1 at
// frame f (band 1 holds 144).
class PrePlotTest : public ::testing::Test {
protected:
    void Make(int nFrames, int nScaled = 144)
    {
        ASSERT_EQ(0, m_file.OpenMemory(0, 4, 144, nScaled));
        std::vector<int> levels;
        for (int f = 0; f < nFrames; ++f)
            levels.insert(levels.end(), {f % 100 + 1, 144, 50, 50});
        ASSERT_EQ(0, m_file.WriteFrames(-1, nFrames, levels.data()));
    }
    CFilterFile m_file{48000};
};

TEST_F(PrePlotTest, AReadingCoversTheWidthPlusFourColumns)
{
    Make(1000);
    CPlotRead reader;
    reader.Attach(&m_file, 0);
    reader.SetZoom(2.0);
    reader.SetYScale(144, 144, 144);
    int2Vector* pValues = nullptr;
    double dExtent = 0.0;
    int nCount = 0;
    const long nSize = reader.Read(10.0, 41.0, &pValues, nullptr, nullptr, &dExtent, &nCount);
    std::unique_ptr<int2Vector> owned(pValues);
    ASSERT_NE(nullptr, pValues);
    EXPECT_EQ(2 * (20 + 4), nCount);
    EXPECT_EQ(8 * 20 + 144, nSize);
    EXPECT_DOUBLE_EQ((nCount - 2) * 2.0 / 2, dExtent);
    // Column 0 holds frames 10 and 11: the peak 12 at a y factor of 1 gives 13.
    EXPECT_EQ(0, (*pValues)[0]);
    EXPECT_EQ(13, (*pValues)[1]);
    pValues->Unlock();

    // Near the end of the data fewer columns come out.
    nCount = 0;
    const long nEnd = reader.Read(990.0, 40.0, &pValues, nullptr, nullptr, &dExtent, &nCount);
    owned.reset(pValues);
    EXPECT_GT(nEnd, 0);
    EXPECT_EQ(2 * 5, nCount);
    pValues->Unlock();
}

TEST_F(PrePlotTest, ValuesBeyondTheScaleAreClippedJustAboveIt)
{
    Make(10);
    CPlotRead reader;
    reader.Attach(&m_file, 1); // 144 everywhere
    reader.SetZoom(1.0);
    struct Case {
        short nHeight;
        long nRange;
        int nExpected;
    };
    // Exactly H at a factor of 1 gives H + 1; above the range, the limit H + 2 plus one.
    for (const Case& c : {Case{144, 144, 145}, Case{72, 72, 75}}) {
        reader.SetYScale(c.nHeight, c.nHeight, c.nRange);
        int2Vector* pValues = nullptr;
        double dExtent = 0.0;
        int nCount = 0;
        reader.Read(0.0, 4.0, &pValues, nullptr, nullptr, &dExtent, &nCount);
        std::unique_ptr<int2Vector> owned(pValues);
        ASSERT_NE(nullptr, pValues);
        EXPECT_EQ(c.nExpected, (*pValues)[1]) << c.nHeight;
        pValues->Unlock();
    }
}

TEST_F(PrePlotTest, BlocksAreReusedAndKeptWhenTheScaleIsSetToTheSameValues)
{
    Make(5000);
    CPrePlotArray array;
    array.Attach(&m_file, 0);
    array.SetZoom(1.0);
    array.SetYScale(70, 105, 144);
    int* pValues = nullptr;
    CPrePlotBlock* pBlock = nullptr;
    ASSERT_GT(array.ReadCoordinates(100.0, 50, &pValues, nullptr, nullptr, &pBlock), 0);
    array.Unlock(pBlock);
    EXPECT_EQ(1, array.GetBlockCount());
    // Within the block, and just before it (within one zoom step): the same block.
    for (double x : {150.0, 299.0, 99.5}) {
        CPrePlotBlock* pAgain = nullptr;
        ASSERT_GT(array.ReadCoordinates(x, 50, &pValues, nullptr, nullptr, &pAgain), 0) << x;
        EXPECT_EQ(pBlock, pAgain) << x;
        array.Unlock(pAgain);
    }
    EXPECT_EQ(1, array.GetBlockCount());
    array.SetYScale(70, 105, 144);
    EXPECT_EQ(1, array.GetBlockCount()) << "the same scale keeps the cache";
    array.SetYScale(70, 106, 144);
    EXPECT_EQ(0, array.GetBlockCount()) << "a different scale empties it";
    ASSERT_GT(array.ReadCoordinates(100.0, 50, &pValues, nullptr, nullptr, &pBlock), 0);
    array.Unlock(pBlock);
    array.SetZoom(2.0);
    EXPECT_EQ(0, array.GetBlockCount()) << "a new zoom empties it";
    EXPECT_EQ(0, array.ReadCoordinates(5000.0, 50, &pValues, nullptr, nullptr, &pBlock))
        << "nothing beyond the data";
    EXPECT_EQ(0, array.ReadCoordinates(-1.0, 50, &pValues, nullptr, nullptr, &pBlock));
}

TEST_F(PrePlotTest, PastTheMemoryLimitTheLeastRecentlyUsedBlockGoes)
{
    Make(13000);
    CPrePlotArray array;
    array.Attach(&m_file, 0);
    array.SetZoom(1.0);
    // Each block of 200 columns accounts 8 * 200 + 144 = 1744 bytes; the limit is checked
    // before a block is added, so the 59th takes the cache past 102400 bytes. Blocks are
    // asked for 210 frames apart so that no reading falls inside another's block.
    int* pValues = nullptr;
    CPrePlotBlock* pBlock = nullptr;
    for (int i = 0; i < 59; ++i) {
        ASSERT_GT(array.ReadCoordinates(210.0 * i, 10, &pValues, nullptr, nullptr, &pBlock), 0);
        array.Unlock(pBlock);
    }
    EXPECT_EQ(59, array.GetBlockCount());
    EXPECT_GT(array.GetBytesHeld(), CPrePlotArray::kMemoryLimit);
    // Touch the first block so that the second becomes the oldest.
    ASSERT_GT(array.ReadCoordinates(0.0, 10, &pValues, nullptr, nullptr, &pBlock), 0);
    array.Unlock(pBlock);
    ASSERT_GT(array.ReadCoordinates(210.0 * 59, 10, &pValues, nullptr, nullptr, &pBlock), 0);
    array.Unlock(pBlock);
    EXPECT_EQ(59, array.GetBlockCount()) << "one block went before the new one came";
    bool bFirst = false, bSecond = false;
    for (const CPrePlotBlock* p = array.GetFirstBlock(); p; p = p->m_pNext) {
        bFirst |= p->m_dStart == 0.0;
        bSecond |= p->m_dStart == 210.0;
    }
    EXPECT_TRUE(bFirst);
    EXPECT_FALSE(bSecond);
}

TEST(PlotArrays, AMemoryAppealFreesFromEveryRegisteredArray)
{
    InitPlotArrayManager();
    CPrePlotArray a, b;
    a.TestMode(10000);
    b.TestMode(10000);
    a.SetZoom(20.0);
    b.SetZoom(20.0);
    int* pValues = nullptr;
    CPrePlotBlock* pBlock = nullptr;
    for (CPrePlotArray* pArray : {&a, &b}) {
        for (int i = 0; i < 2; ++i) {
            ASSERT_GT(pArray->ReadCoordinates(4000.0 * i, 10, &pValues, nullptr, nullptr, &pBlock),
                      0);
            pArray->Unlock(pBlock);
        }
    }
    const long nHeld = a.GetBytesHeld() + b.GetBytesHeld();
    EXPECT_EQ(0, MemoryAppeal(0));
    EXPECT_EQ(nHeld, MemoryAppeal(1L << 30));
    EXPECT_EQ(0, a.GetBlockCount() + b.GetBlockCount());
}

} // namespace

namespace {

// The Aligned trace follows the path into the Dub's window: Guide frame k shows the level
// of Dub window frame |entry k| - 1, and columns whose Dub frame lies in a protected area
// are flagged.
TEST_F(PrePlotTest, TheAlignedTraceReadsTheDubThroughThePathAndFlagsProtectedFrames)
{
    Make(300); // band 0 of Dub frame f is f % 100 + 1
    CPathFile path(100);
    ASSERT_EQ(0, path.OpenReadWrite(nullptr, 4));
    // 60 Guide frames: entry k names Dub window frame 2k + 1 (counted from 1), so Guide
    // frame k shows Dub file frame 50 + 2k with a window starting at frame 50.
    std::vector<int> entries;
    for (int k = 0; k < 60; ++k)
        entries.push_back(2 * k + 1);
    entries.push_back(-1);
    ASSERT_EQ(0, path.Write(0, static_cast<int>(entries.size()), entries.data()));
    CProtectedAreaMarkers markers;
    markers.SetLimits(0, 100000);
    markers.AddMarker(70, 80, nullptr); // Dub file frames 70..79: Guide frames 10..14

    CPlotRead reader;
    reader.Attach(&path, &m_file, 0, &markers, 50, 250);
    reader.SetZoom(1.0);
    reader.SetYScale(144, 144, 144);
    int2Vector* pValues = nullptr;
    int2Vector* pFlags = nullptr;
    double dExtent = 0.0;
    int nCount = 0;
    ASSERT_GT(reader.Read(0.0, 20.0, &pValues, nullptr, &pFlags, &dExtent, &nCount), 0);
    std::unique_ptr<int2Vector> values(pValues), flags(pFlags);
    ASSERT_NE(nullptr, pFlags);
    ASSERT_GE(nCount, 2 * 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ((50 + 2 * k) % 100 + 1 + 1, (*pValues)[2 * k + 1]) << k;
        EXPECT_EQ(k >= 10 && k < 15 ? 1 : 0, (*pFlags)[k]) << k;
    }
    pValues->Unlock();
    pFlags->Unlock();
    EXPECT_EQ(300, m_file.GetFrames()) << "the Dub's window is lifted after reading";
}

} // namespace
