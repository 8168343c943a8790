// Inputs that lie about their counts and sizes. Each is loaded from a heap copy of exactly
// its own length, so that under AddressSanitizer any read outside it stops the test.
#include "foundation/Status.h"
#include "paramblock/ParameterBlock.h"

#include "ByteBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// The input in a buffer of exactly its size.
class CExactCopy {
public:
    // Holds a heap copy sized exactly to the input, so a read one byte past the end falls outside
    // the allocation and AddressSanitizer reports it; for empty input the array has length zero,
    // so any read of it is outside.
    explicit CExactCopy(const Bytes& bytes)
        : m_pBytes(new unsigned char[bytes.size()]), m_nSize(bytes.size())
    {
        // An empty input may give a null data(), and memcpy must not be given a null source even
        // for zero bytes, so the copy is skipped.
        if (!bytes.empty())
            std::memcpy(m_pBytes.get(), bytes.data(), bytes.size());
    }
    const unsigned char* Data() const { return m_pBytes.get(); }
    unsigned long Size() const { return m_nSize; }

private:
    std::unique_ptr<unsigned char[]> m_pBytes;
    // The unique_ptr holds no length, so the size is kept here; it is the size every load in this
    // file is told, never more than was allocated.
    unsigned long m_nSize;
};

// Blocks nested nLevels deep below the root, each holding only the next; the innermost is
// empty.
Bytes Nested(int nLevels)
{
    // For Nested(2) this writes count 1, the block tag and an empty name twice, then the innermost
    // count 0, so the root holds one block that holds one empty block.
    CByteBuilder bytes;
    for (int i = 0; i < nLevels; ++i)
        bytes.U32(1).U32(PTParameterBlock).Name("");
    bytes.U32(0);
    return bytes.Get();
}

// What a plain load gave: the bytes consumed (or -1) and the block it left.
typedef std::function<void(const CParameterBlock&)> BlockCheck;

// One row of the plain-load table: pName names the generated test, nConsumed is what LoadBlock
// must return, with -1 marking a rejected input, and fnCheck inspects the block afterwards.
struct PlainCase {
    const char* pName;
    Bytes bytes;
    long nConsumed;
    BlockCheck fnCheck;
};

// Used for rejected inputs too: each test first adds a parameter named old, so an empty block
// shows the load cleared it even when it failed.
void IsEmpty(const CParameterBlock& block)
{
    EXPECT_EQ(block.GetCount(), 0u);
}

