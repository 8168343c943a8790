// Long multi-channel files: reads and writes are served a cache window or a write block at a
// time, so samples that straddle the edge of a window or block, odd starts and odd block sizes
// are where a fault would show. The expected values are decoded here byte by byte.
#include "audiofile/WaveFile.h"

#include "WaveBytes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// One sample encoding per parameterised run. The 4-byte, 24-bit PCM case is read and stored as a
// float in 24-bit units.
struct BlockCase {
    const char* pName;
    uint16_t nTag; // 1 PCM, 3 float
    int nBytes;
    int nBits;
    int nChannels;
};

// What Read into 32-bit integers delivers for one stored sample.
int Expected(const BlockCase& c, const uint8_t* p)
{
    // Assembles the little-endian sample last byte first, so n holds the stored bits in their
    // natural order.
    uint32_t n = 0;
    for (int i = c.nBytes - 1; i >= 0; --i)
        n = n << 8 | p[i];
    // Float files hold -1..1 and are scaled by 2^23 = 8388608, so 0.5f gives 4194304. The 4-byte,
    // 24-bit PCM case holds a float already in 24-bit units and is taken unscaled. The int cast
    // truncates toward zero.
    if (c.nTag == 3 || (c.nBytes == 4 && c.nBits == 24)) {
        float f;
        std::memcpy(&f, &n, 4);
        const double d = c.nTag == 3 ? static_cast<double>(f) * 8388608.0 : f;
        return static_cast<int>(d);
    }
    // 8-bit samples are unsigned around 128: a stored 200 gives 72.
    if (c.nBytes == 1)
        return static_cast<int>(n) - 128;
    // Sign-extends by moving the top stored byte to bit 31 and shifting back. For 3 bytes the
    // shift is 8, so 0xFFFFFF becomes -1.
    const int nShift = 32 - 8 * c.nBytes;
    return static_cast<int32_t>(n << nShift) >> nShift;
}

// A stored sample for the integer value v (float files: a value inside the range).
void Store(const BlockCase& c, int v, uint8_t* p)
{
    // The inverse of Expected: float files get v / 2^23, the 24-bit float case gets v itself, and
    // 8-bit files get v + 128.
    uint32_t n = static_cast<uint32_t>(v);
    if (c.nTag == 3) {
        const float f = static_cast<float>(v) / 8388608.0f;
        std::memcpy(&n, &f, 4);
    } else if (c.nBytes == 4 && c.nBits == 24) {
        const float f = static_cast<float>(v);
        std::memcpy(&n, &f, 4);
    } else if (c.nBytes == 1) {
        n = static_cast<uint32_t>(v + 128);
    }
    // Writes nBytes bytes low byte first, dropping bits above the sample's size.
    for (int i = 0; i < c.nBytes; ++i, n >>= 8)
        p[i] = static_cast<uint8_t>(n);
}

class WaveBlockTest : public ::testing::TestWithParam<BlockCase> {
protected:
    // Enough frames to cross several 64 KiB windows at every sample size.
    static constexpr int kFrames = 50000;

    // The fixed seed builds the same samples on every run. The shift keeps each value within the
    // sample's signed range: >> 24 gives -128..127 for 8-bit, >> 16 gives 16-bit and >> 8 gives
    // 24-bit values, including for the 4-byte cases.
    void SetUp() override
    {
        const BlockCase& c = GetParam();
        std::mt19937 rng(11);
        const int nShift = c.nBytes == 1 ? 24 : (c.nBytes == 2 ? 16 : 8);
        m_data.resize(static_cast<size_t>(kFrames) * c.nChannels * c.nBytes);
        for (size_t i = 0; i < m_data.size(); i += static_cast<size_t>(c.nBytes))
            Store(c, static_cast<int>(rng()) >> nShift, m_data.data() + i);
        // Block align is channels times bytes per sample: 3 channels of 3 bytes give 9.
        const uint16_t nAlign = static_cast<uint16_t>(c.nChannels * c.nBytes);
        WriteBytes(Path(), Wave(Fmt(c.nTag, static_cast<uint16_t>(c.nChannels), 48000, nAlign,
                                    static_cast<uint16_t>(c.nBits)),
                                m_data));
    }

    std::string Path() const { return m_dir.File("long.wav"); }
    // The offset is (frame × channels + channel) × bytes: Int24Stereo frame 2, channel 1 is (4 +
    // 1) × 3 = 15.
    const uint8_t* StoredAt(long nFrame, int nChannel) const
    {
        const BlockCase& c = GetParam();
        return m_data.data() + (static_cast<size_t>(nFrame) * c.nChannels + nChannel) * c.nBytes;
    }

