// The stored forms, byte for byte, and round trips that must reproduce them exactly.
#include "foundation/Status.h"
#include "paramblock/ParameterBlock.h"

#include "common/TempDir.h"
#include "foundation/FileIO.h"

#include "ByteBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Saves block in the plain form and returns its bytes, failing the test if CreateBlock gives no
// buffer.
Bytes Plain(const CParameterBlock& block)
{
    unsigned long nSize = 0;
    std::unique_ptr<unsigned char[]> pBytes = block.CreateBlock(&nSize);
    EXPECT_TRUE(pBytes != nullptr);
    return Bytes(pBytes.get(), pBytes.get() + nSize);
}

// Saves block as a session under pHeader and checks that the returned size matches the bytes
// written.
Bytes Session(CParameterBlock& block, const char* pHeader = "Test")
{
    Bytes data;
    const unsigned long nSize = block.SaveBinarySessionToMemory(pHeader, &data);
    EXPECT_EQ(nSize, data.size());
    return data;
}

// The one accepted identifier, Test, with its flag true.
const std::vector<CBinaryHeader> kTestHeader = {{"Test", true}};

TEST(ParameterFormat, IntNamedGainIsTwentyBytes)
{
    CParameterBlock block;
    block.AddParameter("Gain", int32_t(3));
    // 4 bytes of count, 4 of tag, 8 of name (a 4-byte length and the 4 characters of Gain) and 4
    // of value make the 20.
    const Bytes expected = CByteBuilder().U32(1).U32(PTInt).Name("Gain").U32(3).Get();
    EXPECT_EQ(expected.size(), 20u);
    EXPECT_EQ(Plain(block), expected);
}

TEST(ParameterFormat, EveryValueIsStoredLittleEndian)
{
    CParameterBlock block;
    block.AddParameter("s", std::string("ab"));
    block.AddParameter("i", int32_t(-2));
    block.AddParameter("d", 1.5);
    block.AddParameter("u", uint64_t(0x0102030405060708ull));
    block.AddParameter("b", true);
    block.AddParameter("f", -2.0f);
    block.AddParameter("l", int64_t(-1));
    block.AddDoubleArray("a", 2, 0.0, -0.5);
    const unsigned char abc[3] = {1, 2, 3};
    block.AddParameter("x", CBinaryBlock::FromBytes(abc, 3));
    CParameterBlock inner;
    inner.AddParameter("k", int32_t(7));
    block.AddParameter("n", inner);

    // Ten parameters, one of each saved type, all little-endian: -2 in two's complement as
    // 0xFFFFFFFE, 1.5 as 0x3FF8000000000000, -2.0f as 0xC0000000 and -0.5 as 0xBFE0000000000000 in
    // IEEE 754. A bool takes one byte, a string a 4-byte length with no terminator, an array a
    // 4-byte count before its doubles, a binary an 8-byte size before its bytes.
    const Bytes expected = CByteBuilder()
                               .U32(10)
                               .U32(PTString)
                               .Name("s")
                               .U32(2)
                               .Raw("ab")
                               .U32(PTInt)
                               .Name("i")
                               .U32(0xFFFFFFFE)
                               .U32(PTDouble)
                               .Name("d")
                               .U64(0x3FF8000000000000ull)
                               .U32(PTUInt64)
                               .Name("u")
                               .U64(0x0102030405060708ull)
                               .U32(PTBool)
                               .Name("b")
                               .U8(1)
                               .U32(PTFloat)
                               .Name("f")
                               .U32(0xC0000000)
                               .U32(PTSInt64)
                               .Name("l")
                               .U64(~0ull)
                               .U32(PTDoubleArray)
                               .Name("a")
                               .U32(2)
                               .U64(0)
                               .U64(0xBFE0000000000000ull)
                               .U32(PTBinary)
                               .Name("x")
                               .U64(3)
                               .U8(1)
                               .U8(2)
                               .U8(3)
                               .U32(PTParameterBlock)
                               .Name("n")
                               .U32(1)
                               .U32(PTInt)
                               .Name("k")
                               .U32(7)
                               .Get();
    EXPECT_EQ(Plain(block), expected);
}

TEST(ParameterFormat, SessionGivesTokensByFrequency)
{
    CParameterBlock block;
    block.AddParameter("Mode", int32_t(9));
    for (int i = 0; i < 5; ++i)
        block.AddParameter("Gain", int32_t(i));
    // Gain occurs five times, Mode once: Gain takes token 1 although Mode comes first.
    CByteBuilder expected;
    // The root has no name, so it is written as token 0 with its count of 6; Gain is listed first
    // in the table and takes token 1, Mode token 2.
    expected.Header("Test", {"Gain", "Mode"}).U8(0).U32(6);
    expected.U32(PTInt).U8(2).U32(9);
    for (int i = 0; i < 5; ++i)
        expected.U32(PTInt).U8(1).U32(static_cast<uint32_t>(i));
    EXPECT_EQ(Session(block), expected.Get());
}

