// The process controller driven directly: analysis, region mapping, estimates, state
// transitions and the ownership of its temporary files.
#include "ui/ControllerFixture.h"

#include "process/Mirrin_Process.h"
#include "process/UsrError.h"
#include "ui/HostBridge.h"
#include "ui/MirrinView.h"

#include <cmath>
#include <csignal>
#include <sys/resource.h>

namespace {

// A controller and its view, linked as the host view links them.
struct CWindow {
    // The controller is built first because the view's constructor takes a pointer to it.
    // SetMainView then links the controller back to the view.
    CWindow() : m_pProcess(new CMirrinProcess()), m_pView(new CMirrinView(m_pProcess.get()))
    {
        m_pProcess->SetMainView(m_pView.get());
    }
    // Resets the view before the controller it points to, so the order does not depend on how the
    // members are declared.
    ~CWindow()
    {
        m_pView.reset();
        m_pProcess.reset();
    }
    // Returns the controller's status: 0 on success, or a code such as kStatusCannotOpenSource.
    int Analyse(bool bGuide, const std::string& strPath, int nSampleRate,
                const MAudioRegion& region)
    {
        // Sets whether the next FilterAudioFile call fills the Guide or the Dub. The tests show
        // this through the state reached: psGuide after a Guide, psDub after a lone Dub.
        m_pView->SetAnalyseMode(&m_context, bGuide);
        const CFileName name(strPath);
        return m_pProcess->FilterAudioFile(&m_context, m_pView.get(), nSampleRate, &name, &region);
    }
    // Covers the whole file. The length and the selection end are both nSamples, and the selection
    // start keeps its default. dStart is the host position of the region's start.
    int AnalyseWhole(bool bGuide, const std::string& strPath, int nSampleRate, long nSamples,
                     double dStart = 0.0)
    {
        MAudioRegion region;
        region.m_dStart = dStart;
        region.m_dLength = static_cast<double>(nSamples);
        region.m_dSelectionEnd = static_cast<double>(nSamples);
        return Analyse(bGuide, strPath, nSampleRate, region);
    }

    // Passed to every view and controller call. The tests read its invalidation count.
    CUpdateContext m_context;
    std::unique_ptr<CMirrinProcess> m_pProcess;
    std::unique_ptr<CMirrinView> m_pView;
};

} // namespace

using ControllerTest = CControllerTest;

// One second at 44100 Hz gives 100 frames, so a frame is 441 samples. The Dub then aligns at once
// against the stored Guide, which gives psEdited and one edit.
TEST_F(ControllerTest, GuideAloneThenDubGivesGuideThenBoth)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 11);
    CWindow window;
    EXPECT_EQ(psNone, window.m_pView->GetProcessState());
    EXPECT_EQ(0, window.AnalyseWhole(true, strGuide, 44100, 44100));
    EXPECT_EQ(psGuide, window.m_pView->GetProcessState());
    EXPECT_EQ(100, window.m_pProcess->GetGuideSignal()->GetFrameCount());
    // Once a Guide is loaded the help tip is the empty one.
    EXPECT_EQ("HelpTipEmpty", window.m_pView->GetHelpTip());

    EXPECT_EQ(0, window.AnalyseWhole(false, strDub, 44100, 44100));
    EXPECT_EQ(psEdited, window.m_pView->GetProcessState());
    EXPECT_EQ(1, window.m_pProcess->GetEditCount());
    EXPECT_GT(window.m_pProcess->GetAlignedLength(), 0);
}

// A lone Dub is analysed but not aligned, and this raises no alert.
TEST_F(ControllerTest, DubBeforeGuideRendersNothingAndShowsNothing)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    CWindow window;
    EXPECT_EQ(0, window.AnalyseWhole(false, strDub, 44100, 44100));
    EXPECT_EQ(psDub, window.m_pView->GetProcessState());
    // The render status records that alignment was skipped for want of a Guide.
    EXPECT_EQ(kStatusNotAnalysed, window.m_pProcess->GetLastRenderStatus());
    EXPECT_TRUE(window.m_pProcess->GetAlignedFile(0).Empty());
    EXPECT_TRUE(m_sink.m_alerts.empty());
    // Only the Dub copy is in the temporary folder.
    EXPECT_EQ(1u, TemporaryFileCount());
}