    CTestTempDir m_dir;
    Bytes m_data;
};

// Reads every channel in 12345-frame blocks from frame 7, so blocks start and end at odd places.
// Each block is read three ways: as ints, as raw stored bytes, and as 16-bit values at stride 2.
// The last block, from 49387, gets only 50000 - 49387 = 613 frames.
TEST_P(WaveBlockTest, EveryReadDeliversEachChannelsSamplesInOddBlocks)
{
    const BlockCase& c = GetParam();
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(CFileName(Path())), 0);
    ASSERT_EQ(wave.GetSamples(), kFrames);
    const int nBlock = 12345;
    for (int ch = 0; ch < c.nChannels; ++ch) {
        SCOPED_TRACE(ch);
        for (long nStart = 7; nStart < kFrames; nStart += nBlock) {
            const int nWanted = nBlock;
            const int nExpected = static_cast<int>(std::min<long>(nWanted, kFrames - nStart));
            std::vector<int> ints(nWanted, 99);
            std::vector<uint8_t> raw(static_cast<size_t>(nWanted) * c.nBytes);
            // The shorts are preset to 7 and read at stride 2, so every odd entry must still be 7
            // afterwards.
            std::vector<short> shorts(static_cast<size_t>(nWanted) * 2, 7);
            int nInts = 0, nRaw = 0, nShorts = 0;
            ASSERT_EQ(wave.Read(ch, nStart, nWanted, ints.data(), &nInts, false), 0);
            ASSERT_EQ(wave.Read(ch, nStart, nWanted, static_cast<void*>(raw.data()), &nRaw, false),
                      0);
            ASSERT_EQ(wave.ReadWave(ch, nStart, 2, nWanted, shorts.data(), &nShorts, false), 0);
            ASSERT_EQ(nInts, nExpected);
            ASSERT_EQ(nRaw, nExpected);
            ASSERT_EQ(nShorts, nExpected);
            for (int i = 0; i < nExpected; ++i) {
                const uint8_t* p = StoredAt(nStart + i, ch);
                ASSERT_EQ(ints[i], Expected(c, p)) << "frame " << nStart + i;
                ASSERT_EQ(std::memcmp(raw.data() + static_cast<size_t>(i) * c.nBytes, p,
                                      static_cast<size_t>(c.nBytes)),
                          0)
                    << "frame " << nStart + i;
                ASSERT_EQ(shorts[2 * static_cast<size_t>(i) + 1], 7) << "the stride is kept";
            }
        }
    }
}

// Writes the last channel from frame 1234 to frame 1234 + 68766 = 70000, 20000 frames past the
// end. Reread, the written channel must match, the others must keep their bytes up to frame 50000,
// and every later frame must be silent.
TEST_P(WaveBlockTest, OverwritingOneChannelAcrossBlocksLeavesTheOthersAlone)
{
    const BlockCase& c = GetParam();
    const long nStart = 1234;
    // Past the end of the data: the file grows and the new frames' other channels are silent.
    const int nCount = kFrames - 1234 + 20000;
    std::vector<int> values(nCount);
    std::mt19937 rng(5);
    const int nShift = c.nBytes == 1 ? 24 : (c.nBytes == 2 ? 16 : 8);
    for (int& v : values)
        v = static_cast<int>(rng()) >> nShift;
    const int nChannel = c.nChannels - 1;
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(CFileName(Path())), 0);
        int nWritten = 0;
        ASSERT_EQ(wave.Write(nChannel, nStart, nCount, values.data(), &nWritten), 0);
        EXPECT_EQ(nWritten, nCount);
        ASSERT_EQ(wave.Close(false), 0);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(CFileName(Path())), 0);
    const long nFrames = nStart + nCount;
    ASSERT_EQ(wave.GetSamples(), nFrames);
    for (int ch = 0; ch < c.nChannels; ++ch) {
        std::vector<int> got(static_cast<size_t>(nFrames));
        int nRead = 0;
        ASSERT_EQ(wave.Read(ch, 0, static_cast<int>(nFrames), got.data(), &nRead, false), 0);
        ASSERT_EQ(nRead, nFrames);
        for (long i = 0; i < nFrames; ++i) {
            int nWant;
            if (ch == nChannel && i >= nStart) {
                uint8_t stored[4];
                // Passing the value through Store and Expected gives what the file holds for it in
                // this encoding, including the 8-bit bias and float scaling.
                Store(c, values[static_cast<size_t>(i - nStart)], stored);
                nWant = Expected(c, stored);
            } else if (i < kFrames) {
                nWant = Expected(c, StoredAt(i, ch));
            } else {
                nWant = 0; // silence
            }
            ASSERT_EQ(got[static_cast<size_t>(i)], nWant) << "channel " << ch << " frame " << i;
        }
    }
}

