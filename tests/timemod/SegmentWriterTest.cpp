// The segment writer against a plain sample-by-sample model of its crossfades.
#include "MemoryAudioFile.h"
#include "timemod/TMAudio.h"
#include "timemod/TMAudioWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

const int kRate = 48000;

// The arguments of one WriteSegment call, so the writer and the model receive identical segments.
struct Segment {
    long nStart;
    long nLength;
    float fGain;
    bool bCrossfade;
    bool bLast;
};

// The writer's output written out one sample at a time: segments with their extensions,
// the crossfade blended over the last staged samples, and the staging count that limits
// how much can still be blended.
class CWriterModel {
public:
    // X is the crossfade length, H half of it, m_nCapacity the staging buffer size, and K the
    // samples kept staged after each flush.
    CWriterModel(const std::vector<int>& input, long nOrigLength, int nCrossfade, int nCapacity,
                 int nHold)
        : m_Input(input), m_nOrig(nOrigLength), X(nCrossfade), H(nCrossfade / 2),
          m_nCapacity(nCapacity), K(nHold)
    {}

    // The first segment reads H past its end: 0 and 1000 give 1072 samples. A crossfaded one
    // starts H early and runs X longer, so 2000 reads from 1928 for 1144 samples. A plain
    // continuation starts H late, because the previous segment already wrote those H samples.
    void Write(const Segment& seg)
    {
        const bool bFirst = m_bFirst;
        m_bFirst = false;
        // The first-segment flag is cleared before this return, so a negative first segment makes
        // the next one a continuation.
        if (seg.nStart < 0)
            return;
        long s, n;
        bool bBlend = false;
        if (bFirst) {
            s = seg.nStart;
            n = seg.nLength + H;
        } else if (seg.bCrossfade) {
            s = seg.nStart - H;
            n = seg.nLength + X;
            bBlend = true;
        } else {
            s = seg.nStart + H;
            n = seg.nLength;
        }
        // If the last segment ends short of the original length, the output runs on to H before
        // its end. Start 1000, length 500 reads from 1072 for 5000 - 1072 - 72 = 3856 samples,
        // ending at 4928. One that reaches the end loses H instead: 4000 - 72 = 3928 samples from
        // 1072, ending at 5000.
        if (seg.bLast)
            n = seg.nStart + seg.nLength < m_nOrig ? m_nOrig - s - H : n - H;
        // A start before 0 is clipped by shortening the read by the same amount.
        if (s < 0) {
            n += s;
            s = 0;
        }
        // Reads are cut at the end of the input, which can leave n at zero or below, and then
        // nothing is staged.
        n = std::min<long>(n, static_cast<long>(m_Input.size()) - s);
        // Samples are staged in chunks of at most the buffer capacity, and only the first chunk of
        // a crossfaded segment is blended.
        for (long done = 0; done < n;) {
            const long nChunk = std::min<long>(n - done, m_nCapacity);
            std::vector<int> chunk;
            for (long i = 0; i < nChunk; ++i) {
                int v = m_Input[s + done + i];
                // The int cast truncates toward zero: 1001 * 0.25 gives 250, -1001 gives -250, and
                // 3 and -3 give 0.
                if (seg.fGain != 1.0f)
                    v = static_cast<int>(static_cast<float>(v) * seg.fGain);
                chunk.push_back(v);
            }
            Stage(chunk, bBlend && done == 0);
            done += nChunk;
        }
    }

    const std::vector<int>& Output() const { return m_Out; }
    // Samples appended but not yet counted as flushed; only these can still be blended.
    long Staged() const { return static_cast<long>(m_Out.size()) - m_nFlushed; }

private:
    // The blend length is the smallest of chunk size, staged count and X, rounded down to even.
    // The first X - xl chunk samples are dropped, so the blend still ends where a full crossfade
    // would. With 100 staged and X = 144, 44 are dropped and 100 are blended.
    void Stage(const std::vector<int>& chunk, bool bBlend)
    {
        size_t nFrom = 0;
        if (bBlend) {
            long xl = std::min<long>({static_cast<long>(chunk.size()), Staged(), X});
            // Keeping xl even, as half-crossfade arithmetic elsewhere assumes even lengths.
            xl -= xl % 2;
            nFrom = static_cast<size_t>(X - xl);
            const long nBase = static_cast<long>(m_Out.size()) - xl;
            for (long i = 0; i < xl; ++i) {
                const int64_t nNew = chunk[nFrom + i];
                const int64_t nOld = m_Out[nBase + i];
                // The new sample's weight rises from 1 to xl and the old one's falls from xl to 1,
                // over a divisor of xl + 1 (145 for a full 144). 64-bit products keep 24-bit
                // values times these weights from overflowing.
                m_Out[nBase + i] = static_cast<int>((nNew * (i + 1) + nOld * (xl - i)) / (xl + 1));
            }
            nFrom += static_cast<size_t>(xl);
        }
        for (size_t i = nFrom; i < chunk.size(); ++i) {
            m_Out.push_back(chunk[i]);
            // Reaching capacity flushes all but K: 2048 staged with K = 512 flushes 1536 and
            // leaves 512 blendable. Only the count moves; m_Out keeps every sample.
            if (Staged() >= m_nCapacity)
                m_nFlushed += m_nCapacity - K;
        }
    }

