#include "process/Mirrin_Process.h"

#include "audiofile/SampleScale.h"
#include "foundation/DebugLog.h"
#include "platform/Progress.h"
#include "platform/UpdateContext.h"
#include "platform/UsrError.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "align/Align.h"
#include "align/orvo/OrvoWaypoints.h"
#include "timemod/TMAudio.h"
#include "timemod/TimeModSetup.h"

namespace {

// The temporary copies and outputs are 24-bit mono WAVE files.
const int kCopyBytesPerSample = 3;

// Keeps the first non-zero status.
inline void KeepFirst(int* pStatus, int nNext)
{
    if (*pStatus == 0)
        *pStatus = nNext;
}

// Replaces the file a name holds by a new temporary file.
int NewTemporaryName(CFileName* pName)
{
    CMirrinProcess::ClearAndDelete(pName);
    *pName = CFileName::MakeTemporaryFileName(nullptr);
    return pName->Empty() ? kStatusSystemError : 0;
}

// A failed analysis leaves the signal out of the state; without an alert naming the
// file the user would only see that nothing happened.
void ReportAnalysisError(const CFileName* pSource, int nStatus)
{
    if (nStatus != 0)
        ReportStatusError(pSource->GetFullPath(), nStatus);
}

// Samples to frames and back is not exact in floating point: 44100 samples can come back
// as 44099.99999999999, which every caller truncates to one sample less. A value that
// close to a whole sample is that sample.
double SnapToSample(double dValue)
{
    const double dNearest = std::round(dValue);
    return std::fabs(dValue - dNearest) < 1e-6 ? dNearest : dValue;
}

} // namespace

// ---------------------------------------------------------------------------------------

CGuideSignal::CGuideSignal() : CFilterFile(kFilterFileCapacity), m_dStartShift(0.0)
{}

CGuideSignal::~CGuideSignal()
{
    Delete();
}

// ---------------------------------------------------------------------------------------

CMirrinProcess::CMirrinProcess()
    : m_pMainView(nullptr), m_pGuide(new CGuideSignal()), m_DubFilter(kFilterFileCapacity),
      m_PathFile(kPathFileCapacity), m_nSampleRate(1), m_dDubStartShift(0.0), m_bDubChanged(true),
      m_bGuideChanged(true), m_dTraceStart(0.0), m_FilterParams(), m_nFramesWritten(0),
      m_dNormaliseScale(1.0), m_nAlignedLength(0), m_nChangeCount(0), m_bUseAlignedLength(false),
      m_nLastAnalysisStatus(0), m_nLastRenderStatus(0), m_nEditCount(0)
{}

CMirrinProcess::~CMirrinProcess()
{
    m_pFrameVector.reset();
    m_DubFilter.Delete();
    m_PathFile.Delete();
    for (int i = 0; i < 2; ++i) {
        ClearAndDelete(&m_DubFile[i]);
        ClearAndDelete(&m_AlignedFile[i]);
    }
    m_pGuide.reset();
}

ProcessState CMirrinProcess::GetState() const
{
    return m_pMainView ? m_pMainView->GetProcessState() : psNone;
}

void CMirrinProcess::SetState(CUpdateContext* pContext, ProcessState nState)
{
    if (m_pMainView)
        m_pMainView->SetProcessState(pContext, this, nState);
}

bool CMirrinProcess::GuideHoldsFrames() const
{
    return m_pGuide->GetFrameCount() > 0;
}

bool CMirrinProcess::DubHoldsFrames() const
{
    return m_DubFilter.GetFrameCount() > 0;
}

// ---------------------------------------------------------------------------------------
// Analysis

namespace {

// A host region must describe a real span on the timeline. Values that are not numbers,
// negative or beyond any session would turn into nonsense timeline positions (a NaN start
// reported back as the most negative sample) and into reads outside the Dub copies.
bool IsUsableHostRegion(const MAudioRegion& region)
{
    const double kLimit = 1e15;
    const double values[] = {region.m_dStart, region.m_dLength, region.m_dSelectionStart,
                             region.m_dSelectionEnd};
    for (double d : values) {
        if (!std::isfinite(d) || d < 0.0 || d > kLimit)
            return false;
    }
    return region.m_dSelectionEnd >= region.m_dSelectionStart;
}

} // namespace

