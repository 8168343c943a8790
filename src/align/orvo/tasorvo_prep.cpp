// tasorvo_prep.cpp - signal preparation for the alternative aligner: frame records from the filter
// buffer, running signal and noise levels from level histograms, background flags and classes.
#include "align/orvo/tasorvo.h"

#include "align/FBIndex.h"
#include "align/orvo/OrvoPitchFiles.h"
#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"
#include "foundation/Status.h"
#include "foundation/Vectors.h"
#include "platform/posix/PosixFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

using dtwcore::orvo_signal;

namespace {

// Levels are binned 0..197; Bin folds anything outside that range into the end bins, so a
// histogram of this size never overflows.
constexpr int kBins = 198;
// The sliding window spans the frames i - 999 .. i. The estimate arrays run kWindow entries past
// the last frame, so lookups up to a window ahead stay in range.
constexpr int kWindow = 1000;
constexpr int kHalfWindow = 500;
// Frames at or below this level (digital silence) stay out of the sliding histogram, so that the
// noise estimate sits on the real background.
constexpr int kFloorLevel = 1;

// Saturates rather than wraps: 40000 becomes 32767 and -40000 becomes -32768.
int16_t ToInt16(long v)
{
    return static_cast<int16_t>(
        std::min<long>(std::max<long>(v, std::numeric_limits<int16_t>::min()),
                       std::numeric_limits<int16_t>::max()));
}

int Bin(int nLevel)
{
    return std::min(std::max(nLevel, 0), kBins - 1);
}

// A negative band selects the mean level, so callers pass -1 for the mean and 0..3 for a band.
int LevelOf(const orvo_signal& s, int nBand)
{
    return nBand < 0 ? s.mean_signal : s.signal[nBand];
}

// Change points of an estimate sequence (frames + kWindow values): frames where the estimate of the
// window ending there differs by at least 4 from the one ending a window later, at a local peak of
// that difference.
void FindChangePoints(const std::vector<int>& vEstimate, int nFrames, std::vector<int>* pPoints)
{
    pPoints->clear();
    // vMeasure[i] compares the estimate of the window ending at i with the one ending kWindow
    // frames later.
    std::vector<int> vMeasure(static_cast<size_t>(nFrames));
    for (int i = 0; i < nFrames; ++i)
        vMeasure[i] = std::abs(vEstimate[i] - vEstimate[i + kWindow]);
    for (int i = 0; i < nFrames; ++i) {
        const int m = vMeasure[i];
        if (m < 4)
            continue;
        const int nPrev = i > 0 ? vMeasure[i - 1] : m;
        const int nNext = i + 1 < nFrames ? vMeasure[i + 1] : m;
        // A point needs a score of 3 or more: at least equal to both neighbours and strictly above
        // one of them. For the measures 3, 5, 5, 2, both 5s score 3 and both become points. A
        // wider flat top keeps only its edges. At the ends, the missing neighbour counts as equal.
        const int nHolds = (m >= nPrev) + (m > nPrev) + (m >= nNext) + (m > nNext);
        if (nHolds >= 3)
            pPoints->push_back(i);
    }
}

// The value stored for each frame: the estimate of a window centred on a frame chosen from the
// stretch between change points, so that a level holds steady within a stretch.
void CentreEstimates(const std::vector<int>& vEstimate, const std::vector<int>& vPoints,
                     int nFrames, int nAdd, int16_t orvo_signal::*pMean,
                     int16_t (orvo_signal::*pBands)[4], int nBand, orvo_signal* pSignal)
{
    // For frame i, a is the last change point at or before i (0 when there is none). b is the next
    // point after i, or nFrames.
    size_t nNext = 0; // first change point after the frame
    int a = 0;
    for (int i = 0; i < nFrames; ++i) {
        while (nNext < vPoints.size() && vPoints[nNext] <= i)
            a = vPoints[nNext++];
        const int b = nNext < vPoints.size() ? vPoints[nNext] : nFrames;
        int c;
        // In a stretch of at most kWindow frames, every frame takes the estimate centred on the
        // middle of the stretch, clamped to [499, max(nFrames - 500, 499)]. With nFrames 600 and
        // no points, c is 499 and the index is 999, one of the values extended past the end.
        if (b - a <= kWindow)
            c = std::min(std::max((a + b) / 2, kHalfWindow - 1),
                         std::max(nFrames - kHalfWindow, kHalfWindow - 1));
        else
            c = (i < a + kHalfWindow) ? a + kHalfWindow : i;
        // c + kWindow/2 is the window that ends half a window after c, so it is centred on c. The
        // cap keeps the index inside the nFrames + kWindow entries.
        const int nIndex = std::min(c + kHalfWindow, nFrames + kWindow - 1);
        const int16_t v = ToInt16(static_cast<long>(vEstimate[static_cast<size_t>(nIndex)]) + nAdd);
        if (nBand < 0)
            pSignal[i].*pMean = v;
        else
            (pSignal[i].*pBands)[nBand] = v;
    }
}

} // namespace