    std::vector<int> m_Input;
    long m_nOrig;
    long X, H;
    long m_nCapacity, K;
    bool m_bFirst = true;
    std::vector<int> m_Out;
    long m_nFlushed = 0;
};

// Input and output files in memory, one CTMAudio with a channel pair per channel.
class SegmentWriterTest : public ::testing::Test {
protected:
    // With seed 1, channel 0 holds i + 1 at index i, so the expected blends can be worked out by
    // hand. Every other channel, and any other seed, gets random values in ±4000000.
    void Build(int nChannels, long nLength, int nCapacity, unsigned nSeed = 1)
    {
        m_pIn.reset(new CMemoryAudioFile(nChannels, kRate, 24));
        m_pOut.reset(new CMemoryAudioFile(nChannels, kRate, 24));
        std::mt19937 rng(nSeed);
        std::uniform_int_distribution<int> dist(-4000000, 4000000);
        for (int ch = 0; ch < nChannels; ++ch)
            for (long i = 0; i < nLength; ++i)
                m_pIn->Channel(ch).push_back(ch == 0 && nSeed == 1 ? static_cast<int>(i + 1)
                                                                   : dist(rng));
        m_pTM.reset(new CTMAudio(true));
        for (int ch = 0; ch < nChannels; ++ch) {
            auto* pIn = new CAudioChannel;
            ASSERT_EQ(0,
                      pIn->Attach(static_cast<const CAudioFile*>(m_pIn.get()), ch, nCapacity, 0));
            auto* pOut = new CAudioChannel;
            ASSERT_EQ(0, pOut->Attach(m_pOut.get(), ch, nCapacity, 0));
            m_pTM->AddInputChannel(pIn);
            m_pTM->AddOutputChannel(pOut);
            m_pTM->SetOrigLength(nLength);
        }
    }

    // Runs before the fixture's members are destroyed, so the channels are detached while the
    // memory files still exist.
    void TearDown() override
    {
        if (m_pTM)
            m_pTM->DetachAndDeleteAllChannels();
    }

    std::vector<int> Input(long nFrom, long nTo, int ch = 0) const
    {
        return std::vector<int>(m_pIn->Channel(ch).begin() + nFrom,
                                m_pIn->Channel(ch).begin() + nTo);
    }

    std::unique_ptr<CMemoryAudioFile> m_pIn;
    std::unique_ptr<CMemoryAudioFile> m_pOut;
    std::unique_ptr<CTMAudio> m_pTM;
};

// The hold-back stays at 512 up to 88200 Hz, then grows: 1024 at 96000, 1536 at 176400 and 2048 at
// 192000.
TEST(SegmentWriterLimits, HoldBackGrowsWithTheRate)
{
    const struct {
        long nRate;
        long nHold;
    } cases[] = {{22050, 512},  {44100, 512},   {48000, 512},  {88200, 512},
                 {96000, 1024}, {176400, 1536}, {192000, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(c.nHold, CTMAudioWrite::EnqMaxCrossFadeLen(c.nRate)) << c.nRate;
}

// 1000 samples plus H = 72 are staged, and CloseWriteSegment writes them out unchanged.
TEST_F(SegmentWriterTest, FirstSegmentCarriesHalfACrossfade)
{
    Build(1, 5000, 16384);
    CTMAudioWrite writer(m_pTM.get(), 144);
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 1000, 1.0f, false, false, kRate));
    EXPECT_EQ(1072, writer.GetFill(0));
    ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
    EXPECT_EQ(Input(0, 1072), m_pOut->Channel(0));
}