// The Guide is checked before the Dub. The first alert names the Guide, and only after the Guide
// is loaded does the second alert name the Dub.
TEST_F(ControllerTest, AlignWithoutAnalysisNamesWhatIsMissing)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0);
    CWindow window;
    EXPECT_EQ(kStatusNotAnalysed, window.m_pProcess->MakeAligned(&window.m_context, false));
    ASSERT_EQ(1u, m_sink.m_alerts.size());
    EXPECT_EQ("The Guide audio file has not been loaded", m_sink.m_alerts[0].m_strText);

    window.AnalyseWhole(true, strGuide, 44100, 44100);
    EXPECT_EQ(kStatusNotAnalysed, window.m_pProcess->MakeAligned(&window.m_context, false));
    ASSERT_EQ(2u, m_sink.m_alerts.size());
    EXPECT_EQ("The Dub audio file has not been loaded", m_sink.m_alerts[1].m_strText);
}

// Region mapping, worked through. The start becomes 88200 + 4410 = 92610. The length becomes the
// selection length, 26460 - 4410 = 22050. The selection becomes 0 to 22050, and m_dFifth is
// cleared.
TEST_F(ControllerTest, AnalysisMapsTheHostRegionToSamplesAndFrames)
{
    const std::string strDub = WriteSpeech("dub.wav", 0.5);
    CWindow window;
    MAudioRegion region;
    region.m_dStart = 88200.0;
    region.m_dLength = 22050.0;
    region.m_dSelectionStart = 4410.0;
    region.m_dSelectionEnd = 26460.0;
    region.m_dFifth = 9.0;
    ASSERT_EQ(0, window.Analyse(false, strDub, 44100, region));

    // The source holds the selected audio only, so it starts at the selection start.
    const MAudioRegion& audio = window.m_pProcess->GetDubAudioRegion();
    EXPECT_DOUBLE_EQ(92610.0, audio.m_dStart);
    EXPECT_DOUBLE_EQ(22050.0, audio.m_dLength);
    EXPECT_DOUBLE_EQ(0.0, audio.m_dSelectionStart);
    EXPECT_DOUBLE_EQ(22050.0, audio.m_dSelectionEnd);
    EXPECT_DOUBLE_EQ(0.0, audio.m_dFifth);

    // The same region in 441-sample frames: 92610 / 441 = 210 for the start, and 22050 / 441 = 50
    // for the length and the selection end.
    const MAudioRegion& filter = window.m_pProcess->GetDubFilterRegion();
    EXPECT_NEAR(210.0, filter.m_dStart, 1e-9);
    EXPECT_DOUBLE_EQ(50.0, filter.m_dLength);
    EXPECT_NEAR(0.0, filter.m_dSelectionStart, 1e-9);
    EXPECT_NEAR(50.0, filter.m_dSelectionEnd, 1e-9);
}

// A single stereo sample at 48000 Hz still makes one whole frame of 48000 / 100 = 480 samples.
TEST_F(ControllerTest, OneSampleStereoDubGivesOneFrameAndTwoWholeFrameCopies)
{
    const std::string strDub = WriteWave("one.wav", 48000, {{1000}, {-2000}});
    CWindow window;
    ASSERT_EQ(0, window.AnalyseWhole(false, strDub, 48000, 1));
    EXPECT_EQ(1, window.m_pProcess->GetDubFilter()->GetFrameCount());
    // Each channel gets its own mono, 24-bit copy. The channel's sample comes first and zeros pad
    // it to the full frame.
    for (int c = 0; c < 2; ++c) {
        const CFileName& copy = window.m_pProcess->GetDubCopy(c);
        ASSERT_FALSE(copy.Empty());
        std::unique_ptr<CAudioFile> pCopy = CAudioFile::CreateFromFile(copy, nullptr, false);
        ASSERT_TRUE(pCopy);
        EXPECT_EQ(1, pCopy->GetNumberOfChannels());
        EXPECT_EQ(24, pCopy->GetRangeBits());
        ASSERT_EQ(480, pCopy->GetSamples());
        // The buffer is filled with 7 first, so any position Read does not write would fail the
        // zero check.
        std::vector<int> samples(480, 7);
        int nRead = 0;
        ASSERT_EQ(0, pCopy->Read(0, 0, 480, samples.data(), &nRead, false));
        EXPECT_EQ(c == 0 ? 1000 : -2000, samples[0]);
        for (int i = 1; i < 480; ++i)
            ASSERT_EQ(0, samples[i]) << "sample " << i;
    }
}

