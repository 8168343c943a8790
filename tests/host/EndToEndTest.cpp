// Whole runs through the host's notifications only: analysis copies, the Aligned audio of
// known material, cancelled edits and every sample rate the editor supports.
#include "audiofile/WaveBytes.h"
#include "common/CancellingWindow.h"
#include "ui/BridgeDriver.h"
#include "ui/ControllerFixture.h"

#include "platform/Progress.h"
#include "platform/ProgressWindow.h"
#include "platform/UsrError.h"
#include "timemod/TimeMod1.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Every sample of the first channel of a WAVE file.
std::vector<int> ReadSamples(const std::string& strPath, int nChannel = 0)
{
    std::unique_ptr<CAudioFile> pFile =
        CAudioFile::CreateFromFile(CFileName(strPath), nullptr, false);
    if (!pFile)
        return {};
    std::vector<int> samples(static_cast<size_t>(pFile->GetSamples()));
    int nRead = 0;
    if (!samples.empty()) {
        EXPECT_EQ(0, pFile->Read(nChannel, 0, static_cast<int>(samples.size()), samples.data(),
                                 &nRead, false));
    }
    samples.resize(static_cast<size_t>(nRead));
    return samples;
}

// The shift d (|d| <= nReach) for which out[nAt + i] == ref[nAt + i + d] over the whole block,
// or nReach + 1 when no shift copies the block exactly.
int ExactShift(const std::vector<int>& out, const std::vector<int>& ref, long nAt, long nLength,
               int nReach)
{
    int nBest = nReach + 1;
    for (int d = -nReach; d <= nReach; ++d) {
        if (nAt + d < 0 || nAt + d + nLength > static_cast<long>(ref.size()))
            continue;
        if (std::equal(out.begin() + nAt, out.begin() + nAt + nLength, ref.begin() + nAt + d) &&
            std::abs(d) < std::abs(nBest))
            nBest = d;
    }
    return nBest;
}

// Sum of absolute values of a block.
long long BlockEnergy(const std::vector<int>& v, long nAt, long nLength)
{
    long long nSum = 0;
    for (long i = nAt; i < nAt + nLength && i < static_cast<long>(v.size()); ++i)
        nSum += std::llabs(v[static_cast<size_t>(i)]);
    return nSum;
}

class CEndToEndTest : public CControllerTest {
protected:
    void TearDown() override
    {
        set_TimeModTicks(nullptr);
        SetProgressWindowFactory(nullptr);
        AppProgress.Reset();
        CControllerTest::TearDown();
    }
};

} // namespace

using EndToEndTest = CEndToEndTest;

TEST_F(EndToEndTest, StereoDubCopiesAreItsChannelsPaddedToWholeFrames)
{
    const struct {
        int nRate;
        long nSamples;
    } cases[] = {{48000, 1}, {44100, 1000}, {22050, 2205}, {96000, 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nRate);
        const int F = c.nRate / 100;
        const long nFrames = (c.nSamples + F - 1) / F;
        std::vector<std::vector<int>> channels = {MakeSpeechLike(c.nSamples, c.nRate, 31),
                                                  MakeSpeechLike(c.nSamples, c.nRate, 32)};
        channels[0][0] = 1000;
        channels[1][0] = -2000;
        const std::string strDub =
            WriteWave("stereo" + std::to_string(c.nRate) + ".wav", c.nRate, channels);
        CBridge bridge;
        bridge.Analyse(false, strDub, c.nSamples, c.nRate);
        EXPECT_EQ(psDub, bridge.View()->GetProcessState());
        EXPECT_EQ(nFrames, bridge.Process()->GetDubFilter()->GetFrameCount());
        for (int k = 0; k < 2; ++k) {
            const CFileName& copy = bridge.Process()->GetDubCopy(k);
            ASSERT_FALSE(copy.Empty());
            std::unique_ptr<CAudioFile> pCopy = CAudioFile::CreateFromFile(copy, nullptr, false);
            ASSERT_TRUE(pCopy);
            EXPECT_EQ(1, pCopy->GetNumberOfChannels());
            EXPECT_EQ(24, pCopy->GetRangeBits());
            EXPECT_EQ(c.nRate, pCopy->GetSampleRate());
            pCopy.reset();
            std::vector<int> expected = channels[static_cast<size_t>(k)];
            expected.resize(static_cast<size_t>(nFrames * F), 0);
            EXPECT_EQ(expected, ReadSamples(copy.GetFullPath())) << "channel " << k;
        }
    }
}

