// Building, finding, copying and comparing blocks, and the sharing of binary blocks.
#include "paramblock/ParameterBlock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An int lookup does not match a double of the same name: it returns false and writes the default
// 7, and the check helpers likewise find no int or bool named Gain.
TEST(ParameterBlock, FindNeedsNameAndTypeAndOtherwiseGivesTheDefault)
{
    CParameterBlock block;
    block.AddParameter("Gain", 3.0);
    int32_t nGain = 0;
    EXPECT_FALSE(block.FindParameter("Gain", &nGain, 7));
    EXPECT_EQ(nGain, 7);
    double dGain = 0;
    EXPECT_TRUE(block.FindParameter("Gain", &dGain, 1.0));
    EXPECT_EQ(dGain, 3.0);
    EXPECT_FALSE(block.FindParameter("gain", &dGain, 1.0)); // names are exact
    EXPECT_EQ(dGain, 1.0);
    EXPECT_FALSE(block.CheckIntParameter("Gain"));
    EXPECT_FALSE(block.CheckBoolParameter("Gain"));
}

// Eleven types share the name v, plus a second int; each typed lookup finds the parameter of its
// own type.
TEST(ParameterBlock, FindsTheFirstOfEveryTypeByName)
{
    CParameterBlock block;
    block.AddParameter("v", "text");
    block.AddParameter("v", int32_t(-5));
    block.AddParameter("v", 0.25);
    block.AddParameter("v", uint64_t(1) << 40);
    block.AddParameter("v", -(int64_t(1) << 40));
    block.AddParameter("v", true);
    block.AddParameter("v", 1.5f);
    KRL::FileIdType id;
    id.m_nHigh = 1;
    id.m_nLow = 2;
    block.AddParameter("v", id);
    block.AddDoubleArray("v", 2, 4.0, 5.0);
    CParameterBlock inner;
    inner.AddParameter("w", int32_t(1));
    block.AddParameter("v", inner);
    CBinaryBlock* pShared = CBinaryBlock::FromBytes("xyz", 3);
    block.AddParameter("v", pShared);
    block.AddParameter("v", int32_t(99)); // a second int of the same name is never found

    std::string strText;
    int32_t nInt = 0;
    double dDouble = 0;
    uint64_t nUnsigned = 0;
    int64_t nSigned = 0;
    bool bBool = false;
    float fFloat = 0;
    KRL::FileIdType foundId;
    double a = 0, b = 0;
    CParameterBlock* pInner = nullptr;
    CBinaryBlock* pBinary = nullptr;
    EXPECT_TRUE(block.FindParameter("v", &strText, nullptr));
    // Finds -5, the first int named v, not the 99 added last.
    EXPECT_TRUE(block.FindParameter("v", &nInt, 0));
    EXPECT_TRUE(block.FindParameter("v", &dDouble, 0.0));
    EXPECT_TRUE(block.FindParameter("v", &nUnsigned, uint64_t(0)));
    EXPECT_TRUE(block.FindParameter("v", &nSigned, int64_t(0)));
    EXPECT_TRUE(block.FindParameter("v", &bBool, false));
    EXPECT_TRUE(block.FindParameter("v", &fFloat, 0.0f));
    EXPECT_TRUE(block.FindParameter("v", &foundId, KRL::FileIdType()));
    EXPECT_TRUE(block.FindDoubleArray("v", 2, &a, &b));
    EXPECT_TRUE(block.FindParameter("v", &pInner));
    EXPECT_TRUE(block.FindParameter("v", &pBinary));
    EXPECT_EQ(strText, "text");
    EXPECT_EQ(nInt, -5);
    EXPECT_EQ(dDouble, 0.25);
    EXPECT_EQ(nUnsigned, uint64_t(1) << 40);
    EXPECT_EQ(nSigned, -(int64_t(1) << 40));
    EXPECT_TRUE(bBool);
    EXPECT_EQ(fFloat, 1.5f);
    EXPECT_TRUE(foundId == id);
    EXPECT_EQ(a, 4.0);
    EXPECT_EQ(b, 5.0);
    ASSERT_NE(pInner, nullptr);
    EXPECT_TRUE(pInner->CheckIntParameter("w"));
    // A binary lookup gives back the very pointer that was added.
    EXPECT_EQ(pBinary, pShared);
}

