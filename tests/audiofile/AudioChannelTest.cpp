/*
 * Exercises the wave file's overview of blocks of 100 samples, the region and overview value
 * types, the channel map, and CAudioChannel, a buffered window over one channel of an open file.
 * Each fixture test writes a wave file of known samples into a temporary folder, reopens it, and
 * compares what the file or the channel returns with values computed from those same samples.
 * Overview pairs are checked against a brute-force maximum and minimum per block. Channel tests
 * attach to an open file, read-only through a const pointer or writable, read or write through the
 * channel, and read the file back to check it.
 */
#include "audiofile/WaveFile.h"

#include "WaveBytes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

class AudioFileTest : public ::testing::Test {
protected:
    // Every file lives in the fixture's temporary folder, so tests never see each other's files.
    CFileName Name(const char* pName = "a.wav") const { return CFileName(m_dir.File(pName)); }

    // A closed mono file of the given samples.
    void WriteMono(const std::vector<int>& samples, int nBytes = 2, const char* pName = "a.wav")
    {
        // One channel at 48000 Hz with nBytes per sample; the file is closed before returning, so
        // later opens see its full length.
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenWrite(Name(pName), nBytes, 48000, 1, 0), 0);
        int n = 0;
        ASSERT_EQ(wave.Write(0, 0, static_cast<int>(samples.size()), samples.data(), &n), 0);
        ASSERT_EQ(wave.Close(false), 0);
    }

    // The same seed always gives the same samples, drawn uniformly from [-nAmplitude, nAmplitude].
    static std::vector<int> Noise(size_t n, uint32_t nSeed, int nAmplitude = 30000)
    {
        std::mt19937 rng(nSeed);
        std::uniform_int_distribution<int> dist(-nAmplitude, nAmplitude);
        std::vector<int> v(n);
        for (int& x : v)
            x = dist(rng);
        return v;
    }

    // The brute-force overview of one block.
    static std::pair<int, int> Extremes(const std::vector<int>& v, size_t nFrom, size_t nTo)
    {
        // Starting both at 0 makes the maximum never below 0 and the minimum never above 0, as the
        // overview gives; indices past the end are skipped, so a block beyond the file yields (0,
        // 0).
        int nMax = 0, nMin = 0;
        for (size_t i = nFrom; i < std::min(nTo, v.size()); ++i) {
            nMax = std::max(nMax, v[i]);
            nMin = std::min(nMin, v[i]);
        }
        return {nMax, nMin};
    }

    CTestTempDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// Overview

TEST_F(AudioFileTest, OverviewCoversBlocksOfOneHundredSamples)
{
    // 250 samples make blocks 0-99 and 100-199 and a partial block 200-249.
    std::vector<int> samples = Noise(250, 3);
    WriteMono(samples);
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    EXPECT_EQ(wave.GetOverviewBlock(), 100);
    EXPECT_TRUE(wave.OverviewOpen());

    // Pairs are laid out maximum then minimum, so 8 ints hold up to four blocks.
    int pairs[8] = {};
    int nPairs = 0;
    // A count of 300 from sample 0 covers three blocks and yields three pairs.
    ASSERT_EQ(wave.ReadOverview(0, 0, 300, pairs, &nPairs, false), 0);
    ASSERT_EQ(nPairs, 3);
    for (int b = 0; b < 3; ++b) {
        auto e = Extremes(samples, 100 * b, 100 * b + 100);
        EXPECT_EQ(pairs[2 * b], e.first) << b;
        EXPECT_EQ(pairs[2 * b + 1], e.second) << b;
    }
    // 50 samples from 200 are less than a block but still give one pair, that of samples 200 to
    // 249.
    ASSERT_EQ(wave.ReadOverview(0, 200, 50, pairs, &nPairs, false), 0);
    EXPECT_EQ(nPairs, 1) << "a count below one block still gives a pair";
    EXPECT_EQ(pairs[0], Extremes(samples, 200, 250).first);

    // Blocks beyond the end give (0, 0); a count of 0 gives none.
    ASSERT_EQ(wave.ReadOverview(0, 200, 300, pairs, &nPairs, false), 0);
    // Three pairs from 200: the first covers 200 to 299 and holds the last 50 samples, the next
    // two lie wholly past the end and are zero.
    ASSERT_EQ(nPairs, 3);
    EXPECT_EQ(pairs[2], 0);
    EXPECT_EQ(pairs[3], 0);
    ASSERT_EQ(wave.ReadOverview(0, 0, 0, pairs, &nPairs, false), 0);
    EXPECT_EQ(nPairs, 0);
}