int CMirrinProcess::FilterAudioFile(CUpdateContext* pContext, CProcessView* pView, int nSampleRate,
                                    const CFileName* pSource, const MAudioRegion* pRegion)
{
    if (!IsUsableHostRegion(*pRegion) || nSampleRate <= 0) {
        m_nLastAnalysisStatus = kStatusNoAudioSelected;
        pView->ReportStatusError(kStatusNoAudioSelected);
        return kStatusNoAudioSelected;
    }
    m_nSampleRate = nSampleRate;
    pView->SetHelpTip(pContext, "HelpTipEmpty");

    int nStatus;
    if (pView->GetAnalyseMode()) {
        nStatus = FilterFileData(pView, pContext, m_pGuide.get(), &m_pGuide->m_AudioRegion,
                                 &m_pGuide->m_FilterRegion, nullptr, nullptr, pSource, pRegion);
        m_nLastAnalysisStatus = nStatus;
        ReportAnalysisError(pSource, nStatus);
        if (nStatus != 0)
            DropFailedAnalysis(pContext, pView, m_pGuide.get());
        ProcessState nState;
        if (nStatus == 0)
            nState = DubHoldsFrames() ? psFiltered : psGuide;
        else
            nState = DubHoldsFrames() ? psDub : psNone;
        pView->SetProcessState(pContext, this, nState);
        return nStatus;
    }

    nStatus = FilterFileData(pView, pContext, &m_DubFilter, &m_DubAudioRegion, &m_DubFilterRegion,
                             &m_DubFile[0], &m_DubFile[1], pSource, pRegion);
    m_nLastAnalysisStatus = nStatus;
    ReportAnalysisError(pSource, nStatus);
    if (nStatus != 0) {
        DropFailedAnalysis(pContext, pView, &m_DubFilter);
        pView->SetProcessState(pContext, this, GuideHoldsFrames() ? psGuide : psNone);
        return nStatus;
    }
    pView->SetProcessState(pContext, this, GuideHoldsFrames() ? psFiltered : psDub);
    // The host expects the Aligned audio as soon as the Dub is known; the render shows
    // its own errors.
    MakeAligned(pContext, true);
    return nStatus;
}

void CMirrinProcess::DropFailedAnalysis(CUpdateContext* pContext, CProcessView* pView,
                                        CFilterFile* pOut)
{
    // Frames of an analysis that failed half-way would count as an analysed signal the
    // next time the other signal is analysed, and be aligned without a word.
    pOut->Delete();
    pView->SetFilterPlot(pContext, this, 1, true, false);
}

