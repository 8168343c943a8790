/*
 * Wraps the plug-in's view controller so a command-line host can analyse, align and render as a
 * workstation would. Each request goes to the controller as a notification with a parameter
 * record, and results come back in that record or through the process and view the controller
 * owns. Two flags tie the calls together. m_bRenderedByAnalysis records that the Dub analysis
 * already produced the Aligned audio, so Render reads that result instead of rendering again;
 * changing the preset or the aligner's settings clears it. m_bOverrides makes the destructor undo
 * the aligner settings.
 */
#include "host/HostSession.h"

#include "audiofile/AudioFile.h"
#include "datafiles/PathFile.h"
#include "foundation/FileIO.h"
#include "foundation/Vectors.h"
#include "platform/UsrError.h"
#include "process/Mirrin_Process.h"
#include "ui/MirrinView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Shows why a source could not be read, naming the file as the plug-in's file alerts do.
void ReportUnreadableSource(const std::string& strPath)
{
    std::string strTitle;
    std::string strText;
    FormatFileStatusAlert(strPath, kStatusFileOpen, &strTitle, &strText);
    std::string strWhy;
    const CFileName name(strPath);
    // When CanFileBeOpened succeeds, the file is there but the audio reader rejected it; otherwise
    // the alert shows the reason CanFileBeOpened wrote into strWhy.
    if (name.CanFileBeOpened(&strWhy))
        strWhy = "The file " + strPath + " is not a WAVE file that can be read.";
    DisplayMessageBox(strTitle.c_str(), strWhy.c_str());
}

bool HasGuide(ProcessState nState)
{
    // The Guide counts as present in psGuide and in every state from psFiltered upward.
    return nState == psGuide || nState >= psFiltered;
}

} // namespace

CHostSession::CHostSession() : m_bRenderedByAnalysis(false), m_bOverrides(false)
{
    CMirrinViewControllerFactory factory;
    m_pController = factory.ViewControllerFromBundle(nullptr, nullptr, nullptr);
}

CHostSession::~CHostSession()
{
    // The aligner's settings outlive the session; the next one must start from the presets.
    if (m_bOverrides)
        set_host_overrides(nullptr);
}

void CHostSession::SetAlignerOverrides(const TAS_host_overrides* pOverrides)
{
    set_host_overrides(pOverrides);
    m_bOverrides = true;
    m_bRenderedByAnalysis = false;
    CUpdateContext context(m_pController->GetView()->GetFrame());
    CMirrinView* pView = GetView();
    // Falling back to psFiltered discards any path and output made under the old settings while
    // keeping both analyses.
    if (pView->GetProcessState() > psFiltered)
        pView->SetProcessState(&context, GetProcess(), psFiltered);
}

CMirrinProcess* CHostSession::GetProcess()
{
    return m_pController->GetView()->GetProcess();
}

CMirrinView* CHostSession::GetView()
{
    return m_pController->GetView()->GetView();
}

void CHostSession::SetPreset(TASPreset nPreset)
{
    CUpdateContext context(m_pController->GetView()->GetFrame());
    GetView()->SetPreset(&context, nPreset);
    m_bRenderedByAnalysis = false;
}

