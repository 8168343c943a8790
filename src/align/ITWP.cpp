// ITWP.cpp - alignment entry and start search. One instance, one thread.
#include "align/ITWP.h"

#include "align/DMEAS.h"
#include "align/FBIndex.h"
#include "align/Frame.h"
#include "align/MCInit.h"
#include "align/PATHIO.h"
#include "align/Zip.h"
#include "foundation/FrameRate.h"
#include "foundation/Status.h"
#include "foundation/Vectors.h"

#include <algorithm>
#include <cstring>

namespace {

// Settings of the start search, written by init_find_beginning and read by find_beginning. nSpare
// is stored but never read here.
struct find_beginning_state {
    int nStepBack = 75;
    int nLevel = 45;
    int nRange = 25;
    int nFrameLimit = kMaxSelectedFrames;
    int nWindow = 30;
    int nDubFrames = 0;
    int nBandsNeeded = 2;
    int nBands = 4;
    int nAdvance = 15;
    int nFirst = 2;
    int nSpare = 40;
};

find_beginning_state s_Start;

} // namespace

void init_find_beginning(int nStepBack, int nLevel, int nRange, int nFrameLimit, int nWindow,
                         int nDubFrames, int nBandsNeeded, int nBands, int nAdvance, int nFirst,
                         int nSpare)
{
    s_Start.nStepBack = nStepBack;
    s_Start.nLevel = nLevel;
    s_Start.nRange = nRange;
    s_Start.nFrameLimit = nFrameLimit;
    // The window and the advance are kept at 1 or more. This keeps every window at least one frame
    // long and makes p grow on each pass, so the loop reaches nLimit.
    s_Start.nWindow = std::max(nWindow, 1);
    s_Start.nDubFrames = nDubFrames;
    s_Start.nBandsNeeded = nBandsNeeded;
    // Clamped so that at least one band and at most kZipMaxBands bands are examined.
    s_Start.nBands = std::min(std::max(nBands, 1), kZipMaxBands);
    s_Start.nAdvance = std::max(nAdvance, 1);
    s_Start.nFirst = nFirst;
    s_Start.nSpare = nSpare;
}

int find_beginning(const int2Vector* pBuffer, int* pStatus)
{
    const int nDub = s_Start.nDubFrames;
    // Returns before the buffer is read. The Dub length comes from init_find_beginning, not from
    // any argument.
    if (nDub <= 24) {
        *pStatus = kStatusDubTooShortForStart;
        return 0;
    }
    const int32_t* pData = pBuffer->GetPtr();
    const int nLow = pBuffer->GetLow();
    // Highest window position p may take. With a 1000-frame Dub and a step-back of 75, the first
    // term is 1000 + 75 - 250 = 825. The frame-limit term wins when it is larger.
    const int nLimit = std::max(nDub + s_Start.nStepBack - 250, s_Start.nFrameLimit - 249);
    // p and nFirst advance together by nAdvance, so p - nFirst stays constant. p is what gets
    // returned and what is tested against nLimit.
    int p = s_Start.nWindow;
    for (int nFirst = s_Start.nFirst;; nFirst += s_Start.nAdvance) {
        // Frames past the Dub's last are silent: they take no part in a window.
        int nLast = std::min(nFirst + s_Start.nWindow - 1, nDub);
        int nSignalBands = 0;
        // A window that starts past the Dub's last frame counts no signal bands. From then on, the
        // loop can end only when p passes nLimit.
        if (nFirst <= nLast) {
            for (int b = 1; b <= s_Start.nBands; ++b) {
                // fb_index gives indices on the buffer's own range, so nLow is subtracted to reach
                // the element.
                int32_t nMax = pData[fb_index(nFirst, b, kDubSignal) - nLow];
                int32_t nMin = nMax;
                for (int f = nFirst + 1; f <= nLast; ++f) {
                    int32_t n = pData[fb_index(f, b, kDubSignal) - nLow];
                    nMax = std::max(nMax, n);
                    nMin = std::min(nMin, n);
                }
                // With the defaults, levels 20..46 count as signal because 46 > 45. Levels 10..35
                // also count, because their spread of 25 reaches nRange.
                if (nMax > s_Start.nLevel || nMax - nMin >= s_Start.nRange)
                    ++nSignalBands;
            }
        }
        if (nSignalBands >= s_Start.nBandsNeeded) {
            *pStatus = 0;
            // With a window of 30, an advance of 15 and a step-back of 75, a hit on the fifth
            // window gives 90 - 75 = 15. A hit on the first window gives 30 - 75, which is raised
            // to 2.
            return std::max(p - s_Start.nStepBack, 2);
        }
        p += s_Start.nAdvance;
        if (p > nLimit) {
            *pStatus = kStatusNoDubStart;
            return 0;
        }
    }
}

int itwp(int2Vector* pBuffer, int2Vector* pPath, const CTransientFile* pTransients,
         int nGuideFrames, int nDubFrames)
{
    int nStatus = 0;
    int nStart = find_beginning(pBuffer, &nStatus);
    if (nStatus != 0)
        return nStatus;

    band_statistics stats;
    // mcinit fills only bands 1..its band count, so zeroing leaves any other band at 0 rather than
    // undefined.
    std::memset(&stats, 0, sizeof stats);
    // Guide statistics start at frame 2; Dub statistics start at the frame the start search found.
    if ((nStatus = mcinit(pBuffer, 2, nGuideFrames, nStart, nDubFrames, &stats)) != 0)
        return nStatus;

    // The statistics are handed out before zipdtg runs: the whole block, band 1's threshold
    // onward, and the level map.
    set_dmeas(&stats);
    set_dldacl(&stats.nThreshold[1]);
    set_getgfr(stats.map);

    if ((nStatus = zipdtg(nStart, pBuffer, pTransients, 2, pPath)) != 0)
        return nStatus;
    // The search ended its path; a second marker follows it, as the path readers expect
    // nothing after the first.
    int nPending = 0;
    // nPending exists only because DumpPath lowers a counter. For the -1 marker, DumpPath's status
    // is 0, so a successful itwp returns 0.
    return DumpPath(-1, &nPending, pPath);
}
