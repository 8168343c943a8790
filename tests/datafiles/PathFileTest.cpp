/*
 * Tests for CPathFile, a growable image of int entries that can live only in memory or be tied to
 * a file whose form is a little-endian entry count followed by the entries. MakePath builds a
 * memory-only path (OpenReadWrite with no name), Entries reads a whole path back, and FileBytes
 * and WriteBytes inspect or forge files byte for byte. The disk tests run inside a CTestTempDir,
 * whose Count shows whether a close, assignment or delete left files behind. Beyond storage, the
 * tests pin down the inverse path, the interpolated values, Guide-to-Dub sample mapping, inverse
 * frame search and the limits of change between two paths.
 */
#include "datafiles/PathFile.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

// A memory-only path holding the given entries.
std::unique_ptr<CPathFile> MakePath(const std::vector<int>& entries, int nCapacity = 12000)
{
    // EXPECT is used rather than ASSERT because gtest's fatal assertions only compile in functions
    // that return void. A null file name keeps the path memory-only.
    std::unique_ptr<CPathFile> pPath(new CPathFile(nCapacity));
    EXPECT_EQ(0, pPath->OpenReadWrite(nullptr, 4));
    EXPECT_EQ(0, pPath->Write(0, static_cast<int>(entries.size()), entries.data()));
    return pPath;
}

std::vector<int> Entries(const CPathFile& path)
{
    // The vector is sized from GetEntries, and Read is skipped for an empty path, so it is never
    // handed an empty buffer.
    std::vector<int> out(static_cast<std::size_t>(path.GetEntries()));
    if (!out.empty()) {
        EXPECT_EQ(path.GetEntries(), path.Read(0, path.GetEntries(), out.data()));
    }
    return out;
}

std::vector<unsigned char> FileBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& strPath, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(PathFileImage, AppendAndRead)
{
    auto pPath = MakePath({1, 2, 3, 4, 5});
    const int more[3] = {6, 7, 8};
    EXPECT_EQ(0, pPath->Write(-1, 3, more));
    EXPECT_EQ(8, pPath->GetEntries());
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}), Entries(*pPath));

    int out[4] = {0};
    // A read is clipped at the last entry: starting at 6 with 8 entries returns 2. A start at the
    // end or before 0 returns nothing.
    EXPECT_EQ(2, pPath->Read(6, 4, out));
    EXPECT_EQ(7, out[0]);
    EXPECT_EQ(8, out[1]);
    EXPECT_EQ(0, pPath->Read(8, 4, out));
    EXPECT_EQ(0, pPath->Read(-1, 4, out));

    int2Vector v(0, 2);
    // The vector spans indices 0 to 2, so only 3 of the 10 entries fit. A vector whose index range
    // does not start at 0 is refused, returning 0.
    EXPECT_EQ(3, pPath->Read(1, 10, &v)) << "limited by the vector";
    ASSERT_TRUE(v.Lock());
    EXPECT_EQ(2, v[0]);
    EXPECT_EQ(4, v[2]);
    v.Unlock();
    int2Vector notFromZero(1, 3);
    EXPECT_EQ(0, pPath->Read(0, 3, &notFromZero));
}

TEST(PathFileImage, GrowsOnceTo16096Entries)
{
    CPathFile path(12000);
    ASSERT_EQ(0, path.OpenReadWrite(nullptr, 4));
    std::vector<int> values(13000);
    for (int i = 0; i < 13000; ++i)
        values[static_cast<std::size_t>(i)] = i + 1;
    // Written in pieces so the first 11999 survive the growth.
    ASSERT_EQ(0, path.Write(0, 11999, values.data()));
    EXPECT_EQ(12000, path.GetCapacity());
    ASSERT_EQ(0, path.Write(-1, 1001, values.data() + 11999));
    // 13000 entries exceed the 12000-entry capacity by 1000, which is less than the 4096-entry
    // step, so the capacity becomes 12000 + 4096 = 16096. Writing all 13000 at once reaches the
    // same capacity.
    EXPECT_EQ(16096, path.GetCapacity());
    EXPECT_EQ(13000, path.GetEntries());
    EXPECT_EQ(values, Entries(path));

    CPathFile once(12000);
    ASSERT_EQ(0, once.OpenReadWrite(nullptr, 4));
    ASSERT_EQ(0, once.Write(0, 13000, values.data()));
    EXPECT_EQ(16096, once.GetCapacity());
}

