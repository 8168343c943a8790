/*
 * Tests CWaveFile in three ways. It writes files through the class and compares the bytes on disk,
 * it builds WAVE files by hand with the CBytes, Fmt, Chunk, Riff and Wave helpers and checks how
 * they open and read, and it feeds broken or lying headers to check status codes and bounds. The
 * fixture gives each test its own temporary directory; OpenBytes writes bytes then opens them, and
 * ReadInts reads one channel and trims the result to what was read. Most writing tests close the
 * writer in an inner scope before reopening or inspecting the file, so the sizes are on disk
 * first.
 */
#include "audiofile/WaveFile.h"

#include "WaveBytes.h"
#include "common/CueChunks.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Fixture shared by every test: all files, including the default a.wav, are created inside the
// test's own CTestTempDir.
class WaveTest : public ::testing::Test {
protected:
    // Full path of pName inside the temporary directory; loops reuse the same default name, so
    // each case writes over the file of the one before.
    std::string Path(const char* pName = "a.wav") const { return m_dir.File(pName); }
    CFileName Name(const char* pName = "a.wav") const { return CFileName(Path(pName)); }

    // Writes the bytes and opens them; the status is returned through *pStatus.
    std::unique_ptr<CWaveFile> OpenBytes(const Bytes& bytes, int* pStatus = nullptr)
    {
        WriteBytes(Path(), bytes);
        std::unique_ptr<CWaveFile> pWave(new CWaveFile(nullptr));
        int nStatus = pWave->OpenRead(Name());
        // When pStatus is null a nonzero status fails the test through EXPECT_EQ; otherwise the
        // caller checks it. The object is returned even after a failed open so tests can inspect
        // IsOpen and GetSamples on it.
        if (pStatus)
            *pStatus = nStatus;
        else
            EXPECT_EQ(nStatus, 0);
        return pWave;
    }

    // Reads nCount samples of one logical channel from frame nStart and keeps only the nRead that
    // Read reports, so a read cut short by the end of the data yields a shorter vector.
    static std::vector<int> ReadInts(const CAudioFile& file, int nChannel, long nStart, int nCount,
                                     int* pStatus = nullptr)
    {
        std::vector<int> v(static_cast<size_t>(nCount) + 1);
        // Starting at -1 means a Read that never stores a count gives an empty result, through the
        // clamp to zero below.
        int nRead = -1;
        int nStatus = file.Read(nChannel, nStart, nCount, v.data(), &nRead, false);
        if (pStatus)
            *pStatus = nStatus;
        else
            EXPECT_EQ(nStatus, 0);
        v.resize(static_cast<size_t>(std::max(nRead, 0)));
        return v;
    }

    // Supplies File(name) for paths and Count() for the number of entries left in the directory.
    CTestTempDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// Writing

TEST_F(WaveTest, MonoTwentyFourBitFileHasTheExactLayout)
{
    {
        // Writes three 24-bit samples to a mono 48 kHz file and closes it inside this scope, so
        // the header sizes are final before the bytes are read.
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenWrite(Name(), 3, 48000, 1, 0), 0);
        const int samples[3] = {1, -1, 0x123456};
        int nWritten = 0;
        ASSERT_EQ(wave.Write(0, 0, 3, samples, &nWritten), 0);
        EXPECT_EQ(nWritten, 3);
        ASSERT_EQ(wave.Close(false), 0);
    }
    // The layout is a 44-byte header, then the data. RIFF size 46 = 4 (WAVE) + 24 (fmt chunk) + 8
    // (data header) + 9 data bytes + 1 pad byte, and byte rate 144000 = 48000 × 3 bytes × 1
    // channel. Samples are little-endian three-byte two's complement: 1 → 01 00 00, -1 → FF FF FF,
    // 0x123456 → 56 34 12. The odd 9-byte data chunk ends with a zero pad byte.
    Bytes expected = CBytes()
                         .Tag("RIFF")
                         .U32(46)
                         .Tag("WAVE")
                         .Tag("fmt ")
                         .U32(16)
                         .U16(1)
                         .U16(1)
                         .U32(48000)
                         .U32(144000)
                         .U16(3)
                         .U16(24)
                         .Tag("data")
                         .U32(9)
                         .U8(1)
                         .U8(0)
                         .U8(0)
                         .U8(0xFF)
                         .U8(0xFF)
                         .U8(0xFF)
                         .U8(0x56)
                         .U8(0x34)
                         .U8(0x12)
                         .U8(0);
    EXPECT_EQ(ReadBytes(Path()), expected);
}

// Checks each sample width from 1 to 4 bytes for the encoding code the reader reports (0 to 3),
// the range and sample bits, rate, channel count and frame count. Random stereo data must come
// back exactly on both channels.
TEST_F(WaveTest, EveryIntegerDepthRoundTrips)
{
    const struct {
        int nBytes;
        int nEncoding;
        int nRangeBits;
        int nValue; // a value at the edge of the range
    } cases[] = {
        {1, 0, 8, -128},
        {2, 1, 16, -32768},
        {3, 2, 24, -8388608},
        {4, 3, 32, 2147483647},
    };
    // A fixed seed makes the random samples the same on every run.
    std::mt19937 rng(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        // An arithmetic right shift of a random 32-bit value by nShift leaves a signed value that
        // fits the width. For 2 bytes the shift is 16, giving -32768..32767; for 4 bytes it is 0.
        const int nShift = 32 - 8 * c.nBytes;
        std::vector<int> left(300), right(300);
        for (size_t i = 0; i < left.size(); ++i) {
            left[i] = static_cast<int>(rng()) >> nShift;
            right[i] = static_cast<int>(rng()) >> nShift;
        }
        // Frame 5 of the left channel carries the edge value of the case, so the most negative
        // value (or, for 32 bits, the largest) must survive the round trip.
        left[5] = c.nValue;
        {
            CWaveFile wave(nullptr);
            ASSERT_EQ(wave.OpenWrite(Name(), c.nBytes, 44100, 2, 0), 0);
            int n = 0;
            // Each channel is written in its own call over the same 300 frames; the second call
            // fills the other half of the frames the first one created.
            ASSERT_EQ(wave.Write(0, 0, 300, left.data(), &n), 0);
            ASSERT_EQ(wave.Write(1, 0, 300, right.data(), &n), 0);
            ASSERT_EQ(wave.Close(false), 0);
        }
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenRead(Name()), 0);
        EXPECT_EQ(wave.GetEncoding(), c.nEncoding);
        EXPECT_EQ(wave.GetRangeBits(), c.nRangeBits);
        EXPECT_EQ(wave.GetSampleBits(), 8 * c.nBytes);
        EXPECT_EQ(wave.GetSampleRate(), 44100);
        EXPECT_EQ(wave.GetNumberOfChannels(), 2);
        EXPECT_EQ(wave.GetSamples(), 300);
        EXPECT_EQ(ReadInts(wave, 0, 0, 300), left);
        EXPECT_EQ(ReadInts(wave, 1, 0, 300), right);
    }
}