int CHostSession::Analyse(bool bGuide, const std::string& strPath, int64_t nTimelineStart)
{
    int nSampleRate = 0;
    long nSamples = 0;
    {
        std::unique_ptr<CAudioFile> pFile =
            CAudioFile::CreateFromFile(CFileName(strPath), nullptr, false);
        if (!pFile) {
            ReportUnreadableSource(strPath);
            return kStatusFileOpen;
        }
        nSampleRate = pFile->GetSampleRate();
        nSamples = pFile->GetSamples();
    }
    // A workstation never offers an empty region; the plug-in would find nothing to align
    // and say nothing about why.
    if (nSamples <= 0) {
        ReportStatusError(bGuide ? kStatusGuideTooShort : kStatusDubTooShort);
        return kStatusNothingToAlign;
    }

    paramPostAnalyze param = {};
    // The path plus its terminator must fit the fixed buffer, since memcpy copies size() + 1
    // bytes; a path exactly the buffer's size is already rejected.
    if (strPath.size() >= sizeof(param.m_szFilePath)) {
        ReportUnreadableSource(strPath);
        return kStatusFileOpen;
    }
    std::memcpy(param.m_szFilePath, strPath.c_str(), strPath.size() + 1);
    // The region covers the whole file: its length and selection span every sample, and it is
    // placed at nTimelineStart on the timeline.
    param.m_Region.m_dStart = static_cast<double>(nTimelineStart);
    param.m_Region.m_dLength = static_cast<double>(nSamples);
    param.m_Region.m_dSelectionStart = 0.0;
    param.m_Region.m_dSelectionEnd = static_cast<double>(nSamples);
    param.m_Region.m_dFifth = 0.0;
    param.m_nSampleRate = nSampleRate;

    CUpdateContext context(m_pController->GetView()->GetFrame());
    GetView()->SetAnalyseMode(&context, bGuide);
    // This is read before the notification, which moves the state on; it tells whether the Guide
    // was already there when this analysis began.
    const bool bGuideBefore = HasGuide(GetView()->GetProcessState());
    m_pController->NotificationReceived(kNotifyPostAnalyze, &param, sizeof(param));

    const int nStatus = GetProcess()->GetLastAnalysisStatus();
    // A Guide analysed now makes any earlier output stale; a Dub analysed after the Guide
    // has been rendered by the plug-in already.
    m_bRenderedByAnalysis = !bGuide && nStatus == 0 && bGuideBefore;
    return nStatus;
}

int CHostSession::Render(HostRenderResult* pResult)
{
    *pResult = HostRenderResult();
    CMirrinProcess* pProcess = GetProcess();
    if (m_bRenderedByAnalysis) {
        // The analysis was taken to have rendered, but the state never reached psEdited, so the
        // last render status explains why; a status of 0 becomes kStatusNotAnalysed.
        if (GetView()->GetProcessState() < psEdited) {
            const int nStatus = pProcess->GetLastRenderStatus();
            return nStatus != 0 ? nStatus : kStatusNotAnalysed;
        }
        int64_t nStart = 0;
        int64_t nEnd = 0;
        GetEstimatedOutput(&nStart, &nEnd);
        pResult->m_bRendered = true;
        pResult->m_nStart = nStart;
        pResult->m_nEnd = nEnd;
        return 0;
    }

    paramRenderSelectedRegion param;
    std::memset(&param, 0, sizeof(param));
    m_pController->NotificationReceived(kNotifyRenderSelected, &param, sizeof(param));
    pResult->m_bRendered = param.m_bRendered;
    pResult->m_nStart = param.m_nStart;
    pResult->m_nEnd = param.m_nEnd;
    if (param.m_bRendered) {
        // A second Render now reads the result instead of editing the Dub again.
        m_bRenderedByAnalysis = true;
        return 0;
    }
    const int nStatus = pProcess->GetLastRenderStatus();
    return nStatus != 0 ? nStatus : kStatusNotAnalysed;
}

int CHostSession::AlignWithPreset(TASPreset nPreset, std::vector<int>* pPath)
{
    pPath->clear();
    CUpdateContext context(m_pController->GetView()->GetFrame());
    CMirrinView* pView = GetView();
    CMirrinProcess* pProcess = GetProcess();
    pView->SetPreset(&context, nPreset);
    m_bRenderedByAnalysis = false;
    // Below psFiltered at least one signal lacks its analysis, so no search can run.
    if (pView->GetProcessState() < psFiltered)
        return kStatusNotAnalysed;
    // Any earlier path or output belongs to another preset.
    if (pView->GetProcessState() > psFiltered)
        pView->SetProcessState(&context, pProcess, psFiltered);
    const int nStatus = pProcess->AlignPath(&context);
    if (nStatus != 0)
        return nStatus;
    return GetPath(pPath);
}

