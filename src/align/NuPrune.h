// NuPrune.h - renormalisation, beam and window limits.
//
// After each Guide frame the costs of the window are shifted so that the best is -beam; a
// slot whose shifted cost is above 0 leaves the search. Costs thus stay small integers.
// The module holds one instance and is used by one thread.
#pragma once

#include "align/ZipState.h"
#include "foundation/Status.h"

void init_prune(int nSpare, int nBeam);
void init_bmlmts();

// Renormalises the window's costs and applies the beam. kStatusNoPath when the window holds
// no finite cost.
int prune(zip_state* pState);

// Finds the lowest and the highest active slot of the window.
void bmlmts(zip_state* pState);

// The beam set by init_prune.
int prune_beam();
