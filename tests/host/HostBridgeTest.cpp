// The host's notifications, sent as the host side sends them, and the host session that
// drives a whole alignment through them.
#include "ui/BridgeDriver.h"
#include "ui/ControllerFixture.h"

#include "host/HostSession.h"
#include "process/Preferences.h"
#include "ui/HostBridge.h"
#include "ui/MirrinView.h"

#include <cstring>

using HostBridgeTest = CControllerTest;

// The factory must return a controller holding the two host pointers exactly as given. Its view
// must have the fixed size, be flipped, and wrap the process's main view.
TEST_F(HostBridgeTest, FactoryKeepsTheHostReferences)
{
    int nParameters = 0, nController = 0;
    std::unique_ptr<CMirrinProjectViewController> pController =
        CMirrinViewControllerFactory().ViewControllerFromBundle("bundle", &nParameters,
                                                                &nController);
    ASSERT_TRUE(pController);
    EXPECT_EQ(&nParameters, pController->GetParameters());
    EXPECT_EQ(&nController, pController->GetController());
    CMirrinProjectView* pView = pController->GetView();
    EXPECT_EQ(kMirrinViewWidth, pView->GetFrame().m_dWidth);
    EXPECT_EQ(kMirrinViewHeight, pView->GetFrame().m_dHeight);
    EXPECT_EQ(pView->GetView(), pView->GetProcess()->GetMainView());
    EXPECT_TRUE(pView->IsFlipped());
}

TEST_F(HostBridgeTest, TheFirstDrawLaysTheViewOutOnce)
{
    // Saving preset 4 while the view starts at 3 shows that the first draw reads the preference.
    // Saving 2 and drawing again must leave 4, so the layout runs only once.
    AppPreference.SaveInt("Preset", 4);
    CBridge bridge;
    CMirrinProjectView* pHostView = bridge.m_pController->GetView();
    EXPECT_EQ(3, bridge.View()->GetPreset());
    pHostView->DrawRect(pHostView->GetFrame());
    EXPECT_EQ(4, bridge.View()->GetPreset());
    AppPreference.SaveInt("Preset", 2);
    pHostView->DrawRect(pHostView->GetFrame());
    EXPECT_EQ(4, bridge.View()->GetPreset());
}

TEST_F(HostBridgeTest, UnknownIdentifiersLeaveThePayloadAlone)
{
    CBridge bridge;
    // Two unrecognised codes and zero. Each must return 0, leave every 0xAB byte of its payload in
    // place, and leave the state at psNone.
    for (uint32_t nIdentifier :
         {MakeFourCharCode('P', 'X', 'Z', 'Z'), MakeFourCharCode('p', 'x', 'a', 's'), 0u}) {
        unsigned char payload[64];
        std::memset(payload, 0xAB, sizeof(payload));
        EXPECT_EQ(
            0, bridge.m_pController->NotificationReceived(nIdentifier, payload, sizeof(payload)));
        for (unsigned char c : payload)
            ASSERT_EQ(0xAB, c);
    }
    EXPECT_EQ(psNone, bridge.View()->GetProcessState());
}

TEST_F(HostBridgeTest, IdentifiersAreBigEndianCharacterCodes)
{
    // Fixed numbers pin the order in which the four characters are packed, so any change to that
    // order fails here.
    EXPECT_EQ(0x50584153u, kNotifyPostAnalyze);
    EXPECT_EQ(0x50585076u, kNotifyUseAlignedLength);
}

TEST_F(HostBridgeTest, EstimateBeforeAnyAnalysisIsEmpty)
{
    CBridge bridge;
    const paramGetEstimatedOutput estimate = bridge.Estimate();
    EXPECT_EQ(0, estimate.m_nStart);
    EXPECT_EQ(0, estimate.m_nEnd);
    // The unused field must read back as this fixed pattern.
    EXPECT_EQ(0x5A5A5A5A5A5A5A5ALL, estimate.m_nUnused);
}

TEST_F(HostBridgeTest, EstimateIsTwiceTheDubSelection)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    CBridge bridge;
    // With only a one-second Dub at 44100 samples, the estimate ends at 88200, twice the
    // selection.
    bridge.Analyse(false, strDub, 44100);
    const paramGetEstimatedOutput estimate = bridge.Estimate();
    EXPECT_EQ(0, estimate.m_nStart);
    EXPECT_EQ(88200, estimate.m_nEnd);
}