int CHostSession::GetPath(std::vector<int>* pPath)
{
    pPath->clear();
    const CPathFile* pPathFile = GetProcess()->GetPathFile();
    const int nEntries = pPathFile->GetEntries();
    if (nEntries > 0) {
        pPath->resize(static_cast<size_t>(nEntries));
        // A short read leaves an empty path rather than a partial one.
        if (pPathFile->Read(0, nEntries, pPath->data()) != nEntries) {
            pPath->clear();
            return kStatusDataReadFailed;
        }
    }
    return 0;
}

bool CHostSession::GetLevels(bool bGuide, std::vector<int>* pLevels, int* pBands)
{
    CMirrinProcess* pProcess = GetProcess();
    const CFilterFile* pFile = bGuide ? static_cast<const CFilterFile*>(pProcess->GetGuideSignal())
                                      : pProcess->GetDubFilter();
    const MAudioRegion& region =
        bGuide ? pProcess->GetGuideSignal()->m_FilterRegion : pProcess->GetDubFilterRegion();
    pLevels->clear();
    *pBands = pFile->GetBands();
    // The selection is clipped to the frames the filter file holds; an empty or inverted selection
    // returns false before any read.
    const int nFirst = std::max(0, static_cast<int>(region.m_dSelectionStart));
    const int nEnd = std::min(pFile->GetFrameCount(), static_cast<int>(region.m_dSelectionEnd));
    if (!pFile->IsOpen() || *pBands <= 0 || nEnd <= nFirst)
        return false;
    int2Vector levels(0, (nEnd - nFirst) * *pBands - 1);
    if (!levels.Lock())
        return false;
    const int nRead = pFile->ReadFrames(nFirst, nEnd - nFirst, 0, 1, &levels);
    const int* pData = levels.GetPtr();
    // Only the frames actually read are copied, so a short read shrinks the sequence, and reading
    // none gives false.
    pLevels->assign(pData, pData + static_cast<size_t>(nRead) * *pBands);
    levels.Unlock();
    return nRead > 0;
}

std::vector<std::string> CHostSession::GetAudioFiles()
{
    paramGetAudioFiles param;
    std::memset(&param, 0, sizeof(param));
    m_pController->NotificationReceived(kNotifyGetAudioFiles, &param, sizeof(param));
    std::vector<std::string> files;
    // Names the controller left empty are skipped, so a one-channel Dub yields one path.
    if (param.m_szFile1[0])
        files.push_back(param.m_szFile1);
    if (param.m_szFile2[0])
        files.push_back(param.m_szFile2);
    return files;
}

void CHostSession::GetEstimatedOutput(int64_t* pStart, int64_t* pEnd)
{
    paramGetEstimatedOutput param;
    std::memset(&param, 0, sizeof(param));
    m_pController->NotificationReceived(kNotifyEstimatedOutput, &param, sizeof(param));
    *pStart = param.m_nStart;
    *pEnd = param.m_nEnd;
}

int64_t CHostSession::GetChangeCount()
{
    int64_t nCount = 0;
    m_pController->NotificationReceived(kNotifyChangeCount, &nCount, sizeof(nCount));
    return nCount;
}

int CHostSession::SavePath(const std::string& strPath)
{
    std::vector<int> entries;
    if (const int nStatus = GetPath(&entries))
        return nStatus;
    const int nEntries = static_cast<int>(entries.size());

    CFileName name(strPath);
    // The path file is sized for at least one entry, so an empty path still opens a file.
    CPathFile file(nEntries > 0 ? nEntries : 1);
    int nStatus = file.OpenReadWrite(&name, static_cast<short>(kFilterBands));
    if (nStatus == 0 && nEntries > 0)
        nStatus = file.Write(0, nEntries, entries.data());
    const int nCloseStatus = file.Close();
    if (nStatus == 0)
        nStatus = nCloseStatus;
    // Any open, write or close failure deletes the partial file; a close failure is reported only
    // when the write succeeded.
    if (nStatus != 0)
        name.FileDelete();
    return nStatus;
}