// A stereo Dub leaves two copies, one per channel. Analysing a mono Dub afterwards must delete the
// second copy, not just stop using it.
TEST_F(ControllerTest, MonoDubAfterStereoLeavesNoSecondCopy)
{
    const std::string strStereo = WriteSpeech("stereo.wav", 0.5, 2);
    const std::string strMono = WriteSpeech("mono.wav", 0.5, 1);
    CWindow window;
    ASSERT_EQ(0, window.AnalyseWhole(false, strStereo, 44100, 22050));
    EXPECT_FALSE(window.m_pProcess->GetDubCopy(1).Empty());
    EXPECT_EQ(2u, TemporaryFileCount());

    ASSERT_EQ(0, window.AnalyseWhole(false, strMono, 44100, 22050));
    EXPECT_FALSE(window.m_pProcess->GetDubCopy(0).Empty());
    EXPECT_TRUE(window.m_pProcess->GetDubCopy(1).Empty());
    EXPECT_EQ(1u, TemporaryFileCount());
}

// The stereo Dub alone makes two copies, hence at least two files while the window is open. Its
// destructor must remove every temporary file.
TEST_F(ControllerTest, DestroyingTheControllerLeavesNoTemporaryFile)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 2, 21);
    {
        CWindow window;
        window.AnalyseWhole(true, strGuide, 44100, 44100);
        window.AnalyseWhole(false, strDub, 44100, 44100);
        EXPECT_GE(TemporaryFileCount(), 2u);
    }
    EXPECT_EQ(0u, TemporaryFileCount());
}

// The Guide is loaded first, so each case can show what a failed analysis leaves of the earlier
// state.
TEST_F(ControllerTest, UnreadableSourceIsReportedAndChangesNothingElse)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0);
    const std::string strBroken = (m_root / "in" / "broken.wav").string();
    {
        std::FILE* pFile = std::fopen(strBroken.c_str(), "wb");
        std::fputs("RIFF\x10\0\0\0WAVEjunk", pFile);
        std::fclose(pFile);
    }
    const std::string strMissing = (m_root / "in" / "missing.wav").string();

    CWindow window;
    ASSERT_EQ(0, window.AnalyseWhole(true, strGuide, 44100, 44100));
    struct Case {
        const std::string* pPath;
        bool bGuide;
        ProcessState nState;
    };
    // A failed Dub keeps psGuide. A failed Guide drops to psNone, so the loaded Guide is
    // discarded.
    const Case cases[] = {
        {&strBroken, false, psGuide}, {&strMissing, false, psGuide}, {&strMissing, true, psNone}};
    for (const Case& c : cases) {
        m_sink.m_alerts.clear();
        EXPECT_EQ(kStatusCannotOpenSource, window.AnalyseWhole(c.bGuide, *c.pPath, 44100, 44100))
            << *c.pPath;
        EXPECT_EQ(c.nState, window.m_pView->GetProcessState()) << *c.pPath;
        ASSERT_EQ(1u, m_sink.m_alerts.size()) << *c.pPath;
        // The alert title carries the path that failed.
        EXPECT_NE(std::string::npos, m_sink.m_alerts[0].m_strTitle.find(*c.pPath));
    }
    // No failure started an alignment.
    EXPECT_EQ(0, window.m_pProcess->GetEditCount());
}

TEST_F(ControllerTest, ImpossibleSampleRateIsRefusedWithoutLooping)
{
    const std::string strGuide = WriteSpeech("guide.wav", 0.2);
    CWindow window;
    // 0, a negative rate and 99 must each return an error with one alert rather than hang. None
    // leaves a Guide loaded.
    for (int nRate : {0, -44100, 99}) {
        m_sink.m_alerts.clear();
        EXPECT_NE(0, window.AnalyseWhole(true, strGuide, nRate, 8820)) << nRate;
        EXPECT_EQ(psNone, window.m_pView->GetProcessState());
        EXPECT_EQ(1u, m_sink.m_alerts.size());
    }
}