// A 16-bit value written at each width lands in the top bits of the stored sample. For 3 and 4
// bytes the low bytes are zero. For 1 byte only the high byte survives, stored offset by 128 (0x12
// + 128 = 0x92), so it reads back as 0x1200.
TEST_F(WaveTest, SixteenBitWritesFillTheUpperBits)
{
    const struct {
        int nBytes;
        Bytes stored; // of the value 0x1234
        short nBack;
    } cases[] = {
        {1, {0x12 + 128}, 0x1200},
        {2, {0x34, 0x12}, 0x1234},
        {3, {0x00, 0x34, 0x12}, 0x1234},
        {4, {0x00, 0x00, 0x34, 0x12}, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        {
            CWaveFile wave(nullptr);
            ASSERT_EQ(wave.OpenWrite(Name(), c.nBytes, 8000, 1, 0), 0);
            const short value = 0x1234;
            int n = 0;
            ASSERT_EQ(wave.Write(0, 0, 1, &value, &n), 0);
            EXPECT_EQ(n, 1);
            wave.Close(false);
        }
        Bytes disk = ReadBytes(Path());
        // The data starts at offset 44, after the 12-byte RIFF header, the 24-byte fmt chunk and
        // the 8-byte data header.
        ASSERT_GE(disk.size(), 44u + c.nBytes);
        EXPECT_EQ(Bytes(disk.begin() + 44, disk.begin() + 44 + c.nBytes), c.stored);
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenRead(Name()), 0);
        short back = 0;
        int n = 0;
        // Read with a short buffer returns the stored sample brought back to 16 bits.
        ASSERT_EQ(wave.Read(0, 0, 1, &back, &n, false), 0);
        EXPECT_EQ(back, c.nBack);
    }
}

TEST_F(WaveTest, EightBitSilenceIs128BothWays)
{
    {
        // Eight-bit samples are stored unsigned: zero goes to disk as 0x80, and 0x80 reads back as
        // 0 through both the int Read and the short ReadWave.
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenWrite(Name(), 1, 8000, 1, 0), 0);
        const int zero = 0;
        int n = 0;
        wave.Write(0, 0, 1, &zero, &n);
        wave.Close(false);
    }
    Bytes disk = ReadBytes(Path());
    EXPECT_EQ(disk[44], 0x80);
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    EXPECT_EQ(ReadInts(wave, 0, 0, 1), std::vector<int>{0});
    // The buffer starts at 99, so a ReadWave that stored nothing would not pass.
    short s = 99;
    int n = 0;
    wave.ReadWave(0, 0, 1, 1, &s, &n, false);
    EXPECT_EQ(s, 0);
}

TEST_F(WaveTest, WritingBeyondTheEndOfAStereoFileFillsTheOtherChannelWithSilence)
{
    // A stereo file with 4 left samples gets 6 right samples. The two extra frames are added with
    // the left channel set to silence, which is 0 for 16-bit and 0x80 for 8-bit.
    const struct {
        int nBytes;
        uint8_t nSilence;
    } cases[] = {{2, 0x00}, {1, 0x80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        {
            CWaveFile wave(nullptr);
            ASSERT_EQ(wave.OpenWrite(Name(), c.nBytes, 8000, 2, 0), 0);
            const int left[4] = {10, 11, 12, 13};
            const int right[6] = {-1, -2, -3, -4, -5, -6};
            int n = 0;
            ASSERT_EQ(wave.Write(0, 0, 4, left, &n), 0);
            // Overwrites the right channel of frames 0..3 and appends frames 4..5.
            ASSERT_EQ(wave.Write(1, 0, 6, right, &n), 0);
            EXPECT_EQ(n, 6);
            EXPECT_EQ(wave.GetSamples(), 6);
            ASSERT_EQ(wave.Close(false), 0);
        }
        Bytes disk = ReadBytes(Path());
        // Bytes per frame are two channels of c.nBytes each. Six frames are 24 bytes at 16 bits
        // and 12 at 8 bits, which the data size field at offset 40 must hold.
        const size_t nFrame = 2 * c.nBytes;
        ASSERT_EQ(LE32(disk, 40), 6 * nFrame);
        for (size_t k = 0; k < static_cast<size_t>(c.nBytes); ++k) {
            // Byte k of the left sample of frames 4 and 5 sits at offset 44 plus the frame index
            // times the frame size.
            EXPECT_EQ(disk[44 + 4 * nFrame + k], c.nBytes == 1 ? c.nSilence : 0) << "frame 4";
            EXPECT_EQ(disk[44 + 5 * nFrame + k], c.nBytes == 1 ? c.nSilence : 0) << "frame 5";
        }
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenRead(Name()), 0);
        EXPECT_EQ(ReadInts(wave, 0, 0, 6), (std::vector<int>{10, 11, 12, 13, 0, 0}));
        EXPECT_EQ(ReadInts(wave, 1, 0, 6), (std::vector<int>{-1, -2, -3, -4, -5, -6}));
    }
}

TEST_F(WaveTest, CloseTakesTheSizesAtTheEndOfTheData)
{
    {
        // The second write lands on sample 10 of 100. The data size written at Close must come
        // from the end of the data, so the file still holds 100 samples, with sample 10 changed to
        // 7 and sample 99 intact.
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenWrite(Name(), 2, 8000, 1, 0), 0);
        std::vector<int> ramp(100);
        for (int i = 0; i < 100; ++i)
            ramp[i] = i;
        int n = 0;
        wave.Write(0, 0, 100, ramp.data(), &n);
        const int fix = 7;
        wave.Write(0, 10, 1, &fix, &n); // the last write lies in the middle
        ASSERT_EQ(wave.Close(false), 0);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    EXPECT_EQ(wave.GetSamples(), 100);
    std::vector<int> back = ReadInts(wave, 0, 0, 100);
    EXPECT_EQ(back[10], 7);
    EXPECT_EQ(back[99], 99);
}