TEST(ParameterFormat, TokensFrom255TakeFourBytes)
{
    CParameterBlock block;
    block.SetName("root"); // token 1; the 255 names below take tokens 2 to 256
    std::vector<std::string> names = {"root"};
    for (int i = 0; i < 255; ++i) {
        names.push_back("n" + std::to_string(i));
        block.AddParameter(names.back().c_str(), true);
    }
    const Bytes data = Session(block);

    // Tokens 2 to 254 take one byte each, 253 parameters in all; token 255 and above take 0xFF
    // followed by the token in three little-endian bytes, so 255 is FF FF 00 00 and 256 is FF 00
    // 01 00.
    CByteBuilder expected;
    // The table lists the names in the order they were added, root first, and the root takes token
    // 1 with a count of 255.
    expected.Header("Test", names).U8(1).U32(255);
    for (int i = 0; i < 253; ++i)
        expected.U32(PTBool).U8(static_cast<unsigned>(i + 2)).U8(1);
    expected.U32(PTBool).U8(0xFF).U8(0xFF).U8(0x00).U8(0x00).U8(1); // token 255
    expected.U32(PTBool).U8(0xFF).U8(0x00).U8(0x01).U8(0x00).U8(1); // token 256
    EXPECT_EQ(data, expected.Get());

    CParameterBlock loaded;
    bool bFlag = false;
    ASSERT_EQ(loaded.LoadBinarySessionFromMemory(&kTestHeader, data.data(), data.size(), &bFlag),
              0);
    EXPECT_TRUE(bFlag);
    // Loading the session back gives an equal block, and the two long tokens map back to n253 and
    // n254.
    EXPECT_TRUE(loaded == block);
    EXPECT_EQ(loaded.GetParameter(253)->GetName(), "n253");
    EXPECT_EQ(loaded.GetParameter(254)->GetName(), "n254");
}

TEST(ParameterFormat, SessionWithoutAnyNameCannotBeSaved)
{
    // Every name is empty or null, at both levels, so there is nothing for the token table: the
    // memory save returns 0 and empties data, and the file save fails with kStatusSystemError
    // without leaving a file.
    CParameterBlock block;
    block.AddParameter("", int32_t(1));
    CParameterBlock inner;
    inner.AddParameter(nullptr, 2.0);
    block.AddParameter(nullptr, inner);
    Bytes data = {1, 2, 3};
    EXPECT_EQ(block.SaveBinarySessionToMemory("Test", &data), 0u);
    EXPECT_TRUE(data.empty());

    CTestTempDir dir;
    const CFileName file(dir.File("unnamed.session"));
    EXPECT_EQ(block.SaveBinarySession("Test", &file), kStatusSystemError);
    EXPECT_EQ(dir.Count(), 0u);
}

TEST(ParameterFormat, SessionsRefuseWhatTheyCouldNotLoadBack)
{
    // Three kinds of name: c_str stops at the zero and gives a, a null name, and a std::string
    // that keeps the zero inside, which a table of zero-terminated names could not give back.
    CParameterBlock zeroInName;
    zeroInName.AddParameter(std::string("a\0b", 3).c_str(), int32_t(1)); // just "a"
    zeroInName.Add(std::make_unique<CIntParameter>(nullptr, 2));
    std::unique_ptr<CParameter> pNamed = std::make_unique<CIntParameter>(nullptr, 3);
    pNamed->SetName(std::string("a\0b", 3));
    zeroInName.Add(std::move(pNamed));
    Bytes data;
    EXPECT_EQ(zeroInName.SaveBinarySessionToMemory("Test", &data), 0u);

    CParameterBlock deep;
    deep.SetName("deep");
    // Each pass wraps deep in one more level, so after kMaxBlockDepth + 1 passes its depth is one
    // beyond the limit.
    for (int i = 0; i <= CParameterBlock::kMaxBlockDepth; ++i) {
        CParameterBlock outer;
        outer.AddParameter("level", deep);
        deep.CopyParameters(&outer);
    }
    EXPECT_EQ(deep.GetDepth(), CParameterBlock::kMaxBlockDepth + 1);
    EXPECT_EQ(deep.SaveBinarySessionToMemory("Test", &data), 0u);
    unsigned long nSize = 1;
    // The plain save refuses too, returning null and setting the size to 0 over its starting 1.
    EXPECT_EQ(deep.CreateBlock(&nSize), nullptr);
    EXPECT_EQ(nSize, 0u);
}