TEST_F(HostBridgeTest, RenderWithOnlyTheDubReportsNothingAndShowsNothing)
{
    const std::string strDub = WriteSpeech("dub.wav", 1.0);
    CBridge bridge;
    bridge.Analyse(false, strDub, 44100);
    const paramRenderSelectedRegion render = bridge.Render();
    // A Dub alone renders nothing, raises no alert and hands over empty paths.
    EXPECT_FALSE(render.m_bRendered);
    EXPECT_EQ(0, render.m_nStart);
    EXPECT_EQ(0, render.m_nEnd);
    EXPECT_TRUE(m_sink.m_alerts.empty());
    const paramGetAudioFiles files = bridge.Files();
    EXPECT_EQ('\0', files.m_szFile1[0]);
    EXPECT_EQ('\0', files.m_szFile2[0]);
}

TEST_F(HostBridgeTest, DubAfterGuideRendersAtOnceAndHandsOverOneFilePerChannel)
{
    const std::string strGuide = WriteSpeech("guide.wav", 2.0, 1, 3);
    const std::string strDub = WriteSpeech("dub.wav", 2.2, 2, 3);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 88200, 44100, 441000.0);
    // Analysing the Dub after the Guide edits at once, with no render request. The Guide's 441000
    // becomes the start of the estimate and of the render; the Dub's 10000 appears in neither.
    bridge.Analyse(false, strDub, 97020, 44100, 10000.0);
    // On failure, the first alert's text is printed.
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState())
        << (m_sink.m_alerts.empty() ? "" : m_sink.m_alerts[0].m_strText);
    EXPECT_TRUE(m_sink.m_alerts.empty());

    const long nLength = bridge.Process()->GetAlignedLength();
    EXPECT_GT(nLength, 0);
    const paramGetEstimatedOutput estimate = bridge.Estimate();
    EXPECT_EQ(441000, estimate.m_nStart);
    EXPECT_EQ(441000 + nLength, estimate.m_nEnd);

    const paramGetAudioFiles files = bridge.Files();
    ASSERT_NE('\0', files.m_szFile1[0]);
    ASSERT_NE('\0', files.m_szFile2[0]);
    // Each channel of the stereo Dub is handed over as its own mono 24-bit file of the aligned
    // length.
    for (const char* pPath : {files.m_szFile1, files.m_szFile2}) {
        std::unique_ptr<CAudioFile> pFile =
            CAudioFile::CreateFromFile(CFileName(pPath), nullptr, false);
        ASSERT_TRUE(pFile) << pPath;
        EXPECT_EQ(1, pFile->GetNumberOfChannels());
        EXPECT_EQ(24, pFile->GetRangeBits());
        EXPECT_EQ(nLength, pFile->GetSamples());
    }

    // An explicit render edits again from the same path, into new files.
    const int64_t nCount = bridge.ChangeCount();
    const std::string strFirst = files.m_szFile1;
    // A render after the automatic edit edits a second time. It moves the change counter, deletes
    // the first file and hands over a new path.
    const paramRenderSelectedRegion render = bridge.Render();
    EXPECT_TRUE(render.m_bRendered);
    EXPECT_EQ(441000, render.m_nStart);
    EXPECT_EQ(441000 + nLength, render.m_nEnd);
    EXPECT_EQ(2, bridge.Process()->GetEditCount());
    EXPECT_GT(bridge.ChangeCount(), nCount);
    EXPECT_FALSE(CFileName(strFirst).Exists());
    EXPECT_STRNE(strFirst.c_str(), bridge.Files().m_szFile1);
}

TEST_F(HostBridgeTest, MonoDubHandsOverOneFile)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 5);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 5);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    bridge.Analyse(false, strDub, 44100);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    const paramGetAudioFiles files = bridge.Files();
    EXPECT_NE('\0', files.m_szFile1[0]);
    EXPECT_EQ('\0', files.m_szFile2[0]);
    EXPECT_EQ(0x5A5A5A5A5A5A5A5ALL, files.m_nUnused);
}