// Rows fall into two groups: inputs LoadBlock must reject with -1 and an emptied block, and inputs
// whose last value is cut short, where it returns the bytes read up to that value and keeps the
// parameter with a zero or empty value. A count of two followed by one good parameter is rejected,
// and the good parameter is not kept.
std::vector<PlainCase> PlainCases()
{
    // Apart from the count, one int parameter: 4 bytes of tag, the name as a 4-byte length plus
    // its 4 characters, and a 4-byte value, 16 bytes in all.
    const Bytes gain = CByteBuilder().U32(PTInt).Name("Gain").U32(3).Get();
    // Sizes claiming more than the input holds are rejected: a name of 1000 or 0xFFFFFFFF bytes, a
    // binary of 100, 4 or ~0 bytes against 3 present, a nested count of 1000. A string too long
    // for the input or an absurd array count instead loads as an empty value.
    return {
        {"Empty", {}, 0, IsEmpty},
        {"CountCutShort", {1, 0, 0}, 0, IsEmpty},
        {"CountWithoutParameters", CByteBuilder().U32(1).Get(), -1, IsEmpty},
        {"CountLargerThanTheBytesCouldHold", CByteBuilder().U32(0xFFFFFFFF).U64(0).U64(0).Get(), -1,
         IsEmpty},
        {"CountOneMoreThanPresent", CByteBuilder().U32(2).Append(gain).Get(), -1, IsEmpty},
        {"UnknownTag", CByteBuilder().U32(1).U32(11).Name("a").U32(0).Get(), -1, IsEmpty},
        {"TagZero", CByteBuilder().U32(1).U32(0).Name("a").U32(0).Get(), -1, IsEmpty},
        {"UnknownTagAfterAGoodParameter",
         CByteBuilder().U32(2).Append(gain).U32(104).Name("a").U32(0).Get(), -1, IsEmpty},
        {"TagCutShort", CByteBuilder().U32(1).U8(2).U8(0).U8(0).U8(0).U8(0).Get(), -1, IsEmpty},
        {"NameLongerThanTheInput", CByteBuilder().U32(1).U32(PTInt).U32(1000).Raw("ab").Get(), -1,
         IsEmpty},
        {"NameLengthOfFourGigabytes", CByteBuilder().U32(1).U32(PTInt).U32(0xFFFFFFFF).U32(0).Get(),
         -1, IsEmpty},
        {"NameLengthCutShort", CByteBuilder().U32(1).U32(PTInt).U8(4).U8(0).Get(), -1, IsEmpty},
        {"IntCutShort", CByteBuilder().U32(1).U32(PTInt).Name("Gain").U8(3).U8(0).Get(), 16,
         [](const CParameterBlock& block) {
             // The 16 bytes consumed are the count 4, tag 4 and name 8; the two trailing bytes are
             // not. The value reads as 0 rather than the -1 passed in, so the parameter exists.
             int32_t n = -1;
             EXPECT_TRUE(block.FindParameter("Gain", &n, -1));
             EXPECT_EQ(n, 0); // the value was not read
         }},
        {"DoubleCutShort", CByteBuilder().U32(1).U32(PTDouble).Name("d").U32(0).Get(), 13,
         [](const CParameterBlock& block) {
             // 13 is the count 4, the tag 4 and the name d as a 4-byte length plus one character;
             // the 4 trailing bytes are too few for a double and are left unread.
             double d = -1;
             EXPECT_TRUE(block.FindParameter("d", &d, -1.0));
             EXPECT_EQ(d, 0.0);
         }},
        {"FileIdCutShort", CByteBuilder().U32(1).U32(PTFileIdType).Name("f").U64(1).Get(), 13,
         [](const CParameterBlock& block) {
             // m_nHigh is made non-zero so that a result equal to a default-built id shows the
             // stored zero id was found; the 8 bytes present are fewer than the 16 an identifier
             // takes.
             KRL::FileIdType id;
             id.m_nHigh = 7;
             EXPECT_TRUE(block.FindParameter("f", &id, id));
             EXPECT_TRUE(id == KRL::FileIdType());
         }},
        {"StringLongerThanTheInput",
         CByteBuilder().U32(1).U32(PTString).Name("s").U32(100).Raw("abc").Get(), 13,
         [](const CParameterBlock& block) {
             // With a null default a missing string would stay x, so an empty result shows the
             // parameter was kept; the length word of 100 is not counted in the 13 bytes consumed.
             std::string s = "x";
             EXPECT_TRUE(block.FindParameter("s", &s, nullptr));
             EXPECT_EQ(s, "");
         }},
        {"StringOfLengthZero", CByteBuilder().U32(1).U32(PTString).Name("s").U32(0).Get(), 17,
         [](const CParameterBlock& block) {
             // 17 is the 13 bytes up to the value plus the 4-byte length of zero, so an empty
             // string consumes its length word while the oversized one above did not.
             std::string s = "x";
             EXPECT_TRUE(block.FindParameter("s", &s, nullptr));
             EXPECT_EQ(s, "");
         }},
        {"BinaryLargerThanTheInput",
         CByteBuilder().U32(1).U32(PTBinary).Name("b").U64(100).Raw("abc").Get(), -1, IsEmpty},
        {"BinaryOfSixteenExabytes",
         CByteBuilder().U32(1).U32(PTBinary).Name("b").U64(~0ull).Raw("abc").Get(), -1, IsEmpty},
        {"BinaryOneByteLargerThanTheInput",
         CByteBuilder().U32(1).U32(PTBinary).Name("b").U64(4).Raw("abc").Get(), -1, IsEmpty},
        {"BinarySizeCutShort", CByteBuilder().U32(1).U32(PTBinary).Name("b").U32(5).Get(), 13,
         [](const CParameterBlock& block) {
             // Starts as a non-null sentinel so that the expected null shows the call wrote a
             // value; four bytes cannot hold the 8-byte binary size.
             CBinaryBlock* p = reinterpret_cast<CBinaryBlock*>(1);
             EXPECT_TRUE(block.FindParameter("b", &p));
             EXPECT_EQ(p, nullptr);
         }},
        {"ArrayCountLargerThanTheInput",
         CByteBuilder().U32(1).U32(PTDoubleArray).Name("a").U32(0xFFFFFFFF).U64(0).Get(), 13,
         [](const CParameterBlock& block) {
             // The huge element count loads as an array of length zero, and the 8 trailing bytes
             // do not count towards the 13 consumed.
             ASSERT_EQ(block.GetCount(), 1u);
             EXPECT_EQ(
                 static_cast<const CDoubleArrayParameter*>(block.GetParameter(0))->GetLength(), 0);
         }},
        {"NestedCountLargerThanTheInput",
         CByteBuilder().U32(1).U32(PTParameterBlock).Name("n").U32(1000).U64(0).Get(), -1, IsEmpty},
        {"NestedBlockCutShort", CByteBuilder().U32(1).U32(PTParameterBlock).Name("n").Get(), 13,
         [](const CParameterBlock& block) {
             // A nested block whose count is missing entirely still loads, as an empty block under
             // its name.
             CParameterBlock* pInner = nullptr;
             ASSERT_TRUE(block.FindParameter("n", &pInner));
             EXPECT_EQ(pInner->GetCount(), 0u);
         }},
        {"NestingAtTheLimit", Nested(CParameterBlock::kMaxBlockDepth),
         static_cast<long>(Nested(CParameterBlock::kMaxBlockDepth).size()),
         [](const CParameterBlock& block) {
             // At exactly kMaxBlockDepth levels the whole input is consumed; one level more, or
             // 100000, is rejected with -1.
             EXPECT_EQ(block.GetDepth(), CParameterBlock::kMaxBlockDepth);
         }},
        {"NestingOneBeyondTheLimit", Nested(CParameterBlock::kMaxBlockDepth + 1), -1, IsEmpty},
        {"NestingAHundredThousandDeep", Nested(100000), -1, IsEmpty},
        {"AnyNonZeroByteIsTrue", CByteBuilder().U32(1).U32(PTBool).Name("b").U8(0x80).Get(), 14,
         [](const CParameterBlock& block) {
             // The bool takes one byte, 14 = 13 + 1, and 0x80 reads as true just as 1 does.
             bool b = false;
             EXPECT_TRUE(block.FindParameter("b", &b, false));
             EXPECT_TRUE(b);
         }},
    };
}

