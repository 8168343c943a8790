// The main view's state as the process controller and the host see it.
#include "ui/ControllerFixture.h"

#include "platform/UpdateContext.h"
#include "process/Mirrin_Process.h"
#include "process/Preferences.h"
#include "process/UsrError.h"
#include "ui/MirrinView.h"

namespace {

// A controller and view linked as in the host, with regions starting at 0 and a rate of 44100.
struct CLinked {
    CLinked() : m_pProcess(new CMirrinProcess()), m_pView(new CMirrinView(m_pProcess.get()))
    {
        m_pProcess->SetMainView(m_pView.get());
    }
    ~CLinked()
    {
        m_pView.reset();
        m_pProcess.reset();
    }
    void Analyse(bool bGuide, const std::string& strPath, long nSamples)
    {
        MAudioRegion region;
        region.m_dLength = static_cast<double>(nSamples);
        region.m_dSelectionEnd = static_cast<double>(nSamples);
        m_pView->SetAnalyseMode(&m_context, bGuide);
        const CFileName name(strPath);
        m_pProcess->FilterAudioFile(&m_context, m_pView.get(), 44100, &name, &region);
    }
    CUpdateContext m_context;
    std::unique_ptr<CMirrinProcess> m_pProcess;
    std::unique_ptr<CMirrinView> m_pView;
};

} // namespace

using MirrinViewTest = CControllerTest;

// The limits are 25 frames (0.25 s at 100 frames a second) and 12000 frames. 24.9 and -5 frames
// are too short. Each refusal raises the alert text that FormatStatusAlert gives for its code,
// with separate codes for Guide and Dub.
TEST_F(MirrinViewTest, SelectionLengthsAreCheckedAgainstBothLimits)
{
    struct Case {
        bool bGuide;
        double dFrames;
        bool bAccepted;
        int nCode;
    };
    const Case cases[] = {
        {true, 24, false, 2917},    {false, 24, false, 2918},    {true, 25, true, 0},
        {false, 25, true, 0},       {true, 12000, true, 0},      {false, 12000, true, 0},
        {true, 12001, false, 2914}, {false, 12001, false, 2915}, {true, -5, false, 2917},
        {false, 24.9, false, 2918},
    };
    CLinked linked;
    for (const Case& c : cases) {
        m_sink.m_alerts.clear();
        MAudioRegion region;
        region.m_dStart = 1000.0;
        region.m_dSelectionStart = 40.0;
        region.m_dSelectionEnd = 40.0 + c.dFrames;
        EXPECT_EQ(c.bAccepted, linked.m_pView->CheckSelectedFilterRanges(c.bGuide, &region))
            << c.dFrames;
        if (c.bAccepted) {
            EXPECT_TRUE(m_sink.m_alerts.empty());
        } else {
            std::string strTitle, strText;
            ASSERT_TRUE(FormatStatusAlert(c.nCode, &strTitle, &strText));
            ASSERT_EQ(1u, m_sink.m_alerts.size());
            EXPECT_EQ(strText, m_sink.m_alerts[0].m_strText) << c.dFrames;
        }
    }
}

// Setting psEdited from psNone leaves the change count alone. Dropping to psFiltered, below
// aligned, counts one change and invalidates the view.
TEST_F(MirrinViewTest, StatesBelowAlignedDropThePath)
{
    CLinked linked;
    CMirrinView& view = *linked.m_pView;
    const long nCount = linked.m_pProcess->GetChangeCount();
    view.SetProcessState(&linked.m_context, linked.m_pProcess.get(), psEdited);
    EXPECT_EQ(psEdited, view.GetProcessState());
    EXPECT_EQ(nCount, linked.m_pProcess->GetChangeCount());
    view.SetProcessState(&linked.m_context, linked.m_pProcess.get(), psFiltered);
    EXPECT_EQ(psFiltered, view.GetProcessState());
    EXPECT_EQ(nCount + 1, linked.m_pProcess->GetChangeCount());
    EXPECT_GT(linked.m_context.GetInvalidationCount(), 0);
}

// Preset 3 is the default. Choosing it again keeps the result; only another preset drops to
// psFiltered.
TEST_F(MirrinViewTest, OnlyADifferentPresetClearsTheResult)
{
    CLinked linked;
    CMirrinView& view = *linked.m_pView;
    EXPECT_EQ(3, view.GetPreset());
    EXPECT_STREQ("Normal Flexibility", view.GetPresetName());
    view.SetProcessState(&linked.m_context, linked.m_pProcess.get(), psEdited);
    const long nCount = linked.m_pProcess->GetChangeCount();
    view.SetPreset(&linked.m_context, 3);
    EXPECT_EQ(psEdited, view.GetProcessState());
    EXPECT_EQ(nCount, linked.m_pProcess->GetChangeCount());
    view.SetPreset(&linked.m_context, 5);
    EXPECT_EQ(5, view.GetPreset());
    EXPECT_STREQ("Maximum Expansion", view.GetPresetName());
    EXPECT_EQ(psFiltered, view.GetProcessState());
    EXPECT_GT(linked.m_pProcess->GetChangeCount(), nCount);
}