void LockTransients(orvo_signal* pDub, int nDubFrames, const CTransientFile* pTransients,
                    float fSensitivity)
{
    // Sensitivity 0 gives a threshold of 45 and 50 gives 22.5. From about 91 upward the floor of 4
    // applies.
    const float fThreshold = std::max(4.0f, (1.0f - fSensitivity / 100.0f) * 45.0f);
    const int n = std::min(nDubFrames, pTransients->GetEntries());
    for (int f = 0; f < n; ++f) {
        float fStrength = 0.0f;
        if (pTransients->Read(f, &fStrength) == 0 && fStrength >= fThreshold)
            pDub[f].locked = 1;
    }
    // A transient inside sustained sound near voice also locks two frames either side of it.
    for (int f = 2; f <= n - 3; ++f) {
        if (!pDub[f].locked)
            continue;
        bool bSustained = true;
        // Sustained means band 0 is at least 2 on every frame from f - 20 (or 0) through f.
        for (int i = std::max(0, f - 20); i <= f && bSustained; ++i)
            bSustained = pDub[i].signal[0] >= 2;
        if (!bSustained)
            continue;
        bool bVoiceNear = false;
        const int nFirst = std::max(0, f - 10);
        // Voice is sought in ten frames starting at f - 10, or at frame 0 near the start. This
        // reads sigclass, so it only finds voice once AnalyzeSignalType has set the classes.
        for (int i = nFirst; i < std::min(nFirst + 10, nDubFrames) && !bVoiceNear; ++i)
            bVoiceNear = pDub[i].sigclass >= dtwcore::ORVO_CLASS_SIGNAL;
        if (!bVoiceNear)
            continue;
        pDub[f - 2].locked = pDub[f - 1].locked = pDub[f + 1].locked = pDub[f + 2].locked = 1;
        // The loop's own increment then lands on f + 3. Frames f + 1 and f + 2, just locked here,
        // therefore never spread locks themselves.
        f += 2; // resume at f + 3
    }
}

int CopyFilteredSignal(int2Vector* pBuffer, int nChannel, int nFrames, int nBands, int nCompared,
                       orvo_signal* pSignal)
{
    // The buffer must stay locked while GetPtr's data is read; every path after a successful Lock
    // reaches Unlock.
    if (!pBuffer->Lock())
        return kStatusNoMemory;
    int nLow = 0, nHigh = -1;
    pBuffer->GetIndexLimits(&nLow, &nHigh);
    const int32_t* pData = pBuffer->GetPtr();
    // The index layout depends on the band count, so it is set up before any fb_index call.
    init_fb_index(nBands);
    const int nCopy = std::min(nBands, 4);
    // A band count of 0 or less to compare becomes 1, and more than the copied bands becomes
    // nCopy. The mean therefore never divides by zero.
    const int nMean = std::min(std::max(nCompared, 1), nCopy);
    for (int i = 0; i < nFrames; ++i) {
        orvo_signal& s = pSignal[i];
        // The reset clears lock, class, pitch and the running levels, so every earlier value is
        // discarded.
        s = orvo_signal{};
        float fSum = 0.0f;
        for (int k = 0; k < nCopy; ++k) {
            const int nIndex = fb_index(i + 1, k + 1, nChannel);
            // Indices outside the buffer's limits read as level 0 rather than touching memory.
            const int32_t v = (nIndex >= nLow && nIndex <= nHigh) ? pData[nIndex - nLow] : 0;
            s.signal[k] = ToInt16(v);
            if (k < nMean)
                fSum += s.signal[k];
        }
        // The long cast truncates: with levels 10 and 11 over two bands, the mean is 10.
        s.mean_signal = ToInt16(static_cast<long>(fSum / static_cast<float>(nMean)));
    }
    pBuffer->Unlock();
    return 0;
}

