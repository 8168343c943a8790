// Zip.h - the beam-pruned dynamic-time-warping search over a sliding ring of Dub frames.
//
// For every Guide frame from the second, each surviving candidate either holds its Dub frame,
// advances one frame (diagonal) or skips one; the ring of 1000 Dub slots is refilled below the
// window as the search moves on, and the path is written out as soon as the candidates agree.
// All working memory is made once per search, sized to the ring; nothing is allocated per
// Guide frame. The module holds one instance and is used by one thread.
#pragma once

class int2Vector;
class CTransientFile;

void init_zipdtg(unsigned* pAux, int nDubFrames, int nSilenceRun, int nStartSlots, int nGuideFrames,
                 int nSpare);
void init_sstart(int nSlots, int nStartSlots);

struct zip_state;

// Initial state: every slot inactive with an empty history, the first start slots active at
// cost 0 (the path may begin at any of the first Dub frames from the start).
void sstart(zip_state* pState);

// The search from Dub frame nDubStart and Guide frame nGuideStart; fills pPath (indices
// 0..24000) up to and including its end marker. Returns 0 (also when the path reached the
// last Dub frame early), 2031 when the work memory cannot be made.
int zipdtg(int nDubStart, const int2Vector* pBuffer, const CTransientFile* pTransients,
           int nGuideStart, int2Vector* pPath);

// Peak size in bytes of the search's working memory (for the benchmark).
long zipdtg_memory_bytes();