TEST(ParameterBlock, MissingTextAndBlocksFollowTheirOwnDefaults)
{
    const CParameterBlock block;
    std::string strText = "kept";
    // With a null default a missing text leaves the string as it was; a non-null default is
    // written.
    EXPECT_FALSE(block.FindParameter("t", &strText, nullptr));
    EXPECT_EQ(strText, "kept");
    EXPECT_FALSE(block.FindParameter("t", &strText, "default"));
    EXPECT_EQ(strText, "default");
    // The pointer starts at the block itself, so the expected null shows that a missing block is
    // written as null.
    CParameterBlock* pInner = &const_cast<CParameterBlock&>(block);
    EXPECT_FALSE(block.FindParameter("b", &pInner));
    EXPECT_EQ(pInner, nullptr);
    CBinaryBlock* pBinary = reinterpret_cast<CBinaryBlock*>(1);
    EXPECT_FALSE(block.FindParameter("b", &pBinary));
    EXPECT_EQ(pBinary, nullptr);
    double a = 3;
    // A missing array leaves its outputs untouched, unlike the scalar lookups, which write their
    // default.
    EXPECT_FALSE(block.FindDoubleArray("a", 1, &a));
    EXPECT_EQ(a, 3);
}

TEST(ParameterBlock, DoubleArrayOfAnotherLengthIsAProgrammingError)
{
    CParameterBlock block;
    block.AddDoubleArray("a", 2, 1.0, 2.0);
    double a = 0;
    // A length other than the stored one fails the quoted assertion instead of returning false;
    // EXPECT_DEATH runs the call in a child process.
    EXPECT_DEATH(block.FindDoubleArray("a", 1, &a), "nLength == pValue->GetLength\\(\\)");
}

TEST(ParameterBlock, IteratesNestedBlocksOfOneNameInOrder)
{
    CParameterBlock block;
    for (int i = 0; i < 4; ++i) {
        CParameterBlock comp;
        comp.AddParameter("n", int32_t(i));
        // The third block is named Other, and after each block an int also named Comp is added, so
        // the walk must skip both.
        block.AddParameter(i == 2 ? "Other" : "Comp", comp);
        block.AddParameter("Comp", int32_t(100 + i)); // not a block: skipped
    }
    std::vector<int32_t> seen;
    CParameterBlock::Iterator it;
    CParameterBlock* pComp = nullptr;
    // FindFirstParameter starts the iterator and FindNextParameter advances it, each returning
    // false once no block of that name remains; 0, 1, 3 shows the order is kept.
    for (bool bMore = block.FindFirstParameter("Comp", &pComp, &it); bMore;
         bMore = block.FindNextParameter("Comp", &pComp, &it)) {
        int32_t n = -1;
        pComp->FindParameter("n", &n, -1);
        seen.push_back(n);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 3}));
    // At the end the output pointer is set to null.
    EXPECT_EQ(pComp, nullptr);
    EXPECT_FALSE(block.FindNextParameter("Comp", &pComp, &it)); // stays at the end
    EXPECT_FALSE(block.FindFirstParameter("None", &pComp, &it));
}

TEST(ParameterBlock, CopiesAreDeepAndEqual)
{
    CParameterBlock inner;
    inner.AddParameter("x", 1.0);
    CParameterBlock block;
    block.SetName("b");
    block.AddParameter("inner", inner);
    block.AddParameter("s", "text");

    // Copies nested blocks too: adding to the copy's inner block leaves the original's inner block
    // at one parameter.
    CParameterBlock copy(&block);
    EXPECT_TRUE(copy == block);
    CParameterBlock* pInner = nullptr;
    ASSERT_TRUE(copy.FindParameter("inner", &pInner));
    pInner->AddParameter("y", 2.0);
    EXPECT_FALSE(copy == block);
    CParameterBlock* pOriginalInner = nullptr;
    ASSERT_TRUE(block.FindParameter("inner", &pOriginalInner));
    EXPECT_EQ(pOriginalInner->GetCount(), 1u);

    CParameterBlock assigned;
    assigned = block;
    EXPECT_TRUE(assigned == block);
    // Takes a new name and copies the parameters; equality also compares the block names.
    CParameterBlock named("other", block);
    EXPECT_FALSE(named == block); // the name differs
    named.SetName("b");
    EXPECT_TRUE(named == block);
}