TEST_F(SegmentWriterTest, ContinuationWithoutCrossfadeIsExact)
{
    Build(1, 5000, 16384);
    CTMAudioWrite writer(m_pTM.get(), 144);
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 1000, 1.0f, false, false, kRate));
    // The continuation reads from 1072, right after the first segment's extension, so the output
    // is input 0 to 2071 without a seam.
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 1000, 1000, 1.0f, false, false, kRate));
    ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
    EXPECT_EQ(Input(0, 2072), m_pOut->Channel(0));
}

TEST_F(SegmentWriterTest, CrossfadeIsCentredOnTheJoin)
{
    Build(1, 5000, 16384);
    CTMAudioWrite writer(m_pTM.get(), 144);
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 1000, 1.0f, false, false, kRate));
    // The second segment reads 1144 samples from 1928. Its first 144 blend over output 928 to
    // 1071, and the rest, input 2072 to 3071, follows from output 1072 on.
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 2000, 1000, 1.0f, true, false, kRate));
    ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
    const std::vector<int>& out = m_pOut->Channel(0);
    ASSERT_EQ(2072u, out.size());
    // Untouched before the overlap, blended over 144 samples, the new audio from 1928 on.
    EXPECT_EQ(Input(0, 928), std::vector<int>(out.begin(), out.begin() + 928));
    for (int i = 0; i < 144; ++i) {
        const int64_t nOld = 928 + i + 1, nNew = 1928 + i + 1; // input[i] = i + 1
        EXPECT_EQ((nNew * (i + 1) + nOld * (144 - i)) / 145, out[928 + i]) << i;
    }
    EXPECT_EQ(Input(2072, 3072), std::vector<int>(out.begin() + 1072, out.end()));
}

TEST_F(SegmentWriterTest, FewStagedSamplesShrinkTheCrossfade)
{
    Build(1, 5000, 16384);
    CTMAudioWrite writer(m_pTM.get(), 144);
    // Length 28 plus H gives only 100 staged samples, fewer than the 144 a full crossfade needs.
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 28, 1.0f, false, false, kRate));
    ASSERT_EQ(100, writer.GetFill(0));
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 2000, 1000, 1.0f, true, false, kRate));
    ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
    const std::vector<int>& out = m_pOut->Channel(0);
    // Read from 1928; the first 44 samples are dropped, the next 100 blend with all
    // that was staged, the rest follows.
    ASSERT_EQ(100u + (1000 + 144 - 44 - 100), out.size());
    for (int i = 0; i < 100; ++i) {
        const int64_t nOld = i + 1, nNew = 1928 + 44 + i + 1;
        EXPECT_EQ((nNew * (i + 1) + nOld * (100 - i)) / 101, out[i]) << i;
    }
    // Output 100 is input index 1928 + 144 = 2072, whose value is 2073.
    EXPECT_EQ(1928 + 144 + 1, out[100]);
}

TEST_F(SegmentWriterTest, GainTruncatesTowardZero)
{
    Build(1, 10, 16384);
    m_pIn->Channel(0) = {1001, -1001, 3, -3, 0, 1001, 1001, 1001, 1001, 1001};
    // A crossfade of 0 makes H zero, so exactly the 4 samples are written, each scaled by the
    // gain.
    CTMAudioWrite writer(m_pTM.get(), 0);
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 4, 0.25f, false, false, kRate));
    ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
    EXPECT_EQ((std::vector<int>{250, -250, 0, 0}), m_pOut->Channel(0));
}

TEST_F(SegmentWriterTest, FlushLeavesTheHoldBackStaged)
{
    Build(2, 10000, 2048);
    CTMAudioWrite writer(m_pTM.get(), 144);
    // 1976 + 72 fills the 2048-sample buffer exactly.
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 1976, 1.0f, false, false, kRate));
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(512, writer.GetFill(ch));
        EXPECT_EQ(2048 - 512, writer.GetWritten(ch));
        EXPECT_EQ(Input(0, 1536, ch), m_pOut->Channel(ch));
    }
}

