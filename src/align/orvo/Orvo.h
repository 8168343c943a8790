// Orvo.h - the alternative aligner: a frame-synchronous, beam-pruned dynamic-programming search
// over (Guide frame, Dub frame) cells that maps every Guide frame to the Dub frame that plays at
// it.
//
// Frames are 10 ms filter frames. Dub frames in the emitted path count from 0 at the Dub record
// given to reset(). The search keeps a ring of Gmax + 1 columns of W cells and a pool of N
// reference-counted path nodes; all of it is allocated by init() and nothing is allocated while
// frames are processed. The settled part of the path is emitted while the search runs; flush()
// emits the rest. One object is used by one thread.
#pragma once

#include <cstdint>
#include <memory>

class COrvoWaypoints;
class COrvoAlignedRegions;

namespace dtwcore {

extern const char* const idstring;
extern const char* const cstring1;
extern const char* const packid;

// Signal classes of a frame record. 0..3 are silent, 4..8 voiced.
enum { ORVO_CLASS_BACKGROUND = 0, ORVO_CLASS_DEEP_BACKGROUND = 3, ORVO_CLASS_SIGNAL = 4 };

// One prepared frame; levels are on the filter bank's decibel scale (1..144).
struct orvo_signal {
    int32_t sigclass;    // signal class
    uint8_t locked;      // Dub only: the path may arrive here only by the diagonal step
    uint8_t unmatched;   // Dub only: no spectral distance; only the diagonal step may arrive
    float pitch;         // Hz, 0 when unvoiced or unknown
    int16_t mean_signal; // mean band level over the compared bands, truncated toward zero
    int16_t mean_siglev;
    int16_t mean_noise;
    int16_t signal[4]; // band level
    int16_t siglev[4]; // running signal level
    int16_t noise[4];  // running noise level
};

constexpr float inf_score = 1e9f;
constexpr int kMaxStep = 5;

// Step-cost tables, chosen by (Guide class, Dub class).
enum { STEP_TABLE_A = 0, STEP_TABLE_B = 1, STEP_TABLE_C = 2, STEP_TABLE_D = 3 };

struct orvo_params {
    float beam;                  // 10000
    int node_cap;                // 0 = no cap
    float steps[4][6][6];        // [table][d][g]
    bool hard_constraints;       // false
    float constraint_weight;     // 10
    float distance_weight;       // 1
    float step_weight;           // 100
    float pitch_weight;          // 5
    int deviation_limit;         // 20000
    int silence_deviation_limit; // 120
    bool penalise_deviation;     // true
    float band_weight[4];        // 1 each
    float class_penalty;         // 15
    int bands;                   // 4
    float distance_cap;          // 1e9
};

// For a step (g, d) ending at Dub frame e, the m-th Guide frame of the step plays Dub e -
// step_def[d][g][m].
extern const int32_t step_def[5][6][5];

// Spectral distance between a Dub and a Guide frame (0 for two silent frames).
float spectral_distance(const orvo_signal* dub, const orvo_signal* guide,
                        const orvo_params* params);

// Result flags of proc_frames.
enum {
    ORVO_OUTPUT_SHORT = 0x1,
    ORVO_NO_PATH = 0x200,
    ORVO_DUB_END = 0x400,
    ORVO_POOL_EXHAUSTED = 0x800
};

// Object states.
enum {
    ORVO_FRESH = 0,
    ORVO_INITIALISED = -321,
    ORVO_RESET = -322,
    ORVO_RUNNING = -323,
    ORVO_FLUSHING = -324,
    ORVO_FINISHED = -325,
    ORVO_FAILED = -326
};

// Results of flush.
enum {
    ORVO_FLUSH_FAILED = -1,     // LastStatus() names the failure
    ORVO_FLUSH_DONE = 0,        // the whole path has been emitted
    ORVO_FLUSH_OUTPUT_FULL = 3, // the next step does not fit the output: call again
};

// Other failures of proc_frames return this bit (never 0x200 or 0x800); LastStatus() names the
// code.
constexpr int ORVO_OTHER_FAILURE = 0x1000;

class COrvo {
public:
    COrvo();
    ~COrvo();
    COrvo(const COrvo&) = delete;
    COrvo& operator=(const COrvo&) = delete;

    // W Dub cells per column, Dub and Guide advance per step (1..5), N path nodes.
    // 0, 2906 (bad size; state failed) or 2907 (already initialised).
    int init(int nWindow, int nMaxDub, int nMaxGuide, int nNodes);
    // Starts a search against dubFrames Dub records (kept, not owned). 0, 2906 or 2907.
    int reset(orvo_signal* pDub, int nDubFrames, int& nAccepted, COrvoWaypoints* pWaypoints,
              COrvoAlignedRegions* pRegions);
    // Processes up to nCount Guide records. Returns the ORVO_ flags (>= 0) or a negative failure.
    int proc_frames(orvo_signal* pGuide, int nCount, int& nProcessed, int* pOut, int nOutCapacity,
                    int& nEmitted);
    // Emits the rest of the path: ORVO_FLUSH_DONE, ORVO_FLUSH_OUTPUT_FULL or ORVO_FLUSH_FAILED.
    int flush(int* pOut, int nOutCapacity, int& nEmitted);
    void abort();
    void orvo_free();