void CopyPitchSignal(const CPitchFile* pPitch, int nFrames, orvo_signal* pSignal)
{
    if (pPitch == nullptr)
        return;
    // nStep is the number of pitch entries per frame, at least 1; frame i reads entry i * nStep.
    const int nStep = std::max(pPitch->GetFrameRate() / kFramesPerSecond, 1);
    const int nCover = std::min(nFrames, pPitch->GetEntries() / nStep);
    for (int i = 0; i < nCover; ++i) {
        float fFrequency = 0.0f, fVoicing = 0.0f;
        // A failed read stops the copy. Later frames keep the pitch 0 that CopyFilteredSignal
        // left.
        if (pPitch->Read(i * nStep, &fFrequency, &fVoicing) != 0)
            break;
        pSignal[i].pitch = fVoicing > 0.4f ? fFrequency : 0.0f;
    }
}

void ProcessHistogram(const int* pHist, float fP1, float fP2, int nTotal, int* pLow, int* pHigh)
{
    *pLow = -1;
    *pHigh = -1;
    if (nTotal < 3)
        return;
    // Targets are truncated counts, at least 1. With 100 frames at 10 % and 90 %, low is the first
    // bin where the count reaches 10 and high the first later bin where it passes 90.
    const long nFirst = std::max(static_cast<long>(fP1 * nTotal / 100.0f), 1L);
    const long nSecond = std::max(static_cast<long>(fP2 * nTotal / 100.0f), 1L);
    long nCum = 0;
    // Bin 0 is never counted, so frames at level 0 never move either point.
    int b = 1;
    for (; b < kBins; ++b) {
        nCum += pHist[b];
        if (nCum >= nFirst)
            break;
    }
    if (b >= kBins)
        return;
    *pLow = b;
    // When the low bin alone already passes the second target, or no later bin exists, high stays
    // -1.
    if (nCum > nSecond || b > 196)
        return;
    for (++b; b < kBins; ++b) {
        nCum += pHist[b];
        if (nCum > nSecond) {
            *pHigh = b;
            return;
        }
    }
}

