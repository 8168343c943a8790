// OrvoAutoWaypoints.cpp - waypoints from matched voiced blocks.
#include "align/orvo/OrvoAutoWaypoints.h"

#include "align/Align.h"
#include "align/orvo/OrvoVoiceBlocks.h"
#include "align/orvo/OrvoWaypoints.h"
#include "align/orvo/tasorvo.h"
#include "audiofile/AudioFile.h"
#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using dtwcore::orvo_signal;

namespace {

// Classes from silence flags, then the voiced blocks.
int BlocksFromFlags(const std::vector<int>& vFlags, int nRun, CVoiceBlocks* pBlocks)
{
    // AnalyzeSignalType turns the flags (0 for a voiced frame and 1 for a silent one, as
    // MarkSilence and the guide-map branch write them) into signal classes, using nRun as its
    // background run length. SearchForBlocks then cuts each run of classes 4 and up into a block.
    // A classification failure is returned before any block is added.
    std::vector<orvo_signal> vSignal(vFlags.size());
    const int nFrames = static_cast<int>(vFlags.size());
    int nStatus = AnalyzeSignalType(vSignal.data(), nFrames, vFlags.data(), nRun);
    if (nStatus != 0)
        return nStatus;
    SearchForBlocks(vSignal.data(), nFrames, pBlocks);
    return 0;
}

// Diagnostic report of the blocks and the waypoints placed; nothing reads it.
void WriteReport(const CVoiceBlocks& guide, const CVoiceBlocks& dub, int nOffset,
                 const COrvoWaypoints& waypoints)
{
    // An empty debug folder turns the report off, and a file that cannot be opened is skipped
    // without a status.
    const std::string strFolder = GetOrvoDebugFolder();
    if (strFolder.empty())
        return;
    std::FILE* pFile = std::fopen((strFolder + "/orvo_waypoints.txt").c_str(), "w");
    if (pFile == nullptr)
        return;
    std::fprintf(pFile, "offset %d\n", nOffset);
    for (unsigned i = 0; i < guide.GetCount(); ++i)
        std::fprintf(pFile, "guide block %u: %lld +%lld\n", i,
                     static_cast<long long>(guide.GetVoiceBlock(i)->m_nStart),
                     static_cast<long long>(guide.GetVoiceBlock(i)->m_nLength));
    for (unsigned i = 0; i < dub.GetCount(); ++i)
        std::fprintf(pFile, "dub block %u: %lld +%lld\n", i,
                     static_cast<long long>(dub.GetVoiceBlock(i)->m_nStart),
                     static_cast<long long>(dub.GetVoiceBlock(i)->m_nLength));
    for (unsigned i = 0; i < waypoints.GetCount(); ++i) {
        int nDub = 0, nGuide = 0;
        // GetRawWaypoint fills the Dub frame first and the Guide frame second, the reverse of the
        // order printed.
        waypoints.GetRawWaypoint(i, &nDub, &nGuide);
        std::fprintf(pFile, "waypoint guide %d dub %d\n", nGuide, nDub);
    }
    std::fclose(pFile);
}

} // namespace