TEST_F(WaveTest, CloseWithDeleteRemovesTheFile)
{
    // Close(true) removes the written file, and a Count of zero shows that no other file remains
    // in the directory.
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenWrite(Name(), 3, 48000, 1, 0), 0);
    const int x = 5;
    int n = 0;
    wave.Write(0, 0, 1, &x, &n);
    EXPECT_EQ(wave.Close(true), 0);
    EXPECT_FALSE(Name().Exists());
    EXPECT_EQ(m_dir.Count(), 0u);
}

TEST_F(WaveTest, HostRegionsRoundTripThroughTheRegionChunk)
{
    const std::string strLong(40, 'x');
    {
        // Regions added before OpenWrite are written into a regn chunk placed right after the fmt
        // chunk, at offset 36, ahead of the data.
        CWaveFile wave(nullptr);
        wave.AddPTRegion(PTRegion(100, 2, 3, -500, -600, "Take 1", 6, 7));
        wave.AddPTRegion(PTRegion(1, 0, 0, 2, 2, strLong.c_str(), 0, 0));
        ASSERT_EQ(wave.OpenWrite(Name(), 2, 48000, 1, 0), 0);
        const int x[2] = {1, 2};
        int n = 0;
        wave.Write(0, 0, 2, x, &n);
        ASSERT_EQ(wave.Close(false), 0);
    }
    Bytes disk = ReadBytes(Path());
    ASSERT_EQ(std::string(disk.begin() + 36, disk.begin() + 40), "regn");
    // The chunk body is a 4-byte count followed by one 88-byte record per region, so its size is 4
    // + 2 × 88 = 180.
    EXPECT_EQ(LE32(disk, 40), 4u + 2 * 88);
    // The body starts at 44 and the first record at 48; the name length byte sits 56 bytes into
    // each record.
    EXPECT_EQ(disk[44 + 4 + 56], 6) << "name length";
    EXPECT_EQ(disk[44 + 4 + 88 + 56], 40) << "the full length is stored";

    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    ASSERT_EQ(wave.GetPTRegionCount(), 2);
    PTRegion r;
    ASSERT_TRUE(wave.GetPTRegion(0, &r));
    EXPECT_EQ(r.m_nStart, 100);
    EXPECT_EQ(r.m_nSecond, 2);
    EXPECT_EQ(r.m_nThird, 3);
    // The region was written with -500 and -600, and the reader returns their absolute values.
    EXPECT_EQ(r.m_nEnd, 500) << "ends are read as absolute values";
    EXPECT_EQ(r.m_nFifth, 600);
    EXPECT_EQ(r.m_strName, "Take 1");
    EXPECT_EQ(r.m_nSixth, 6);
    EXPECT_EQ(r.m_nSeventh, 7);
    ASSERT_TRUE(wave.GetPTRegion(1, &r));
    // The 40-character name was stored with its full length of 40 but reads back cut to 31
    // characters.
    EXPECT_EQ(r.m_strName, std::string(31, 'x'));
    EXPECT_TRUE(wave.GetPTRegion("Take 1", &r));
    // Indexes past the last region or below zero find nothing.
    EXPECT_FALSE(wave.GetPTRegion(2, &r));
    EXPECT_FALSE(wave.GetPTRegion(-1, &r));
    // The samples that follow the regn chunk still read correctly.
    EXPECT_EQ(ReadInts(wave, 0, 0, 2), (std::vector<int>{1, 2}));
}

TEST_F(WaveTest, ReadWriteAppendUpdatesTheSizes)
{
    // A two-sample 16-bit mono file, opened for reading and writing, gets three samples appended
    // at index 2. Close must rewrite both sizes: data 5 × 2 = 10 bytes and RIFF 54 - 8 = 46.
    WriteBytes(Path(), Wave(Fmt(1, 1, 8000, 2, 16), CBytes().U16(1).U16(2)));
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(Name()), 0);
        const int more[3] = {3, 4, 5};
        int n = 0;
        ASSERT_EQ(wave.Write(0, 2, 3, more, &n), 0);
        EXPECT_EQ(n, 3);
        ASSERT_EQ(wave.Close(false), 0);
    }
    Bytes disk = ReadBytes(Path());
    EXPECT_EQ(disk.size(), 44u + 10);
    EXPECT_EQ(LE32(disk, 4), disk.size() - 8);
    EXPECT_EQ(LE32(disk, 40), 10u);
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    EXPECT_EQ(ReadInts(wave, 0, 0, 10), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(WaveTest, IntegersWrittenToFloatFilesReadBackUnchanged)
{
    // Files in the two float encodings take int samples on the 24-bit scale, where -8388608 is
    // -1.0, and return them unchanged without closing the file in between. A short -16384 written
    // and read as a short also round-trips.
    const struct {
        const char* pName;
        Bytes fmt;
    } cases[] = {
        {"float", Fmt(3, 1, 48000, 4, 32)},
        {"float on the 24-bit scale", Fmt(1, 1, 48000, 4, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        // Bytes(16) holds four zero samples, so indexes 0 to 3 all lie inside the existing data.
        WriteBytes(Path(), Wave(c.fmt, Bytes(16)));
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(Name()), 0);
        const int values[3] = {-8388608, 4194304, 12345};
        int n = 0;
        ASSERT_EQ(wave.Write(0, 0, 3, values, &n), 0);
        EXPECT_EQ(ReadInts(wave, 0, 0, 3), (std::vector<int>{-8388608, 4194304, 12345}));
        const short s = -16384;
        ASSERT_EQ(wave.Write(0, 3, 1, &s, &n), 0);
        short back = 0;
        ASSERT_EQ(wave.Read(0, 3, 1, &back, &n, false), 0);
        EXPECT_EQ(back, -16384);
    }
}

TEST_F(WaveTest, AppendingReplacesAStrayPartialSample)
{
    // The data chunk holds two 16-bit samples plus a stray byte 0x55. Only whole samples are
    // counted (2), and appending sample 2 replaces the stray byte, leaving 6 data bytes in a
    // 50-byte file.
    WriteBytes(Path(), Wave(Fmt(1, 1, 8000, 2, 16), CBytes().U16(1).U16(2).U8(0x55)));
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(Name()), 0);
        EXPECT_EQ(wave.GetSamples(), 2);
        const int three = 3;
        int n = 0;
        ASSERT_EQ(wave.Write(0, 2, 1, &three, &n), 0);
        EXPECT_EQ(wave.GetSamples(), 3);
        ASSERT_EQ(wave.Close(false), 0);
    }
    Bytes disk = ReadBytes(Path());
    EXPECT_EQ(disk.size(), 44u + 6);
    EXPECT_EQ(LE32(disk, 40), 6u);
    EXPECT_EQ(LE32(disk, 4), disk.size() - 8);
}