// Guide and Dub are the same recording: the editor has nothing to cut, so the Aligned audio is
// the Dub itself, moved by no more than the one frame at which the path begins.
TEST_F(EndToEndTest, IdenticalGuideAndDubGiveTheDubBack)
{
    const int nRate = 44100, F = 441;
    const std::vector<int> samples = MakeSpeechLike(2 * nRate, nRate, 41);
    const std::string strGuide = WriteWave("guide.wav", nRate, {samples});
    const std::string strDub = WriteWave("dub.wav", nRate, {samples});
    CBridge bridge;
    bridge.Analyse(true, strGuide, 2 * nRate);
    bridge.Analyse(false, strDub, 2 * nRate);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    const paramGetAudioFiles files = bridge.Files();
    const std::vector<int> aligned = ReadSamples(files.m_szFile1);
    ASSERT_GE(aligned.size(), samples.size() - F);
    ASSERT_LE(aligned.size(), samples.size() + F);

    const int nShift =
        ExactShift(aligned, samples, F, static_cast<long>(samples.size()) - 3 * F, F);
    EXPECT_LE(std::abs(nShift), F) << "no shift of at most one frame copies the Dub";
}

// The Dub is the Guide played slower (every fifth 10 ms frame repeated) or faster (every fifth
// frame left out). The Aligned audio must be made of the Guide's own samples again, each block
// within one frame of where it stands in the Guide. Where a frame was left out, its neighbour is
// held in its place and the editor jumps back by whole pitch periods, so there a block may lag by
// up to half a period (at most 110 Hz here: 200 samples) more.
TEST_F(EndToEndTest, ADubSlowedOrHastenedByKnownFramesComesBackInTime)
{
    const int nRate = 44100, F = 441;
    const long nGuideFrames = 300;
    // Speech ending in a pause: a Guide that stops in the middle of a sound leaves the search
    // no room to make up the last steps before the Dub runs on unaltered.
    std::vector<int> guide = MakeSpeechLike(nGuideFrames * F, nRate, 43);
    std::fill(guide.end() - 40 * F, guide.end(), 0);
    const std::string strGuide = WriteWave("guide.wav", nRate, {guide});
    for (int nCopies : {2, 0}) {
        SCOPED_TRACE(nCopies == 2 ? "slowed" : "hastened");
        const int nReach = nCopies == 2 ? F : F + 200;
        std::vector<int> dub;
        for (long f = 0; f < nGuideFrames; ++f) {
            for (int k = 0; k < (f % 5 == 2 ? nCopies : 1); ++k)
                dub.insert(dub.end(), guide.begin() + f * F, guide.begin() + (f + 1) * F);
        }
        const std::string strDub = WriteWave("dub.wav", nRate, {dub});
        CBridge bridge;
        bridge.Analyse(true, strGuide, static_cast<long>(guide.size()));
        bridge.Analyse(false, strDub, static_cast<long>(dub.size()));
        ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
        const std::vector<int> aligned = ReadSamples(bridge.Files().m_szFile1);
        // The rest of the Dub's closing pause plays on unaltered after the path, so the output
        // may be longer than the Guide, but not shorter.
        EXPECT_GE(aligned.size(), guide.size() - F);

        // Blocks of a quarter frame with signal, away from the ends.
        const long nBlock = F / 4;
        long long nLoud = 0;
        for (long at = 0; at + nBlock <= static_cast<long>(guide.size()); at += nBlock)
            nLoud = std::max(nLoud, BlockEnergy(guide, at, nBlock));
        int nChecked = 0, nCopied = 0, nLate = 0;
        for (long at = 2 * F;
             at + nBlock + 2 * F <= static_cast<long>(std::min(aligned.size(), guide.size()));
             at += nBlock) {
            if (BlockEnergy(aligned, at, nBlock) < nLoud / 20)
                continue;
            ++nChecked;
            const int nShift = ExactShift(aligned, guide, at, nBlock, 3 * F);
            if (nShift > 3 * F)
                continue; // a crossfade runs through this block
            ++nCopied;
            if (std::abs(nShift) > nReach) {
                ++nLate;
                ADD_FAILURE() << "block at " << at << " is " << nShift << " samples from the Guide";
            }
        }
        EXPECT_GT(nChecked, 200);
        EXPECT_GT(nCopied, nChecked * 3 / 4);
        EXPECT_EQ(0, nLate);
    }
}