TEST(PathFileImage, GrowthStepFollowsLargeWrites)
{
    CPathFile path(10);
    ASSERT_EQ(0, path.OpenReadWrite(nullptr, 4));
    std::vector<int> values(10000, 3);
    ASSERT_EQ(0, path.Write(0, 10000, values.data()));
    // Here the shortfall is 9990 entries, more than the 4096 step. The capacity becomes 10 + 9991
    // = 10001, so the step covers the write plus one entry.
    EXPECT_EQ(10 + (10000 + 1 - 10), path.GetCapacity());
    // Writing past the end leaves a zero gap.
    const int one = 9;
    // Writing index 10005 in a path of 10000 entries leaves entries 10000 to 10004 at 0.
    ASSERT_EQ(0, path.Write(10005, 1, &one));
    int out[6];
    ASSERT_EQ(6, path.Read(10000, 6, out));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(9, out[5]);
}

TEST(PathFileImage, RefusesWritesWithoutImageOrWithBadArguments)
{
    CPathFile closed(100);
    const int v[2] = {1, 2};
    EXPECT_EQ(2713, closed.Write(0, 2, v));
    EXPECT_EQ(0, closed.GetEntries());

    auto pPath = MakePath({1});
    EXPECT_EQ(2713, pPath->Write(-2, 1, v));
    EXPECT_EQ(2713, pPath->Write(0, -1, v));
    EXPECT_EQ(2713, pPath->Write(0, 1, nullptr));
    // Writing 2 entries at INT_MAX − 10 is refused with 2713, like a start below -1, a negative
    // count or a null source. The path keeps its single entry.
    EXPECT_EQ(2713, pPath->Write(INT_MAX - 10, 2, v));
    EXPECT_EQ(1, pPath->GetEntries());
}

TEST(PathFileImage, AlignedLength)
{
    struct Case {
        int nEntries, nRate, nLength;
    } cases[] = {{100, 48000, 52800}, {100, 44100, 48510}, {0, 48000, 0}, {7, 44100, 3395}};
    for (const Case& c : cases) {
        auto pPath = MakePath(std::vector<int>(static_cast<std::size_t>(c.nEntries), 1));
        EXPECT_EQ(c.nLength, pPath->GetLengthOfAlignedAudio(c.nRate))
            << c.nEntries << " @ " << c.nRate;
        EXPECT_EQ(c.nLength, pPath->GetLengthOfPreAlignedAudio(c.nRate));
        EXPECT_EQ(c.nEntries, pPath->GetFramesOfAlignedAudio());
    }
}

TEST(PathFileImage, CopiesHoldImageButNoFile)
{
    CTestTempDir dir;
    CFileName name(dir.File("p.path"));
    CPathFile path(4);
    ASSERT_EQ(0, path.OpenReadWrite(&name, 4));
    const int v[3] = {5, 6, 7};
    ASSERT_EQ(0, path.Write(0, 3, v));
    // The copy takes the image, capacity and dirty flag, but not the file name.
    CPathFile copy(path);
    EXPECT_FALSE(copy.IsFileBacked());
    EXPECT_TRUE(copy.GetFileName().Empty());
    EXPECT_TRUE(copy.IsWritable());
    EXPECT_TRUE(copy.IsDirty());
    EXPECT_EQ((std::vector<int>{5, 6, 7}), Entries(copy));
    EXPECT_EQ(path.GetCapacity(), copy.GetCapacity());

    // Assigning over a file-backed path writes it back first.
    CPathFile other(8);
    ASSERT_EQ(0, other.OpenReadWrite(nullptr, 4));
    // The file-backed path is written back before it takes the memory-only state: a 4-byte count
    // plus 3 entries makes 16 bytes. Closing the copy writes nothing, so p.path stays the folder's
    // only entry.
    path = other;
    EXPECT_EQ(16u, name.GetSize());
    EXPECT_EQ(0, path.GetEntries());
    EXPECT_FALSE(path.IsFileBacked());
    EXPECT_EQ(0, copy.Close());
    EXPECT_EQ(1u, dir.Count());
}