TEST_F(ControllerTest, AlignerFramesCountFromTheEarlierStart)
{
    struct Case {
        double dGuideStart, dGuideSelStart, dGuideSelEnd, dDubStart, dDubSelStart, dDubSelEnd;
        int nGuideLead, nGuideEnd, nDubLead, nDubEnd;
    };
    const Case cases[] = {
        {10.4, 0.0, 100.0, 3.0, 0.0, 80.0, 7, 107, 0, 80},
        {3.0, 10.0, 60.0, 10.4, 5.0, 45.5, 0, 50, 7, 47},
        {5.0, 0.0, 30.0, 5.0, 0.0, 30.0, 0, 30, 0, 30},
    };
    for (const Case& c : cases) {
        MAudioRegion guide, dub;
        guide.m_dStart = c.dGuideStart;
        guide.m_dSelectionStart = c.dGuideSelStart;
        guide.m_dSelectionEnd = c.dGuideSelEnd;
        dub.m_dStart = c.dDubStart;
        dub.m_dSelectionStart = c.dDubSelStart;
        dub.m_dSelectionEnd = c.dDubSelEnd;
        int nGuideLead = -1, nGuideEnd = -1, nDubLead = -1, nDubEnd = -1;
        CMirrinProcess::GetAlignerFrameRanges(guide, dub, &nGuideLead, &nGuideEnd, &nDubLead,
                                              &nDubEnd);
        EXPECT_EQ(c.nGuideLead, nGuideLead);
        EXPECT_EQ(c.nGuideEnd, nGuideEnd);
        EXPECT_EQ(c.nDubLead, nDubLead);
        EXPECT_EQ(c.nDubEnd, nDubEnd);
    }
}

// Before any output the estimate is twice the selected Dub: 2 × 44100 = 88200. With nothing
// analysed it is 0.
TEST_F(ControllerTest, EstimateIsTwiceTheSelectedDubUntilThereIsOutput)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    CWindow window;
    EXPECT_EQ(0, window.m_pProcess->GetEstimatedLength());
    ASSERT_EQ(0, window.AnalyseWhole(false, strDub, 44100, 44100, 4410.0));
    EXPECT_EQ(88200, window.m_pProcess->GetEstimatedLength());
    // A start whose round trip through frames is not exact in floating point.
    ASSERT_EQ(0, window.AnalyseWhole(false, strDub, 44100, 44100, 14956.0));
    EXPECT_EQ(88200, window.m_pProcess->GetEstimatedLength());
    EXPECT_EQ(14956.0, window.m_pProcess->GetDubAudioRegion().m_dStart);
    // The host's flag asks for the real length, of which there is none yet.
    window.m_pProcess->SetUseAlignedLength(true);
    EXPECT_EQ(0, window.m_pProcess->GetEstimatedLength());
}

// The Dub starts at 44100 samples, which is frame 100.
TEST_F(ControllerTest, DraggedTracesMoveTheAudioRegions)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    CWindow window;
    ASSERT_EQ(0, window.AnalyseWhole(false, strDub, 44100, 44100, 44100.0));
    CGraphZone* pGraph = window.m_pView->GetGraphZone();
    ASSERT_TRUE(pGraph->HasTrace(gtDub));

    // The whole Dub moved 10 frames later, its selection end 50 frames earlier.
    pGraph->MoveTrace(gtDub, 10.0);
    pGraph->MoveSelectionEdge(gtDub, false, -50.0);
    EXPECT_EQ(44100, window.m_pProcess->GetEstimatedLength());
    const MAudioRegion& audio = window.m_pProcess->GetDubAudioRegion();
    EXPECT_NEAR(44100.0 + 4410.0, audio.m_dStart, 1e-6);
    EXPECT_NEAR(0.0, audio.m_dSelectionStart, 1e-6);
    EXPECT_NEAR(22050.0, audio.m_dSelectionEnd, 1e-6);
    // A second read-back without a new drag moves nothing.
    EXPECT_EQ(44100, window.m_pProcess->GetEstimatedLength());
    EXPECT_NEAR(44100.0 + 4410.0, audio.m_dStart, 1e-6);
    // Dragged inside out, the selection holds nothing.
    pGraph->MoveSelectionEdge(gtDub, true, 80.0);
    EXPECT_EQ(0, window.m_pProcess->GetEstimatedLength());
}