TEST_F(EndToEndTest, ACancelledEditLeavesNoAlignedFile)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 5);
    const std::string strDub = WriteSpeech("dub.wav", 1.6, 2, 6);
    SetProgressWindowFactory(
        [](void*) { return std::unique_ptr<CProgressWindow>(new CCancellingWindow); });
    set_TimeModTicks(&FastTicks);
    CBridge bridge;
    bridge.Analyse(true, strGuide, static_cast<long>(1.5 * 44100));
    bridge.Analyse(false, strDub, static_cast<long>(1.6 * 44100));
    EXPECT_EQ(kStatusCancelled, bridge.Process()->GetLastRenderStatus());
    const paramRenderSelectedRegion render = bridge.Render();
    EXPECT_FALSE(render.m_bRendered);
    EXPECT_EQ(0, render.m_nStart);
    EXPECT_EQ(0, render.m_nEnd);
    const paramGetAudioFiles files = bridge.Files();
    EXPECT_EQ('\0', files.m_szFile1[0]);
    EXPECT_EQ('\0', files.m_szFile2[0]);
    EXPECT_TRUE(bridge.Process()->GetAlignedFile(0).Empty());
    EXPECT_TRUE(bridge.Process()->GetAlignedFile(1).Empty());
    EXPECT_GT(psEdited, bridge.View()->GetProcessState());
    // A cancel is the user's own choice: nothing to explain.
    EXPECT_TRUE(m_sink.m_alerts.empty());
    // Only the two Dub copies remain.
    EXPECT_EQ(2u, TemporaryFileCount());
}

TEST_F(EndToEndTest, EverySupportedRateRunsThroughTheNotifications)
{
    for (int nRate : {22050, 24000, 32000, 44000, 44100, 48000, 88200, 96000, 176400, 192000}) {
        SCOPED_TRACE(nRate);
        const long nGuide = nRate * 6 / 10, nDub = nRate * 7 / 10;
        const std::string strGuide = WriteWave("g.wav", nRate, {MakeSpeechLike(nGuide, nRate, 51)});
        const std::string strDub = WriteWave("d.wav", nRate, {MakeSpeechLike(nDub, nRate, 51)});
        m_sink.m_alerts.clear();
        {
            CBridge bridge;
            bridge.Analyse(true, strGuide, nGuide, nRate, 1000.0);
            bridge.Analyse(false, strDub, nDub, nRate, 1000.0);
            ASSERT_EQ(psEdited, bridge.View()->GetProcessState())
                << (m_sink.m_alerts.empty() ? "" : m_sink.m_alerts[0].m_strText);
            const paramRenderSelectedRegion render = bridge.Render();
            EXPECT_TRUE(render.m_bRendered);
            EXPECT_EQ(1000, render.m_nStart);
            const paramGetAudioFiles files = bridge.Files();
            std::unique_ptr<CAudioFile> pAligned =
                CAudioFile::CreateFromFile(CFileName(files.m_szFile1), nullptr, false);
            ASSERT_TRUE(pAligned);
            EXPECT_EQ(nRate, pAligned->GetSampleRate());
            EXPECT_EQ(render.m_nEnd - render.m_nStart, pAligned->GetSamples());
            // The Dub's extra tenth of a second is its own quiet tail, played on after the path.
            EXPECT_GT(pAligned->GetSamples(), nGuide / 2);
            EXPECT_LT(pAligned->GetSamples(), 2 * nDub);
            EXPECT_TRUE(m_sink.m_alerts.empty());
        }
        EXPECT_EQ(0u, TemporaryFileCount());
    }
}

// The filter bank cannot analyse rates this low, so the user hears of it when the Guide is
// analysed, long before the editor could refuse the rate.
TEST_F(EndToEndTest, RatesTooLowForTheFilterBankStopAtTheAnalysis)
{
    for (int nRate : {8000, 11025}) {
        SCOPED_TRACE(nRate);
        const std::string strGuide = WriteWave("g.wav", nRate, {MakeSpeechLike(nRate, nRate, 61)});
        const std::string strDub = WriteWave("d.wav", nRate, {MakeSpeechLike(nRate, nRate, 62)});
        m_sink.m_alerts.clear();
        {
            CBridge bridge;
            bridge.Analyse(true, strGuide, nRate, nRate);
            EXPECT_EQ(psNone, bridge.View()->GetProcessState());
            bridge.Analyse(false, strDub, nRate, nRate);
            EXPECT_EQ(psNone, bridge.View()->GetProcessState());
            const int nStatus = bridge.Process()->GetLastAnalysisStatus();
            EXPECT_TRUE(nStatus == 2732 || nStatus == 2733) << nStatus;
            ASSERT_EQ(2u, m_sink.m_alerts.size());
            EXPECT_EQ("Unknown Error: " + std::to_string(nStatus), m_sink.m_alerts[0].m_strText);
            EXPECT_EQ(m_sink.m_alerts[0].m_strText, m_sink.m_alerts[1].m_strText);
            EXPECT_FALSE(bridge.Render().m_bRendered);
            EXPECT_EQ('\0', bridge.Files().m_szFile1[0]);
        }
        EXPECT_EQ(0u, TemporaryFileCount());
    }
}