TEST(PathFileDisk, RoundTripLittleEndian)
{
    CTestTempDir dir;
    CFileName name(dir.File("a.path"));
    {
        CPathFile path(12000);
        ASSERT_EQ(0, path.OpenReadWrite(&name, 4));
        EXPECT_TRUE(name.Exists());
        // The file is created empty at open. The count and entries are only written when the path
        // is closed.
        EXPECT_EQ(0u, name.GetSize()) << "created empty at once";
        const int v[3] = {1, 0x01020304, -1};
        ASSERT_EQ(0, path.Write(0, 3, v));
        EXPECT_EQ(0, path.Close());
        EXPECT_EQ(0, path.GetEntries());
        EXPECT_FALSE(path.IsWritable());
        EXPECT_TRUE(path.GetFileName().Empty());
    }
    // Values are little-endian, so 0x01020304 is stored as 04 03 02 01 and -1 as four FF bytes,
    // after the count 3.
    EXPECT_EQ(
        (std::vector<unsigned char>{3, 0, 0, 0, 1, 0, 0, 0, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}),
        FileBytes(name.GetFullPath()));

    CPathFile back(5);
    ASSERT_EQ(0, back.OpenRead(&name));
    EXPECT_EQ(3, back.GetEntries());
    // A path read from disk has a capacity equal to its entry count (3), not the constructor's 5.
    EXPECT_EQ(3, back.GetCapacity());
    EXPECT_FALSE(back.IsWritable());
    EXPECT_EQ((std::vector<int>{1, 0x01020304, -1}), Entries(back));
    EXPECT_EQ(0, back.Close());
    EXPECT_EQ(16u, name.GetSize()) << "a read-only path is never written back";
}

TEST(PathFileDisk, EmptyPathWritesFourByteFile)
{
    CTestTempDir dir;
    CFileName name(dir.File("empty.path"));
    {
        CPathFile path(100);
        ASSERT_EQ(0, path.OpenReadWrite(&name, 4));
    } // the destructor closes
    EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 0}), FileBytes(name.GetFullPath()));
    CPathFile back(100);
    ASSERT_EQ(0, back.OpenRead(&name));
    EXPECT_EQ(0, back.GetEntries());
    int out[1];
    EXPECT_EQ(0, back.Read(0, 1, out));
}

TEST(PathFileDisk, ReopeningWritesThePreviousPathBack)
{
    CTestTempDir dir;
    CFileName first(dir.File("first.path"));
    CFileName second(dir.File("second.path"));
    CPathFile path(10);
    ASSERT_EQ(0, path.OpenReadWrite(&first, 4));
    const int v[2] = {4, 5};
    ASSERT_EQ(0, path.Write(0, 2, v));
    ASSERT_EQ(0, path.OpenReadWrite(&second, 4));
    EXPECT_EQ(0, path.GetEntries());
    // Opening second first writes the previous path back to first: 4 + 2 × 4 = 12 bytes.
    EXPECT_EQ(12u, first.GetSize());
    // Reopening under the same name starts an empty file.
    ASSERT_EQ(0, path.OpenReadWrite(&first, 4));
    EXPECT_EQ(0u, first.GetSize());
    EXPECT_EQ(0, path.Close());
    EXPECT_EQ(4u, first.GetSize());
}

TEST(PathFileDisk, DeleteRemovesTheFile)
{
    CTestTempDir dir;
    CFileName name(dir.File("gone.path"));
    CPathFile path(10);
    ASSERT_EQ(0, path.OpenReadWrite(&name, 4));
    const int v[1] = {1};
    ASSERT_EQ(0, path.Write(0, 1, v));
    EXPECT_EQ(0, path.Delete());
    EXPECT_FALSE(name.Exists());
    EXPECT_FALSE(path.IsFileBacked());
    EXPECT_EQ(0, path.GetEntries());
    EXPECT_EQ(0, path.Close());
    EXPECT_FALSE(name.Exists()) << "nothing written after a delete";
    // Delete on a path that was never opened returns 0, and the folder ends up empty.
    EXPECT_EQ(0, CPathFile(3).Delete());
    EXPECT_EQ(0u, dir.Count());
}