class PlainHostileInput : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainHostileInput, GivesItsResultWithinTheInput)
{
    const PlainCase& c = GetParam();
    // The exact copy is loaded rather than c.bytes, since a vector may hold capacity beyond its
    // size that would hide an over-read.
    const CExactCopy input(c.bytes);
    CParameterBlock block;
    block.AddParameter("old", int32_t(1)); // replaced by any load
    // LoadBlock gets a null first argument and returns the bytes consumed or -1, which must match
    // the row.
    EXPECT_EQ(block.LoadBlock(nullptr, input.Size(), input.Data()), c.nConsumed);
    c.fnCheck(block);
}

// The last argument names each generated test after pName, so every pName must be unique and
// usable as a test name.
INSTANTIATE_TEST_SUITE_P(Table, PlainHostileInput, ::testing::ValuesIn(PlainCases()),
                         [](const ::testing::TestParamInfo<PlainCase>& info) {
                             return std::string(info.param.pName);
                         });

// One row of the session table: nStatus is what LoadBinarySessionFromMemory must return, 0 for a
// successful load.
struct SessionCase {
    const char* pName;
    Bytes bytes;
    int nStatus;
};

// A session's root block: named by token 1, holding one int named by token 2.
Bytes GoodRoot()
{
    // Byte by byte: token 1 as the root's name, a count of 1, the int tag, token 2 as its name and
    // the value 3; tokens below 255 take one byte each.
    return CByteBuilder().U8(1).U32(1).U32(PTInt).U8(2).U32(3).Get();
}