TEST_F(AudioFileTest, OverviewExtremesAlwaysEncloseZero)
{
    // The first block is all 500 with one 900, the second all -700 with one -800.
    std::vector<int> samples(200);
    std::fill(samples.begin(), samples.begin() + 100, 500);
    std::fill(samples.begin() + 100, samples.end(), -700);
    samples[3] = 900;
    samples[150] = -800;
    WriteMono(samples);
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    int pairs[4] = {};
    int nPairs = 0;
    ASSERT_EQ(wave.ReadOverview(0, 0, 200, pairs, &nPairs, false), 0);
    // The first block's minimum is 0, not 500, and the second's maximum is 0, not -700, since each
    // pair encloses zero.
    EXPECT_EQ(pairs[0], 900);
    EXPECT_EQ(pairs[1], 0);
    EXPECT_EQ(pairs[2], 0);
    EXPECT_EQ(pairs[3], -800);
}

TEST_F(AudioFileTest, OverviewIsRecomputedAfterAWrite)
{
    WriteMono(std::vector<int>(100, 10));
    CWaveFile wave(nullptr);
    // Opened for reading and writing, so the overview can be read, the file changed, and the
    // overview read again.
    ASSERT_EQ(wave.OpenReadWrite(Name()), 0);
    int pairs[2] = {};
    int nPairs = 0;
    ASSERT_EQ(wave.ReadOverview(0, 0, 100, pairs, &nPairs, false), 0);
    EXPECT_EQ(pairs[0], 10);
    const int loud = 4000;
    int n = 0;
    ASSERT_EQ(wave.Write(0, 50, 1, &loud, &n), 0);
    ASSERT_EQ(wave.ReadOverview(0, 0, 100, pairs, &nPairs, false), 0);
    // One sample of 4000 written at 50 shows up in the next overview, so an earlier overview is
    // not served after a write.
    EXPECT_EQ(pairs[0], 4000);
}

TEST_F(AudioFileTest, OverviewOfAFileWithoutChannelsIsAReadFailure)
{
    CWaveFile closed(nullptr);
    int pairs[2] = {};
    int nPairs = 7;
    // An unopened file reports 3005 and has no overview open.
    EXPECT_EQ(closed.ReadOverview(0, 0, 100, pairs, &nPairs, false), 3005);
    EXPECT_FALSE(closed.OverviewOpen());
}

TEST_F(AudioFileTest, OverviewMatchesBruteForceOnStereo)
{
    // The right channel reaches 8000000, which needs the 3-byte samples this file is written with.
    std::vector<int> left = Noise(1234, 11), right = Noise(1234, 12, 8000000);
    {
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenWrite(Name(), 3, 48000, 2, 0), 0);
        int n = 0;
        wave.Write(0, 0, 1234, left.data(), &n);
        wave.Write(1, 0, 1234, right.data(), &n);
        wave.Close(false);
    }
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    std::vector<int> pairs(2 * 13);
    int nPairs = 0;
    // 1300 samples from 0 give 13 blocks; the last covers 1200 to 1233 only, which Extremes clips
    // to the same range.
    ASSERT_EQ(wave.ReadOverview(1, 0, 1300, pairs.data(), &nPairs, false), 0);
    ASSERT_EQ(nPairs, 13);
    for (int b = 0; b < 13; ++b) {
        auto e = Extremes(right, 100 * b, 100 * b + 100);
        EXPECT_EQ(pairs[2 * b], e.first) << b;
        EXPECT_EQ(pairs[2 * b + 1], e.second) << b;
    }
}

// ---------------------------------------------------------------------------------------------
// Regions

TEST(RegionTest, HostRegionsCompareTheirFirstFiveValues)
{
    // a and b differ only in name and the last two values and compare equal; c differs in the
    // fifth value and does not.
    PTRegion a(1, 2, 3, 4, 5, "one", 6, 7);
    PTRegion b(1, 2, 3, 4, 5, "two", 8, 9);
    PTRegion c(1, 2, 3, 4, 6, "one", 6, 7);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // A null name becomes an empty string.
    EXPECT_EQ(PTRegion(0, 0, 0, 0, 0, nullptr, 0, 0).m_strName, "");
}