TEST_F(WaveTest, ReadWriteNeverOverwritesTheChunksAfterTheData)
{
    // A cue chunk of 12 bytes (8 header + 4-byte count) follows a data chunk of two samples.
    Bytes bytes =
        Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 2, 16)), Chunk("data", CBytes().U16(1).U16(2)),
                      Chunk("cue ", CBytes().U32(0))});
    WriteBytes(Path(), bytes);
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(Name()), 0);
        const int more[3] = {8, 9, 10};
        int n = 0;
        // Writing 3 samples from index 1 may change only sample 1. The call returns 3006 with one
        // sample written, the file keeps its size and its last 12 bytes, and the low byte of
        // sample 1, at offset 46, becomes 8.
        EXPECT_EQ(wave.Write(0, 1, 3, more, &n), 3006);
        EXPECT_EQ(n, 1) << "the part inside the data is written";
        wave.Close(false);
    }
    Bytes disk = ReadBytes(Path());
    ASSERT_EQ(disk.size(), bytes.size());
    EXPECT_EQ(Bytes(disk.end() - 12, disk.end()), Bytes(bytes.end() - 12, bytes.end()));
    EXPECT_EQ(disk[46], 8);
}

TEST_F(WaveTest, CreateSimilarCopiesTheFormatButNotTheState)
{
    // The source file is 2 channels, 22050 Hz, 16-bit. CreateSimilar gives an unopened CWaveFile
    // with the same encoding and rate but no samples and an empty channel map, and that copy can
    // then be opened for writing with another channel count.
    WriteBytes(Path(), Wave(Fmt(1, 2, 22050, 4, 16), Bytes(40)));
    std::unique_ptr<CWaveFile> pWave = CWaveFile::CreateFromFile(Name(), nullptr, false);
    ASSERT_TRUE(pWave);
    std::unique_ptr<CAudioFile> pSimilar = pWave->CreateSimilar();
    CWaveFile* pCopy = dynamic_cast<CWaveFile*>(pSimilar.get());
    ASSERT_NE(pCopy, nullptr);
    EXPECT_FALSE(pCopy->IsOpen());
    EXPECT_EQ(pCopy->GetEncoding(), 1);
    EXPECT_EQ(pCopy->GetFormat().m_nSampleRate, 22050u);
    EXPECT_EQ(pCopy->GetSamples(), 0);
    EXPECT_TRUE(pCopy->GetChannelMap().empty());
    ASSERT_EQ(pCopy->OpenWrite(Name("b.wav"), 2, 22050, 1, 0), 0);
    EXPECT_EQ(pCopy->Close(false), 0);
}

TEST_F(WaveTest, ReadersOnSeveralThreadsShareOneFile)
{
    // Every raw read moves the shared position and cache window; without the lock the threads
    // would read each other's samples.
    const int nFrames = 40000;
    // Left holds the frame index and right its negation, so any sample read can be checked against
    // its position.
    std::vector<int> left(nFrames), right(nFrames);
    for (int i = 0; i < nFrames; ++i) {
        left[i] = i;
        right[i] = -i;
    }
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenWrite(Name(), 3, 48000, 2, 0), 0);
        int n = 0;
        wave.Write(0, 0, nFrames, left.data(), &n);
        wave.Write(1, 0, nFrames, right.data(), &n);
        ASSERT_EQ(wave.Close(false), 0);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    // Each thread counts its mismatches in its own slot, so the counting itself needs no lock.
    std::vector<int> errors(4, 0);
    std::vector<std::thread> threads;
    // Threads 0 and 2 read the left channel and 1 and 3 the right, from staggered starts stepping
    // by 101 frames, so their 257-frame blocks overlap and interleave.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> block(257);
            const int nChannel = t % 2;
            for (int nRound = 0; nRound < 20; ++nRound)
                for (int nStart = t * 37 + nRound; nStart + 257 <= nFrames; nStart += 101) {
                    int nRead = 0;
                    // The status is not checked; only the nRead samples returned are compared.
                    wave.Read(nChannel, nStart, 257, block.data(), &nRead, false);
                    for (int i = 0; i < nRead; ++i)
                        if (block[i] != (nChannel ? -(nStart + i) : nStart + i))
                            ++errors[t];
                }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(errors, std::vector<int>(4, 0));
}

// ---------------------------------------------------------------------------------------------
// Reading formats