int CMirrinProcess::FilterFileData(CProcessView* pView, CUpdateContext* pContext, CFilterFile* pOut,
                                   MAudioRegion* pAudioRegion, MAudioRegion* pFilterRegion,
                                   CFileName* pCopy1, CFileName* pCopy2, const CFileName* pSource,
                                   const MAudioRegion* pRegion)
{
    m_nFramesWritten = 0;
    DefaultFilterParameters(&m_FilterParams.m_Metric);
    m_FilterParams.m_Metric.nSampleRate = m_nSampleRate;
    const int nBands = m_FilterParams.m_Metric.nBandCount;

    // The filter file lives in memory only.
    pOut->Delete();
    int nStatus =
        pOut->OpenReadWrite(nullptr, nBands, GetNormaliseddBRange(), GetNormaliseddBRange());
    if (nStatus == 0)
        nStatus = CheckFilterParameters(&m_FilterParams.m_Metric);

    fad_data_block state;
    if (nStatus == 0) {
        GetStageRates(m_nSampleRate, nBands, m_FilterParams.m_nStageRates);
        m_FilterParams.m_nFrameLength = GetFrameLength(m_nSampleRate);
        nStatus = AllocFilterMemory(nBands, m_FilterParams.m_Metric.nFilterOrder, &state);
    }

    bool bSetUp = false;
    std::unique_ptr<CAudioFile> pSourceFile;
    if (nStatus == 0) {
        m_pFrameVector.reset(new int2Vector(0, state.nBands));
        if (!m_pFrameVector->Lock())
            nStatus = kStatusNoMemory;
        m_dNormaliseScale = GetNormaliseScale(24);
        if (nStatus == 0) {
            const metric_parameter_block& metric = m_FilterParams.m_Metric;
            nStatus = SetupFilter(
                nBands, metric.nFilterOrder, metric.nLowEdge, metric.nHighEdge, metric.nEnvelopeHz,
                m_FilterParams.m_nStageRates, state.pLowPassNum.get(), state.pHighPassNum.get(),
                state.pRecursion.get(), state.pEnvelopeCoeff.get(), state.pLevelOffset.get());
        }
        if (nStatus == 0) {
            pSourceFile = CAudioFile::CreateFromFile(*pSource, nullptr, false);
            if (!pSourceFile)
                nStatus = kStatusFileOpen;
        }
        bSetUp = true;
    }

    // The source file holds the selected audio only: its first sample sits at the
    // selection start on the host's timeline.
    pAudioRegion->m_dStart = pRegion->m_dStart + pRegion->m_dSelectionStart;
    pAudioRegion->m_dLength = pRegion->m_dLength;
    pAudioRegion->m_dSelectionStart = 0.0;
    pAudioRegion->m_dSelectionEnd = pRegion->m_dLength;
    pAudioRegion->m_dFifth = 0.0;

    std::unique_ptr<CAudioFile> pCopyFile1;
    std::unique_ptr<CAudioFile> pCopyFile2;
    if (pCopy1) {
        const int nNameStatus = NewTemporaryName(pCopy1);
        if (nStatus == 0)
            nStatus = nNameStatus;
        if (nStatus == 0) {
            pCopyFile1 = pSourceFile->CreateSimilar();
            nStatus = pCopyFile1->OpenWrite(*pCopy1, kCopyBytesPerSample, m_nSampleRate, 1, false);
        }
    }
    if (pCopy2) {
        ClearAndDelete(pCopy2);
        if (nStatus == 0 && pSourceFile && pSourceFile->GetNumberOfChannels() >= 2) {
            nStatus = NewTemporaryName(pCopy2);
            if (nStatus == 0) {
                pCopyFile2 = pSourceFile->CreateSimilar();
                nStatus =
                    pCopyFile2->OpenWrite(*pCopy2, kCopyBytesPerSample, m_nSampleRate, 1, false);
            }
        }
    }

    if (nStatus == 0)
        nStatus =
            AnalyseFrames(pOut, pSourceFile.get(), pCopyFile1.get(), pCopyFile2.get(), &state);

    // A copy whose header cannot be finished is as bad as a failed write.
    if (pCopyFile1 && pCopyFile1->IsOpen())
        KeepFirst(&nStatus, pCopyFile1->Close(false));
    if (pCopyFile2 && pCopyFile2->IsOpen())
        KeepFirst(&nStatus, pCopyFile2->Close(false));
    // A failed analysis drops its frames, so copies of it can never be edited: they go at
    // once instead of waiting in the temporary folder for the window to close.
    if (nStatus != 0) {
        ClearAndDelete(pCopy1);
        ClearAndDelete(pCopy2);
    }
    if (m_pFrameVector) {
        if (m_pFrameVector->IsLocked())
            m_pFrameVector->Unlock();
        m_pFrameVector.reset();
    }

    if (bSetUp) {
        AudioStartToFilterStart(m_nSampleRate, pAudioRegion, pOut, pFilterRegion);
        if (pView)
            pView->SetFilterPlot(pContext, this, 1, true, true);
    }
    FreeFilterMemory(&state);
    return nStatus;
}