// Walks the matched pairs in Guide order and treats each run of pairs that share one Guide block
// as a group. Each group gets a start waypoint at its first Dub block and a pending end waypoint
// at the end of its last Dub block. A pending end is added only when the next group begins, so the
// end of the last group is never added, and neither is the end of Guide block 0.
void PlaceBlockWaypoints(const CVoiceBlocks* pGuideBlocks, const CVoiceBlocks* pDubBlocks,
                         int nOffset, int S, int M, COrvoWaypoints* pWaypoints)
{
    // The matcher weighs start and end differences against half the offset, while the shift tests
    // below use the full offset.
    CBestPathFinder finder(pGuideBlocks, pDubBlocks, nOffset / 2);
    std::vector<BestMatchInfo> vPairs;
    const int K = finder.FindBestPath(&vPairs);

    // Holds the end waypoint of the previous group until the next group shows whether its Guide
    // block follows directly.
    bool bPending = false;
    long nPendingDub = 0, nPendingGuide = 0;
    int nPendingBlock = -1;
    int k = 0;
    while (k < K) {
        const int i = vPairs[static_cast<size_t>(k)].m_nGuide;
        // An end waypoint is placed only where the next matched Guide block is not the adjacent
        // one.
        if (bPending && nPendingBlock >= 1 && nPendingBlock + 1 != i)
            pWaypoints->AddWaypoint(static_cast<int>(nPendingDub), static_cast<int>(nPendingGuide));
        const CVoiceBlock* G = pGuideBlocks->GetVoiceBlock(static_cast<unsigned>(i));
        const CVoiceBlock* D =
            pDubBlocks->GetVoiceBlock(static_cast<unsigned>(vPairs[static_cast<size_t>(k)].m_nDub));
        // Example: a Guide start of 500, a Dub start of 300 and an offset of 180 give a shift of
        // 20, which lies inside (-200, 100) when S is 200 and M is 100, so Dub 300 is tied to
        // Guide 500. A shift of exactly -200 or 100 adds nothing, because both bounds are open.
        const long nStartShift = static_cast<long>(G->m_nStart - D->m_nStart) - nOffset;
        if (-S < nStartShift && nStartShift < M)
            pWaypoints->AddWaypoint(static_cast<int>(D->m_nStart), static_cast<int>(G->m_nStart));
        // One Guide block may be matched to several Dub blocks in a row, since the path finder's
        // same-row steps cost nothing. The group ends at the last of these pairs.
        int nLast = k;
        while (nLast + 1 < K && vPairs[static_cast<size_t>(nLast) + 1].m_nGuide == i)
            ++nLast;
        const CVoiceBlock* DLast = pDubBlocks->GetVoiceBlock(
            static_cast<unsigned>(vPairs[static_cast<size_t>(nLast)].m_nDub));
        const long nGuideEnd = static_cast<long>(G->End());
        // The Dub end is moved onto the Guide's time line by the offset, so nEndShift is how far
        // the Guide end lies after it, and the backward bound is half of S. Example: a Guide end
        // of 900, a Dub block of 600 +250 and an offset of 40 give 900 - 890 = 10, so the end is
        // pending at Dub 850, Guide 900.
        const long nDubEnd = static_cast<long>(DLast->m_nStart + nOffset + DLast->m_nLength);
        const long nEndShift = nGuideEnd - nDubEnd;
        bPending = -S / 2 < nEndShift && nEndShift < M;
        if (bPending) {
            nPendingDub = nDubEnd - nOffset;
            nPendingGuide = nGuideEnd;
            nPendingBlock = i;
        }
        k = nLast + 1;
    }
}

int TasAutoWaypoints(TAS_parameter_block* pb, const CAudioFile* pDub, const CAudioFile* pGuide,
                     long nDubStart, long nGuideStart, long nDubLength, long nGuideLength,
                     const GuideMap* pGuideMap, COrvoWaypoints* pWaypoints)
{
    // The list is cleared first, so every early return leaves it empty.
    pWaypoints->Clear();
    if (pDub == nullptr || pGuide == nullptr)
        return kStatusCannotOpenInput;
    // F is the number of samples per frame at the Guide's rate. Lengths are cut down to whole
    // frames, and a negative length gives no frames.
    const long F = FrameSamples(pGuide->GetSampleRate());
    if (F < 1)
        return kStatusCannotOpenInput;
    const long nDubFrames = std::max(nDubLength, 0L) / F;
    const long nGuideFrames = std::max(nGuideLength, 0L) / F;
    const TAS_orvo_settings& S = pb->m_Orvo;
    // An unset run length falls back to 20 here, not the search's 100.
    const int nRun = S.m_nClassRun < 0 ? 20 : S.m_nClassRun;

    std::vector<int> vDubFlags(static_cast<size_t>(nDubFrames)),
        vGuideFlags(static_cast<size_t>(nGuideFrames));
    // The status is not checked: when the analysis fails, MarkSilence marks every Dub frame silent
    // and still returns.
    MarkSilence(pDub, nDubLength, nDubStart, vDubFlags.data(), static_cast<int>(nDubFrames));
    // With a guide map the Guide audio is not analysed. A frame is voiced (flag 0) where the map
    // holds a non-zero value, and silent where the map holds 0 or ends before that frame.
    if (pGuideMap != nullptr) {
        for (long i = 0; i < nGuideFrames; ++i)
            vGuideFlags[static_cast<size_t>(i)] =
                (static_cast<size_t>(i) < pGuideMap->m_vValues.size() &&
                 pGuideMap->m_vValues[static_cast<size_t>(i)] != 0)
                    ? 0
                    : 1;
    } else
        MarkSilence(pGuide, nGuideLength, nGuideStart, vGuideFlags.data(),
                    static_cast<int>(nGuideFrames));

    CVoiceBlocks dubBlocks, guideBlocks;
    int nStatus;
    if ((nStatus = BlocksFromFlags(vDubFlags, nRun, &dubBlocks)) != 0 ||
        (nStatus = BlocksFromFlags(vGuideFlags, nRun, &guideBlocks)) != 0)
        return nStatus;
    // With no voiced block on either side there is nothing to match, and the function reports
    // success with an empty list.
    if (dubBlocks.GetCount() == 0 || guideBlocks.GetCount() == 0)
        return 0;

    const int nShift = S.m_nShiftLimit < 0 ? 200 : S.m_nShiftLimit;
    const int nUpper = S.m_nUpperShiftLimit < 0 ? 100 : S.m_nUpperShiftLimit;
    // With a guide map, the Guide's starting block is reshaped in place to begin at the map's
    // first frame marked 2. The matching below then sees that reshaped block.
    const CVoiceBlock* pGuideStart = GetStartingBlock(&guideBlocks, nGuideFrames, pGuideMap);
    const CVoiceBlock* pDubStart = GetStartingBlock(&dubBlocks, nDubFrames, nullptr);
    // The offset is how far the Guide's starting block lies after the Dub's. An offset below -S is
    // replaced by a tenth of -S: for example, -250 with S at 200 becomes -20.
    int nOffset = static_cast<int>(pGuideStart->m_nStart - pDubStart->m_nStart);
    if (nOffset < -nShift)
        nOffset = -nShift / 10;
    PlaceBlockWaypoints(&guideBlocks, &dubBlocks, nOffset, nShift, nUpper, pWaypoints);
    if (S.m_nDebug > 0)
        WriteReport(guideBlocks, dubBlocks, nOffset, *pWaypoints);
    return 0;
}

