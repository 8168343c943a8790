// DMEAS.cpp - frame distance. One instance, one thread.
#include "align/DMEAS.h"

#include "align/MCInit.h"

#include <algorithm>

namespace {

// The floors and scales are indexed by band less one. The common floor is the higher of the Guide
// and Dub floors and is used only by the variant measure.
struct dmeas_state {
    int nBands = 4;
    bool bVariant = false;
    int32_t nGuideFloor[kZipMaxBands] = {};
    int32_t nDubFloor[kZipMaxBands] = {};
    int32_t nCommonFloor[kZipMaxBands] = {};
    // 2^weight of a level per band: scale[level][band - 1], levels 0..150.
    int32_t scale[151][kZipMaxBands] = {};
};

dmeas_state s_DMeas;

} // namespace

void init_dmeas(int nBands, unsigned char bVariant)
{
    // The band count is limited to 1..kZipMaxBands, so 0 becomes 1. Every scale is set to 1, so
    // until set_dmeas runs, each level difference counts unweighted.
    s_DMeas.nBands = std::min(std::max(nBands, 1), kZipMaxBands);
    s_DMeas.bVariant = bVariant != 0;
    for (int l = 0; l <= 150; ++l)
        for (int b = 0; b < kZipMaxBands; ++b)
            s_DMeas.scale[l][b] = 1;
}

void set_dmeas(const band_statistics* pStats)
{
    // The statistics count bands from 1 and this state counts them from 0. A weight w becomes the
    // factor 1 << w; for example, weight 3 gives scale 8.
    for (int b = 1; b <= s_DMeas.nBands; ++b) {
        s_DMeas.nGuideFloor[b - 1] = pStats->nGuideFloor[b];
        s_DMeas.nDubFloor[b - 1] = pStats->nDubFloor[b];
        s_DMeas.nCommonFloor[b - 1] = std::max(pStats->nGuideFloor[b], pStats->nDubFloor[b]);
        for (int l = 0; l <= 150; ++l)
            s_DMeas.scale[l][b - 1] = 1 << pStats->weight[l][b];
    }
}

int32_t dmeas(const int32_t* pDub, const int32_t* pGuide)
{
    int32_t nDistance = 0;
    // Levels under the common floor are raised to it, so two levels both under it add nothing. For
    // example, with floor 20, Guide 30 and Dub 10 give (30 - 20)^2 = 100, and the band adds 400
    // after the factor 4.
    if (s_DMeas.bVariant) {
        for (int b = 0; b < s_DMeas.nBands; ++b) {
            int32_t f = s_DMeas.nCommonFloor[b];
            int32_t n = std::max(pGuide[b], f) - std::max(pDub[b], f);
            nDistance += n * n;
        }
        return 4 * nDistance;
    }
    for (int b = 0; b < s_DMeas.nBands; ++b) {
        int32_t d = pDub[b];
        int32_t g = pGuide[b];
        // The louder level chooses both the floor and the scale. For example, Dub 40, Guide 30,
        // Dub floor 35 and scale[40] = 4 add 10 * 4 = 40; with Dub floor 45 the band adds nothing.
        // Equal levels add 0.
        if (d > g) {
            if (d >= s_DMeas.nDubFloor[b])
                nDistance += (d - g) * s_DMeas.scale[d][b];
        } else if (g >= s_DMeas.nGuideFloor[b]) {
            nDistance += (g - d) * s_DMeas.scale[g][b];
        }
    }
    return nDistance;
}

void dsub(zip_state* pState)
{
    const int32_t* pCost = pState->pCost;
    // The loop walks the window's slots with the ring helpers. A slot gets a new distance only
    // when it or one of the two slots before it in the ring is active; any other slot keeps its
    // old distance.
    int j = pState->nWindowStart;
    int nCount = zip_span(pState->nWindowStart, pState->nWindowEnd);
    for (int k = 0; k < nCount; ++k, j = zip_next(j)) {
        int j1 = zip_prev(j);
        int j2 = zip_prev(j1);
        if (zip_active(pCost[j]) || zip_active(pCost[j1]) || zip_active(pCost[j2]))
            pState->pDistance[j] = dmeas(pState->Levels(j), pState->nGuide);
    }
}