int CMirrinProcess::AnalyseFrames(CFilterFile* pOut, const CAudioFile* pSource, CAudioFile* pCopy1,
                                  CAudioFile* pCopy2, fad_data_block* pState)
{
    const int nFrame = m_FilterParams.m_nFrameLength;
    std::vector<int> buffer1(nFrame, 0);
    std::vector<int> buffer2(pCopy2 ? nFrame : 0, 0);

    // The copies are 24-bit files, and the editing reads them back as such: samples of a
    // 16-bit (or 8 or 32-bit) source must be moved to the 24-bit scale, or the Aligned
    // audio would come out 48 dB quieter (or wrapped). The analysis itself keeps the
    // source's own scale. Integers from 8 and 16-bit containers are on the container's
    // scale even when the format declares fewer significant bits (12 in 16, say).
    const int nSourceBits = GetReadScaleBits(*pSource);
    const int nCopyBits = 8 * kCopyBytesPerSample;

    int nStatus = 0;
    long nPosition = 0;
    long nWritePosition = 0;
    while (nStatus == 0 && nPosition < pSource->GetSamples()) {
        const int nWanted =
            static_cast<int>(std::min<long>(nFrame, pSource->GetSamples() - nPosition));

        // A read that fails is a damaged source: analysing silence in its place would
        // align the wrong audio without a word.
        int nRead = 0;
        nStatus = pSource->Read(0, nPosition, nWanted, buffer1.data(), &nRead, false);
        if (nStatus != 0)
            break;
        nRead = std::min(std::max(nRead, 0), nWanted);
        std::fill(buffer1.begin() + nRead, buffer1.end(), 0);
        if (pCopy2) {
            int nRead2 = 0;
            nStatus = pSource->Read(1, nPosition, nWanted, buffer2.data(), &nRead2, false);
            if (nStatus != 0)
                break;
            nRead2 = std::min(std::max(nRead2, 0), nWanted);
            std::fill(buffer2.begin() + nRead2, buffer2.end(), 0);
        }

        nStatus =
            FrameFilter(buffer1.data(), nFrame, m_pFrameVector.get(), pState, m_dNormaliseScale);
        if (nStatus == 0)
            nStatus =
                pOut->WriteFrames(static_cast<int>(m_nFramesWritten), 1, m_pFrameVector.get());
        if (nStatus != 0)
            break;
        ++m_nFramesWritten;

        // Float sources can go past full scale: held at the copies' limits, not wrapped.
        RescaleSamples(buffer1.data(), nFrame, nSourceBits, nCopyBits);
        if (pCopy2)
            RescaleSamples(buffer2.data(), nFrame, nSourceBits, nCopyBits);

        int nWritten = 0;
        if (pCopy1) {
            nStatus = pCopy1->Write(0, nWritePosition, nFrame, buffer1.data(), &nWritten);
            if (nStatus != 0)
                break;
        }
        // The second copy is edited beside the first; a short one would misalign them.
        if (pCopy2) {
            nStatus = pCopy2->Write(0, nWritePosition, nFrame, buffer2.data(), &nWritten);
            if (nStatus != 0)
                break;
        }
        nWritePosition += nWritten;
        nPosition += nFrame;
    }
    return nStatus;
}

// ---------------------------------------------------------------------------------------
// Region mapping

void CMirrinProcess::AudioStartToFilterStart(int nSampleRate, const MAudioRegion* pAudio,
                                             const CFilterFile* pFile, MAudioRegion* pFilter) const
{
    const double dRate = static_cast<double>(nSampleRate);
    const double dFrameRate = static_cast<double>(pFile->GetFrameRate());
    pFilter->m_dLength = static_cast<double>(pFile->GetFrameCount());
    pFilter->m_dStart = std::max(0.0, pAudio->m_dStart / dRate * dFrameRate);
    pFilter->m_dSelectionStart = pAudio->m_dSelectionStart / dRate * dFrameRate;
    pFilter->m_dSelectionEnd = pAudio->m_dSelectionEnd / dRate * dFrameRate;
}