TEST_F(HostBridgeTest, MonoDubAfterAStereoOneHandsOverOneFileAndKeepsNoSecondCopy)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 5);
    const std::string strStereo = WriteSpeech("stereo.wav", 1.0, 2, 5);
    const std::string strMono = WriteSpeech("mono.wav", 1.0, 1, 5);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    bridge.Analyse(false, strStereo, 44100);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    EXPECT_NE('\0', bridge.Files().m_szFile2[0]);
    // The second channel's copy is recorded here so the test can check it is removed once a mono
    // Dub replaces the stereo one.
    const std::string strOldCopy = bridge.Process()->GetDubCopy(1).GetFullPath();
    // Two Dub copies and two Aligned files.
    EXPECT_EQ(4u, TemporaryFileCount());

    bridge.Analyse(false, strMono, 44100);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    const paramGetAudioFiles files = bridge.Files();
    EXPECT_NE('\0', files.m_szFile1[0]);
    EXPECT_EQ('\0', files.m_szFile2[0]);
    EXPECT_FALSE(CFileName(strOldCopy).Exists());
    // Only one Dub copy and one Aligned file remain.
    EXPECT_EQ(2u, TemporaryFileCount());
}

TEST_F(HostBridgeTest, TheHostFlagMakesTheEstimateTheRealLength)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 5);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 5);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    bool bUse = true;
    // The flag travels as a bool payload of its own size.
    EXPECT_EQ(0, bridge.m_pController->NotificationReceived(kNotifyUseAlignedLength, &bUse,
                                                            sizeof(bUse)));
    EXPECT_TRUE(bridge.Process()->GetUseAlignedLength());
    // Nothing aligned yet: the real length is 0, not twice the Dub.
    EXPECT_EQ(0, bridge.Estimate().m_nEnd);
    bridge.Analyse(false, strDub, 44100);
    // Once aligned, the estimate ends at the real aligned length.
    EXPECT_EQ(bridge.Process()->GetAlignedLength(), bridge.Estimate().m_nEnd);
}

TEST_F(HostBridgeTest, LongOutputPathsAreCutTo2047Characters)
{
    // A temporary folder whose path alone is longer than a host field.
    std::filesystem::path deep = m_root / "tmp";
    // Adds 200-character folders until the path passes 2100 characters, beyond the 2047 characters
    // a host field can hold.
    while (deep.string().size() < 2100)
        deep /= std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 5);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 5);
    // The aligned file's path length is asserted below to exceed 2047, which shows the outputs
    // were made under this TMPDIR.
    setenv("TMPDIR", deep.c_str(), 1);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    bridge.Analyse(false, strDub, 44100);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    const std::string strFull = bridge.Process()->GetAlignedFile(0).GetFullPath();
    ASSERT_GT(strFull.size(), 2047u);
    const paramGetAudioFiles files = bridge.Files();
    // The field holds exactly the first 2047 characters of the full path and ends inside its size.
    EXPECT_EQ(2047u, strnlen(files.m_szFile1, sizeof(files.m_szFile1)));
    EXPECT_EQ(0, strFull.compare(0, 2047, files.m_szFile1));
}

TEST_F(HostBridgeTest, AFailedEditLeavesNoOutputAndSaysWhy)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 5);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 5);
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    bridge.Analyse(false, strDub, 44100);
    ASSERT_EQ(psEdited, bridge.View()->GetProcessState());
    // The Dub copy disappears behind the controller's back.
    std::filesystem::remove(bridge.Process()->GetDubCopy(0).GetFullPath());
    const paramRenderSelectedRegion render = bridge.Render();
    EXPECT_FALSE(render.m_bRendered);
    EXPECT_EQ(0, render.m_nStart);
    EXPECT_EQ(0, render.m_nEnd);
    // A failed edit drops back to psAligned. It clears the aligned file and the handed-over path,
    // raises one alert and leaves no temporary files.
    EXPECT_EQ(psAligned, bridge.View()->GetProcessState());
    EXPECT_TRUE(bridge.Process()->GetAlignedFile(0).Empty());
    EXPECT_EQ('\0', bridge.Files().m_szFile1[0]);
    EXPECT_EQ(1u, m_sink.m_alerts.size());
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(HostBridgeTest, AnUnterminatedPathIsReadNoFurtherThanItsField)
{
    CBridge bridge;
    paramPostAnalyze param = MakeAnalyse("", 44100, 44100);
    // The whole path field is filled with 'a' and has no terminator. The alert title contains a
    // run of 2048 but not 2049, so reading stopped at the field's end.
    std::memset(param.m_szFilePath, 'a', sizeof(param.m_szFilePath));
    EXPECT_EQ(
        0, bridge.m_pController->NotificationReceived(kNotifyPostAnalyze, &param, sizeof(param)));
    EXPECT_EQ(psNone, bridge.View()->GetProcessState());
    ASSERT_EQ(1u, m_sink.m_alerts.size());
    EXPECT_NE(std::string::npos, m_sink.m_alerts[0].m_strTitle.find(std::string(2048, 'a')));
    EXPECT_EQ(std::string::npos, m_sink.m_alerts[0].m_strTitle.find(std::string(2049, 'a')));
}