void stage2a_proc(orvo_signal* pSignal, int nFrames, int nBand, const CPitchFile* pPitch)
{
    if (nFrames < 1)
        return;
    // Whole-signal points at 10 % and 90 %; a very wide spread means near-silent frames dominate
    // the low end, so the lowest bins are dropped and the points taken again.
    int vHist[kBins] = {};
    for (int i = 0; i < nFrames; ++i)
        ++vHist[Bin(LevelOf(pSignal[i], nBand))];
    int nTotal = nFrames;
    int nLow = -1, nHigh = -1;
    ProcessHistogram(vHist, 10.0f, 90.0f, nTotal, &nLow, &nHigh);
    // With low at 5 and high at 80 (spread 75), bins 0..6 are removed from both the histogram and
    // the total before the points are taken again.
    if (nLow >= 0 && nHigh >= 0 && nHigh - nLow >= 71) {
        for (int b = 0; b <= 6; ++b) {
            nTotal -= vHist[b];
            vHist[b] = 0;
        }
        ProcessHistogram(vHist, 10.0f, 90.0f, nTotal, &nLow, &nHigh);
    }

    // Pitched frames: when enough frames are clearly voiced, their quiet end bounds the noise from
    // above.
    int nPitched = -1;
    if (pPitch != nullptr) {
        const int nStep = std::max(pPitch->GetFrameRate() / kFramesPerSecond, 1);
        const int nCover = std::min(nFrames, pPitch->GetEntries() / nStep);
        int vPitchHist[kBins] = {};
        int nRead = 0, nVoiced = 0;
        for (int i = 0; i < nCover; ++i) {
            float fFrequency = 0.0f, fVoicing = 0.0f;
            if (pPitch->Read(i * nStep, &fFrequency, &fVoicing) != 0)
                break;
            ++nRead;
            if (fVoicing > 0.9f) {
                ++nVoiced;
                ++vPitchHist[Bin(LevelOf(pSignal[i], nBand))];
            }
        }
        // The pitched bound is used only when strongly voiced frames (voicing above 0.9) make up
        // more than 5 % of the frames read. It takes their 3 % point.
        if (nVoiced * 20 > nRead) {
            int nUnused = -1;
            ProcessHistogram(vPitchHist, 3.0f, 10.0f, nVoiced, &nPitched, &nUnused);
        }
    }

    // Running estimates from a sliding window of kWindow frames, extended past the end.
    std::vector<int> vNoise(static_cast<size_t>(nFrames + kWindow));
    std::vector<int> vSignal(static_cast<size_t>(nFrames + kWindow));
    int vWindow[kBins] = {};
    int nInWindow = 0;
    for (int i = 0; i < nFrames; ++i) {
        const int nLevel = LevelOf(pSignal[i], nBand);
        // Only frames above level 1 enter the window. An all-silent window has a count below 3, so
        // it yields -1 and falls back to the whole-signal points.
        if (nLevel > kFloorLevel) {
            ++vWindow[Bin(nLevel)];
            ++nInWindow;
        }
        if (i >= kWindow) {
            const int nOld = LevelOf(pSignal[i - kWindow], nBand);
            if (nOld > kFloorLevel) {
                --vWindow[Bin(nOld)];
                --nInWindow;
            }
        }
        int nWinLow = -1, nWinHigh = -1;
        ProcessHistogram(vWindow, 10.0f, 90.0f, nInWindow, &nWinLow, &nWinHigh);
        // The window's low point is trusted only within 10 of the whole-signal low; otherwise the
        // global value is used. If neither exists, the window value or 0 is used.
        int nNoise = (nWinLow >= 0 && nLow >= 0 && std::abs(nWinLow - nLow) <= 10) ? nWinLow
                     : nLow >= 0                                                   ? nLow
                                 : std::max(nWinLow, 0);
        if (nPitched > nNoise)
            nNoise += (nPitched - nNoise) / 2;
        int nSig = (nWinHigh >= 0 && nHigh >= 0 && std::abs(nWinHigh - nHigh) <= 9) ? nWinHigh
                   : nHigh >= 0                                                     ? nHigh
                                                                                    : 50;
        // The signal level is kept strictly above the noise.
        nSig = std::max(nSig, nNoise + 1);
        vNoise[static_cast<size_t>(i)] = nNoise;
        vSignal[static_cast<size_t>(i)] = nSig;
    }
    for (int i = nFrames; i < nFrames + kWindow; ++i) {
        // The last estimate is repeated for a window past the end, because both later passes read
        // up to kWindow frames ahead.
        vNoise[static_cast<size_t>(i)] = vNoise[static_cast<size_t>(nFrames - 1)];
        vSignal[static_cast<size_t>(i)] = vSignal[static_cast<size_t>(nFrames - 1)];
    }

    std::vector<int> vPoints;
    FindChangePoints(vNoise, nFrames, &vPoints);
    // Noise is stored 3 above the estimate; the signal level is stored as estimated.
    CentreEstimates(vNoise, vPoints, nFrames, 3, &orvo_signal::mean_noise, &orvo_signal::noise,
                    nBand, pSignal);
    FindChangePoints(vSignal, nFrames, &vPoints);
    CentreEstimates(vSignal, vPoints, nFrames, 0, &orvo_signal::mean_siglev, &orvo_signal::siglev,
                    nBand, pSignal);
}

void AnalyzeNoise(const orvo_signal* pSignal, int nFrames, int nBands, const int* pNoiseMargin,
                  int* pCounts)
{
    // Bands are clamped to 0..4, so a count is 0..5: one per band near or under its noise, plus
    // one for a frame without pitch.
    const int B = std::min(std::max(nBands, 0), 4);
    for (int i = 0; i < nFrames; ++i) {
        int nCount = 0;
        for (int k = 0; k < B; ++k)
            if (pSignal[i].noise[k] + pNoiseMargin[k] > pSignal[i].signal[k])
                ++nCount;
        if (pSignal[i].pitch == 0.0f)
            ++nCount;
        pCounts[i] = nCount;
    }
}

void MedianFilter(const int* pCounts, int nFrames, int nThreshold, int* pFlags)
{
    if (nFrames < 1)
        return;
    // The first and last frames keep their own flag; interior frames take the majority of three.
    // With counts 3, 1, 3 against threshold 2, the middle frame is flagged.
    int nPrev = pCounts[0] >= nThreshold ? 1 : 0;
    pFlags[0] = nPrev;
    for (int i = 1; i < nFrames; ++i) {
        const int nSelf = pCounts[i] >= nThreshold ? 1 : 0;
        if (i + 1 < nFrames) {
            const int nNext = pCounts[i + 1] >= nThreshold ? 1 : 0;
            pFlags[i] = (nPrev + nSelf + nNext) >= 2 ? 1 : 0;
        } else
            pFlags[i] = nSelf;
        nPrev = nSelf;
    }
}