void CMirrinProcess::FilterToAudio(const MAudioRegion* pFilter, const CFilterFile* pFile,
                                   double dShift, MAudioRegion* pAudio) const
{
    const double dRate = static_cast<double>(m_nSampleRate);
    const double dFrameRate = static_cast<double>(pFile->GetFrameRate());
    pAudio->m_dStart = SnapToSample(pAudio->m_dStart + dRate * dShift / dFrameRate);
    pAudio->m_dSelectionStart = SnapToSample(
        dRate / dFrameRate * (pFilter->m_dStart + pFilter->m_dSelectionStart) - pAudio->m_dStart);
    pAudio->m_dSelectionEnd = SnapToSample(
        dRate / dFrameRate * (pFilter->m_dStart + pFilter->m_dSelectionEnd) - pAudio->m_dStart);
}

void CMirrinProcess::GrabFilterRegions()
{
    CProcessView* pView = m_pMainView;
    if (!pView)
        return;
    if (GuideHoldsFrames()) {
        const double dOldStart = m_pGuide->m_FilterRegion.m_dStart;
        pView->GetTraceRegion(true, &m_pGuide->m_FilterRegion);
        m_pGuide->m_dStartShift = m_pGuide->m_FilterRegion.m_dStart - dOldStart;
    }
    if (DubHoldsFrames()) {
        const double dOldStart = m_DubFilterRegion.m_dStart;
        pView->GetTraceRegion(false, &m_DubFilterRegion);
        m_dDubStartShift = m_DubFilterRegion.m_dStart - dOldStart;
    }
    m_dTraceStart = pView->GetTraceStart();
}

void CMirrinProcess::SelectedFilterToAudio()
{
    if (GuideHoldsFrames()) {
        FilterToAudio(&m_pGuide->m_FilterRegion, m_pGuide.get(), m_pGuide->m_dStartShift,
                      &m_pGuide->m_AudioRegion);
        m_pGuide->m_dStartShift = 0.0;
    }
    if (DubHoldsFrames()) {
        FilterToAudio(&m_DubFilterRegion, &m_DubFilter, m_dDubStartShift, &m_DubAudioRegion);
        m_dDubStartShift = 0.0;
    }
}

void CMirrinProcess::GetAlignerFrameRanges(const MAudioRegion& guideFilter,
                                           const MAudioRegion& dubFilter, int* pGuideLead,
                                           int* pGuideEnd, int* pDubLead, int* pDubEnd)
{
    if (guideFilter.m_dStart > dubFilter.m_dStart) {
        *pGuideLead = static_cast<int>(std::floor(guideFilter.m_dStart - dubFilter.m_dStart));
        *pDubLead = 0;
    } else {
        *pDubLead = static_cast<int>(std::floor(dubFilter.m_dStart - guideFilter.m_dStart));
        *pGuideLead = 0;
    }
    *pGuideEnd = static_cast<int>(static_cast<long>(*pGuideLead + guideFilter.m_dSelectionEnd -
                                                    guideFilter.m_dSelectionStart));
    *pDubEnd = static_cast<int>(
        static_cast<long>(*pDubLead + dubFilter.m_dSelectionEnd - dubFilter.m_dSelectionStart));
}

// ---------------------------------------------------------------------------------------
// Estimates

long CMirrinProcess::GetEstimatedLength()
{
    GrabFilterRegions();
    SelectedFilterToAudio();
    if (m_bUseAlignedLength || GetState() == psEdited)
        return m_nAlignedLength;
    if (m_pGuide->m_AudioRegion.m_dLength == -1.0 || m_DubAudioRegion.m_dLength == -1.0)
        return 0;
    // A selection dragged inside out selects nothing; the host must not get an end before
    // the start.
    const long nSelected =
        static_cast<long>(m_DubAudioRegion.m_dSelectionEnd - m_DubAudioRegion.m_dSelectionStart);
    return nSelected > 0 ? static_cast<long>(2.0 * nSelected) : 0;
}

long CMirrinProcess::GetAlignedStartTime() const
{
    return static_cast<long>(m_pGuide->m_AudioRegion.m_dStart +
                             m_pGuide->m_AudioRegion.m_dSelectionStart);
}

