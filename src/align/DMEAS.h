// DMEAS.h - distance between the current Guide frame and the Dub frames of the ring.
//
// The usual measure adds, per band, the level difference scaled by 2^weight of the louder of
// the two levels, and ignores a band where the louder level lies under its signal's noise
// floor. The other variant is four times the sum of squared differences above the common
// floor. The module holds one instance and is used by one thread.
#pragma once

#include "align/ZipState.h"

#include <cstdint>

struct band_statistics;

void init_dmeas(int nBands, unsigned char bVariant);
// Takes the floors and the weight table of mcinit.
void set_dmeas(const band_statistics* pStats);

// Distance between Dub levels pDub[0..B-1] and mapped Guide levels pGuide[0..B-1] (1..150).
int32_t dmeas(const int32_t* pDub, const int32_t* pGuide);

// Distances for the window's slots that can be reached (the slot or one of the two below it
// active) into pState->pDistance.
void dsub(zip_state* pState);
