// Progress and cancel while a session loads.
#include "foundation/Status.h"
#include "paramblock/ParameterBlock.h"
#include "platform/Progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every poll and answers that the user cancelled from a given position on.
class CRecordingProgress : public CProgress {
public:
    // nCancelAt is a byte position: every poll at or beyond it answers cancel, so 0 cancels at the
    // first poll and 1L << 40 does not for these small inputs.
    explicit CRecordingProgress(long nCancelAt) : m_nCancelAt(nCancelAt) {}
    bool IsCancel(long nPosition) override
    {
        // The position is recorded before answering, so the list includes the poll that cancelled.
        m_Positions.push_back(nPosition);
        return nPosition >= m_nCancelAt;
    }
    std::vector<long> m_Positions;

private:
    long m_nCancelAt;
};

// A session of nBlocks nested blocks, each holding some bulk, one after another.
std::vector<unsigned char> Session(int nBlocks)
{
    // Each inner block is copied into root under the same name, inner, so the blocks sit side by
    // side one level down rather than inside each other.
    CParameterBlock root;
    root.SetName("root");
    for (int i = 0; i < nBlocks; ++i) {
        CParameterBlock inner;
        inner.AddDoubleArray("bulk", 4, 1.0, 2.0, 3.0, 4.0);
        root.AddParameter("inner", inner);
    }
    std::vector<unsigned char> data;
    root.SaveBinarySessionToMemory("Test", &data);
    return data;
}

const std::vector<CBinaryHeader> kAccepted = {{"Test", false}};

TEST(LoadProgress, PollsAfterEveryNestedBlockWithTheBytesReadSoFar)
{
    const std::vector<unsigned char> data = Session(10);
    CRecordingProgress progress(1L << 40);
    // The second argument gives the input size as a total; with a total of 0 the load never polls.
    CParameterBlock block(&progress, data.size());
    ASSERT_EQ(block.LoadBinarySessionFromMemory(&kAccepted, data.data(), data.size(), nullptr), 0);
    // One poll per nested block, ten in all, and none for the root itself.
    ASSERT_EQ(progress.m_Positions.size(), 10u);
    for (size_t i = 1; i < progress.m_Positions.size(); ++i)
        EXPECT_GT(progress.m_Positions[i], progress.m_Positions[i - 1]);
    // The last block ends the input.
    EXPECT_EQ(progress.m_Positions.back(), static_cast<long>(data.size()));
}

TEST(LoadProgress, CancelGives2033AndLeavesTheBlock)
{
    const std::vector<unsigned char> data = Session(10);
    // Cancels at the first poll at or past half the input, so the load stops partway through the
    // ten blocks.
    CRecordingProgress progress(static_cast<long>(data.size() / 2));
    CParameterBlock block(&progress, data.size());
    block.AddParameter("kept", true);
    EXPECT_EQ(block.LoadBinarySessionFromMemory(&kAccepted, data.data(), data.size(), nullptr),
              kStatusCancelled);
    EXPECT_LT(progress.m_Positions.size(), 10u);
    ASSERT_EQ(block.GetCount(), 1u);
    // The cancelled load keeps the existing parameter and adds none of the session's.
    EXPECT_TRUE(block.CheckBoolParameter("kept"));
}

TEST(LoadProgress, NoPollsWithoutATotal)
{
    const std::vector<unsigned char> data = Session(3);
    CRecordingProgress progress(0);
    // A total of 0 turns polling off, although this progress would cancel at position 0.
    CParameterBlock block(&progress, 0);
    EXPECT_EQ(block.LoadBinarySessionFromMemory(&kAccepted, data.data(), data.size(), nullptr), 0);
    EXPECT_TRUE(progress.m_Positions.empty());
}

TEST(LoadProgress, PlainBlocksPollTooAndFailOnCancel)
{
    CParameterBlock source;
    for (int i = 0; i < 4; ++i)
        source.AddParameter("inner", CParameterBlock());
    unsigned long nSize = 0;
    // CreateBlock returns the plain form and writes its size; the four empty nested blocks give
    // the load points to poll at.
    std::unique_ptr<unsigned char[]> pBytes = source.CreateBlock(&nSize);
    CRecordingProgress progress(0);
    CParameterBlock block(&progress, nSize);
    // The first poll cancels, so LoadBlock returns -1 after exactly one poll and, as for any
    // failed plain load, leaves the block empty.
    EXPECT_EQ(block.LoadBlock(nullptr, nSize, pBytes.get()), -1);
    EXPECT_EQ(progress.m_Positions.size(), 1u);
    EXPECT_EQ(block.GetCount(), 0u);
}

TEST(LoadProgress, LoadedBlocksKeepNothingOfTheLoad)
{
    const std::vector<unsigned char> data = Session(2);
    CRecordingProgress progress(1L << 40);
    CParameterBlock block(&progress, data.size());
    ASSERT_EQ(block.LoadBinarySessionFromMemory(&kAccepted, data.data(), data.size(), nullptr), 0);
    CParameterBlock* pInner = nullptr;
    ASSERT_TRUE(block.FindParameter("inner", &pInner));

    // Loading into a nested block later neither polls the old progress nor measures from
    // the old input.
    CParameterBlock source;
    source.AddParameter("deeper", CParameterBlock());
    unsigned long nSize = 0;
    std::unique_ptr<unsigned char[]> pBytes = source.CreateBlock(&nSize);
    progress.m_Positions.clear();
    // The nested block came from a load with a progress, yet loading into it polls nothing and
    // returns the full size of the new input.
    EXPECT_EQ(pInner->LoadBlock(nullptr, nSize, pBytes.get()), static_cast<long>(nSize));
    EXPECT_TRUE(progress.m_Positions.empty());
}

} // namespace
