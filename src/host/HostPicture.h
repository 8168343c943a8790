// What the window shows, without a window: the automatic preset choice and a picture of
// the main view, for the command line's `mirrin view` and for tests.
//
// Both work on a session whose Guide and Dub are analysed. Used by one thread.
#pragma once

#include "align/TASPresets.h"

#include <string>

class CHostSession;

// Aligns with each of the five presets and chooses the one whose path matches the two
// signals' levels best (the preset-independent distance of HostAnalysis.h); the session
// is left aligned with it. The trials show no alerts; the final alignment does. Returns 0 and
// *pChosen, or the status of aligning with the chosen preset (Normal Flexibility when
// every trial failed).
int ChooseAutoPreset(CHostSession* pSession, TASPreset* pChosen);

// Lays the session's main view out as its first draw would, keeping its zoom and preset
// out of the user's preferences; done once, before the first alignment, so that the
// preset the session aligns with stays the view's. Later calls do nothing.
void LayOutViewPicture(CHostSession* pSession);

// Draws the session's main view (620 x 220 view pixels, dScale device pixels each) into
// a PNG at strPath, laying the view out first if it never was. nZoom 0..10 picks the
// time range; -1 fits the Guide and the Dub in the view. The zoom and preset of a
// picture are not kept as the user's preferences. The images of the controls
// are taken from the drawing layer's image folder (found beside the program when none is
// set). 0, or kStatusSystemError (nothing is left at strPath) or kStatusNoMemory.
int RenderViewPicture(CHostSession* pSession, const std::string& strPath, double dScale,
                      int nZoom = -1);