// The raw rows spell out a header: the zero-terminated identifier, a 4-byte word, the byte length
// of the name table, the number of names, then the zero-terminated names. With root and n the
// table is 5 + 2 = 7 bytes, so 7 with a count of 3 announces a missing name, and 6 leaves n
// without its zero.
std::vector<SessionCase> SessionCases()
{
    const Bytes root = GoodRoot();
    // Header failures give kStatusUnknownBlockHeader and failures after a valid header give
    // kStatusUnsupportedStructure. Identifiers must match exactly: Other fails against Other
    // header and Tests against Test. A long token of 0xFF followed by one byte instead of three is
    // rejected.
    return {
        {"Good", CByteBuilder().Header("Test", {"root", "n"}).Append(root).Get(), 0},
        {"OtherIdentifier", CByteBuilder().Header("Other", {"root", "n"}).Append(root).Get(),
         kStatusUnknownBlockHeader},
        {"LongerIdentifier", CByteBuilder().Header("Tests", {"root", "n"}).Append(root).Get(),
         kStatusUnknownBlockHeader},
        {"IdentifierOnly", CByteBuilder().Raw("Test").Get(), kStatusUnknownBlockHeader},
        {"IdentifierAndZeroOnly", CByteBuilder().Z("Test").Get(), kStatusUnknownBlockHeader},
        {"NameCountMissing", CByteBuilder().Z("Test").U32(100).U32(0).Get(),
         kStatusUnknownBlockHeader},
        {"TableLargerThanTheInput",
         CByteBuilder().Z("Test").U32(100).U32(1000).U32(1).Z("root").Append(root).Get(),
         kStatusUnknownBlockHeader},
        {"TableOfFourGigabytes",
         CByteBuilder().Z("Test").U32(100).U32(0xFFFFFFFF).U32(1).Z("root").Get(),
         kStatusUnknownBlockHeader},
        {"MoreNamesAnnouncedThanStored",
         CByteBuilder().Z("Test").U32(100).U32(7).U32(3).Z("root").Z("n").Append(root).Get(),
         kStatusUnknownBlockHeader},
        {"FourBillionNamesAnnounced",
         CByteBuilder().Z("Test").U32(100).U32(0).U32(0xFFFFFFFF).Append(root).Get(),
         kStatusUnknownBlockHeader},
        {"NameWithoutItsZero",
         CByteBuilder().Z("Test").U32(100).U32(6).U32(2).Z("root").Raw("n").Append(root).Get(),
         kStatusUnknownBlockHeader},
        {"TokenPastTheTable", CByteBuilder().Header("Test", {"root"}).Append(root).Get(), 0},
        {"LongTokenCutShort",
         CByteBuilder().Header("Test", {"root"}).U8(1).U32(1).U32(PTInt).U8(0xFF).U8(1).Get(),
         kStatusUnsupportedStructure},
        {"RootNameMissing", CByteBuilder().Header("Test", {"root"}).Get(),
         kStatusUnsupportedStructure},
        {"RootCountLargerThanTheInput",
         CByteBuilder().Header("Test", {"root"}).U8(1).U32(50).U32(PTInt).U8(1).U32(0).Get(),
         kStatusUnsupportedStructure},
        {"UnknownTag",
         CByteBuilder().Header("Test", {"root"}).U8(1).U32(1).U32(12).U8(1).U32(0).Get(),
         kStatusUnsupportedStructure},
        {"BinaryLargerThanTheInput",
         CByteBuilder()
             .Header("Test", {"root"})
             .U8(1)
             .U32(1)
             .U32(PTBinary)
             .U8(1)
             .U64(9)
             .U32(0)
             .Get(),
         kStatusUnsupportedStructure},
        {"NestingBeyondTheLimit",
         CByteBuilder()
             .Header("Test", {"root"})
             .U8(1)
             .Append([] {
                 // Writes kMaxBlockDepth + 1 levels, one beyond the limit, each named by token 0
                 // and holding only the next.
                 CByteBuilder bytes;
                 for (int i = 0; i <= CParameterBlock::kMaxBlockDepth; ++i)
                     bytes.U32(1).U32(PTParameterBlock).U8(0);
                 return bytes.U32(0).Get();
             }())
             .Get(),
         kStatusUnsupportedStructure},
    };
}

