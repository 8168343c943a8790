// The main view's controls driven by the mouse, as the window forwards it: preset buttons,
// Align, Help, and a selection drag that makes the Aligned result stale.
#include "ui/ControllerFixture.h"

#include "platform/UpdateContext.h"
#include "process/Mirrin_Process.h"
#include "ui/MirrinView.h"

namespace {

// Each test gets a linked controller and view. SetViewPort lays out the view, so the control
// rectangles exist before the tests click them.
class MirrinViewControls : public CControllerTest {
protected:
    void SetUp() override
    {
        CControllerTest::SetUp();
        m_pProcess.reset(new CMirrinProcess());
        m_pView.reset(new CMirrinView(m_pProcess.get()));
        m_pProcess->SetMainView(m_pView.get());
        m_pView->SetViewPort(&m_context);
    }
    // The view goes before the controller it points to, and both go before the base fixture's
    // teardown.
    void TearDown() override
    {
        m_pView.reset();
        m_pProcess.reset();
        CControllerTest::TearDown();
    }
    // The region starts at 0 and selects every sample; the rate is always 44100.
    void Analyse(bool bGuide, const std::string& strPath, long nSamples)
    {
        MAudioRegion region;
        region.m_dLength = static_cast<double>(nSamples);
        region.m_dSelectionEnd = static_cast<double>(nSamples);
        m_pView->SetAnalyseMode(&m_context, bGuide);
        const CFileName name(strPath);
        m_pProcess->FilterAudioFile(&m_context, m_pView.get(), 44100, &name, &region);
    }
    // A 1 s Guide and a 1.2 s Dub, which is 52920 samples. Loading the Dub after the Guide aligns
    // at once, so the state must be psEdited.
    void AnalyseBoth()
    {
        Analyse(true, WriteSpeech("guide.wav", 1.0, 1, 4), 44100);
        Analyse(false, WriteSpeech("dub.wav", 1.2, 1, 4), 52920);
        ASSERT_EQ(psEdited, m_pView->GetProcessState());
    }
    // A click is a press and a release at the same central point.
    void Click(const CViewRect& rect) { Drag(rect, rect); }
    // Presses in the middle of one rectangle and releases in the middle of another.
    void Drag(const CViewRect& from, const CViewRect& to)
    {
        m_pView->LeftMouseButton(&m_context, 0, from.m_dLeft + from.m_dWidth / 2,
                                 from.m_dTop + from.m_dHeight / 2);
        m_pView->LeftButtonUp(&m_context, 0, to.m_dLeft + to.m_dWidth / 2,
                              to.m_dTop + to.m_dHeight / 2);
    }
    CUpdateContext m_context;
    std::unique_ptr<CMirrinProcess> m_pProcess;
    std::unique_ptr<CMirrinView> m_pView;
};

// Buttons are counted from 0 and presets from 1, so button 4 selects preset 5. Choosing it
// realigns and lights only that button.
TEST_F(MirrinViewControls, APresetButtonChoosesThePresetAndAlignsAgain)
{
    AnalyseBoth();
    const long nEdits = m_pProcess->GetEditCount();
    Click(CMirrinView::GetSettingButton(4));
    EXPECT_EQ(5, m_pView->GetPreset());
    EXPECT_STREQ("Maximum Expansion", m_pView->GetPresetName());
    EXPECT_EQ(psEdited, m_pView->GetProcessState());
    EXPECT_GT(m_pProcess->GetEditCount(), nEdits);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(i == 4 ? 1 : 0, m_pView->GetPresetButtonState(i)) << i;
    EXPECT_TRUE(m_sink.m_alerts.empty());
}

// Button 2 is preset 3, the preset already in use. Pressing it still realigns, and the edit count
// grows.
TEST_F(MirrinViewControls, TheCurrentPresetsButtonAlignsAgainWithTheSameSettings)
{
    AnalyseBoth();
    const long nEdits = m_pProcess->GetEditCount();
    Click(CMirrinView::GetSettingButton(2));
    EXPECT_EQ(3, m_pView->GetPreset());
    EXPECT_EQ(psEdited, m_pView->GetProcessState());
    EXPECT_GT(m_pProcess->GetEditCount(), nEdits);
    EXPECT_EQ(1, m_pView->GetPresetButtonState(2));
}

// Pressed on a button but released over the title, the press changes neither the preset, the edits
// nor any button's state.
TEST_F(MirrinViewControls, AReleaseAwayFromTheButtonDoesNothing)
{
    AnalyseBoth();
    const long nEdits = m_pProcess->GetEditCount();
    Drag(CMirrinView::GetSettingButton(0), CMirrinView::GetSettingsTitleRect());
    EXPECT_EQ(3, m_pView->GetPreset());
    EXPECT_EQ(nEdits, m_pProcess->GetEditCount());
    EXPECT_EQ(0, m_pView->GetPresetButtonState(0));
    EXPECT_EQ(1, m_pView->GetPresetButtonState(2));
}

// Align without a Dub leaves the state as it was and adds no Aligned trace.
TEST_F(MirrinViewControls, AlignWithOnlyOneSignalKeepsTheState)
{
    Analyse(true, WriteSpeech("guide.wav", 1.0, 1, 4), 44100);
    const ProcessState nState = m_pView->GetProcessState();
    Click(m_pView->GetAlignRect());
    EXPECT_EQ(nState, m_pView->GetProcessState());
    EXPECT_FALSE(m_pView->GetGraphZone()->HasTrace(gtAligned));
}

// Pressing 1 pixel inside the Guide's selection start and moving 15 pixels right drags that edge.
// This makes the Aligned result stale.
TEST_F(MirrinViewControls, DraggingASelectionEdgeDropsTheAlignedResult)
{
    AnalyseBoth();
    CGraphZone* pZone = m_pView->GetGraphZone();
    ASSERT_TRUE(pZone->HasTrace(gtAligned));
    const double dEdge = pZone->GetSelectionEdgePixel(gtGuide, true);
    const double dY = pZone->GetUpperPanel().m_dTop + 10;
    m_pView->LeftMouseButton(&m_context, 0, dEdge + 1, dY);
    m_pView->MouseMove(&m_context, 0, dEdge + 15, dY);
    m_pView->LeftButtonUp(&m_context, 0, dEdge + 15, dY);
    // The state drops to psFiltered, the Aligned trace goes, and the Guide's selection no longer
    // starts at 0.
    EXPECT_EQ(psFiltered, m_pView->GetProcessState());
    EXPECT_FALSE(pZone->HasTrace(gtAligned));
    MAudioRegion region;
    ASSERT_TRUE(pZone->GetWaveform(gtGuide, &region));
    EXPECT_GT(region.m_dSelectionStart, 0.0);

    // Align aligns the new selection.
    Click(m_pView->GetAlignRect());
    EXPECT_EQ(psEdited, m_pView->GetProcessState());
    EXPECT_TRUE(pZone->HasTrace(gtAligned));
}

// A release over another control does not count as a click on Help, so the handler runs only once.
TEST_F(MirrinViewControls, HelpOpensTheAboutBox)
{
    int nOpened = 0;
    m_pView->SetAboutHandler([&nOpened]() { ++nOpened; });
    Click(m_pView->GetHelpRect());
    EXPECT_EQ(1, nOpened);
    Drag(m_pView->GetHelpRect(), m_pView->GetAlignRect());
    EXPECT_EQ(1, nOpened);
}

} // namespace