    int GetState() const { return m_nState; }
    int LastStatus() const { return m_nStatus; }
    int NodesInUse() const { return m_nNodesInUse; }
    int NodesHighWater() const { return m_nNodesHighWater; }
    int WindowOverflows() const { return m_nOverflows; }
    int LargestDubReached() const { return m_nLargestDub; }
    bool DubEndReached() const { return m_bDubEnd; }
    int DubEndFrame() const { return m_nDubEndDub; }
    int DubEndGuide() const { return m_nDubEndGuide; }
    int WaypointReached() const { return m_nWaypointReached; }

    // Parameters; init() sets the defaults, reset() copies them into the search.
    orvo_params m_Params;

private:
    struct Node {
        int32_t nRefs;   // children; -1 while on the free list
        int32_t nParent; // parent, or next free node while free
        int16_t nG;
        int16_t nD;
    };
    struct Column {
        int nGuide;
        int nLo;
        int nHi;
        int nWidth;
        int nFirstLive;
        int32_t* pNode;
        float* pLocal;
        float* pScore;
        float fOffset;
        int nBestDub;
        int nTouched; // highest cell index written since the column was cleared
    };
    struct Segment {
        orvo_signal* pFirst;
        int nFirst;
        int nLast;
    };

    struct Step {
        float fScore;
        int nG;
        int nD;
    };
    struct FrameSearch;

    // FreeNode's answer for a node that cannot be freed.
    enum { ORVO_NODE_FAULT = -2 };

    int Refuse(int nStatus);
    int Fail(int nStatus);
    int FrameFailure(int nStatus, int nFlags);
    int FlushFailure(int nStatus);
    void ClearColumn(Column& col, int nGuide);
    int AllocNode(int nParent, int nG, int nD);
    int FreeNode(int nNode);
    int FreeChain(int nNode);
    const orvo_signal* DubRecord(int nDub) const;
    int CollectChain(const Column& col, int nUnemittedGuide, int& nCount);
    int EmitStep(int nChild, int* pOut, int& nEmitted);
    int ProcessFrame(const orvo_signal* pGuide, int* pOut, int nOutCapacity, int& nEmitted,
                     int& nFlags, bool& bStop);
    int EmitSettledSteps(int* pOut, int nOutCapacity, int& nEmitted, int& nFlags, bool& bStop);
    int RecycleOldestColumn(int t);
    int ForcedDubFrame(int t);
    int OpenWindow(Column& col, FrameSearch& fs);
    int SeedThreshold(FrameSearch& fs);
    int ScoreColumn(Column& col, FrameSearch& fs);
    int ScoreCell(Column& col, FrameSearch& fs, int x, bool& bLive);
    int LocalCost(const FrameSearch& fs, int x, const orvo_signal*& pD, double& dC) const;
    Step DiagonalStep(const FrameSearch& fs, int x, float c) const;
    Step BestStep(const FrameSearch& fs, int x, float c, const orvo_signal* pD) const;
    int LinkCell(Column& col, FrameSearch& fs, int x, const Step& step, bool& bLive);
    bool EndsWindow(const FrameSearch& fs, int x, bool bLive);
    int PruneColumn(Column& col, const FrameSearch& fs);
    int CapNodes(Column& col, int nBestIdx, int& nNewHi);

    int m_nState = ORVO_FRESH;
    int m_nStatus = 0;

    int m_nW = 0;
    int m_nDmax = 0;
    int m_nGmax = 0;
    int m_nN = 0;

    orvo_params m_Search; // the copy taken by reset

    std::unique_ptr<int32_t[]> m_pCellNodes;
    std::unique_ptr<float[]> m_pCellLocal;
    std::unique_ptr<float[]> m_pCellScore;
    Column m_Columns[kMaxStep + 1];
    Column* m_pRing[kMaxStep + 1]; // ring position k = k frames before the current one

    // The steps each table allows, Guide step major as the search tries them, with their
    // weighted costs; made by reset so that the cell search visits only steps that exist.
    struct StepEntry {
        int nG;
        int nD;
        float fCost; // step_weight * the table's cost
    };
    StepEntry m_StepList[4][(kMaxStep + 1) * (kMaxStep + 1)];
    int m_nStepCount[4] = {0, 0, 0, 0};
    void MakeStepLists();

    std::unique_ptr<Node[]> m_pNodes;
    // Freed nodes, most recent first; when empty, nodes are taken in order from m_nFresh, so a
    // run touches only the part of the pool it uses and reset need not clear the rest.
    int m_nFree = -1;
    int m_nFresh = 0;
    int m_nNodesInUse = 0;
    int m_nNodesHighWater = 0;

    std::unique_ptr<int32_t[]> m_pChain;     // traceback chain (root end last), N entries
    int m_nChainCount = 0;                   // flush: entries of the chain not yet emitted
    std::unique_ptr<int32_t[]> m_pSortCells; // node cap ordering, W entries

    int m_nRoot = -1;
    int m_nLastDub = -1;
    int m_nLastGuide = -1;
    int m_nFrame = -1;
    double m_dBase = 0.0;
    int m_nLargestDub = -1;
    int m_nOverflows = 0;
    bool m_bDubEnd = false;
    int m_nDubEndDub = -1;
    int m_nDubEndGuide = -1;

    Segment m_Segments[6];
    int m_nDubFrames = 0;

    COrvoWaypoints* m_pWaypoints = nullptr;
    bool m_bHasWaypoints = false;
    int m_nWaypointReached = -1;
    COrvoAlignedRegions* m_pRegions = nullptr;
};

// The ordering of the node cap: cells by score, ascending.
struct compareNodes {
    const float* m_pScores;
    bool operator()(int32_t a, int32_t b) const { return m_pScores[a] < m_pScores[b]; }
};

} // namespace dtwcore