TEST_F(WaveTest, ExtensibleAndFloatFormatsResolveTheirEncoding)
{
    // Each case holds one sample. The table gives the encoding code, the range bits, the data
    // range (2^(bits-1) - 1, e.g. 2047 for 12 bits) and the first sample as an int. Float is
    // scaled to 24 bits, so 0.5 → 4194304. Tag 1 with 4-byte blocks and 24 bits reads as float
    // (code 6) unscaled, so 100.0 → 100. PCM bytes 01 00 80 give 0x800001 = -8388607, and 12 bits
    // in 16 keep 0x7FF0 as stored.
    const struct {
        const char* pName;
        Bytes fmt;
        Bytes data;
        int nEncoding;
        int nRangeBits;
        long nDataRange;
        int nFirst;
    } cases[] = {
        {"extensible PCM 16", FmtExtensible(1, 1, 48000, 16), CBytes().U16(0xFFFE), 1, 16, 32767,
         -2},
        {"extensible float", FmtExtensible(3, 1, 48000, 32), CBytes().F32(0.5f), 4, 24, 8388607,
         4194304},
        {"extensible PCM 24", FmtExtensible(1, 1, 48000, 24), CBytes().U8(1).U8(0).U8(0x80), 2, 24,
         8388607, -8388607},
        {"float", Fmt(3, 1, 48000, 4, 32), CBytes().F32(-1.0f), 4, 24, 8388607, -8388608},
        {"float on the 24-bit scale", Fmt(1, 1, 48000, 4, 24), CBytes().F32(100.0f), 6, 24, 8388607,
         100},
        {"32-bit integer", Fmt(1, 1, 48000, 4, 32), CBytes().U32(0x80000000u), 3, 32, 2147483647,
         INT32_MIN},
        {"8-bit", Fmt(1, 1, 8000, 1, 8), CBytes().U8(0x80), 0, 8, 127, 0},
        {"12 bits in 16", Fmt(1, 1, 8000, 2, 12), CBytes().U16(0x7FF0), 1, 12, 2047, 0x7FF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        std::unique_ptr<CWaveFile> pWave = OpenBytes(Wave(c.fmt, c.data));
        EXPECT_EQ(pWave->GetEncoding(), c.nEncoding);
        EXPECT_EQ(pWave->GetRangeBits(), c.nRangeBits);
        EXPECT_EQ(pWave->GetDataRange(), c.nDataRange);
        EXPECT_EQ(pWave->GetSamples(), 1);
        EXPECT_EQ(ReadInts(*pWave, 0, 0, 1), std::vector<int>{c.nFirst});
    }
}

TEST_F(WaveTest, FloatSamplesSaturateInsteadOfOverflowing)
{
    // Float values far outside -1..1 clamp to the int limits instead of wrapping. For example,
    // 1000.0 on the 24-bit scale is about 8.4e9, above INT32_MAX. A NaN reads as 0.
    std::unique_ptr<CWaveFile> pWave =
        OpenBytes(Wave(Fmt(3, 1, 48000, 4, 32), CBytes().F32(1000.0f).F32(-1000.0f).F32(NAN)));
    EXPECT_EQ(ReadInts(*pWave, 0, 0, 3), (std::vector<int>{INT32_MAX, INT32_MIN, 0}));
}

TEST_F(WaveTest, ReadWaveScalesEveryEncodingToSixteenBits)
{
    // ReadWave brings each encoding to 16 bits. Floats go through the 24-bit scale and clamp (1.0
    // → 32767, -2.0 → -32768). 24- and 32-bit integers keep their top 16 bits (0x123456 → 0x1234,
    // 0x87654321 → 0x8765). 8-bit values move up 8 bits (0x81 is 1, giving 256).
    const struct {
        const char* pName;
        Bytes fmt;
        Bytes data;
        std::vector<short> expected;
    } cases[] = {
        {"float",
         Fmt(3, 1, 48000, 4, 32),
         CBytes().F32(0.5f).F32(-0.5f).F32(1.0f).F32(-2.0f),
         {16384, -16384, 32767, -32768}},
        {"float on the 24-bit scale",
         Fmt(1, 1, 48000, 4, 24),
         CBytes().F32(4194304.0f).F32(-1e9f).F32(1e9f),
         {16384, -32768, 32767}},
        {"8-bit", Fmt(1, 1, 8000, 1, 8), CBytes().U8(0x81).U8(0x7F), {256, -256}},
        {"24-bit", Fmt(1, 1, 8000, 3, 24), CBytes().U8(0x56).U8(0x34).U8(0x12), {0x1234}},
        {"32-bit", Fmt(1, 1, 8000, 4, 32), CBytes().U32(0x87654321u), {static_cast<short>(0x8765)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        std::unique_ptr<CWaveFile> pWave = OpenBytes(Wave(c.fmt, c.data));
        const int nCount = static_cast<int>(c.expected.size());
        // The output is filled with 7 and read with a stride of 2, so every other slot must stay
        // 7.
        std::vector<short> out(2 * c.expected.size(), 7);
        int nRead = 0;
        ASSERT_EQ(pWave->ReadWave(0, 0, 2, nCount, out.data(), &nRead, false), 0);
        ASSERT_EQ(nRead, nCount);
        for (int i = 0; i < nCount; ++i) {
            EXPECT_EQ(out[2 * i], c.expected[i]) << i;
            EXPECT_EQ(out[2 * i + 1], 7) << "the stride leaves the rest alone";
        }
    }
}

TEST_F(WaveTest, StereoChannelsFollowTheChannelMap)
{
    // Frames interleave 100+i on file channel 0 and 200+i on file channel 1.
    CBytes data;
    for (int i = 0; i < 4; ++i)
        data.U16(static_cast<uint32_t>(100 + i)).U16(static_cast<uint32_t>(200 + i));
    std::unique_ptr<CWaveFile> pWave = OpenBytes(Wave(Fmt(1, 2, 48000, 4, 16), data));
    EXPECT_EQ(ReadInts(*pWave, 1, 0, 4), (std::vector<int>{200, 201, 202, 203}));
    // The map {1, 0} makes logical channel 1 read file channel 0 and logical channel 0 read file
    // channel 1, so channel 0 from frame 1 gives 201 and 202.
    CAudioChannelMap swap;
    swap.push_back(1);
    swap.push_back(0);
    pWave->ApplyChannelMap(swap);
    EXPECT_EQ(ReadInts(*pWave, 1, 0, 4), (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(ReadInts(*pWave, 0, 1, 2), (std::vector<int>{201, 202}));
}

// A file channel that no logical channel reads is not a writer's to overwrite.
TEST_F(WaveTest, WritingAllChannelsKeepsAFileChannelTheMapLeavesOut)
{
    // The map {1} exposes only file channel 1, as logical channel 0, so WriteChannels with one
    // pointer writes -1..-4 there. Once the file is reopened without a map, file channel 0 still
    // holds 100..103.
    CBytes data;
    for (int i = 0; i < 4; ++i)
        data.U16(static_cast<uint32_t>(100 + i)).U16(static_cast<uint32_t>(200 + i));
    WriteBytes(Path(), Wave(Fmt(1, 2, 48000, 4, 16), data));
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(Name()), 0);
        CAudioChannelMap second;
        second.push_back(1);
        wave.ApplyChannelMap(second);
        const int values[4] = {-1, -2, -3, -4};
        const int* pointers[1] = {values};
        int nWritten = 0;
        ASSERT_EQ(wave.WriteChannels(0, 4, pointers, &nWritten), 0);
        EXPECT_EQ(nWritten, 4);
        ASSERT_EQ(wave.Close(false), 0);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    EXPECT_EQ(ReadInts(wave, 0, 0, 4), (std::vector<int>{100, 101, 102, 103}));
    EXPECT_EQ(ReadInts(wave, 1, 0, 4), (std::vector<int>{-1, -2, -3, -4}));
}

TEST_F(WaveTest, ReadsStopAtTheEndOfTheData)
{
    // Five frames are stored. A read of 10 from frame 3 returns the 2 that exist, and reads that
    // start at the end, past it or before frame 0 return nothing. ReadInts checks the status, so
    // each of these reads still returns 0.
    const struct {
        int nChannels;
    } cases[] = {{1}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nChannels);
        CBytes data;
        for (int i = 0; i < 5 * c.nChannels; ++i)
            data.U16(static_cast<uint32_t>(i));
        std::unique_ptr<CWaveFile> pWave =
            OpenBytes(Wave(Fmt(1, static_cast<uint16_t>(c.nChannels), 8000,
                               static_cast<uint16_t>(2 * c.nChannels), 16),
                           data));
        EXPECT_EQ(ReadInts(*pWave, 0, 3, 10).size(), 2u);
        EXPECT_TRUE(ReadInts(*pWave, 0, 5, 10).empty());
        EXPECT_TRUE(ReadInts(*pWave, 0, 500, 10).empty());
        EXPECT_TRUE(ReadInts(*pWave, 0, -3, 10).empty());
    }
}

TEST_F(WaveTest, SamplesCountWholeFrames)
{
    // Ten data bytes at 4 bytes per frame make 2 whole frames, and the 2 bytes left over are not
    // counted. GetInformation reports bytes per sample (2), the rate and the channel count.
    std::unique_ptr<CWaveFile> pWave = OpenBytes(Wave(Fmt(1, 2, 48000, 4, 16), Bytes(10)));
    EXPECT_EQ(pWave->GetSamples(), 2);
    EXPECT_EQ(pWave->GetNumberOfSamples(), 2);
    int nBytes = 0, nRate = 0, nChannels = 0;
    EXPECT_EQ(pWave->GetInformation(&nBytes, &nRate, &nChannels), 0);
    EXPECT_EQ(nBytes, 2);
    EXPECT_EQ(nRate, 48000);
    EXPECT_EQ(nChannels, 2);
}

TEST_F(WaveTest, CuePointsBecomeRegionsWithTheirTexts)
{
    // Builds one 24-byte cue point: identifier, position, chunk tag, two zero fields, and the
    // position again as the sample offset.
    auto cuePoint = [](uint32_t nId, uint32_t nPosition, const char* pChunk) {
        return CBytes().U32(nId).U32(nPosition).Tag(pChunk).U32(0).U32(0).U32(nPosition).Get();
    };
    // Of the four cue points, the third names a slnt chunk instead of data and yields no region,
    // leaving regions at 100, 200 and 400.
    Bytes cue = CBytes()
                    .U32(4)
                    .Add(cuePoint(1, 100, "data"))
                    .Add(cuePoint(2, 200, "data"))
                    .Add(cuePoint(3, 300, "slnt"))
                    .Add(cuePoint(4, 400, "data"));
    // Texts are keyed by cue identifier: a label and a note for cue 2, a label for cue 3 that is
    // lost along with its cue, and an ltxt for cue 4 whose length 50 makes the range 400..450.
    Bytes adtl = ListChunk(
        "LIST", "adtl",
        {Chunk("labl", CBytes().U32(2).Text("Second").U8(0)),
         Chunk("note", CBytes().U32(2).Text("a note").U8(0)),
         Chunk("labl", CBytes().U32(3).Text("dropped").U8(0)),
         Chunk("ltxt",
               CBytes().U32(4).U32(50).Tag("rgn ").U16(0).U16(0).U16(0).U16(0).Text("Ranged").U8(
                   0))});
    std::unique_ptr<CWaveFile> pWave =
        OpenBytes(Wave(Fmt(1, 1, 8000, 2, 16), Bytes(2000), {Chunk("cue ", cue), adtl}));
    // Cue 1 has no text, so its region has an empty label and ends where it starts.
    ASSERT_EQ(pWave->GetRegionCount(), 3);
    EXPECT_EQ(pWave->GetRegion(0).m_nStart, 100u);
    EXPECT_EQ(pWave->GetRegion(0).m_nEnd, 100u);
    EXPECT_EQ(pWave->GetRegion(0).m_strLabel, "");
    EXPECT_EQ(pWave->GetRegion(1).m_nStart, 200u);
    EXPECT_EQ(pWave->GetRegion(1).m_strLabel, "Second");
    EXPECT_EQ(pWave->GetRegion(1).m_strNote, "a note");
    EXPECT_EQ(pWave->GetRegion(2).m_nStart, 400u);
    EXPECT_EQ(pWave->GetRegion(2).m_nEnd, 450u);
    EXPECT_EQ(pWave->GetRegion(2).m_strLabel, "Ranged");
    CAudioFile::Region found;
    EXPECT_TRUE(pWave->GetRegion("Second", &found));
    EXPECT_EQ(found.m_nStart, 200u);
    EXPECT_FALSE(pWave->GetRegion("dropped", &found));
    // Close clears the regions read at open.
    EXPECT_EQ(pWave->Close(false), 0);
    EXPECT_EQ(pWave->GetRegionCount(), 0);
}

// Every text reaches its own cue in a file of thousands (written by our writer, the cues
// appended), and a text for an identifier that two cues share goes to the first of them.
TEST_F(WaveTest, TextsFindTheirCuesAmongThousands)
{
    // An 8000-sample 16-bit file is written, then 3000 cue points and their texts are appended.
    // Cue i sits at 8000 × i / 3000, so cue 1500 is at sample 4000.
    const int nCues = 3000;
    CWaveFile writer(nullptr);
    ASSERT_EQ(writer.OpenWrite(Name(), 2, 8000, 1, 0), 0);
    std::vector<int> samples(8000, 0);
    int nWritten = 0;
    ASSERT_EQ(writer.Write(0, 0, 8000, samples.data(), &nWritten), 0);
    ASSERT_EQ(writer.Close(false), 0);
    std::vector<unsigned char> chunks = cue_chunks::MakeCueChunks(nCues, 8000, true);
    // The last cue takes the identifier of the first: the text of that identifier goes to the
    // first cue only, and the text of the last cue's old identifier to none.
    const size_t nLastId = 4 + 24 * (nCues - 1) + 8;
    chunks[nLastId] = 1;
    chunks[nLastId + 1] = 0;
    ASSERT_TRUE(cue_chunks::AppendChunks(Path(), chunks));

    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    ASSERT_EQ(wave.GetRegionCount(), nCues);
    // These are spot checks at both ends and in the middle; cue i carries the label and note "Cue
    // i+1".
    for (int i : {1, 2, 1500, nCues - 2}) {
        EXPECT_EQ(wave.GetRegion(i).m_strLabel, "Cue " + std::to_string(i + 1)) << i;
        EXPECT_EQ(wave.GetRegion(i).m_strNote, "Cue " + std::to_string(i + 1)) << i;
        EXPECT_EQ(wave.GetRegion(i).m_nStart, static_cast<uint32_t>(8000L * i / nCues)) << i;
    }
    EXPECT_EQ(wave.GetRegion(0).m_strLabel, "Cue 1");
    EXPECT_EQ(wave.GetRegion(nCues - 1).m_strLabel, "");
}

// A FIFO named as input is refused at once with its own status, not read for ever.
TEST_F(WaveTest, FifoIsRefusedWithoutWaiting)
{
    // OpenRead runs on another thread so that a blocking open cannot hang the test's own thread.
    ASSERT_EQ(::mkfifo(Path("fifo.wav").c_str(), 0600), 0);
    auto status = std::async(std::launch::async, [this]() {
        CWaveFile wave(nullptr);
        return wave.OpenRead(Name("fifo.wav"));
    });
    // If OpenRead has not returned within 5 seconds, opening the write end without blocking lets a
    // reader held in its open go on. The future can then be waited for; its destructor would
    // otherwise block until the read finished.
    if (status.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        int nWriter = ::open(Path("fifo.wav").c_str(), O_WRONLY | O_NONBLOCK);
        status.wait();
        if (nWriter >= 0)
            ::close(nWriter);
        FAIL() << "the open waited for a writer";
    }
    EXPECT_EQ(status.get(), 3017);
}

TEST_F(WaveTest, LabelsWithoutCuePointsAreNotRead)
{
    // A labl for identifier 1 with no cue chunk creates no region.
    Bytes adtl = ListChunk("LIST", "adtl", {Chunk("labl", CBytes().U32(1).Text("x").U8(0))});
    std::unique_ptr<CWaveFile> pWave = OpenBytes(Wave(Fmt(1, 1, 8000, 2, 16), Bytes(20), {adtl}));
    EXPECT_EQ(pWave->GetRegionCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// Bad input

TEST_F(WaveTest, UnreadableFormatsGiveTheirStatus)
{
    // Every case must fail to open with the listed status, leave the object closed with no
    // samples, and make CAudioFile::CreateFromFile return nothing. Files that are not a RIFF WAVE
    // form, or that lack a fmt chunk, give 3004. A WAVE form with an impossible fmt record, a
    // missing data chunk or a header cut short after the RIFF header gives 3012.
    const struct {
        const char* pName;
        Bytes bytes;
        int nStatus;
    } cases[] = {
        {"no channels", Wave(Fmt(1, 0, 8000, 2, 16), Bytes(4)), 3012},
        {"block align below channels", Wave(Fmt(1, 4, 8000, 2, 16), Bytes(4)), 3012},
        {"five bytes per sample", Wave(Fmt(1, 1, 8000, 5, 40), Bytes(10)), 3012},
        {"eight-byte float", Wave(Fmt(3, 1, 8000, 8, 64), Bytes(16)), 3012},
        {"two-byte float", Wave(Fmt(3, 1, 8000, 2, 16), Bytes(4)), 3012},
        {"sample rate 0", Wave(Fmt(1, 1, 0, 2, 16), Bytes(4)), 3012},
        {"compressed tag", Wave(Fmt(2, 1, 8000, 2, 16), Bytes(4)), 3012},
        {"unknown sub-format", Wave(FmtExtensible(2, 1, 8000, 16), Bytes(4)), 3012},
        {"extensible cut short", Wave(Prefix(FmtExtensible(1, 1, 8000, 16), 30), Bytes(4)), 3012},
        {"format record cut short", Wave(Bytes(10), Bytes(4)), 3012},
        {"no data chunk", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 2, 16))}), 3012},
        {"no format chunk", Riff("WAVE", {Chunk("data", Bytes(4))}), 3004},
        {"another RIFF form",
         Riff("AVI ", {Chunk("fmt ", Fmt(1, 1, 8000, 2, 16)), Chunk("data", Bytes(4))}), 3004},
        {"a text file", CBytes().Text("This is not a sound file at all.\n"), 3004},
        {"empty file", Bytes{}, 3004},
        {"header cut short", Prefix(Wave(Fmt(1, 1, 8000, 2, 16), Bytes(4)), 30), 3012},
        {"data header cut short", Prefix(Wave(Fmt(1, 1, 8000, 2, 16), Bytes(4)), 40), 3012},
        {"cut inside the RIFF header", CBytes().Text("RIFF").U16(5), 3004},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        int nStatus = 0;
        std::unique_ptr<CWaveFile> pWave = OpenBytes(c.bytes, &nStatus);
        EXPECT_EQ(nStatus, c.nStatus);
        EXPECT_FALSE(pWave->IsOpen());
        EXPECT_EQ(pWave->GetSamples(), 0);
        EXPECT_FALSE(CAudioFile::CreateFromFile(Name(), nullptr, false));
    }
}

TEST_F(WaveTest, MissingFileGivesTheOpenStatus)
{
    // A file that does not exist gives 3008 from OpenRead, and neither IsCorrectFormat nor
    // CreateFromFile accepts it.
    CWaveFile wave(nullptr);
    EXPECT_EQ(wave.OpenRead(Name("missing.wav")), 3008);
    EXPECT_FALSE(CWaveFile::IsCorrectFormat(Name("missing.wav")));
    EXPECT_FALSE(CAudioFile::CreateFromFile(Name("missing.wav"), nullptr, true));
}

TEST_F(WaveTest, IsCorrectFormatNeedsWaveWithDataAndFormat)
{
    // IsCorrectFormat accepts a RIFF form of type WAVE that holds both a fmt and a data chunk. A
    // different form type, a missing chunk or a RIFX header is rejected.
    const struct {
        const char* pName;
        Bytes bytes;
        bool bCorrect;
    } cases[] = {
        {"wave", Wave(Fmt(1, 1, 8000, 2, 16), Bytes(4)), true},
        {"another form",
         Riff("WAVX", {Chunk("fmt ", Fmt(1, 1, 8000, 2, 16)), Chunk("data", Bytes(4))}), false},
        {"no data", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8000, 2, 16))}), false},
        {"no format", Riff("WAVE", {Chunk("data", Bytes(4))}), false},
        {"not RIFF", CBytes().Text("RIFX____WAVE"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        WriteBytes(Path(), c.bytes);
        EXPECT_EQ(CWaveFile::IsCorrectFormat(Name()), c.bCorrect);
    }
}

