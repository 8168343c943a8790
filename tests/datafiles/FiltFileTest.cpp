// CFilterFile: memory image, access window, file form and its failures.
#include "datafiles/FiltFile.h"

#include "foundation/FileIO.h"
#include "foundation/Vectors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A private temporary folder per test, removed with everything in it.
class FilterFileTest : public ::testing::Test {
protected:
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, null-terminated copy
    // of the template rather than the string's own buffer. A fatal failure here stops gtest from
    // running the test body, so every test can rely on m_Dir existing.
    void SetUp() override
    {
        std::string strTemplate = GetTemporaryFolderPath() + "/filtfile_test_XXXXXX";
        std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
        buffer.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buffer.data()));
        m_Dir = buffer.data();
    }
    void TearDown() override
    {
        // The error_code overload of remove_all keeps a missing or partly removed folder from
        // throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(m_Dir, ec);
    }

    // Every file a test touches is placed inside its own folder, so tests cannot see each other's
    // files.
    CFileName Name(const char* pName) const { return CFileName((m_Dir / pName).string()); }

    // A file that cannot be opened reads as an empty vector, because the stream iterator starts at
    // end of stream.
    static std::vector<unsigned char> Bytes(const CFileName& name)
    {
        std::ifstream in(name.GetFullPath(), std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    static void WriteBytes(const CFileName& name, const std::vector<unsigned char>& bytes)
    {
        // An ofstream truncates by default, so this replaces any earlier content rather than
        // appending to it.
        std::ofstream out(name.GetFullPath(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    // Builds the 16-byte file header: frames, bands, scaled dB and original dB, each as four
    // little-endian bytes. For example, Header(3, 4, 144, 120) gives 03 00 00 00 04 00 00 00 90 00
    // 00 00 78 00 00 00. Negative values go through uint32_t, so -1 becomes FF FF FF FF.
    static std::vector<unsigned char> Header(int32_t nFrames, int32_t nBands, int32_t nScaled,
                                             int32_t nOriginal)
    {
        std::vector<unsigned char> out;
        for (int32_t v : {nFrames, nBands, nScaled, nOriginal})
            for (int i = 0; i < 4; ++i)
                out.push_back(
                    static_cast<unsigned char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
        return out;
    }

    // A memory file of nFrames frames of 4 bands, level of (f, b) = 10 f + b + 1.
    static void Fill(CFilterFile* pFile, int nFrames)
    {
        // With 4 bands and levels 10 f + b + 1, frame 3 holds 31, 32, 33 and 34. Start frame -1
        // appends each frame after the last one.
        ASSERT_EQ(0, pFile->OpenMemory(0, 4, 144, 144));
        for (int f = 0; f < nFrames; ++f) {
            int levels[4] = {10 * f + 1, 10 * f + 2, 10 * f + 3, 10 * f + 4};
            ASSERT_EQ(0, pFile->WriteFrames(-1, 1, levels));
        }
    }

    fs::path m_Dir;
};

TEST_F(FilterFileTest, NewObjectIsClosedWithDefaultHeader)
{
    // Before any open, the header already reports 100 dB scaled and original and a frame rate of
    // 100, while the capacity is simply the constructor's value.
    CFilterFile file(48000);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0, file.GetFrames());
    EXPECT_EQ(0, file.GetBands());
    EXPECT_EQ(100, file.GetdBScaled());
    EXPECT_EQ(100, file.GetdBOriginal());
    EXPECT_EQ(100, file.GetFrameRate());
    EXPECT_EQ(48000, file.GetCapacity());
}

// nExpected is the initial size rounded down to whole frames plus one spare frame. For example,
// 48001 with 4 bands gives 48000 + 4 = 48004, 10 with 3 bands gives 9 + 3 = 12, and 0 with 4 bands
// gives just the spare frame, 4.
struct CapacityCase {
    int nInitial, nBands, nExpected;
};

class CapacityRuleTest : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(CapacityRuleTest, ImageIsWholeFramesPlusOneSpare)
{
    CFilterFile file(GetParam().nInitial);
    ASSERT_EQ(0, file.OpenMemory(0, GetParam().nBands, 144, 144));
    EXPECT_EQ(GetParam().nExpected, file.GetCapacity());
}

INSTANTIATE_TEST_SUITE_P(Table, CapacityRuleTest,
                         ::testing::Values(CapacityCase{48000, 4, 48004},
                                           CapacityCase{48001, 4, 48004}, CapacityCase{10, 3, 12},
                                           CapacityCase{0, 4, 4}, CapacityCase{7, 7, 14}),
                         [](const ::testing::TestParamInfo<CapacityCase>& info) {
                             // gtest parameter names may hold only letters, digits and
                             // underscores, so the name is built from the two numbers instead of
                             // the struct.
                             return "Initial" + std::to_string(info.param.nInitial) + "Bands" +
                                    std::to_string(info.param.nBands);
                         });

TEST_F(FilterFileTest, WriteThenReadFramesAndSamples)
{
    // A capacity of 16 with 4 bands opens at 20 bytes, while 15 frames need 60, so the image has
    // to grow during Fill and must still read back correctly afterwards.
    CFilterFile file(16);
    Fill(&file, 15);
    EXPECT_EQ(15, file.GetFrames());
    int2Vector out(0, 99);
    // The arguments are first frame, frame count, offset and stride into the vector, so frames 3
    // and 4 land in elements 0 to 7.
    EXPECT_EQ(2, file.ReadFrames(3, 2, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    EXPECT_EQ((std::vector<int>{31, 32, 33, 34, 41, 42, 43, 44}),
              std::vector<int>(&out[0], &out[0] + 8));
    out.Unlock();
    // Strided: every value lands stride elements after the previous one.
    EXPECT_EQ(1, file.ReadFrames(0, 1, 5, 3, &out));
    ASSERT_TRUE(out.Lock());
    EXPECT_EQ(1, out[5]);
    EXPECT_EQ(2, out[8]);
    EXPECT_EQ(3, out[11]);
    EXPECT_EQ(4, out[14]);
    out.Unlock();
    // The arguments are first frame, band and maximum count. Only 15 frames exist, so 15 of the
    // 100 are returned, and band 2 of frame 14 reads 10 × 14 + 3 = 143.
    EXPECT_EQ(15, file.ReadSamples(0, 2, 100, &out));
    ASSERT_TRUE(out.Lock());
    EXPECT_EQ(3, out[0]);
    EXPECT_EQ(143, out[14]);
    out.Unlock();
}

TEST_F(FilterFileTest, AccessWindowRestrictsReading)
{
    CFilterFile file(48000);
    Fill(&file, 15);
    // The window is start inclusive and end exclusive, so (10, 20) on 15 frames leaves frames 10
    // to 14. Reads count frames from the window's start, which is why element i holds frame 10 +
    // i.
    file.SetAccessMask(10, 20);
    EXPECT_EQ(5, file.GetFrames());
    int2Vector out(0, 99);
    EXPECT_EQ(5, file.ReadSamples(0, 1, 100, &out));
    ASSERT_TRUE(out.Lock());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(10 * (10 + i) + 2, out[i]);
    out.Unlock();
    EXPECT_EQ(0, file.ReadSamples(5, 1, 100, &out));
    // Reading 10 frames from window frame 3 is clipped to the 2 frames that are left, window
    // frames 3 and 4.
    EXPECT_EQ(2, file.ReadFrames(3, 10, 0, 1, &out));

    file.SetAccessMask(2, 4);
    EXPECT_EQ(2, file.GetFrames());
    // An end of -1 means up to the last frame. A start at or past the last frame leaves an empty
    // window, while (0, -1) restores all 15 frames.
    file.SetAccessMask(20, -1);
    EXPECT_EQ(0, file.GetFrames());
    file.SetAccessMask(0, -1);
    EXPECT_EQ(15, file.GetFrames());
}

TEST_F(FilterFileTest, ReadsOutsideTheFileReturnNothing)
{
    CFilterFile file(48000);
    Fill(&file, 3);
    int2Vector out(0, 99);
    EXPECT_EQ(0, file.ReadFrames(-1, 2, 0, 1, &out));
    // A read that starts exactly at the frame count returns nothing, just like a negative start.
    EXPECT_EQ(0, file.ReadFrames(3, 2, 0, 1, &out));
    // Band 4 does not exist when there are 4 bands, and a negative band is refused the same way. A
    // count of 0 returns 0 as well.
    EXPECT_EQ(0, file.ReadSamples(0, 4, 2, &out));
    EXPECT_EQ(0, file.ReadSamples(0, -1, 2, &out));
    EXPECT_EQ(0, file.ReadSamples(0, 0, 0, &out));
    // A window cannot start before the first frame.
    file.SetAccessMask(-5, -1);
    EXPECT_EQ(3, file.GetFrames());
}

TEST_F(FilterFileTest, LevelsAreStoredAsTheirLowByte)
{
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenMemory(0, 2, 144, 144));
    int levels[2] = {300, -1};
    ASSERT_EQ(0, file.WriteFrames(0, 1, levels));
    int2Vector out(0, 1);
    ASSERT_EQ(1, file.ReadFrames(0, 1, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    // Only the low byte of each level is stored: 300 − 256 = 44, and -1 comes back as 255.
    EXPECT_EQ(44, out[0]);
    EXPECT_EQ(255, out[1]);
    out.Unlock();
}

TEST_F(FilterFileTest, WritingPastTheEndExtendsTheFile)
{
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenMemory(0, 4, 144, 144));
    int levels[4] = {5, 6, 7, 8};
    // Writing frame 5 of an empty image extends it to 6 frames, and frames 0 to 4 are filled with
    // zeros.
    ASSERT_EQ(0, file.WriteFrames(5, 1, levels));
    EXPECT_EQ(6, file.GetFrames());
    int2Vector out(0, 3);
    ASSERT_EQ(1, file.ReadFrames(2, 1, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    EXPECT_EQ(0, out[0]); // frames never written read as 0
    out.Unlock();

    CFilterFile seven(48000);
    Fill(&seven, 7);
    int more[4] = {99, 98, 97, 96};
    ASSERT_EQ(0, seven.WriteFrames(-1, 1, more));
    EXPECT_EQ(8, seven.GetFrames());
    ASSERT_EQ(1, seven.ReadFrames(7, 1, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    EXPECT_EQ(99, out[0]);
    out.Unlock();
}

TEST_F(FilterFileTest, ImageGrowsByTheGrowthRuleAndKeepsItsFrames)
{
    CFilterFile file(8);
    ASSERT_EQ(0, file.OpenMemory(0, 3, 144, 144));
    // Following the capacity rule: 8 rounded down to whole 3-byte frames is 6, and one spare frame
    // makes 9.
    ASSERT_EQ(9, file.GetCapacity()); // 8 - 2 + 3
    int levels[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(0, file.WriteFrames(-1, 2, levels)); // 6 bytes, below capacity
    EXPECT_EQ(9, file.GetCapacity());
    ASSERT_EQ(0, file.WriteFrames(-1, 1, levels)); // 9 bytes reach the capacity
    // 9 + max(4096, 4 * 3 - 9) = 4105, rounded down to whole frames: 4104.
    EXPECT_EQ(4104, file.GetCapacity());
    // These 2000 frames bring the image to 2003 frames, or 6009 bytes, which is past the 4104-byte
    // capacity and so forces a second growth.
    std::vector<int> many(3 * 2000, 7);
    ASSERT_EQ(0, file.WriteFrames(-1, 2000, many.data()));
    // 4104 + max(4096, 2004 * 3 - 4104) = 8200, rounded down: 8199.
    EXPECT_EQ(8199, file.GetCapacity());
    EXPECT_EQ(2003, file.GetFrames());
    int2Vector out(0, 8);
    ASSERT_EQ(3, file.ReadFrames(0, 3, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    // The first three frames still hold what was written before both growths. Frame 2 repeats
    // levels 1, 2 and 3, because the third write reused the start of the same array.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 1, 2, 3}),
              std::vector<int>(&out[0], &out[0] + 9));
    out.Unlock();
}

TEST_F(FilterFileTest, WritingNeedsAnOpenImage)
{
    CFilterFile file(48000);
    int levels[4] = {1, 2, 3, 4};
    // Status 2713 is returned for writes with no image, for a start below -1 and for a negative
    // count. None of the refused writes adds frames.
    EXPECT_EQ(2713, file.WriteFrames(0, 1, levels));
    ASSERT_EQ(0, file.OpenMemory(0, 4, 144, 144));
    EXPECT_EQ(2713, file.WriteFrames(-2, 1, levels));
    EXPECT_EQ(2713, file.WriteFrames(0, -1, levels));
    EXPECT_EQ(0, file.GetFrames());
    ASSERT_EQ(0, file.Close());
    EXPECT_EQ(2713, file.WriteFrames(0, 1, levels));
    // An image with 0 bands is refused with 2710, while a closed or never-opened object refuses
    // writes with 2713.
    EXPECT_EQ(2710, file.OpenMemory(0, 0, 144, 144));
}

TEST_F(FilterFileTest, FileFormRoundTrip)
{
    CFileName name = Name("a.filt");
    {
        CFilterFile file(48000);
        // OpenReadWrite takes the original dB before the scaled dB. The header written at close
        // stores them the other way round, which is why the expected bytes come from Header(3, 4,
        // 144, 120).
        ASSERT_EQ(0, file.OpenReadWrite(&name, 4, 120, 144));
        EXPECT_TRUE(name.Exists());
        for (int f = 0; f < 3; ++f) {
            int levels[4] = {f + 1, 50, 100, 144};
            ASSERT_EQ(0, file.WriteFrames(-1, 1, levels));
        }
        ASSERT_EQ(0, file.Close());
    }
    std::vector<unsigned char> expected = Header(3, 4, 144, 120);
    for (int f = 0; f < 3; ++f)
        expected.insert(expected.end(), {static_cast<unsigned char>(f + 1), 50, 100, 144});
    EXPECT_EQ(expected, Bytes(name));

    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenRead(&name));
    EXPECT_EQ(3, file.GetFrames());
    EXPECT_EQ(4, file.GetBands());
    EXPECT_EQ(144, file.GetdBScaled());
    EXPECT_EQ(120, file.GetdBOriginal());
    // When a file is read, the capacity follows the same rule: 3 frames of 4 bands make 12 bytes,
    // plus one spare frame makes 16.
    EXPECT_EQ(16, file.GetCapacity()); // 12 bytes of levels plus one spare frame
    int2Vector out(0, 11);
    ASSERT_EQ(3, file.ReadFrames(0, 3, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    // Element 8 is band 0 of frame 2, which was written as f + 1 = 3. Element 11 is its band 3,
    // which was written as 144.
    EXPECT_EQ(3, out[8]);
    EXPECT_EQ(144, out[11]);
    out.Unlock();
}

TEST_F(FilterFileTest, DestructorWritesAFileBackedObject)
{
    CFileName name = Name("d.filt");
    {
        // There is no Close in this block, so the header and levels compared below can only have
        // been written by the destructor.
        CFilterFile file(48000);
        ASSERT_EQ(0, file.OpenReadWrite(&name, 2, 144, 144));
        int levels[2] = {9, 8};
        ASSERT_EQ(0, file.WriteFrames(-1, 1, levels));
    }
    std::vector<unsigned char> expected = Header(1, 2, 144, 144);
    expected.insert(expected.end(), {9, 8});
    EXPECT_EQ(expected, Bytes(name));
}

TEST_F(FilterFileTest, EmptyFileHasOnlyItsHeader)
{
    CFileName name = Name("empty.filt");
    {
        CFilterFile file(48000);
        ASSERT_EQ(0, file.OpenReadWrite(&name, 4, 144, 144));
        ASSERT_EQ(0, file.Close());
    }
    // An empty image written to disk is just the 16-byte header with a frame count of 0, and it
    // reads back with 0 frames.
    EXPECT_EQ(Header(0, 4, 144, 144), Bytes(name));
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenRead(&name));
    EXPECT_EQ(0, file.GetFrames());
    int2Vector out(0, 3);
    EXPECT_EQ(0, file.ReadFrames(0, 1, 0, 1, &out));
    EXPECT_EQ(0, file.ReadSamples(0, 0, 1, &out));
}

TEST_F(FilterFileTest, FileOpenedForReadingIsNeverRewritten)
{
    CFileName name = Name("r.filt");
    std::vector<unsigned char> bytes = Header(2, 2, 144, 144);
    bytes.insert(bytes.end(), {1, 2, 3, 4});
    WriteBytes(name, bytes);
    {
        CFilterFile file(48000);
        ASSERT_EQ(0, file.OpenRead(&name));
        int levels[2] = {77, 77};
        // A read-opened image still takes writes in memory, reaching 3 frames, but Close returns 0
        // and leaves the file's bytes unchanged.
        ASSERT_EQ(0, file.WriteFrames(-1, 1, levels));
        EXPECT_EQ(3, file.GetFrames());
        EXPECT_EQ(0, file.Close());
    }
    EXPECT_EQ(bytes, Bytes(name));
}

TEST_F(FilterFileTest, OpenReadWriteReplacesAnExistingFile)
{
    CFileName name = Name("old.filt");
    WriteBytes(name, std::vector<unsigned char>(100, 0xAB));
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenReadWrite(&name, 4, 144, 144));
    // The existing 100 bytes are truncated to 0 as soon as the file is opened, and the header only
    // appears when the file is closed.
    EXPECT_EQ(0u, name.GetSize());
    EXPECT_EQ(0, file.GetFrames());
}

struct BadFileCase {
    const char* pName;
    std::vector<unsigned char> bytes;
    int nExpected;
};

class BadFilterFileTest : public FilterFileTest,
                          public ::testing::WithParamInterface<BadFileCase> {};

// For each malformed file, OpenRead returns 2712 and the object stays closed: no frames, no reads,
// and a Close that returns 0 without writing anything back.
TEST_P(BadFilterFileTest, IsRefusedAndLeavesTheObjectClosed)
{
    CFileName name = Name("bad.filt");
    WriteBytes(name, GetParam().bytes);
    CFilterFile file(48000);
    EXPECT_EQ(GetParam().nExpected, file.OpenRead(&name));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0, file.GetFrames());
    int2Vector out(0, 99);
    EXPECT_EQ(0, file.ReadFrames(0, 10, 0, 1, &out));
    EXPECT_EQ(0, file.Close());
    EXPECT_EQ(GetParam().bytes, Bytes(name)); // the bad file itself is left as it was
}

// Appends nExtra level bytes of value 1 after a header, so each case controls how many level bytes
// follow the header it claims.
std::vector<unsigned char> With(std::vector<unsigned char> header, int nExtra)
{
    header.insert(header.end(), static_cast<size_t>(nExtra), 1);
    return header;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFilterFileTest,
    ::testing::Values(
        BadFileCase{"EmptyFile", {}, 2712},
        BadFileCase{"ShortHeader", {1, 0, 0, 0, 4, 0, 0, 0, 144, 0}, 2712},
        BadFileCase{"ZeroBands", With({1, 0, 0, 0, 0, 0, 0, 0, 144, 0, 0, 0, 144, 0, 0, 0}, 4),
                    2712},
        BadFileCase{"NegativeBands",
                    With({1, 0, 0, 0, 0xFC, 0xFF, 0xFF, 0xFF, 144, 0, 0, 0, 144, 0, 0, 0}, 4),
                    2712},
        BadFileCase{"NegativeFrames",
                    With({0xFF, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0, 144, 0, 0, 0, 144, 0, 0, 0}, 4),
                    2712},
        BadFileCase{"TruncatedLevels",
                    With({3, 0, 0, 0, 4, 0, 0, 0, 144, 0, 0, 0, 144, 0, 0, 0}, 11), 2712},
        BadFileCase{"HugeFrameCount",
                    With({0xFF, 0xFF, 0xFF, 0x7F, 4, 0, 0, 0, 144, 0, 0, 0, 144, 0, 0, 0}, 40),
                    2712},
        // No frames, but a band count whose one spare frame would be a 2 GB image.
        BadFileCase{"HugeBandCountWithoutFrames",
                    {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 144, 0, 0, 0, 144, 0, 0, 0},
                    2712},
        BadFileCase{
            "FrameLargerThanTheFile", {0, 0, 0, 0, 17, 0, 0, 0, 144, 0, 0, 0, 144, 0, 0, 0}, 2712}),
    [](const ::testing::TestParamInfo<BadFileCase>& info) {
        // Uses the case's own name, so a failing case is reported under a readable label.
        return std::string(info.param.pName);
    });

TEST_F(FilterFileTest, MissingFileCannotBeOpened)
{
    CFileName name = Name("missing.filt");
    CFilterFile file(48000);
    // A missing file gives 2710, and trying to open it for reading does not create it.
    EXPECT_EQ(2710, file.OpenRead(&name));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(name.Exists());
}

TEST_F(FilterFileTest, CreatingInAMissingFolderFails)
{
    CFileName name((m_Dir / "no" / "such" / "x.filt").string());
    CFilterFile file(48000);
    // The nonexistent subfolders are not created, so the open fails with 2710 and the object stays
    // closed.
    EXPECT_EQ(2710, file.OpenReadWrite(&name, 4, 144, 144));
    EXPECT_FALSE(file.IsOpen());
}

TEST_F(FilterFileTest, LongerFileThanTheHeaderClaimsIsAccepted)
{
    CFileName name = Name("long.filt");
    // The 20 bytes beyond 2 frames of 4 bands are accepted, and the frame count comes from the
    // header rather than from the file's length.
    WriteBytes(name, With(Header(2, 4, 144, 144), 20));
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenRead(&name));
    EXPECT_EQ(2, file.GetFrames());
}

TEST_F(FilterFileTest, DeleteRemovesTheFileWithoutWriting)
{
    CFileName name = Name("del.filt");
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenReadWrite(&name, 4, 144, 144));
    int levels[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, file.WriteFrames(-1, 1, levels));
    // Delete removes the file and closes the object, discarding the written frame. The Close that
    // follows has nothing to write and does not recreate the file.
    EXPECT_EQ(0, file.Delete());
    EXPECT_FALSE(name.Exists());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(0, file.GetFrames());
    EXPECT_EQ(0, file.Close()); // nothing left to write
    EXPECT_FALSE(name.Exists());

    CFilterFile memory(48000);
    Fill(&memory, 2);
    // On a memory-only image, Delete simply closes it.
    EXPECT_EQ(0, memory.Delete());
    EXPECT_FALSE(memory.IsOpen());
}

TEST_F(FilterFileTest, CloseResetsTheObject)
{
    CFilterFile file(48000);
    Fill(&file, 12);
    file.SetAccessMask(3, 8);
    EXPECT_EQ(0, file.Close());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.IsWritable());
    EXPECT_EQ(0, file.GetFrames());
    // Close also dropped the (3, 8) window, so the reopened image reports its one frame instead of
    // an empty window.
    ASSERT_EQ(0, file.OpenMemory(0, 4, 144, 144));
    int levels[4] = {1, 2, 3, 4};
    ASSERT_EQ(0, file.WriteFrames(-1, 1, levels));
    EXPECT_EQ(1, file.GetFrames()); // no window left over from before
}

TEST_F(FilterFileTest, CopyIsMemoryOnlyWithoutWindow)
{
    CFileName name = Name("c.filt");
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenReadWrite(&name, 4, 144, 144));
    int levels[4] = {1, 2, 3, 4};
    for (int f = 0; f < 6; ++f)
        ASSERT_EQ(0, file.WriteFrames(-1, 1, levels));
    file.SetAccessMask(2, 4);
    {
        // The copy is memory-only and writable, with no file name, and holds all 6 frames, because
        // the original's (2, 4) window is not carried over. Its writes stay in the copy.
        CFilterFile copy(file);
        EXPECT_FALSE(copy.IsFileBacked());
        EXPECT_TRUE(copy.IsWritable());
        EXPECT_EQ(6, copy.GetFrames());
        EXPECT_EQ(file.GetCapacity(), copy.GetCapacity());
        int more[4] = {9, 9, 9, 9};
        ASSERT_EQ(0, copy.WriteFrames(0, 1, more));
        EXPECT_TRUE(copy.GetFileName().Empty());
    }
    int2Vector out(0, 3);
    file.SetAccessMask(0, -1);
    ASSERT_EQ(1, file.ReadFrames(0, 1, 0, 1, &out));
    ASSERT_TRUE(out.Lock());
    EXPECT_EQ(1, out[0]); // the copy's write did not reach the original
    out.Unlock();
    ASSERT_EQ(0, file.Close());
    // After Close the file holds the 16-byte header plus 6 frames × 4 bands = 24 level bytes.
    EXPECT_EQ(16u + 24u, name.GetSize());
}

TEST_F(FilterFileTest, LoadBufferAndGetBuffer)
{
    CFilterFile file(48000);
    ASSERT_EQ(0, file.OpenMemory(0, 4, 144, 144));
    std::vector<unsigned char> data{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // LoadBuffer replaces the level data with the 12 bytes, read as 3 frames of 4 bands. The
    // capacity becomes 12 + 4 = 16, the same rule as after a read.
    ASSERT_EQ(0, file.LoadBuffer(static_cast<long>(data.size()), data.data()));
    EXPECT_EQ(3, file.GetFrames());
    EXPECT_EQ(16, file.GetCapacity());
    long nSize = 0;
    void* pData = nullptr;
    // GetBuffer reports the level data's byte count and address, and ReleaseBuffer returns 0
    // afterwards.
    file.GetBuffer(&nSize, &pData);
    ASSERT_EQ(12, nSize);
    EXPECT_EQ(0, std::memcmp(pData, data.data(), 12));
    EXPECT_EQ(0, file.ReleaseBuffer());

    CFilterFile closed(48000);
    EXPECT_EQ(2712, closed.LoadBuffer(4, data.data())); // no band count to size frames by
}

TEST_F(FilterFileTest, LowLevelStepsNeedAnOpenFile)
{
    CFilterFile file(48000);
    // On a closed object, reading the header or filling the buffer gives 2712 and writing the
    // header gives 2713, while flushing gives 0.
    EXPECT_EQ(2712, file.ReadHeader());
    EXPECT_EQ(2712, file.FillBuffer(0));
    EXPECT_EQ(0, file.FlushBuffer());
    EXPECT_EQ(2713, file.WriteHeader());
    EXPECT_FALSE(file.IsValidForReading());
}

} // namespace