TEST(PathFileDisk, BadFilesGiveStatusesAndLeaveNothingOpen)
{
    CTestTempDir dir;
    struct Case {
        const char* pName;
        std::vector<unsigned char> bytes;
        int nStatus;
    } cases[] = {
        {"short_header", {1, 0}, 120},
        {"no_header", {}, 120},
        {"negative_count", {0xFF, 0xFF, 0xFF, 0xFF}, 120},
        {"truncated", {3, 0, 0, 0, 1, 0, 0, 0, 2, 0}, 2712},
        {"lying_huge", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}, 2712},
    };
    // Each case checks that OpenRead gives its status (120 for a missing or negative count, 2712
    // for a count the data cannot fill). Nothing stays open, and the file keeps its original size.
    for (const Case& c : cases) {
        WriteBytes(dir.File(c.pName), c.bytes);
        CFileName name(dir.File(c.pName));
        CPathFile path(10);
        EXPECT_EQ(c.nStatus, path.OpenRead(&name)) << c.pName;
        EXPECT_EQ(0, path.GetEntries()) << c.pName;
        EXPECT_TRUE(path.GetFileName().Empty()) << c.pName;
        EXPECT_EQ(0, path.Close()) << c.pName;
        EXPECT_EQ(c.bytes.size(), name.GetSize()) << c.pName << " must not be touched";
    }
    CFileName missing(dir.File("missing"));
    CPathFile path(10);
    EXPECT_EQ(2710, path.OpenRead(&missing));
    // A null name and a file in a missing folder both give 2710, and the failed OpenReadWrite
    // leaves the path unwritable.
    EXPECT_EQ(2710, path.OpenRead(nullptr));
    CFileName inMissingFolder(dir.File("none/x.path"));
    EXPECT_EQ(2710, path.OpenReadWrite(&inMissingFolder, 4));
    EXPECT_FALSE(path.IsWritable());
}

TEST(PathFileDisk, CloseReportsAFileThatVanished)
{
    CTestTempDir dir;
    CFileName name(dir.File("vanish.path"));
    CPathFile path(10);
    ASSERT_EQ(0, path.OpenReadWrite(&name, 4));
    name.FileDelete();
    // Once the file has vanished, Close reports 2713 but still resets the path.
    EXPECT_EQ(2713, path.Close());
    EXPECT_FALSE(path.IsWritable());
    EXPECT_EQ(0, path.GetEntries());
}

TEST(PathFileHeader, HeaderAndBufferNeedAnOpenFile)
{
    CPathFile path(10);
    // On a closed path, ReadHeader gives 120 rather than the 2712 that a closed CFilterFile
    // returns. The frame rate is 100, which is why MapGuideToDub uses 480 samples per frame at
    // 48000.
    EXPECT_EQ(120, path.ReadHeader());
    EXPECT_EQ(2713, path.WriteHeader());
    EXPECT_EQ(2712, path.FillBuffer(0));
    EXPECT_EQ(0, path.FlushBuffer());
    EXPECT_FALSE(path.IsValidForReading());
    EXPECT_EQ(100, path.GetFrameRate());
}

TEST(PathFileInverse, LastGuideFrameWinsAndHolesTakePrevious)
{
    struct Case {
        std::vector<int> path;
        std::vector<int> inverse;
    } cases[] = {
        {{1, 1, 2, 4}, {2, 3, 3, 4}},
        {{3, 3, 4}, {1, 1, 2, 3}},            // a hole at the start takes 1
        {{-1, -2, 0x7FFFFFFF, 3}, {1, 2, 4}}, // signs dropped, no-frame entries skipped
        {{1, 2, 2, 3, 4, -1}, {1, 3, 4, 5}},  // the end marker is not a Dub frame
        {{0, 0}, {}},
    };
    // Each inverse entry is the 1-based index of the last Guide frame naming that Dub frame. For
    // {1, 1, 2, 4}, Dub 1 is last named at index 1, giving 2, Dub 2 at index 2, giving 3, Dub 3 is
    // a hole and takes 3, and Dub 4 at index 3 gives 4.
    for (const Case& c : cases) {
        auto pPath = MakePath(c.path);
        std::unique_ptr<CPathFile> pInverse = CPathFile::GetInversePathFile(pPath.get());
        ASSERT_NE(nullptr, pInverse);
        EXPECT_EQ(c.inverse, Entries(*pInverse));
        EXPECT_TRUE(pInverse->IsWritable());
        EXPECT_FALSE(pInverse->IsFileBacked());
    }
    // Filling an existing path replaces its content.
    auto pOut = MakePath({9, 9, 9, 9, 9, 9});
    auto pPath = MakePath({1, 1, 2, 4});
    EXPECT_EQ(0, CPathFile::GetInversePathFile(pPath.get(), pOut.get()));
    EXPECT_EQ((std::vector<int>{2, 3, 3, 4}), Entries(*pOut));
    // A damaged path naming an absurd Dub frame is refused, not allocated.
    auto pDamaged = MakePath({1, 0x7FFFFFF0});
    // Filling an existing path returns 0, while a path that names an absurd Dub frame gives status
    // 2031.
    EXPECT_EQ(2031, CPathFile::GetInversePathFile(pDamaged.get(), pOut.get()));
}