TEST(ParameterBlock, ComparisonNeedsTheSameOrderNamesAndValues)
{
    // Builds a block of an int and a double with the given names and values; each comparison below
    // changes one of them.
    auto make = [](const char* pFirst, int32_t nFirst, const char* pSecond, double dSecond) {
        auto pBlock = std::make_unique<CParameterBlock>();
        pBlock->AddParameter(pFirst, nFirst);
        pBlock->AddParameter(pSecond, dSecond);
        return pBlock;
    };
    const auto pBase = make("a", 1, "b", 2.0);
    EXPECT_TRUE(*pBase == *make("a", 1, "b", 2.0));
    EXPECT_FALSE(*pBase == *make("a", 1, "b", 2.5));
    EXPECT_FALSE(*pBase == *make("a", 2, "b", 2.0));
    EXPECT_FALSE(*pBase == *make("a", 1, "c", 2.0));
    CParameterBlock reordered;
    reordered.AddParameter("b", 2.0);
    reordered.AddParameter("a", int32_t(1));
    EXPECT_FALSE(*pBase == reordered);
    CParameterBlock otherType;
    otherType.AddParameter("a", 1.0);
    otherType.AddParameter("b", 2.0);
    EXPECT_FALSE(*pBase == otherType);
    CParameterBlock longer;
    // longer holds pBase's parameters plus one, and the blocks are unequal from either side.
    longer.CopyParameters(pBase.get());
    longer.AddParameter("c", true);
    EXPECT_FALSE(*pBase == longer);
    EXPECT_FALSE(longer == *pBase);
}

TEST(ParameterBlock, ParametersCopyNameAndValueButNotTheToken)
{
    CIntParameter source("n", 5);
    source.SetToken(3);
    // Copying takes the name and value but resets the token to kNoToken; assignment does the same,
    // and equality ignores the token.
    CIntParameter copy(&source);
    EXPECT_EQ(copy.GetName(), "n");
    EXPECT_EQ(copy.GetValue(), 5);
    EXPECT_EQ(copy.GetToken(), CParameter::kNoToken);
    CIntParameter assigned;
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.GetToken(), CParameter::kNoToken);
    CDoubleParameter other("n", 5.0);
    // Assigning a parameter of another type through the base reference trips the type assertion.
    EXPECT_DEATH(assigned = static_cast<const CParameter&>(other), "m_nType");
}

TEST(ParameterBlock, BinaryBlocksAreSharedByCopiesAndCopiedByAssignment)
{
    CBinaryBlock* pBlock = CBinaryBlock::FromBytes("abcd", 4);
    {
        CParameterBlock block;
        block.AddParameter("bin", pBlock);
        // Adding takes a reference; a block from FromBytes has none of its own, as the release
        // test below shows.
        EXPECT_EQ(pBlock->GetReferenceCount(), 1);
        {
            // Copying the parameter block shares the binary block, raising its count to 2; the
            // copy's destruction at the closing brace brings it back to 1.
            CParameterBlock copy(&block);
            EXPECT_EQ(pBlock->GetReferenceCount(), 2);
            EXPECT_FALSE(copy == block); // a binary block is never equal to anything
            EXPECT_FALSE(block == block);
        }
        EXPECT_EQ(pBlock->GetReferenceCount(), 1);

        CBinaryBlockParameter assigned;
        // Assigning a parameter copies the bytes into a new binary block of count 1 and leaves the
        // shared block's count unchanged.
        assigned = *block.GetParameter(0);
        ASSERT_NE(assigned.GetValue(), nullptr);
        EXPECT_NE(assigned.GetValue(), pBlock);
        EXPECT_EQ(assigned.GetValue()->GetReferenceCount(), 1);
        EXPECT_EQ(std::string(static_cast<const char*>(assigned.GetValue()->GetData()), 4), "abcd");
        EXPECT_EQ(pBlock->GetReferenceCount(), 1);
        assigned = assigned; // self-assignment keeps a valid block
        ASSERT_NE(assigned.GetValue(), nullptr);
        EXPECT_EQ(assigned.GetValue()->GetSize(), 4u);
    }
    // The last reference deleted the block; AddressSanitizer reports a leak otherwise.
}

TEST(ParameterBlock, UnsavableBinaryBlockStopsTheSave)
{
    static unsigned char s_bytes[4] = {1, 2, 3, 4};
    CParameterBlock block;
    // With the last argument false the block is not savable, and CreateBlock stops on the CanSave
    // assertion.
    block.AddParameter("bin", new CBinaryBlock(s_bytes, 4, nullptr, nullptr, false));
    unsigned long nSize = 0;
    EXPECT_DEATH(block.CreateBlock(&nSize), "CanSave");
}

TEST(ParameterBlock, ReleasingMoreThanTakenIsAProgrammingError)
{
    CBinaryBlock* pBlock = CBinaryBlock::FromBytes("a", 1);
    // A new block holds no reference, so one release drops the count below zero and trips the
    // assertion; the test then deletes the block itself.
    EXPECT_DEATH(pBlock->ReleaseReference(), "m_nReferenceCount >= 0");
    delete pBlock;
}

} // namespace
