// ZipStep.h - the dynamic-programming update of the ring for one Guide frame.
//
// Each slot of the window takes the cheapest of: holding its own Dub frame (the frame is
// repeated; an active frame at most for two Guide frames), the diagonal from the slot below,
// or a skip from two slots below (one Dub frame passed over). Slots are updated from the top
// of the window down so that every predecessor still holds the previous frame's cost.
// The module holds one instance and is used by one thread.
#pragma once

#include "align/ZipState.h"

void init_step(int nOption);

struct ZipStepArgs {
    zip_state* pState;
    int nSlot;        // the slot to update
    bool bFirstSlot;  // the window's first slot: no diagonal, no skip
    bool bSecondSlot; // the window's second slot: no skip
};

// Updates one slot's cost, hold flag and history row.
void ZipStep(const ZipStepArgs& args);

// Updates every slot of the window (pState->nWindowStart..nWindowEnd).
void step(zip_state* pState);