TEST_F(HostBridgeTest, RegionsThatAreNoSpanOfSamplesAreRefused)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 9);
    const double dNaN = std::nan("");
    struct Case {
        const char* pName;
        double dStart, dLength, dSelectionStart, dSelectionEnd;
        int nRate;
    } cases[] = {
        {"start not a number", dNaN, 44100, 0, 44100, 44100},
        {"infinite length", 0, INFINITY, 0, 44100, 44100},
        {"negative start", -441, 44100, 0, 44100, 44100},
        {"selection backwards", 0, 44100, 400, 100, 44100},
        {"beyond any session", 1e300, 44100, 0, 44100, 44100},
        {"no sample rate", 0, 44100, 0, 44100, 0},
    };
    CBridge bridge;
    bridge.Analyse(true, strGuide, 44100);
    ASSERT_EQ(psGuide, bridge.View()->GetProcessState());
    // Each case spoils one region value of an otherwise valid Guide notification. With a Guide
    // already loaded, each must leave psGuide and raise exactly one alert; across all cases no
    // temporary file may be created.
    for (const Case& c : cases) {
        m_sink.m_alerts.clear();
        paramPostAnalyze param = MakeAnalyse(strGuide, 44100, c.nRate);
        param.m_Region.m_dStart = c.dStart;
        param.m_Region.m_dLength = c.dLength;
        param.m_Region.m_dSelectionStart = c.dSelectionStart;
        param.m_Region.m_dSelectionEnd = c.dSelectionEnd;
        bridge.View()->SetAnalyseMode(nullptr, false);
        EXPECT_EQ(0, bridge.m_pController->NotificationReceived(kNotifyPostAnalyze, &param,
                                                                sizeof(param)));
        // Nothing analysed, nothing rendered, the Guide still there, and the user told.
        EXPECT_EQ(psGuide, bridge.View()->GetProcessState()) << c.pName;
        ASSERT_EQ(1u, m_sink.m_alerts.size()) << c.pName;
        EXPECT_EQ("No audio is selected.", m_sink.m_alerts[0].m_strText) << c.pName;
    }
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(HostBridgeTest, ChangeCounterMovesWhenTheOutputChanges)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 5);
    CBridge bridge;
    const int64_t nStart = bridge.ChangeCount();
    // A new bridge's counter starts at 0 and rises after the Guide analysis.
    EXPECT_EQ(0, nStart);
    bridge.Analyse(true, strGuide, 44100);
    EXPECT_GT(bridge.ChangeCount(), nStart);
}

using HostBridgeDeathTest = CControllerTest;

TEST_F(HostBridgeDeathTest, APayloadOfTheWrongSizeIsAProgrammingError)
{
    struct Case {
        uint32_t nIdentifier;
        uint32_t nSize;
        const char* pCondition;
    };
    // Each size differs from the structure the handler expects, and the death message must quote
    // the failed size check. The 8192-byte buffer exceeds every size tried, so only the size check
    // decides the outcome.
    const Case cases[] = {
        {kNotifyPostAnalyze, 2092, "iNotificationDataSize == sizeof\\(paramPostAnalyze\\)"},
        {kNotifyEstimatedOutput, 16,
         "iNotificationDataSize == sizeof\\(paramGetEstimatedOutput\\)"},
        {kNotifyRenderSelected, 24,
         "iNotificationDataSize == sizeof\\(paramRenderSelectedRegion\\)"},
        {kNotifyGetAudioFiles, 4096, "iNotificationDataSize == sizeof\\(paramGetAudioFiles\\)"},
        {kNotifyChangeCount, 4, "iNotificationDataSize == sizeof\\(int64_t\\)"},
    };
    for (const Case& c : cases) {
        // The bridge is built inside the death block, so each case starts from a fresh one.
        EXPECT_DEATH(
            {
                CBridge bridge;
                std::vector<unsigned char> payload(8192, 0);
                bridge.m_pController->NotificationReceived(c.nIdentifier, payload.data(), c.nSize);
            },
            c.pCondition);
    }
}

// ---------------------------------------------------------------------------------------

using HostSessionTest = CControllerTest;