TEST(RegionTest, CueRegionEndOfMinusOneIsItsStart)
{
    // The second value is the start; an end of -1 is replaced by that start, 42, and a null label
    // becomes empty.
    CAudioFile::Region r(0, 42, -1, nullptr, "n");
    EXPECT_EQ(r.m_nEnd, 42u);
    EXPECT_EQ(r.m_strLabel, "");
    EXPECT_EQ(r.m_strNote, "n");
    EXPECT_EQ(CAudioFile::Region(0, 42, 50, "l", nullptr).m_nEnd, 50u);
}

TEST(RegionTest, OverviewArithmetic)
{
    AudioOverview o{10, -4};
    // Negation negates and swaps: {10, -4} becomes max -10, min 4.
    AudioOverview neg = -o;
    EXPECT_EQ(neg.m_nMax, -10);
    EXPECT_EQ(neg.m_nMin, 4);
    EXPECT_EQ((o * 3).m_nMin, -12);
    // 10 times 0.55 is 5.5, which comes out as 5.
    EXPECT_EQ((o * 0.55).m_nMax, 5);
    o *= 2;
    EXPECT_EQ(o.m_nMax, 20);
    // A default-constructed overview is not marked as computed.
    EXPECT_FALSE(AudioOverview().IsComputed());
}

TEST(RegionTest, DefaultChannelMap)
{
    // DefaultMap(n) maps channel i to i for i from 0 to n-1; the map is itself a vector of
    // int32_t, and n of 0 empties it.
    CAudioChannelMap map;
    map.DefaultMap(3);
    EXPECT_EQ(static_cast<const std::vector<int32_t>&>(map), (std::vector<int32_t>{0, 1, 2}));
    map.DefaultMap(0);
    EXPECT_TRUE(map.empty());
}

// ---------------------------------------------------------------------------------------------
// CAudioChannel

TEST_F(AudioFileTest, ChannelReadsABlockAndAddressesSamples)
{
    std::vector<int> samples = Noise(1000, 5);
    WriteMono(samples);
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    CAudioChannel channel;
    // The const pointer attaches read-only; the last argument offsets positions, so channel
    // position p reads file sample p + 100, and 64 is the window's capacity.
    ASSERT_EQ(channel.Attach(static_cast<const CAudioFile*>(&wave), 0, 64, 100), 0);
    EXPECT_EQ(channel.GetSamplingRate(), 48000u);
    EXPECT_EQ(channel.GetRangeBits(), 16);

    // Asking for more than the capacity reads nothing and returns 0.
    EXPECT_EQ(channel.Read(10, 65), 0) << "more than the capacity";
    ASSERT_EQ(channel.Read(10, 64), 64);
    EXPECT_EQ(*channel.Sample(10), samples[110]);
    EXPECT_EQ(*channel.Sample(73), samples[173]);
    // The window after Read(10, 64) covers positions 10 to 73 only, so 74 and 9 are outside it.
    EXPECT_EQ(channel.Sample(74), nullptr) << "one beyond the window";
    EXPECT_EQ(channel.Sample(9), nullptr);
    EXPECT_TRUE(channel.IsValid(channel.Sample(73)));

    // Near the end only what exists is buffered.
    EXPECT_EQ(channel.Read(880, 64), 20);
    EXPECT_EQ(channel.GetBuffered(), 20);
    EXPECT_EQ(*channel.Sample(899), samples[999]);
}

TEST_F(AudioFileTest, ChannelScalesToSixteenBits)
{
    const struct {
        int nBytes;
        int nStored;
        int nScaled;
    } cases[] = {{3, 0x123456, 0x1234}, {1, 5, 1280}, {2, 1234, 1234}, {4, 0x12345678, 0x12345678}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        WriteMono(std::vector<int>{c.nStored}, c.nBytes);
        CWaveFile wave(nullptr);
        ASSERT_EQ(wave.OpenRead(Name()), 0);
        CAudioChannel channel;
        ASSERT_EQ(channel.Attach(static_cast<const CAudioFile*>(&wave), 0, 16, 0), 0);
        channel.ScaleTo16();
        ASSERT_EQ(channel.Read(0, 1), 1);
        EXPECT_EQ(*channel.Sample(0), c.nScaled);
    }
}