// Rates the filter bank analyses but the editor has no low-pass table for: the alignment is
// made, the edit is refused with 117 and its alert, and no Aligned file is left.
TEST_F(EndToEndTest, RatesWithoutAnEditingTableAreRefusedWith117)
{
    for (int nRate : {20000, 37800, 50000, 64000}) {
        SCOPED_TRACE(nRate);
        const long nSamples = nRate * 6 / 10;
        const std::string strGuide =
            WriteWave("g.wav", nRate, {MakeSpeechLike(nSamples, nRate, 71)});
        const std::string strDub = WriteWave("d.wav", nRate, {MakeSpeechLike(nSamples, nRate, 71)});
        m_sink.m_alerts.clear();
        {
            CBridge bridge;
            bridge.Analyse(true, strGuide, nSamples, nRate);
            bridge.Analyse(false, strDub, nSamples, nRate);
            EXPECT_EQ(117, bridge.Process()->GetLastRenderStatus());
            EXPECT_EQ(psAligned, bridge.View()->GetProcessState());
            ASSERT_EQ(1u, m_sink.m_alerts.size());
            EXPECT_EQ("Mirrin failed to complete the last operation.",
                      m_sink.m_alerts[0].m_strTitle);
            EXPECT_EQ("Unknown Error: 117", m_sink.m_alerts[0].m_strText);
            EXPECT_FALSE(bridge.Render().m_bRendered);
            EXPECT_EQ('\0', bridge.Files().m_szFile1[0]);
            // The Dub copy only.
            EXPECT_EQ(1u, TemporaryFileCount());
        }
        EXPECT_EQ(0u, TemporaryFileCount());
    }
}

// The Dub's channels are cut at the same points: a second channel that is the first one
// inverted comes out as the first Aligned channel inverted, sample for sample.
TEST_F(EndToEndTest, StereoChannelsAreEditedAlike)
{
    const int nRate = 48000, F = 480;
    const std::vector<int> guide = MakeSpeechLike(150 * F, nRate, 81);
    std::vector<int> dub;
    for (long f = 0; f < 150; ++f) {
        const int nCopies = f % 4 == 1 ? 2 : 1;
        for (int k = 0; k < nCopies; ++k)
            dub.insert(dub.end(), guide.begin() + f * F, guide.begin() + (f + 1) * F);
    }
    std::vector<int> inverted(dub.size());
    std::transform(dub.begin(), dub.end(), inverted.begin(), [](int v) { return -v; });
    const std::string strGuide = WriteWave("guide.wav", nRate, {guide});
    const std::string strDub = WriteWave("dub.wav", nRate, {dub, inverted});
    CBridge bridge;
    bridge.Analyse(true, strGuide, static_cast<long>(guide.size()), nRate);
    bridge.Analyse(false, strDub, static_cast<long>(dub.size()), nRate);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    const paramGetAudioFiles files = bridge.Files();
    const std::vector<int> first = ReadSamples(files.m_szFile1);
    std::vector<int> second = ReadSamples(files.m_szFile2);
    ASSERT_FALSE(first.empty());
    // The edit did cut: the output is shorter than the Dub.
    EXPECT_LT(first.size(), dub.size() - 10 * F);
    std::transform(second.begin(), second.end(), second.begin(), [](int v) { return -v; });
    EXPECT_EQ(first, second);
}

