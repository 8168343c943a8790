// Align.h - entry to the aligner: store the files of one alignment, then align with a preset.
//
// One settings block exists for the whole program; InitAlign stores the handles of one
// alignment in it and Align reloads the preset and runs it. Nothing is owned here: the caller
// keeps the filter files (restricted to their selections by their access windows), the open,
// empty path file and the waypoint list alive across Align. Used by one thread.
#pragma once

#include "align/TASPresets.h"

// Stores the handles in the settings block and sets the transient sensitivity to 60.0.
// Returns 0.
int InitAlign(const CFilterFile* pGuide, const CFilterFile* pDub, CPitchFile* pGuidePitch,
              CPitchFile* pDubPitch, CTransientFile* pTransients, CPathFile* pPath,
              CFileName* pName1, CFileName* pName2, COrvoWaypoints* pWaypoints,
              COrvoAlignedRegions* pRegions, const GuideMap* pMap);

// Loads the preset and aligns the stored files: the path file receives one Dub frame per Guide
// frame from the second, then the rest of the Dub, then -1. The four frame positions are
// passed through to the run and not used by the frame-level search. Returns the run's status.
int Align(TASPreset nPreset, unsigned nSampleRate, int nGuideLead, int nGuideEnd, int nDubLead,
          int nDubEnd);

// The settings block of the program.
TAS_parameter_block* GetTasParameterBlock();