int AnalyzeSignalType(orvo_signal* pSignal, int nFrames, const int* pFlags, int nRun)
{
    if (nFrames < 0 || (nFrames > 0 && (pSignal == nullptr || pFlags == nullptr)) || nRun < 0)
        return kStatusBadArguments;
    // after[i]: flagged frames from i on; before of frame i is after-run length ending at i - 1.
    std::vector<long> vAfter(static_cast<size_t>(nFrames) + 1, 0);
    // vAfter[i] is the length of the flagged run starting at i, or 0 when frame i is unflagged.
    // The extra slot ends the recursion.
    for (int i = nFrames - 1; i >= 0; --i)
        vAfter[static_cast<size_t>(i)] = pFlags[i] ? vAfter[static_cast<size_t>(i) + 1] + 1 : 0;
    const long R = nRun;
    long nBefore = 0;
    for (int i = 0; i < nFrames; ++i) {
        const long nAfter = vAfter[static_cast<size_t>(i)];
        int nClass;
        // With run length 5, a frame inside a flagged run of 400 that has 200 flagged frames on
        // each side is deep background (60, 60 and 360 needed).
        if (nBefore >= 12 * R && nAfter >= 12 * R && nBefore + nAfter >= 72 * R)
            nClass = dtwcore::ORVO_CLASS_DEEP_BACKGROUND;
        else if (i > nBefore && nBefore + nAfter < R && nFrames - i > nAfter)
            nClass = dtwcore::ORVO_CLASS_SIGNAL;
        else
            nClass = dtwcore::ORVO_CLASS_BACKGROUND;
        pSignal[i].sigclass = nClass;
        // nBefore becomes the flagged run ending at frame i, ready for frame i + 1.
        nBefore = pFlags[i] ? nBefore + 1 : 0;
    }
    return 0;
}

int FindLeadIn(const orvo_signal* pSignal, int nFrames, int nBands, const float* pMargins, int nRun)
{
    const int B = std::min(std::max(nBands, 0), 4);
    int nActiveRun = 0;
    for (int i = 0; i < nFrames; ++i) {
        int nActiveBands = 0;
        for (int k = 0; k < B; ++k)
            if (pSignal[i].signal[k] > pSignal[i].noise[k] + pMargins[k])
                ++nActiveBands;
        // Fewer than two usable bands never makes a frame active, so the result is -1.
        nActiveRun = nActiveBands >= 2 ? nActiveRun + 1 : 0;
        // The returned frame ends the run: with nRun 3 and active frames 5, 6 and 7, it is 7. A
        // run length of 0 or less returns 0.
        if (nActiveRun >= nRun)
            return i;
    }
    return -1;
}

std::string GetOrvoDebugFolder()
{
    const std::string strFolder = GetTemporaryFolderPath() + "/mirrin-debug";
    if (mirrin_posix::PathExists(strFolder))
        return mirrin_posix::IsFolder(strFolder) ? strFolder : std::string();
    return CDiskPath(strFolder).Create() == 0 ? strFolder : std::string();
}

int DumpStage2(const orvo_signal* pSignal, int nFrames, const char* pName)
{
    const std::string strFolder = GetOrvoDebugFolder();
    if (strFolder.empty())
        return kStatusDataWriteFailed;
    const std::string strPath = strFolder + "/" + pName + ".txt";
    std::FILE* pFile = std::fopen(strPath.c_str(), "w");
    if (pFile == nullptr)
        return kStatusDataWriteFailed;
    std::fprintf(pFile, "frame\tclass\tlocked\tunmatched\tpitch\tmean\tmsiglev\tmnoise");
    // Four band columns are always written, whatever the band count.
    for (int k = 0; k < 4; ++k)
        std::fprintf(pFile, "\tsig%d\tlev%d\tnoise%d", k, k, k);
    std::fprintf(pFile, "\n");
    for (int i = 0; i < nFrames; ++i) {
        const orvo_signal& s = pSignal[i];
        std::fprintf(pFile, "%d\t%d\t%d\t%d\t%.1f\t%d\t%d\t%d", i, s.sigclass, s.locked,
                     s.unmatched, static_cast<double>(s.pitch), s.mean_signal, s.mean_siglev,
                     s.mean_noise);
        for (int k = 0; k < 4; ++k)
            std::fprintf(pFile, "\t%d\t%d\t%d", s.signal[k], s.siglev[k], s.noise[k]);
        std::fprintf(pFile, "\n");
    }
    // The stream error is taken before closing, so a failed write or a failed close both give the
    // status.
    const bool bOk = std::ferror(pFile) == 0;
    return (std::fclose(pFile) == 0 && bOk) ? 0 : kStatusDataWriteFailed;
}