// ---------------------------------------------------------------------------------------
// Alignment

int CMirrinProcess::AlignPath(CUpdateContext* pContext)
{
    switch (GetState()) {
    case psNone:
        if (m_pMainView)
            m_pMainView->ReportStatusError(kStatusGuideNotLoaded);
        return kStatusNotAnalysed;
    case psGuide:
        if (m_pMainView)
            m_pMainView->ReportStatusError(kStatusDubNotLoaded);
        return kStatusNotAnalysed;
    case psDub:
        return kStatusNotAnalysed;
    default:
        break;
    }

    AppProgress.Update();
    AppProgress.SetTitle("Analyzing Audio");
    AppProgress.Start(true, true, false);

    int nStatus = 0;
    bool bBothHeld = false;
    bool bRangesPassed = false;
    if (!AppProgress.IsCancel(-1)) {
        GrabFilterRegions();
        SelectedFilterToAudio();
        m_pMainView->DetachAligned(pContext);
        if (!GuideHoldsFrames())
            nStatus = kStatusNothingToAlign;
    }
    if (nStatus == 0 && !AppProgress.IsCancel(-1)) {
        if (!DubHoldsFrames()) {
            nStatus = kStatusNothingToAlign;
        } else {
            bBothHeld = true;
            // The view shows what is wrong with a selection; one alert is enough.
            if (m_pMainView->CheckSelectedFilterRanges(true, &m_pGuide->m_FilterRegion) &&
                m_pMainView->CheckSelectedFilterRanges(false, &m_DubFilterRegion))
                bRangesPassed = true;
            else
                nStatus = kStatusNothingToAlign;
        }
    }

    if (nStatus == 0 && !AppProgress.IsCancel(-1)) {
        m_PathFile.Delete();
        nStatus = m_PathFile.OpenReadWrite(m_PathFileName.Empty() ? nullptr : &m_PathFileName,
                                           static_cast<short>(m_DubFilter.GetBands()));
    }
    // The lead-in warning comes with a complete path: the user is warned, and the path is
    // used, rather than thrown away as if the alignment had failed.
    int nWarning = 0;
    if (nStatus == 0 && !AppProgress.IsCancel(-1)) {
        m_PathFileName = m_PathFile.GetFileName();
        nStatus = RunAligner();
        if (nStatus == kStatusLeadInWarning && m_PathFile.GetEntries() > 0) {
            nWarning = nStatus;
            nStatus = 0;
        }
    }
    if (nStatus == 0 && !AppProgress.IsCancel(-1)) {
        m_bDubChanged = false;
        m_bGuideChanged = false;
        m_pMainView->SetFilterPlot(pContext, this, 1, true, true);
        SetState(pContext, psAligned);
    }

    AppProgress.Stop();
    if (bBothHeld && bRangesPassed)
        m_pMainView->ReportStatusError(nStatus != 0 ? nStatus : nWarning);
    return nStatus;
}

int CMirrinProcess::RunAligner()
{
    CGuideSignal& guide = *m_pGuide;
    const MAudioRegion& gf = guide.m_FilterRegion;
    const MAudioRegion& df = m_DubFilterRegion;
    int nGuideLead, nGuideEnd, nDubLead, nDubEnd;
    GetAlignerFrameRanges(gf, df, &nGuideLead, &nGuideEnd, &nDubLead, &nDubEnd);

    guide.SetAccessMask(static_cast<int>(gf.m_dSelectionStart),
                        static_cast<int>(gf.m_dSelectionEnd));
    m_DubFilter.SetAccessMask(static_cast<int>(df.m_dSelectionStart),
                              static_cast<int>(df.m_dSelectionEnd));
    COrvoWaypoints waypoints;
    InitAlign(&guide, &m_DubFilter, nullptr, nullptr, nullptr, &m_PathFile, nullptr, nullptr,
              &waypoints, nullptr, nullptr);
    const int nStatus = Align(m_pMainView->GetPreset(), static_cast<unsigned>(m_nSampleRate),
                              nGuideLead, nGuideEnd, nDubLead, nDubEnd);
    guide.SetAccessMask(0, -1);
    m_DubFilter.SetAccessMask(0, -1);
    return nStatus;
}