TEST_F(AudioFileTest, ChannelAppendsAndWritesAtAPosition)
{
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenWrite(Name(), 3, 48000, 1, 0), 0);
    CAudioChannel channel;
    // A non-const pointer attaches for writing, with a capacity of 16384 and no offset.
    ASSERT_EQ(channel.Attach(&wave, 0, 16384, 0), 0);
    std::vector<int> block = Noise(5000, 9, 8000000);
    int nWritten = 0;
    ASSERT_EQ(channel.AppendWrite(block.data(), 5000, &nWritten), 0);
    EXPECT_EQ(nWritten, 5000);
    // The second append repeats block[0] to block[2999] from position 5000, so position 5001 later
    // holds block[1].
    ASSERT_EQ(channel.AppendWrite(block.data(), 3000, &nWritten), 0);
    EXPECT_EQ(channel.GetPosition(), 8000);
    const int fix[2] = {1, 2};
    ASSERT_EQ(channel.Write(fix, 100, 2, &nWritten), 0);
    EXPECT_EQ(channel.GetPosition(), 8000) << "a write inside does not move the end";
    // A write that starts at the end extends it, 8000 to 8002.
    ASSERT_EQ(channel.Write(fix, 8000, 2, &nWritten), 0);
    EXPECT_EQ(channel.GetPosition(), 8002);
    // The channel is detached before Close, then reattached to the same file once it is reopened.
    channel.Detach();
    ASSERT_EQ(wave.Close(false), 0);

    ASSERT_EQ(wave.OpenRead(Name()), 0);
    EXPECT_EQ(wave.GetSamples(), 8002);
    ASSERT_EQ(channel.Attach(static_cast<const CAudioFile*>(&wave), 0, 8002, 0), 0);
    ASSERT_EQ(channel.Read(0, 8002), 8002);
    EXPECT_EQ(*channel.Sample(99), block[99]);
    EXPECT_EQ(*channel.Sample(100), 1);
    EXPECT_EQ(*channel.Sample(5001), block[1]);
    EXPECT_EQ(*channel.Sample(8001), 2);
}

TEST_F(AudioFileTest, DetachClearsEverything)
{
    CAudioChannel channel;
    // An unattached channel reports a rate of 0xFFFFFFFF and 0 range bits, the same values Detach
    // restores.
    EXPECT_EQ(channel.GetSamplingRate(), 0xFFFFFFFFu);
    EXPECT_EQ(channel.GetRangeBits(), 0);
    EXPECT_EQ(channel.Sample(0), nullptr);
    WriteMono(std::vector<int>(10, 1));
    CWaveFile wave(nullptr);
    ASSERT_EQ(wave.OpenRead(Name()), 0);
    ASSERT_EQ(channel.Attach(static_cast<const CAudioFile*>(&wave), 0, 8, 0), 0);
    channel.Read(0, 8);
    channel.Detach();
    EXPECT_EQ(channel.GetCapacity(), 0);
    EXPECT_EQ(channel.GetBuffered(), 0);
    EXPECT_EQ(channel.Sample(0), nullptr);
    EXPECT_EQ(channel.GetSamplingRate(), 0xFFFFFFFFu);
}

TEST_F(AudioFileTest, FactoryOpensAWaveFileForReadingOrWriting)
{
    WriteMono(std::vector<int>{1, 2, 3});
    // The third argument chooses a writable file or a read-only one.
    std::unique_ptr<CAudioFile> pRead = CAudioFile::CreateFromFile(Name(), nullptr, false);
    ASSERT_TRUE(pRead);
    EXPECT_FALSE(pRead->IsWritable());
    EXPECT_EQ(pRead->GetSamples(), 3);
    std::unique_ptr<CAudioFile> pWrite = CAudioFile::CreateFromFile(Name(), nullptr, true);
    ASSERT_TRUE(pWrite);
    EXPECT_TRUE(pWrite->IsWritable());
}

TEST_F(AudioFileTest, OperationsABaseFileDoesNotOfferReport2032)
{
    // Only Read and GetSamples are overridden, so every other call reaches CAudioFile's own
    // versions.
    struct CBare : CAudioFile {
        int Read(int, long, int, int*, int* pNumRead, bool) const override
        {
            *pNumRead = 0;
            return 0;
        }
        long GetSamples() const override { return 0; }
    } bare;
    int n = 5;
    short s = 0;
    const float f = 0;
    EXPECT_EQ(bare.OpenRead(Name()), 2032);
    EXPECT_EQ(bare.OpenWrite(Name(), 2, 8000, 1, 0), 2032);
    EXPECT_EQ(bare.ReadWave(0, 0, 1, 1, &s, &n, false), 2032);
    // ReadWave also sets the count read to 0 when it fails.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(bare.Write(0, 0, 1, &f, &n, 1.0f), 2032);
    EXPECT_EQ(bare.GetInformation(nullptr, nullptr, nullptr), 2032);
    // With no iXML data the base class returns null.
    EXPECT_EQ(bare.GetiXML(), nullptr);
}

} // namespace