TEST_F(HostSessionTest, GuideThenDubEditsOnceAndReadsTheResult)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 9);
    const std::string strDub = WriteSpeech("dub.wav", 1.5, 1, 9);
    CHostSession session;
    ASSERT_EQ(0, session.Analyse(true, strGuide));
    ASSERT_EQ(0, session.Analyse(false, strDub));
    HostRenderResult result;
    ASSERT_EQ(0, session.Render(&result));
    EXPECT_TRUE(result.m_bRendered);
    EXPECT_EQ(0, result.m_nStart);
    // The session reports the render from 0 to the aligned length.
    EXPECT_EQ(session.GetProcess()->GetAlignedLength(), result.m_nEnd);
    EXPECT_EQ(1, session.GetProcess()->GetEditCount());
    // Asking again still does not edit.
    ASSERT_EQ(0, session.Render(&result));
    EXPECT_EQ(1, session.GetProcess()->GetEditCount());
    EXPECT_EQ(1u, session.GetAudioFiles().size());
}

TEST_F(HostSessionTest, DubThenGuideRendersOnRequestOnce)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 9);
    const std::string strDub = WriteSpeech("dub.wav", 1.5, 2, 9);
    CHostSession session;
    ASSERT_EQ(0, session.Analyse(false, strDub));
    ASSERT_EQ(0, session.Analyse(true, strGuide));
    // A Dub before the Guide does not edit until Render is called. The stereo Dub then yields two
    // files.
    EXPECT_EQ(0, session.GetProcess()->GetEditCount());
    HostRenderResult result;
    ASSERT_EQ(0, session.Render(&result));
    EXPECT_TRUE(result.m_bRendered);
    EXPECT_EQ(1, session.GetProcess()->GetEditCount());
    EXPECT_EQ(2u, session.GetAudioFiles().size());
    EXPECT_TRUE(m_sink.m_alerts.empty());
}

TEST_F(HostSessionTest, FailuresCarryTheirStatus)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 9);
    const std::string strShort = WriteSpeech("short.wav", 0.1, 1, 9);
    const std::string strEmpty = WriteWave("empty.wav", 44100, {std::vector<int>()});
    CHostSession session;
    // A missing file gives kStatusFileOpen; an empty wave gives kStatusNothingToAlign with the
    // length message. Each adds one alert.
    EXPECT_EQ(kStatusFileOpen, session.Analyse(true, (m_root / "in" / "none.wav").string()));
    ASSERT_EQ(1u, m_sink.m_alerts.size());
    EXPECT_EQ(kStatusNothingToAlign, session.Analyse(true, strEmpty));
    ASSERT_EQ(2u, m_sink.m_alerts.size());
    EXPECT_EQ("The selected Guide signal must be longer than 0.25 seconds.",
              m_sink.m_alerts[1].m_strText);
    m_sink.m_alerts.clear();
    ASSERT_EQ(0, session.Analyse(true, strGuide));
    ASSERT_EQ(0, session.Analyse(false, strShort));
    HostRenderResult result;
    // The 0.1 s Dub analyses without error, but rendering refuses it: there is no edit and one
    // alert.
    EXPECT_EQ(kStatusNothingToAlign, session.Render(&result));
    EXPECT_FALSE(result.m_bRendered);
    EXPECT_EQ(0, session.GetProcess()->GetEditCount());
    EXPECT_EQ(1u, m_sink.m_alerts.size());
}

TEST_F(HostSessionTest, SavedPathReadsBackEntryForEntry)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 9);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 9);
    CHostSession session;
    ASSERT_EQ(0, session.Analyse(true, strGuide));
    ASSERT_EQ(0, session.Analyse(false, strDub));
    const std::string strPath = (m_root / "path.bin").string();
    ASSERT_EQ(0, session.SavePath(strPath));
    const CPathFile* pPath = session.GetProcess()->GetPathFile();
    CPathFile saved(1);
    const CFileName name(strPath);
    ASSERT_EQ(0, saved.OpenRead(&name));
    ASSERT_EQ(pPath->GetEntries(), saved.GetEntries());
    ASSERT_GT(saved.GetEntries(), 2);
    std::vector<int> a(saved.GetEntries()), b(saved.GetEntries());
    pPath->Read(0, pPath->GetEntries(), a.data());
    saved.Read(0, saved.GetEntries(), b.data());
    EXPECT_EQ(a, b);
    // The path ends with the -1 terminator.
    EXPECT_EQ(-1, b.back());
    // The saved size is 4 bytes plus 4 per entry, so 100 entries would give 404 bytes.
    EXPECT_EQ(static_cast<uint64_t>(4 + 4 * b.size()), name.GetSize());
}