TEST_F(WaveTest, DataRunningPastTheEndIsReadUpToWhatExists)
{
    // The data chunk claims 4000 bytes but holds 10. The open still succeeds and flags the data as
    // truncated. The 10 bytes at 4 per frame give 2 whole frames, so the value 5 in the half frame
    // is dropped and each channel reads 2 samples.
    Bytes bytes = Riff("WAVE", {Chunk("fmt ", Fmt(1, 2, 8000, 4, 16)),
                                Chunk("data", CBytes().U16(1).U16(2).U16(3).U16(4).U16(5), 4000)});
    int nStatus = -1;
    std::unique_ptr<CWaveFile> pWave = OpenBytes(bytes, &nStatus);
    ASSERT_EQ(nStatus, 0);
    EXPECT_TRUE(pWave->IsDataTruncated());
    EXPECT_EQ(pWave->GetSamples(), 2) << "the half frame at the end is not counted";
    EXPECT_EQ(ReadInts(*pWave, 0, 0, 100), (std::vector<int>{1, 3}));
    EXPECT_EQ(ReadInts(*pWave, 1, 0, 100), (std::vector<int>{2, 4}));
}

TEST_F(WaveTest, LyingCountsAndLengthsAreBoundedByTheFile)
{
    // Every size field says "huge"; the file holds a few bytes of each.
    Bytes cue = CBytes().U32(0x7FFFFFFF).U32(1).U32(10).Tag("data").U32(0).U32(0).U32(10);
    Bytes regn = CBytes().U32(0x7FFFFFFF).Add(Bytes(88, 0));
    // The note's chunk size says 0x7FFFFFF0 bytes, while its body is only the 4-byte identifier
    // and "xy".
    Bytes adtl = ListChunk("LIST", "adtl",
                           {Chunk("labl", CBytes().U32(1).Text("ok").U8(0)),
                            Chunk("note", CBytes().U32(1).Text("xy"), 0x7FFFFFF0)});
    Bytes bytes = Wave(Fmt(1, 1, 8000, 2, 16), Bytes(8), {Chunk("cue ", cue), Chunk("regn", regn)});
    // The note claiming gigabytes comes last, after the data.
    CBytes whole;
    whole.Add(bytes).Add(adtl);
    Bytes disk = whole.Get();
    // After the adtl list is appended, the RIFF size at offset 4 is rewritten to cover the whole
    // file.
    const uint32_t nRiff = static_cast<uint32_t>(disk.size() - 8);
    std::memcpy(disk.data() + 4, &nRiff, 4);
    int nStatus = -1;
    std::unique_ptr<CWaveFile> pWave = OpenBytes(disk, &nStatus);
    // The open succeeds, and each chunk yields only what it holds: one region with label "ok" and
    // note "xy", one PT region, and 4 samples from 8 data bytes.
    ASSERT_EQ(nStatus, 0);
    ASSERT_EQ(pWave->GetRegionCount(), 1);
    EXPECT_EQ(pWave->GetRegion(0).m_strLabel, "ok");
    EXPECT_EQ(pWave->GetRegion(0).m_strNote, "xy");
    EXPECT_EQ(pWave->GetPTRegionCount(), 1);
    EXPECT_EQ(pWave->GetSamples(), 4);
}