// Material the aligner cannot follow: one alert, no Aligned file, only the Dub copy left.
TEST_F(EndToEndTest, AlignmentFailuresShowOneAlertAndLeaveNoAlignedFile)
{
    const int nRate = 44100;
    const std::vector<int> speech = MakeSpeechLike(nRate, nRate, 91);
    const std::vector<int> silence(static_cast<size_t>(nRate), 0);
    const std::vector<int> hum = [&] {
        std::vector<int> v(static_cast<size_t>(nRate));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = static_cast<int>(2000.0 *
                                    std::sin(2.0 * M_PI * 50.0 * static_cast<double>(i) / nRate));
        return v;
    }();
    const struct {
        const char* pName;
        const std::vector<int>* pGuide;
        const std::vector<int>* pDub;
        int nStatus;
    } cases[] = {
        {"silent Dub", &speech, &silence, 2804},
        {"silent Guide", &silence, &speech, 2806},
        {"both silent", &silence, &silence, 2804},
        {"quiet hum for a Dub", &speech, &hum, 2804},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        const std::string strGuide = WriteWave("g.wav", nRate, {*c.pGuide});
        const std::string strDub = WriteWave("d.wav", nRate, {*c.pDub});
        m_sink.m_alerts.clear();
        {
            CBridge bridge;
            bridge.Analyse(true, strGuide, nRate);
            bridge.Analyse(false, strDub, nRate);
            const int nStatus = bridge.Process()->GetLastRenderStatus();
            EXPECT_EQ(c.nStatus, nStatus);
            EXPECT_EQ(psFiltered, bridge.View()->GetProcessState());
            EXPECT_EQ(1u, m_sink.m_alerts.size()) << nStatus;
            EXPECT_FALSE(bridge.Render().m_bRendered);
            EXPECT_EQ('\0', bridge.Files().m_szFile1[0]);
            EXPECT_EQ(1u, TemporaryFileCount());
        }
        EXPECT_EQ(0u, TemporaryFileCount());
    }
}

// A new Guide makes the old Aligned audio meaningless: it is dropped at once, and the next
// render aligns again.
TEST_F(EndToEndTest, AnalysingTheGuideAgainDropsTheAlignedOutput)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 101);
    const std::string strOther = WriteSpeech("other.wav", 1.2, 1, 102);
    const std::string strDub = WriteSpeech("dub.wav", 1.1, 2, 101);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    bridge.Analyse(false, strDub, static_cast<long>(1.1 * 44100));
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    const std::string strOld = bridge.Files().m_szFile1;
    const int64_t nCount = bridge.ChangeCount();
    EXPECT_EQ(4u, TemporaryFileCount());

    bridge.Analyse(true, strOther, static_cast<long>(1.2 * 44100));
    EXPECT_EQ(psFiltered, bridge.View()->GetProcessState());
    EXPECT_GT(bridge.ChangeCount(), nCount);
    EXPECT_FALSE(CFileName(strOld).Exists());
    EXPECT_EQ('\0', bridge.Files().m_szFile1[0]);
    EXPECT_EQ(2u, TemporaryFileCount());
    // Until a new output exists, the estimate is twice the Dub again.
    EXPECT_EQ(2 * static_cast<long>(1.1 * 44100), bridge.Estimate().m_nEnd);

    const paramRenderSelectedRegion render = bridge.Render();
    EXPECT_TRUE(render.m_bRendered);
    EXPECT_EQ(psEdited, bridge.View()->GetProcessState());
    EXPECT_EQ(bridge.Process()->GetAlignedLength(), render.m_nEnd - render.m_nStart);
    EXPECT_EQ(4u, TemporaryFileCount());
}

// The Dub copies are 24-bit files that the editor reads back as such, so a source of any
// depth is moved to the 24-bit scale on the way; the Aligned audio is then as loud as the Dub.
TEST_F(EndToEndTest, DubCopiesOfEveryDepthAreOnTheTwentyFourBitScale)
{
    const int nRate = 44100, F = 441;
    const struct {
        int nBytes;
        double dAmplitude;
        int nShift; // copy = source << nShift, or >> -nShift
    } cases[] = {{1, 100.0, 16}, {2, 25000.0, 8}, {3, 3.0e6, 0}, {4, 1.5e9, -8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nBytes);
        const long nSamples = 10 * F + 17;
        std::vector<int> source = MakeSpeechLike(nSamples, nRate, 111, c.dAmplitude);
        source[0] = -3;
        source[1] = 5;
        const std::string strDub =
            WriteWave("depth" + std::to_string(c.nBytes) + ".wav", nRate, {source}, c.nBytes);
        CBridge bridge;
        bridge.Analyse(false, strDub, nSamples);
        ASSERT_EQ(psDub, bridge.View()->GetProcessState());
        std::vector<int> expected(static_cast<size_t>(11 * F), 0);
        for (size_t i = 0; i < source.size(); ++i)
            expected[i] = c.nShift >= 0 ? source[i] * (1 << c.nShift) : source[i] >> -c.nShift;
        EXPECT_EQ(expected, ReadSamples(bridge.Process()->GetDubCopy(0).GetFullPath()));
    }
}