TEST(ParameterFormat, PlainBlockAfterASessionStoresNamesInFull)
{
    CParameterBlock block;
    block.SetName("root");
    block.AddParameter("Gain", int32_t(3));
    // A session save gives the names tokens, yet a plain save afterwards still writes Gain as its
    // length and characters.
    Session(block);
    EXPECT_EQ(Plain(block), CByteBuilder().U32(1).U32(PTInt).Name("Gain").U32(3).Get());
}

// Every saved type at every level of a block nested three deep, with names repeated across
// levels so that the session shares tokens between them.
void Fill(CParameterBlock* pBlock, int nLevel)
{
    const double dLevel = nLevel;
    pBlock->AddParameter("text", std::string("level ") + std::to_string(nLevel));
    pBlock->AddParameter("empty text", std::string());
    pBlock->AddParameter("int", int32_t(-123456 * (nLevel + 1)));
    pBlock->AddParameter("double", -1.0 / 3.0 + dLevel);
    pBlock->AddParameter("uint64", uint64_t(0xFEDCBA9876543210ull) + uint64_t(nLevel));
    pBlock->AddParameter("int64", int64_t(-0x123456789ABCll) - nLevel);
    pBlock->AddParameter("bool", nLevel % 2 == 0);
    pBlock->AddParameter("float", 0.1f * static_cast<float>(nLevel + 1));
    // 1e300 and -0.0 test range and the sign of zero; the empty array and the empty text test zero
    // lengths.
    pBlock->AddDoubleArray("array", 3, 1e300, -0.0, dLevel);
    pBlock->AddDoubleArray("empty array", 0);
    pBlock->AddParameter(nullptr, int32_t(nLevel)); // unnamed
    pBlock->AddParameter("int", int32_t(nLevel));   // a repeated name
}

void AddBinary(CParameterBlock* pBlock, int nLevel)
{
    // 300 + nLevel bytes, so each level's binary has its own size; byte i holds i * 7 + nLevel cut
    // to a byte, so byte 10 is 70 + nLevel.
    std::vector<unsigned char> bytes(static_cast<size_t>(300 + nLevel));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + static_cast<size_t>(nLevel));
    pBlock->AddParameter("binary", CBinaryBlock::FromBytes(bytes.data(), bytes.size()));
    // A null binary block is stored too and must load back as null.
    pBlock->AddParameter("no binary", static_cast<CBinaryBlock*>(nullptr));
}

void ThreeDeep(bool bBinary, CParameterBlock* pRoot)
{
    // levels[3] is filled first, so each deeper level is complete before it is copied into the one
    // above as level1, level2 or level3.
    CParameterBlock levels[4];
    for (int i = 3; i >= 0; --i) {
        Fill(&levels[i], i);
        if (bBinary)
            AddBinary(&levels[i], i);
        if (i < 3)
            levels[i].AddParameter(("level" + std::to_string(i + 1)).c_str(), levels[i + 1]);
        levels[i].AddParameter("int", int32_t(99)); // after the nested block
    }
    pRoot->SetName("root");
    // The name is set apart from the parameters copied in from levels[0]; the plain form stores no
    // root name, which is why the round trip sets it before comparing.
    pRoot->CopyParameters(&levels[0]);
}

TEST(ParameterFormat, EveryTypeNestedThreeDeepRoundTripsInBothForms)
{
    // Each pass saves in both forms, loads each and saves again, expecting identical bytes, and
    // also checks that a session load saved plainly matches the original plain save.
    for (bool bBinary : {false, true}) {
        SCOPED_TRACE(bBinary ? "with binary blocks" : "without binary blocks");
        CParameterBlock original;
        ThreeDeep(bBinary, &original);
        // The root plus three nested levels gives a depth of 3.
        ASSERT_EQ(original.GetDepth(), 3);

        const Bytes plain = Plain(original);
        CParameterBlock fromPlain;
        ASSERT_EQ(fromPlain.LoadBlock(nullptr, plain.size(), plain.data()),
                  static_cast<long>(plain.size()));
        EXPECT_EQ(Plain(fromPlain), plain);

        const Bytes session = Session(original);
        CParameterBlock fromSession;
        ASSERT_EQ(fromSession.LoadBinarySessionFromMemory(&kTestHeader, session.data(),
                                                          session.size(), nullptr),
                  0);
        EXPECT_EQ(fromSession.GetName(), "root");
        EXPECT_EQ(Session(fromSession), session);
        EXPECT_EQ(Plain(fromSession), plain);

        // A binary block is never equal to anything, so only blocks without one compare.
        if (!bBinary) {
            // A plain load brings no name for the root, so it is set before comparing.
            fromPlain.SetName("root");
            EXPECT_TRUE(fromPlain == original);
            EXPECT_TRUE(fromSession == original);
        }
    }
}

