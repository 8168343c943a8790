// Tas.h - the alignment run: packing both filter files into the frame buffer, setting up the
// frame-level modules from the settings block, the search, and storing the path.
//
// Frames are 10 ms, numbered from 1 in the frame buffer; each signal holds at most
// 96000 / (2 * bands) frames (12000 with four bands). The path file receives one entry per
// Guide frame from the second: the Dub frame (counted from 0) that plays there, padded to the
// end of the Dub, then -1. Used by one thread.
#pragma once

#include "align/TASPresets.h"

class int2Vector;
class int2Space3;
class CFilterFile;
class CPathFile;
class CProtectedAreaMarkers;

// The alignment run; *pStatus receives 0 or the first failure (2031, 2801, 2803, 2804,
// 2806..2810). The path file is written only when the search succeeds. With the block's
// alternative-aligner flag set, the packed frames go to that aligner instead, whose statuses
// are passed on.
void tas(TAS_parameter_block* pBlock, unsigned nFrameLength, unsigned nSampleRate, int nGuideLead,
         int nGuideEnd, int nDubLead, int nDubEnd, const CFilterFile* pGuide,
         const CFilterFile* pDub, const CPitchFile* pGuidePitch, const CPitchFile* pDubPitch,
         const CTransientFile* pTransients, float fTransientSensitivity, CPathFile* pPath,
         unsigned* pAux, COrvoWaypoints* pWaypoints, COrvoAlignedRegions* pRegions,
         unsigned* pStatus);

// Reads the visible frames of both files into the buffer (indices 1..96000 at least): the
// Guide at odd, the Dub at even indices. Each signal is cut to what the buffer holds.
// 2801 when a file is missing, empty or has no bands, when the band counts differ or exceed
// four, or when a read comes back short.
int LoadFilterBuffer(int2Vector* pBuffer, const CFilterFile* pGuide, const CFilterFile* pDub,
                     int* pBands, int* pGuideFrames, int* pDubFrames);

// Sets up every frame-level module from the block.
void init_tas_data(TAS_parameter_block** ppBlock, unsigned nFrameLength, unsigned nSampleRate,
                   int2Space3* pLevelTables, unsigned nBands, unsigned char bDistanceVariant,
                   int nGuideFrames, int nDubFrames, unsigned* pAux, unsigned* pStatus);

// Stores the values of the path vector (from element 1 up to its -1) as entries 0.., then the
// Dub frames after the last value up to nDubFrames, then -1.
int SaveWarpPath(int2Vector* pPathVector, CPathFile* pPath, int nDubFrames);

// Reads, for up to nCount path entries from nFirst, the level of band nBand (0 = lowest) of
// the Dub frame |entry| - 1 of pFilter (0 when that frame is not visible) into elements
// 0.. of pLevels; with markers and pInMarker, element k of pInMarker is 1 when that frame plus
// nSampleOffset lies in a protected area. *pRead receives the entries read. 120 when the path
// has no entries or nothing could be read; 2031 when a work vector cannot be made.
int LoadWarpPath(const CPathFile* pPath, const CFilterFile* pFilter, int nBand,
                 const CProtectedAreaMarkers* pMarkers, int nSampleOffset, long nFirst, long nCount,
                 int2Vector* pLevels, int2Vector* pInMarker, int* pRead);

// The abort poll of the search loops: always 0, an alignment runs to its end once started.
int checkabort();