// After a first render the user narrows both selections in the graph and aligns again: only
// the selected frames are aligned, the Aligned audio belongs at the Guide selection's start on
// the host timeline, and the Dub's selected part comes back unchanged.
TEST_F(EndToEndTest, NarrowedSelectionsPlaceTheAlignedAudioAtTheGuideSelection)
{
    const int nRate = 44100, F = 441;
    const long nGuideStart = 3 * nRate;
    const std::vector<int> samples = MakeSpeechLike(300 * F, nRate, 121);
    const std::string strGuide = WriteWave("guide.wav", nRate, {samples});
    const std::string strDub = WriteWave("dub.wav", nRate, {samples});
    CBridge bridge;
    bridge.Analyse(true, strGuide, static_cast<long>(samples.size()), nRate,
                   static_cast<double>(nGuideStart));
    bridge.Analyse(false, strDub, static_cast<long>(samples.size()), nRate, 100000.0);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());

    CGraphZone* pGraph = bridge.View()->GetGraphZone();
    for (GraphTrace nTrace : {gtGuide, gtDub}) {
        pGraph->MoveSelectionEdge(nTrace, true, 60.0);
        pGraph->MoveSelectionEdge(nTrace, false, -60.0);
    }
    // The release of the drag makes the old path stale.
    CUpdateContext context;
    bridge.View()->LeftButtonUp(&context, 0, 0.0, 0.0);
    EXPECT_EQ(psFiltered, bridge.View()->GetProcessState());
    EXPECT_EQ('\0', bridge.Files().m_szFile1[0]);

    const paramRenderSelectedRegion render = bridge.Render();
    ASSERT_TRUE(render.m_bRendered);
    EXPECT_EQ(nGuideStart + 60 * F, render.m_nStart);
    const std::vector<int> aligned = ReadSamples(bridge.Files().m_szFile1);
    EXPECT_EQ(static_cast<long>(aligned.size()), render.m_nEnd - render.m_nStart);
    const std::vector<int> selected(samples.begin() + 60 * F, samples.begin() + 240 * F);
    ASSERT_GE(aligned.size(), selected.size() - F);
    ASSERT_LE(aligned.size(), selected.size() + F);
    const int nShift =
        ExactShift(aligned, selected, F, static_cast<long>(selected.size()) - 3 * F, F);
    EXPECT_LE(std::abs(nShift), F) << "no shift of at most one frame copies the selected Dub";
}

// Copies of formats the host may hand over besides plain PCM: float recordings may go beyond
// full scale, and the copies hold such peaks at the largest 24-bit value instead of wrapping
// them round to the opposite sign (a loud click in the Aligned audio); samples with fewer
// significant bits than their container are on the container's scale.
TEST_F(EndToEndTest, CopiesOfOtherFormatsAreOnTheTwentyFourBitScaleAndHeldAtItsLimits)
{
    const struct {
        const char* pName;
        Bytes fmt;
        Bytes data;
        std::vector<int> expected;
    } cases[] = {
        {"float",
         Fmt(3, 1, 44100, 4, 32),
         CBytes().F32(0.5f).F32(1.0f).F32(1.5f).F32(-1.5f).F32(40.0f).F32(-1.0f).F32(0.25f).Get(),
         {4194304, 8388607, 8388607, -8388608, 8388607, -8388608, 2097152}},
        {"float on the 24-bit scale",
         Fmt(1, 1, 44100, 4, 24),
         CBytes().F32(100.0f).F32(9.0e6f).F32(-9.0e6f).Get(),
         {100, 8388607, -8388608}},
        {"12 bits in 16",
         Fmt(1, 1, 44100, 2, 12),
         CBytes().U16(0x7FF0).U16(0x8010).Get(),
         {0x7FF000, -0x7FF000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        const std::string strDub = (m_root / "in" / "other.wav").string();
        WriteBytes(strDub, Wave(c.fmt, c.data));
        CBridge bridge;
        bridge.Analyse(false, strDub, static_cast<long>(c.expected.size()));
        ASSERT_EQ(psDub, bridge.View()->GetProcessState());
        std::vector<int> expected = c.expected;
        expected.resize(441, 0);
        EXPECT_EQ(expected, ReadSamples(bridge.Process()->GetDubCopy(0).GetFullPath()));
    }
}