// The changed flags are ignored while the state is psGuide.
TEST_F(MirrinViewTest, ChangedSelectionsMatterOnlyOnceAPathExists)
{
    CLinked linked;
    CMirrinView& view = *linked.m_pView;
    view.SetProcessState(&linked.m_context, linked.m_pProcess.get(), psGuide);
    // The zone starts with both traces marked changed.
    view.ExamineChanges(&linked.m_context, linked.m_pProcess.get());
    EXPECT_EQ(psGuide, view.GetProcessState());

    // With both flags cleared nothing moves. A changed Dub then drops psAligned to psFiltered.
    view.SetProcessState(&linked.m_context, linked.m_pProcess.get(), psAligned);
    view.GetGraphZone()->SetChange(gtGuide, false);
    view.GetGraphZone()->SetChange(gtDub, false);
    view.ExamineChanges(&linked.m_context, linked.m_pProcess.get());
    EXPECT_EQ(psAligned, view.GetProcessState());
    view.GetGraphZone()->SetChange(gtDub, true);
    view.ExamineChanges(&linked.m_context, linked.m_pProcess.get());
    EXPECT_EQ(psFiltered, view.GetProcessState());
}

// With no Guide, only the Dub trace is drawn, at 100 frames a second.
TEST_F(MirrinViewTest, NoGuideMeansNoGuideOrAlignedTrace)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    CLinked linked;
    linked.Analyse(false, strDub, 44100);
    const CGraphZone* pZone = linked.m_pView->GetGraphZone();
    EXPECT_TRUE(pZone->HasTrace(gtDub));
    EXPECT_FALSE(pZone->HasTrace(gtGuide));
    EXPECT_FALSE(pZone->HasTrace(gtAligned));
    EXPECT_EQ(100, pZone->GetDataRate());
}

// The Aligned trace uses the controller's path file and protected areas. Its 120 frames equal the
// Dub's 52920 / 441.
TEST_F(MirrinViewTest, AlignmentAddsTheAlignedTraceOverTheGuideSelection)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 4);
    const std::string strDub = WriteSpeech("dub.wav", 1.2, 1, 4);
    CLinked linked;
    linked.Analyse(true, strGuide, 44100);
    linked.Analyse(false, strDub, 52920);
    ASSERT_EQ(psEdited, linked.m_pView->GetProcessState());
    const CGraphZone* pZone = linked.m_pView->GetGraphZone();
    ASSERT_TRUE(pZone->HasTrace(gtAligned));
    EXPECT_EQ(linked.m_pProcess->GetPathFile(), pZone->GetAlignedPath());
    EXPECT_EQ(linked.m_pProcess->GetProtectedAreas(), pZone->GetAlignedMarkers());
    EXPECT_EQ(0, pZone->GetAlignedFirst());
    EXPECT_EQ(120, pZone->GetAlignedCount());
    // After the alignment the traces count as unchanged.
    EXPECT_FALSE(pZone->GetChange(gtGuide));
    EXPECT_FALSE(pZone->GetChange(gtDub));
}

// A view never laid out writes no preferences file.
TEST_F(MirrinViewTest, PreferencesAreReadWhenLaidOutAndKeptWhenDestroyed)
{
    const std::string strFile = (m_root / "preferences.ini").string();
    {
        CLinked linked;
    }
    EXPECT_FALSE(std::filesystem::exists(strFile));

    AppPreference.SaveInt("Preset", 5);
    AppPreference.SaveInt("Zoom", 250);
    {
        // The saved values are read when SetViewPort lays the view out. The changes made here are
        // saved when the view is destroyed.
        CLinked linked;
        CUpdateContext context;
        linked.m_pView->SetViewPort(&context);
        EXPECT_EQ(5, linked.m_pView->GetPreset());
        EXPECT_EQ(10, linked.m_pView->GetGraphZone()->GetTimeRange());
        linked.m_pView->SetPreset(&context, 2);
        linked.m_pView->GetGraphZone()->SetTimeRange(&context, 4);
    }
    EXPECT_EQ(2, AppPreference.GetSettingsPreset());
    EXPECT_EQ(4, AppPreference.GetGraphZoom());
}