int TasGenerateWaypoints(TAS_parameter_block* pb, const CAudioFile* pDub, const CAudioFile* pGuide,
                         int nDubStart, int nGuideStart, int nDubLength, int nGuideLength,
                         const GuideMap* pGuideMap, COrvoWaypoints* pWaypoints)
{
    if (pDub == nullptr || pGuide == nullptr || !pDub->IsOpen() || !pGuide->IsOpen())
        return kStatusCannotOpenInput;
    const long F = FrameSamples(pGuide->GetSampleRate());
    if (F < 1)
        return kStatusCannotOpenInput;
    // Every frame value is multiplied by F, the same factor TasAutoWaypoints divides the lengths
    // by, so whole-frame lengths come back unchanged.
    return TasAutoWaypoints(pb, pDub, pGuide, nDubStart * F, nGuideStart * F, nDubLength * F,
                            nGuideLength * F, pGuideMap, pWaypoints);
}

int TasGenerateWaypoints(TAS_parameter_block* pb, CFileName* pDub, CFileName* pGuide, int nDubStart,
                         int nGuideStart, int nDubLength, int nGuideLength,
                         const GuideMap* pGuideMap, COrvoWaypoints* pWaypoints)
{
    if (pDub == nullptr || pGuide == nullptr)
        return kStatusCannotOpenInput;
    // Both files are opened before either is checked, and the unique_ptrs release whichever one
    // opened when the other failed.
    std::unique_ptr<CAudioFile> pDubFile = CAudioFile::CreateFromFile(*pDub, nullptr, false);
    std::unique_ptr<CAudioFile> pGuideFile = CAudioFile::CreateFromFile(*pGuide, nullptr, false);
    if (!pDubFile || !pGuideFile)
        return kStatusCannotOpenInput;
    const int nStatus =
        TasGenerateWaypoints(pb, pDubFile.get(), pGuideFile.get(), nDubStart, nGuideStart,
                             nDubLength, nGuideLength, pGuideMap, pWaypoints);
    // Both files are closed whatever the status, and the objects are freed on return.
    pDubFile->Close(false);
    pGuideFile->Close(false);
    return nStatus;
}

int AlignWaypoints(TASPreset nPreset, unsigned /*nSampleRate*/, int nGuideStart, int nGuideEnd,
                   int nDubStart, int nDubEnd)
{
    // The preset is loaded into the program's parameter block, whose registered file names, guide
    // map and waypoint list are used below.
    TAS_parameter_block* pb = GetTasParameterBlock();
    int nStatus = LoadTasPreset(nPreset, pb);
    if (nStatus != 0)
        return nStatus;
    // Waypoints are generated only when the preset's flag is positive and a waypoint list is
    // registered. Otherwise the function succeeds without doing anything. An end before its start
    // gives a negative length and so no frames.
    if (pb->m_Orvo.m_nWaypoints <= 0 || pb->m_pWaypoints == nullptr)
        return 0;
    // InitAlign registers the Guide's file name first and the Dub's second.
    return TasGenerateWaypoints(pb, pb->m_pName2, pb->m_pName1, nDubStart, nGuideStart,
                                nDubEnd - nDubStart, nGuideEnd - nGuideStart, pb->m_pGuideMap,
                                pb->m_pWaypoints);
}