// ---------------------------------------------------------------------------------------
// Editing

int CMirrinProcess::MakeAligned(CUpdateContext* pContext, bool bShowProgress)
{
    DebugLog("MakeAligned Entry");
    ClearEdited(pContext);

    int nStatus = 0;
    bool bAligned = GetState() >= psAligned;
    if (!bAligned) {
        nStatus = AlignPath(pContext);
        // A cancel between the alignment steps leaves no path: editing along a stale or
        // empty path would hand the host audio that was never aligned.
        bAligned = nStatus == 0 && GetState() >= psAligned;
        if (nStatus == 0 && !bAligned)
            nStatus = kStatusCancelled;
    }

    int nEditStatus = 0;
    if (bAligned) {
        nEditStatus = NewTemporaryName(&m_AlignedFile[0]);
        if (nEditStatus == 0 && !m_DubFile[1].Empty())
            nEditStatus = NewTemporaryName(&m_AlignedFile[1]);
    }

    AppProgress.Update();
    AppProgress.Start(bShowProgress, bShowProgress, false);
    AppProgress.SetTitle("Editing Audio");
    if (bAligned && nEditStatus == 0) {
        ++m_nEditCount;
        nEditStatus = RunEditor();
    }
    AppProgress.Stop();

    if (bAligned && nEditStatus == 0) {
        std::unique_ptr<CAudioFile> pAligned =
            CAudioFile::CreateFromFile(m_AlignedFile[0], nullptr, false);
        if (pAligned)
            m_nAlignedLength = pAligned->GetSamples();
        else
            nEditStatus = kStatusFileOpen;
    }
    KeepFirst(&nStatus, nEditStatus);
    if (nStatus == 0) {
        SetState(pContext, psEdited);
    } else {
        m_nAlignedLength = 0;
        ClearAndDelete(&m_AlignedFile[0]);
        ClearAndDelete(&m_AlignedFile[1]);
        // The alignment reports its own failures; an editing failure is shown here, or
        // the host would see no output and no reason.
        if (nEditStatus != 0 && m_pMainView)
            m_pMainView->ReportStatusError(nEditStatus);
    }

    ++m_nChangeCount;
    m_nLastRenderStatus = nStatus;
    DebugLog("MakeAligned Exit");
    return nStatus;
}

int CMirrinProcess::RunEditor()
{
    CTMAudio tm(true);
    tm.AddInputFileName(&m_DubFile[0]);
    tm.AddOutputFileName(&m_AlignedFile[0]);
    if (!m_DubFile[1].Empty()) {
        tm.AddInputFileName(&m_DubFile[1]);
        tm.AddOutputFileName(&m_AlignedFile[1]);
    }
    return TimeModEntry(&tm, &m_DubAudioRegion, -1.0f, &m_PathFile);
}

// ---------------------------------------------------------------------------------------
// Clearing

void CMirrinProcess::ClearEdited(CUpdateContext* pContext)
{
    ++m_nChangeCount;
    m_nAlignedLength = 0;
    ClearAndDelete(&m_AlignedFile[0]);
    ClearAndDelete(&m_AlignedFile[1]);
    if (GetState() == psEdited)
        SetState(pContext, psAligned);
}

void CMirrinProcess::ClearToFiltered()
{
    ++m_nChangeCount;
    m_PathFile.Delete();
    m_nAlignedLength = 0;
    ClearAndDelete(&m_AlignedFile[0]);
    ClearAndDelete(&m_AlignedFile[1]);
}

int CMirrinProcess::ClearAndDelete(CFileName* pName)
{
    if (pName && !pName->Empty()) {
        pName->FileDelete();
        *pName = CFileName();
    }
    return 0;
}

void CMirrinProcess::ResetProgress()
{
    AppProgress.Reset();
}