TEST(ParameterFormat, LoadedValuesAreTheSavedOnes)
{
    CParameterBlock original;
    ThreeDeep(true, &original);
    const Bytes session = Session(original);
    CParameterBlock loaded;
    ASSERT_EQ(
        loaded.LoadBinarySessionFromMemory(&kTestHeader, session.data(), session.size(), nullptr),
        0);
    // pLevel moves one nested block down on each pass, through the lookup at the end of the loop.
    CParameterBlock* pLevel = &loaded;
    for (int nLevel = 0; nLevel <= 3; ++nLevel) {
        SCOPED_TRACE(nLevel);
        std::string strText;
        EXPECT_TRUE(pLevel->FindParameter("text", &strText, nullptr));
        EXPECT_EQ(strText, "level " + std::to_string(nLevel));
        int32_t nInt = 0;
        EXPECT_TRUE(pLevel->FindParameter("int", &nInt, 0));
        EXPECT_EQ(nInt, -123456 * (nLevel + 1)); // the first of three named "int"
        double dValue = 0;
        EXPECT_TRUE(pLevel->FindParameter("double", &dValue, 0.0));
        EXPECT_EQ(dValue, -1.0 / 3.0 + nLevel);
        // b starts at 1, and signbit shows the loaded value is -0.0, which would also compare
        // equal to 0.0.
        double a = 0, b = 1, c = 0;
        EXPECT_TRUE(pLevel->FindDoubleArray("array", 3, &a, &b, &c));
        EXPECT_EQ(a, 1e300);
        EXPECT_TRUE(std::signbit(b));
        EXPECT_EQ(c, nLevel);
        CBinaryBlock* pBinary = nullptr;
        ASSERT_TRUE(pLevel->FindParameter("binary", &pBinary));
        ASSERT_NE(pBinary, nullptr);
        EXPECT_EQ(pBinary->GetSize(), static_cast<uint64_t>(300 + nLevel));
        // Byte 10 was written as 10 * 7 + nLevel.
        EXPECT_EQ(static_cast<const unsigned char*>(pBinary->GetData())[10],
                  static_cast<unsigned char>(70 + nLevel));
        EXPECT_TRUE(pLevel->FindParameter("no binary", &pBinary));
        EXPECT_EQ(pBinary, nullptr);
        if (nLevel < 3) {
            ASSERT_TRUE(
                pLevel->FindParameter(("level" + std::to_string(nLevel + 1)).c_str(), &pLevel));
        }
    }
}

TEST(ParameterFormat, FileIdentifiersLoadButAreNotSaved)
{
    // A hand-built file identifier, its high word 5 and its low word with only the top bit set,
    // each 8 bytes little-endian.
    const Bytes bytes =
        CByteBuilder().U32(1).U32(PTFileIdType).Name("id").U64(5).U64(0x8000000000000000ull).Get();
    CParameterBlock block;
    ASSERT_EQ(block.LoadBlock(nullptr, bytes.size(), bytes.data()),
              static_cast<long>(bytes.size()));
    KRL::FileIdType id;
    EXPECT_TRUE(block.FindParameter("id", &id, KRL::FileIdType()));
    EXPECT_EQ(id.m_nHigh, 5u);
    EXPECT_EQ(id.m_nLow, 0x8000000000000000ull);
    // GetString gives the fixed text FileID rather than the value.
    EXPECT_EQ(block.GetParameter(0)->GetString(), "FileID");
    unsigned long nSize = 0;
    // Saving stops on the assertion that the tag is not PTFileIdType, so identifiers load but are
    // never written.
    EXPECT_DEATH(block.CreateBlock(&nSize), "kTag != PTFileIdType");
}

TEST(ParameterFormat, GetStringGivesTheValueAsText)
{
    CParameterBlock block;
    block.AddParameter("s", "text");
    block.AddParameter("i", int32_t(-3));
    block.AddParameter("d", 2.5);
    block.AddParameter("b", false);
    block.AddParameter("u", uint64_t(18446744073709551615ull));
    block.AddDoubleArray("a", 3, 1.0, 0.25, -2.0);
    block.AddParameter("x", CBinaryBlock::FromBytes("ab", 2));
    block.AddParameter("n", CParameterBlock());
    // Doubles print in shortest form, false as 0, the largest uint64 in full, arrays joined by
    // commas, and binary and nested blocks as fixed words.
    const char* expected[] = {"text",      "-3",           "2.5",  "0", "18446744073709551615",
                              "1,0.25,-2", "Binary Block", "Block"};
    ASSERT_EQ(block.GetCount(), 8u);
    for (size_t i = 0; i < block.GetCount(); ++i)
        EXPECT_EQ(block.GetParameter(i)->GetString(), expected[i]) << i;
}

} // namespace