TEST_F(ControllerTest, SelectionLimitsAreCheckedBeforeAligning)
{
    struct Case {
        double dGuideSeconds, dDubSeconds;
        const char* pText;
    };
    const Case cases[] = {
        {0.24, 1.0, "The selected Guide signal must be longer than 0.25 seconds."},
        {1.0, 0.24, "The selected Dub signal must be longer than 0.25 seconds."},
        {120.01, 1.0, "The selected Guide audio must be shorter than 120 seconds"},
    };
    for (const Case& c : cases) {
        const long nGuide = std::lround(c.dGuideSeconds * 44100);
        const long nDub = std::lround(c.dDubSeconds * 44100);
        // Silence is enough: the check comes before any signal is looked at.
        const std::string strGuide = WriteWave("g.wav", 44100, {std::vector<int>(nGuide, 0)});
        const std::string strDub = WriteWave("d.wav", 44100, {std::vector<int>(nDub, 0)});
        m_sink.m_alerts.clear();
        CWindow window;
        window.AnalyseWhole(true, strGuide, 44100, nGuide);
        window.AnalyseWhole(false, strDub, 44100, nDub);
        // Both files are analysed, so the state is psFiltered, but no alignment runs and there is
        // no Aligned file.
        EXPECT_EQ(kStatusNothingToAlign, window.m_pProcess->GetLastRenderStatus()) << c.pText;
        ASSERT_EQ(1u, m_sink.m_alerts.size()) << c.pText;
        EXPECT_EQ(c.pText, m_sink.m_alerts[0].m_strText);
        EXPECT_EQ(psFiltered, window.m_pView->GetProcessState());
        EXPECT_TRUE(window.m_pProcess->GetAlignedFile(0).Empty());
    }
}

// 24-bit mono takes 3 bytes a sample. The header size is therefore the file size less 3 × 44100.
TEST_F(ControllerTest, ATruncatedSourceIsAnalysedAsFarAsItGoes)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    // Cut the data (24-bit mono) to 22050 samples and one stray byte; the header still
    // claims 44100.
    const uintmax_t nHeader = std::filesystem::file_size(strDub) - 3 * 44100;
    std::filesystem::resize_file(strDub, nHeader + 3 * 22050 + 1);
    CWindow window;
    // Only 22050 whole samples are readable, which is 22050 / 441 = 50 frames. The stray byte is
    // ignored and no alert is raised.
    ASSERT_EQ(0, window.AnalyseWhole(false, strDub, 44100, 44100));
    EXPECT_EQ(50, window.m_pProcess->GetDubFilter()->GetFrameCount());
    std::unique_ptr<CAudioFile> pCopy =
        CAudioFile::CreateFromFile(window.m_pProcess->GetDubCopy(0), nullptr, false);
    ASSERT_TRUE(pCopy);
    EXPECT_EQ(50 * 441, pCopy->GetSamples());
    EXPECT_TRUE(m_sink.m_alerts.empty());
}

namespace {

// Runs in a child whose files may not grow past 64 kB, so the Dub copy fails after some
// frames. Returns 0 when nothing of the failed Dub is left.
int AnalyseWithLimitedFiles(const std::string& strGuide, const std::string& strDub)
{
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    limit.rlim_cur = 64 * 1024;
    limit.rlim_max = 64 * 1024;
    // A 3-second Dub copy needs 132300 × 3 = 396900 bytes, far past 65536, so it must fail part
    // way.
    setrlimit(RLIMIT_FSIZE, &limit);
    CWindow window;
    window.AnalyseWhole(true, strGuide, 44100, 44100);
    const int nStatus = window.AnalyseWhole(false, strDub, 44100, 3 * 44100);
    // Each return code names a different leftover: 1 for an analysis that did not fail or a
    // changed state, 2 for Dub frames or trace, 4 for Dub copies, 3 for a Dub found again.
    if (nStatus == 0 || window.m_pView->GetProcessState() != psGuide)
        return 1;
    if (window.m_pProcess->DubHoldsFrames() || window.m_pView->GetGraphZone()->HasTrace(gtDub))
        return 2;
    // Nor its half-written copy, while the window stays open.
    if (!window.m_pProcess->GetDubCopy(0).Empty() || !window.m_pProcess->GetDubCopy(1).Empty())
        return 4;
    // Analysing the Guide again must not find a Dub.
    window.AnalyseWhole(true, strGuide, 44100, 44100);
    return window.m_pView->GetProcessState() == psGuide ? 0 : 3;
}

} // namespace

using ControllerDeathTest = CControllerTest;

TEST_F(ControllerDeathTest, AnAnalysisThatFailsHalfWayLeavesNoSignalBehind)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0);
    const std::string strDub = WriteSpeech("dub.wav", 3.0);
    // EXPECT_EXIT runs the function in a child process, so the file-size limit touches only that
    // child. The child's window is destroyed before std::exit, and the parent then finds no
    // temporary file.
    EXPECT_EXIT(std::exit(AnalyseWithLimitedFiles(strGuide, strDub)), ::testing::ExitedWithCode(0),
                "");
    EXPECT_EQ(0u, TemporaryFileCount());
}