TEST_F(WaveTest, ChunksShorterThanTheirFixedFieldsAreSkipped)
{
    // One cue at position 10 gets texts too short for their fixed fields (a 2-byte labl, an 8-byte
    // ltxt, a note with only its identifier) plus a 2-byte regn chunk. The label stays empty, the
    // ltxt length is not applied so the region ends at 10 rather than 15, and no PT region is
    // read.
    Bytes cue = CBytes().U32(1).U32(1).U32(10).Tag("data").U32(0).U32(0).U32(10);
    Bytes adtl = ListChunk("LIST", "adtl",
                           {Chunk("labl", CBytes().U16(1)), Chunk("ltxt", CBytes().U32(1).U32(5)),
                            Chunk("note", CBytes().U32(1))});
    std::unique_ptr<CWaveFile> pWave =
        OpenBytes(Wave(Fmt(1, 1, 8000, 2, 16), Bytes(8),
                       {Chunk("cue ", cue), adtl, Chunk("regn", CBytes().U16(3))}));
    ASSERT_EQ(pWave->GetRegionCount(), 1);
    EXPECT_EQ(pWave->GetRegion(0).m_strLabel, "");
    EXPECT_EQ(pWave->GetRegion(0).m_nEnd, 10u);
    EXPECT_EQ(pWave->GetPTRegionCount(), 0);
}