class SessionHostileInput : public ::testing::TestWithParam<SessionCase> {};

// A failed load must leave the block equal to its earlier copy, name and parameters alike; a
// successful one replaces both.
TEST_P(SessionHostileInput, GivesItsStatusAndLeavesTheBlockOnFailure)
{
    const SessionCase& c = GetParam();
    const CExactCopy input(c.bytes);
    // Only the second entry matches the Test identifier, and a load that matched it is expected to
    // set bFlag.
    const std::vector<CBinaryHeader> accepted = {{"Other header", false}, {"Test", true}};
    CParameterBlock block;
    block.SetName("before");
    block.AddParameter("old", int32_t(1));
    // A deep copy taken before the load, compared with the block after a failure.
    CParameterBlock before(&block);
    bool bFlag = false;
    EXPECT_EQ(block.LoadBinarySessionFromMemory(&accepted, input.Data(), input.Size(), &bFlag),
              c.nStatus);
    if (c.nStatus != 0) {
        EXPECT_TRUE(block == before);
    } else {
        EXPECT_TRUE(bFlag);
        // The root's name comes from token 1 of the table and replaces before.
        EXPECT_EQ(block.GetName(), "root");
        ASSERT_EQ(block.GetCount(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SessionHostileInput, ::testing::ValuesIn(SessionCases()),
                         [](const ::testing::TestParamInfo<SessionCase>& info) {
                             return std::string(info.param.pName);
                         });

// Token 2 has no entry in a table of one name, yet the load succeeds and gives the int an empty
// name.
TEST(SessionInput, TokenPastTheTableLoadsAnEmptyName)
{
    const Bytes bytes = CByteBuilder().Header("Test", {"root"}).Append(GoodRoot()).Get();
    const CExactCopy input(bytes);
    const std::vector<CBinaryHeader> accepted = {{"Test", false}};
    CParameterBlock block;
    ASSERT_EQ(block.LoadBinarySessionFromMemory(&accepted, input.Data(), input.Size(), nullptr), 0);
    EXPECT_EQ(block.GetParameter(0)->GetName(), "");
}

// LoadBlock empties the block even on failure, but a session load of zero bytes returns 0 and
// keeps what the block held.
TEST(SessionInput, EmptyInputLoadsNothing)
{
    const std::vector<CBinaryHeader> accepted = {{"Test", false}};
    CParameterBlock block;
    block.AddParameter("kept", true);
    // A real byte to point at, so the data pointer is not null, while the size of 0 keeps it out
    // of the input.
    const unsigned char none = 0;
    EXPECT_EQ(block.LoadBinarySessionFromMemory(&accepted, &none, 0, nullptr), 0);
    EXPECT_TRUE(block.CheckBoolParameter("kept"));
}

} // namespace