// From 333 with kFrames requested, only 50000 - 333 = 49667 frames exist. Each channel of the
// combined read must match a separate Read.
TEST_P(WaveBlockTest, ReadingAllChannelsAtOnceMatchesReadingEachAlone)
{
    const BlockCase& c = GetParam();
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(CFileName(Path())), 0);
    const long nStart = 333;
    const int nCount = kFrames; // runs past the end
    std::vector<std::vector<int>> all(static_cast<size_t>(c.nChannels), std::vector<int>(nCount));
    std::vector<int*> pointers;
    for (auto& v : all)
        pointers.push_back(v.data());
    int nRead = 0;
    ASSERT_EQ(wave.ReadChannels(nStart, nCount, pointers.data(), &nRead), 0);
    ASSERT_EQ(nRead, kFrames - nStart);
    for (int ch = 0; ch < c.nChannels; ++ch) {
        std::vector<int> one(nCount);
        int nOne = 0;
        ASSERT_EQ(wave.Read(ch, nStart, nCount, one.data(), &nOne, false), 0);
        ASSERT_EQ(nOne, nRead);
        for (int i = 0; i < nRead; ++i)
            ASSERT_EQ(all[static_cast<size_t>(ch)][static_cast<size_t>(i)],
                      one[static_cast<size_t>(i)])
                << "channel " << ch << " frame " << nStart + i;
    }
}

// Whole frames written at once must give the file that writing each channel alone gives, over
// existing frames and beyond the end.
TEST_P(WaveBlockTest, WritingAllChannelsAtOnceGivesTheSameFileAsOneByOne)
{
    const BlockCase& c = GetParam();
    const std::string strCopy = m_dir.File("copy.wav");
    // The copy is taken before either write, so both files start from the same bytes.
    WriteBytes(strCopy, ReadBytes(Path()));
    const long nStart = 4321;
    // Frames 4321..54320 are written, the last 4321 of them past the 50000-frame end.
    const int nCount = kFrames; // 4321 frames beyond the end
    std::mt19937 rng(9);
    const int nShift = c.nBytes == 1 ? 24 : (c.nBytes == 2 ? 16 : 8);
    std::vector<std::vector<int>> all(static_cast<size_t>(c.nChannels), std::vector<int>(nCount));
    std::vector<const int*> pointers;
    for (auto& v : all) {
        for (int& n : v)
            n = static_cast<int>(rng()) >> nShift;
        pointers.push_back(v.data());
    }
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(CFileName(Path())), 0);
        int nWritten = 0;
        ASSERT_EQ(wave.WriteChannels(nStart, nCount, pointers.data(), &nWritten), 0);
        EXPECT_EQ(nWritten, nCount);
        ASSERT_EQ(wave.Close(false), 0);
    }
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenReadWrite(CFileName(strCopy)), 0);
        for (int ch = 0; ch < c.nChannels; ++ch) {
            int nWritten = 0;
            ASSERT_EQ(wave.Write(ch, nStart, nCount, pointers[static_cast<size_t>(ch)], &nWritten),
                      0);
        }
        ASSERT_EQ(wave.Close(false), 0);
    }
    EXPECT_TRUE(ReadBytes(Path()) == ReadBytes(strCopy));
}

// Float24ScaleStereo (tag 1, 4 bytes, 24 bits) is the case that Expected and Store treat as floats
// in 24-bit units.
const BlockCase kCases[] = {
    {"Unsigned8Stereo", 1, 1, 8, 2},     {"Int16Stereo", 1, 2, 16, 2}, {"Int24Stereo", 1, 3, 24, 2},
    {"Int24ThreeChannels", 1, 3, 24, 3}, {"Int32Stereo", 1, 4, 32, 2}, {"FloatStereo", 3, 4, 32, 2},
    {"Float24ScaleStereo", 1, 4, 24, 2}, {"Int24Mono", 1, 3, 24, 1},
};

// Test names come from pName, so a failure names its encoding.
INSTANTIATE_TEST_SUITE_P(Encodings, WaveBlockTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) {
                             return std::string(info.param.pName);
                         });

} // namespace