TEST_F(SegmentWriterTest, LastSegmentEndsAtItsEndOrShortOfTheInput)
{
    const struct {
        long nStart, nLength;
        size_t nExpected; // samples written after a first segment of 1000
    } cases[] = {
        {1000, 4000, 5000},     // reaches the end of the input: ends exactly there
        {1000, 500, 5000 - 72}, // path ended early: the rest of the input, H short
    };
    for (const auto& c : cases) {
        Build(1, 5000, 16384);
        CTMAudioWrite writer(m_pTM.get(), 144);
        ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 1000, 1.0f, false, false, kRate));
        ASSERT_EQ(0,
                  writer.WriteSegment(m_pTM.get(), c.nStart, c.nLength, 1.0f, false, true, kRate));
        ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
        EXPECT_EQ(Input(0, c.nExpected), m_pOut->Channel(0)) << c.nLength;
        m_pTM->DetachAndDeleteAllChannels();
    }
}

TEST_F(SegmentWriterTest, NegativeStartWritesNothing)
{
    Build(1, 5000, 16384);
    CTMAudioWrite writer(m_pTM.get(), 144);
    // A negative start stages nothing at all, not even the H extension.
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), -10, 1000, 1.0f, false, false, kRate));
    EXPECT_EQ(0, writer.GetFill(0));
}

TEST_F(SegmentWriterTest, ShortWriteIsReported)
{
    Build(1, 10000, 2048);
    // Writing 5000 samples through a 2048-sample buffer forces flushes during WriteSegment, and
    // the 100-sample limit makes one of them short.
    m_pOut->SetWriteLimit(100);
    CTMAudioWrite writer(m_pTM.get(), 144);
    EXPECT_EQ(kStatusFileWrite,
              writer.WriteSegment(m_pTM.get(), 0, 5000, 1.0f, false, false, kRate));
}

TEST_F(SegmentWriterTest, ShortWriteAtCloseIsReported)
{
    Build(1, 10000, 16384);
    // 572 samples fit in the 16384-sample buffer, so no flush happens before CloseWriteSegment,
    // and the short write appears there.
    m_pOut->SetWriteLimit(100);
    CTMAudioWrite writer(m_pTM.get(), 144);
    ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), 0, 500, 1.0f, false, false, kRate));
    EXPECT_EQ(kStatusFileWrite, writer.CloseWriteSegment(m_pTM.get()));
}

// Random segments (jumps both ways, gains, crossfades, small and buffer-sized lengths) on
// two channels, against the model. Small buffers make flushes and chunked reads frequent.
TEST_F(SegmentWriterTest, MatchesTheSampleModelOverRandomEdits)
{
    // Each seed gives new input data and a new edit sequence. The model's hold-back of 512 is the
    // writer's value at 48000 Hz.
    for (unsigned nSeed = 2; nSeed < 8; ++nSeed) {
        const long nLength = 40000;
        const int nCapacity = 1500;
        const int X = 144;
        Build(2, nLength, nCapacity, nSeed);
        CTMAudioWrite writer(m_pTM.get(), X);
        std::vector<CWriterModel> models;
        for (int ch = 0; ch < 2; ++ch)
            models.emplace_back(m_pIn->Channel(ch), nLength, X, nCapacity, 512);
        std::mt19937 rng(nSeed);
        long p = 0;
        // Stops after 60 segments or once the read point is within 3000 samples of the end,
        // leaving room for the closing segment.
        for (int i = 0; i < 60 && p < nLength - 3000; ++i) {
            Segment seg{p, static_cast<long>(rng() % 2500), (rng() % 4 == 0) ? 0.25f : 1.0f,
                        rng() % 2 == 0, false};
            // Keeps the first segment at least 10 samples long, since rng() % 2500 can give 0.
            if (i == 0)
                seg.nLength += 10;
            ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), seg.nStart, seg.nLength, seg.fGain,
                                             seg.bCrossfade, seg.bLast, kRate));
            for (auto& m : models)
                m.Write(seg);
            // Moves past the segment by a random amount between -960 and +960, clamped at 0, so
            // jumps go both back and forward.
            p = std::max(0L, p + seg.nLength + static_cast<long>(rng() % 1921) - 960);
        }
        // The closing segment is crossfaded and runs to the end of the input, exercising the
        // branch where the last segment reaches the original length.
        Segment last{p, nLength - p, 1.0f, true, true};
        ASSERT_EQ(0, writer.WriteSegment(m_pTM.get(), last.nStart, last.nLength, last.fGain, true,
                                         true, kRate));
        for (auto& m : models)
            m.Write(last);
        ASSERT_EQ(0, writer.CloseWriteSegment(m_pTM.get()));
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(models[ch].Output(), m_pOut->Channel(ch)) << "seed " << nSeed << " ch " << ch;
        m_pTM->DetachAndDeleteAllChannels();
    }
}

} // namespace