TEST_F(WaveTest, FilesBeyondFourGigabytesAreAddressed)
{
    // A sparse file: header, then a data chunk of unknown size running 4.25 GiB to the end.
    const uint64_t nData = (UINT64_C(17) << 28) + 8;
    // Both size fields hold 0xFFFFFFFF, so the data length must come from the file size;
    // Add(Fmt(...)) supplies the 16-byte fmt body after its header.
    Bytes header = CBytes()
                       .Tag("RIFF")
                       .U32(0xFFFFFFFFu)
                       .Tag("WAVE")
                       .Tag("fmt ")
                       .U32(16)
                       .Add(Fmt(1, 2, 48000, 4, 16))
                       .Tag("data")
                       .U32(0xFFFFFFFFu);
    WriteBytes(Path(), header);
    // truncate extends the file to header plus data without writing it, leaving a hole.
    if (::truncate(Path().c_str(), static_cast<off_t>(header.size() + nData)) != 0)
        GTEST_SKIP() << "no sparse files here";
    struct stat info;
    // st_blocks counts 512-byte units, so more than 2048 means over 1 MiB was really allocated.
    // The file is removed before the test is skipped.
    if (::stat(Path().c_str(), &info) != 0 || info.st_blocks > 2048) {
        std::remove(Path().c_str());
        GTEST_SKIP() << "the file system allocated the hole";
    }
    {
        FILE* p = std::fopen(Path().c_str(), "r+b");
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(fseeko(p, static_cast<off_t>(header.size() + nData - 4), SEEK_SET), 0);
        // The last frame, written at the very end of the file: left 0x1234 and right 0x5678,
        // little-endian.
        const unsigned char last[4] = {0x34, 0x12, 0x78, 0x56};
        std::fwrite(last, 1, 4, p);
        std::fclose(p);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    const long nFrames = static_cast<long>(nData / 4);
    EXPECT_EQ(wave.GetSamples(), nFrames);
    // A read of 4 from the last frame returns just that one frame, taken from an offset past 4
    // GiB.
    EXPECT_EQ(ReadInts(wave, 0, nFrames - 1, 4), std::vector<int>{0x1234});
    EXPECT_EQ(ReadInts(wave, 1, nFrames - 1, 4), std::vector<int>{0x5678});
}

} // namespace