// A 12-byte file (one entry and the end marker) naming Dub frame 16 777 215 once cost
// hundreds of megabytes of inverse slots; a path is inverted only as far as its entries can
// reach, while a path that starts late in a long Dub selection still inverts.
TEST(PathFileInverse, DubFramesBeyondReachOfTheEntriesAreRefused)
{
    CTestTempDir dir;
    WriteBytes(dir.File("tiny.path"), {2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
    CFileName name(dir.File("tiny.path"));
    CPathFile path(10);
    ASSERT_EQ(0, path.OpenRead(&name));
    // Without an output path the result is null. With one, the status is 2031 and the output's
    // earlier entry is cleared. The inverse interpolated values are emptied as well.
    EXPECT_EQ(nullptr, CPathFile::GetInversePathFile(&path));
    auto pOut = MakePath({5});
    EXPECT_EQ(2031, CPathFile::GetInversePathFile(&path, pOut.get()));
    EXPECT_EQ(0, pOut->GetEntries());
    std::vector<double> values{1.0};
    path.GetInterpolatedInversePathValues(2, &values);
    EXPECT_TRUE(values.empty());

    // This path starts near Dub frame 11990 but is still inverted into 11993 slots, one for each
    // Dub frame up to the highest it names.
    auto pLate = MakePath({11990, 11992, 11993, -1});
    std::unique_ptr<CPathFile> pInverse = CPathFile::GetInversePathFile(pLate.get());
    ASSERT_NE(nullptr, pInverse);
    EXPECT_EQ(11993, pInverse->GetEntries());
    pLate->GetInterpolatedInversePathValues(1, &values);
    EXPECT_EQ(11993u, values.size());
}

TEST(PathFileInterpolation, HeldFramesAdvanceEvenly)
{
    struct Case {
        std::vector<int> path;
        int nRatio;
        std::vector<double> values;
    } cases[] = {
        {{1, 1, 2}, 1, {0, 0.5, 1}},
        {{1, 1, 1, 2}, 1, {0, 1.0 / 3, 2.0 / 3, 1}},
        {{1, 1, 2}, 2, {0, 0.5, 1, 1.5, 2, 3}},
        {{2, 4, 4, 4, 4, -1}, 1, {1, 3, 3.25, 3.5, 3.75}},
        {{-3}, 2, {4, 5}},
    };
    for (const Case& c : cases) {
        // The values are 0-based Dub positions, and a held run spreads evenly towards the next
        // frame. For {1, 1, 2}, that gives 0, 0.5 and 1. Ratio 2 doubles both the count and the
        // scale, so {-3} drops its sign and gives 4 and 5.
        auto pPath = MakePath(c.path);
        std::vector<double> out{42.0};
        pPath->GetInterpolatedPathValues(c.nRatio, &out);
        ASSERT_EQ(c.values.size(), out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ(c.values[i], out[i]) << "index " << i;
    }
    CPathFile empty(10);
    std::vector<double> out{1.0};
    // A path that was never opened clears the output rather than leaving the 1.0 in it.
    empty.GetInterpolatedPathValues(1, &out);
    EXPECT_TRUE(out.empty());
}

TEST(PathFileInterpolation, InverseValuesCoverEveryDubFrame)
{
    struct Case {
        std::vector<int> path;
        int nRatio;
        std::vector<double> values;
    } cases[] = {
        // Identity: every Dub frame, the last included.
        {{1, 2, 3}, 1, {0, 1, 2}},
        // Dub frame 0 first at Guide 0, frame 1 at 2; frame 2 skipped takes the previous value
        // and the run of two spreads.
        {{1, 1, 2, 4}, 1, {0, 2, 2.5, 3}},
        {{1, 2}, 2, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        auto pPath = MakePath(c.path);
        std::vector<double> out;
        pPath->GetInterpolatedInversePathValues(c.nRatio, &out);
        ASSERT_EQ(c.values.size(), out.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_DOUBLE_EQ(c.values[i], out[i]) << "index " << i;
    }
}

using PathFileInterpolationDeathTest = ::testing::Test;

TEST_F(PathFileInterpolationDeathTest, RatioMustBeOneOrTwo)
{
    // The threadsafe style runs the death statement in a freshly started copy of the test binary,
    // instead of a plain fork of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto pPath = MakePath({1, 2});
    std::vector<double> out;
    // Both the ratio 3 here and the ratio 0 below abort. The expected texts are matched against
    // what the failed condition prints.
    EXPECT_DEATH(pPath->GetInterpolatedPathValues(3, &out),
                 "nUpSamplingRatio>0 && nUpSamplingRatio<=2");
    EXPECT_DEATH(pPath->GetInterpolatedInversePathValues(0, &out), "nUpSamplingRatio>0");
}

TEST(PathFileMapping, GuideSamplesToDubSamples)
{
    // At 48000 a frame is 480 samples. Sample 480 + 13 is in Guide frame 1, which maps to Dub
    // frame 6, and the offset 13 is kept. Samples past the last entry map from that entry with
    // their own offset, so 50 × 480 + 1 becomes 9 × 480 + 1.
    auto pPath = MakePath({5, 6, 6, 9, -1});
    struct Case {
        int nSample;
        int64_t nDub;
    } cases[] = {
        {-7, -7},                 // negative: unchanged
        {0, 5 * 480},             // frame 0 -> Dub frame 5
        {480 + 13, 6 * 480 + 13}, // the offset within the frame is kept
        {3 * 480, 9 * 480},       // the last entry
        {50 * 480 + 1, 9 * 480 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nDub, pPath->MapGuideToDub(c.nSample, 48000)) << c.nSample;
    auto pOne = MakePath({7});
    EXPECT_EQ(3 * 441 + 2, pOne->MapGuideToDub(3 * 441 + 2, 44100)) << "fewer than two entries";
    EXPECT_EQ(100, pOne->MapGuideToDub(100, 50)) << "no frame length";
}

TEST(PathFileMapping, InverseFrameBySearch)
{
    // In {1, 2, 2, 2, 4, 5, -1}, Dub frame 2 first appears at index 1 and last at index 3. The
    // missing frame 3 gives index 4 for the first search and 3 for the last. Frame 0 gives 0, and
    // frame 9 gives 5, the last real entry.
    auto pPath = MakePath({1, 2, 2, 2, 4, 5, -1});
    struct Case {
        int nFrame;
        bool bFirst;
        unsigned int nIndex;
    } cases[] = {
        {2, true, 1},  {2, false, 3}, {1, true, 0},  {1, false, 0}, {5, false, 5}, {3, true, 4},
        {3, false, 3}, {0, true, 0},  {0, false, 0}, {9, true, 5},  {9, false, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nIndex, pPath->GetInverseFrame(c.nFrame, c.bFirst))
            << c.nFrame << " " << c.bFirst;
    CPathFile empty(5);
    // A path with no entries returns 0xFFFFFFFF from either search.
    EXPECT_EQ(0xFFFFFFFFu, empty.GetInverseFrame(1, true));
}

TEST(PathFileMapping, LimitsOfChange)
{
    struct Case {
        std::vector<int> a, b;
        int nFirst, nLast;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, -1, -1},
        {{9, 9, 9, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, -1, -1}, // the first three are not compared
        {{1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 6, 6, 8}, 5, 8},
        {{1, 2, 3, 4, 5, 6}, {1, 2, 3}, 1, 0x7FFFFFFF},
        {{1, 2, 3, 4, -5}, {1, 2, 3, 7, 5}, 4, 5},
    };
    for (const Case& c : cases) {
        auto pA = MakePath(c.a);
        auto pB = MakePath(c.b);
        int nFirst = 0, nLast = 0;
        // Both limits stay -1 when no difference is found. A difference in length gives 1 and
        // 0x7FFFFFFF.
        CPathFile::GetLimitsOfChange(*pA, *pB, nFirst, nLast);
        EXPECT_EQ(c.nFirst, nFirst);
        EXPECT_EQ(c.nLast, nLast);
    }
}
