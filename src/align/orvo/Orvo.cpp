// Orvo.cpp - the alternative aligner's search (dtwcore::COrvo).
//
// Scores: each column stores its cells relative to its own best cell and keeps that best as its
// offset; the absolute score of a cell is base + column offset + cell score. When the oldest column
// is recycled its offset moves into the base, so single-precision cell scores stay small however
// long the signals are.
//
// Nodes: every live cell owns one path node that points to the node of its predecessor cell. A
// node's reference count is its number of children; cells do not count. A node with children stays
// allocated after its cell is recycled and is freed, with every parent that thereby loses its last
// child, when its last child goes. Freed nodes carry a reference count of -1, so a cascade that
// reaches a node whose cell is still being swept is not freed twice.
#include "align/orvo/Orvo.h"
#include "foundation/Status.h"

#include "align/orvo/OrvoWaypoints.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace dtwcore {

const char* const idstring = "mirrin dtwcore orvo aligner 1.0";
const char* const cstring1 = "Frame-synchronous beam-pruned time-warping search.";
const char* const packid = "mirrin.align.orvo";

const int32_t step_def[5][6][5] = {
    // d = 0
    {{-1, -1, -1, -1, -1},
     {0, -1, -1, -1, -1},
     {0, 0, -1, -1, -1},
     {0, 0, 0, -1, -1},
     {0, 0, 0, 0, -1},
     {-1, -1, -1, -1, -1}},
    // d = 1
    {{-1, -1, -1, -1, -1},
     {0, -1, -1, -1, -1},
     {0, 0, -1, -1, -1},
     {0, 0, 0, -1, -1},
     {0, 0, 0, 0, -1},
     {-1, -1, -1, -1, -1}},
    // d = 2
    {{-1, -1, -1, -1, -1},
     {0, -1, -1, -1, -1},
     {1, 0, -1, -1, -1},
     {1, 0, 0, -1, -1},
     {1, 1, 0, 0, -1},
     {-1, -1, -1, -1, -1}},
    // d = 3
    {{-1, -1, -1, -1, -1},
     {0, -1, -1, -1, -1},
     {2, 0, -1, -1, -1},
     {2, 1, 0, -1, -1},
     {2, 1, 1, 0, -1},
     {-1, -1, -1, -1, -1}},
    // d = 4
    {{-1, -1, -1, -1, -1},
     {0, -1, -1, -1, -1},
     {3, 0, -1, -1, -1},
     {3, 1, 0, -1, -1},
     {3, 2, 1, 0, -1},
     {-1, -1, -1, -1, -1}},
};

namespace {

// Offset of the m-th Guide frame of step (g, d) from the step's end Dub frame. Steps with d = 5 or
// g = 5 lie outside step_def; their frames are spread evenly from just after the start to the end.
int StepOffset(int d, int g, int m)
{
    if (d < 5 && g >= 1 && g <= 4)
        return step_def[d][g][m];
    if (g <= 1 || d <= 1)
        return 0;
    return (d - 1) * (g - 1 - m) / (g - 1);
}

void SetDefaults(orvo_params& p)
{
    p.beam = 10000.0f;
    p.node_cap = 0;
    for (int t = 0; t < 4; ++t)
        for (int d = 0; d < 6; ++d)
            for (int g = 0; g < 6; ++g)
                p.steps[t][d][g] = inf_score;
    // Rows: [0][1], [1][0], [1][1], [1][2], [1][3], [1][4], [1][5], [2][1], [2][3], [3][1], [3][2],
    // [4][1], [5][1]; columns: tables A, B, C, D.
    static const int kCells[13][2] = {{0, 1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
                                      {2, 1}, {2, 3}, {3, 1}, {3, 2}, {4, 1}, {5, 1}};
    static const float kValues[13][4] = {{inf_score, inf_score, 2.5f, 1.25f},
                                         {inf_score, 2.5f, inf_score, 1.25f},
                                         {0.0f, 0.0f, 0.0f, 0.0f},
                                         {2.0f, 0.5f, 0.5f, 0.25f},
                                         {4.0f, 1.0f, 1.0f, 0.5f},
                                         {6.0f, 1.5f, 1.5f, 0.875f},
                                         {inf_score, 2.5f, 2.5f, 1.25f},
                                         {2.0f, 0.5f, 0.5f, 0.25f},
                                         {1.25f, 0.25f, 0.25f, 0.125f},
                                         {4.0f, 1.0f, 1.0f, 0.5f},
                                         {1.25f, 0.25f, 0.25f, 0.125f},
                                         {6.0f, 1.5f, 1.5f, 0.875f},
                                         {8.0f, 2.5f, 2.5f, 1.25f}};
    for (int i = 0; i < 13; ++i)
        for (int t = 0; t < 4; ++t)
            p.steps[t][kCells[i][0]][kCells[i][1]] = kValues[i][t];
    p.hard_constraints = false;
    p.constraint_weight = 10.0f;
    p.distance_weight = 1.0f;
    p.step_weight = 100.0f;
    p.pitch_weight = 5.0f;
    p.deviation_limit = 20000;
    p.silence_deviation_limit = 120;
    p.penalise_deviation = true;
    for (int k = 0; k < 4; ++k)
        p.band_weight[k] = 1.0f;
    p.class_penalty = 15.0f;
    p.bands = 4;
    p.distance_cap = 1e9f;
}

inline bool IsVoiced(int32_t nClass)
{
    return nClass >= ORVO_CLASS_SIGNAL;
}

// The body of spectral_distance, forced inline into the cell search, which calls it for
// nearly every cell; as a call it cost a few per cent of the search.
[[gnu::always_inline]] inline float
SpectralDistance(const orvo_signal* dub, const orvo_signal* guide, const orvo_params* params)
{
    if (!IsVoiced(dub->sigclass) && !IsVoiced(guide->sigclass))
        return 0.0f;
    const float fBase = dub->sigclass != guide->sigclass ? params->class_penalty : 0.0f;
    const int nBands = std::min(std::max(params->bands, 1), 4);
    float fTotal = 0.0f;
    for (int k = 0; k < nBands; ++k) {
        const float w = params->band_weight[k];
        if (!(w > 0.0f))
            continue;
        // The Dub's levels are referred to the Guide's signal level; both are clipped from below at
        // the common noise floor so that differences in background noise cost nothing.
        const int nDelta = guide->siglev[k] - dub->siglev[k];
        const int ds = dub->signal[k] + nDelta;
        const int dn = dub->noise[k] + nDelta;
        const int gs = guide->signal[k];
        const int gn = guide->noise[k];
        const int m = (dn + gn) / 2;
        const int nFloorG = std::max(m, gn);
        const int nFloorD = std::max(m, dn);
        if (nFloorD >= ds && nFloorG >= gs)
            continue;
        const int vg = std::max(nFloorG, gs);
        const int vd = std::max(nFloorD, ds);
        const int nDiff = vg - vd;
        fTotal += w * static_cast<float>(nDiff * nDiff);
    }
    float fSum = fTotal / static_cast<float>(nBands);
    if (params->pitch_weight > 0.0f && dub->sigclass == guide->sigclass && dub->pitch > 0.0f &&
        guide->pitch > 0.0f) {
        float r = dub->pitch / guide->pitch;
        if (r > 1.0f)
            r = 1.0f / r;
        fSum += params->pitch_weight * (1.0f - r);
    }
    return std::min(params->distance_cap, fBase + fSum);
}

} // namespace

float spectral_distance(const orvo_signal* dub, const orvo_signal* guide, const orvo_params* params)
{
    return SpectralDistance(dub, guide, params);
}

COrvo::COrvo()
{
    SetDefaults(m_Params);
    m_Search = m_Params;
    for (int k = 0; k <= kMaxStep; ++k) {
        m_Columns[k] = Column{-1 - k, -1, -2, -1, 0, nullptr, nullptr, nullptr, 0.0f, -1, -1};
        m_pRing[k] = &m_Columns[k];
    }
    for (Segment& s : m_Segments)
        s = Segment{nullptr, 0, -1};
}

COrvo::~COrvo()
{
    orvo_free();
}

// A call refused for the wrong state or bad arguments leaves the search as it was.
int COrvo::Refuse(int nStatus)
{
    m_nStatus = nStatus;
    return nStatus;
}

int COrvo::Fail(int nStatus)
{
    m_nStatus = nStatus;
    m_nState = ORVO_FAILED;
    return nStatus;
}

// A frame's failure as proc_frames returns it. No path and an exhausted pool (the search's only
// memory once init has run) have flags of their own so that callers can name them; any other
// failure is ORVO_OTHER_FAILURE, with the frame's other flags kept and LastStatus() naming it.
int COrvo::FrameFailure(int nStatus, int nFlags)
{
    m_nStatus = nStatus;
    if (nStatus == kStatusNoPath)
        return -(nFlags | ORVO_NO_PATH);
    if (nStatus == kStatusNoMemory)
        return -(nFlags | ORVO_POOL_EXHAUSTED);
    return -(ORVO_OTHER_FAILURE | (nFlags & ~(ORVO_NO_PATH | ORVO_POOL_EXHAUSTED)));
}

int COrvo::FlushFailure(int nStatus)
{
    Fail(nStatus);
    return ORVO_FLUSH_FAILED;
}

int COrvo::init(int nWindow, int nMaxDub, int nMaxGuide, int nNodes)
{
    if (m_nState <= ORVO_INITIALISED && m_nState >= ORVO_FAILED)
        return Refuse(kStatusOrvoWrongState);
    if (nWindow < 1 || nMaxDub < 1 || nMaxGuide < 1 || nNodes < 1 || nMaxDub > kMaxStep ||
        nMaxGuide > kMaxStep)
        return Fail(kStatusOrvoBadArgument);

    m_nW = nWindow;
    m_nDmax = nMaxDub;
    m_nGmax = nMaxGuide;
    m_nN = nNodes;
    SetDefaults(m_Params);

    const size_t nCells = static_cast<size_t>(m_nGmax + 1) * static_cast<size_t>(m_nW);
    m_pCellNodes.reset(new int32_t[nCells]);
    m_pCellLocal.reset(new float[nCells]);
    m_pCellScore.reset(new float[nCells]);
    for (int k = 0; k <= m_nGmax; ++k) {
        Column& col = m_Columns[k];
        col.pNode = m_pCellNodes.get() + static_cast<size_t>(k) * m_nW;
        col.pLocal = m_pCellLocal.get() + static_cast<size_t>(k) * m_nW;
        col.pScore = m_pCellScore.get() + static_cast<size_t>(k) * m_nW;
        col.nTouched = m_nW - 1;
    }
    m_pNodes.reset(new Node[static_cast<size_t>(m_nN)]);
    m_pChain.reset(new int32_t[static_cast<size_t>(m_nN)]);
    m_pSortCells.reset(new int32_t[static_cast<size_t>(m_nW)]);
    m_nStatus = 0;
    m_nState = ORVO_INITIALISED;
    return 0;
}

void COrvo::ClearColumn(Column& col, int nGuide)
{
    const int nEnd = std::min(col.nTouched, m_nW - 1);
    for (int i = 0; i <= nEnd; ++i) {
        col.pNode[i] = -1;
        col.pLocal[i] = inf_score;
        col.pScore[i] = inf_score;
    }
    col.nTouched = -1;
    col.nGuide = nGuide;
    col.nLo = -1;
    col.nHi = -2;
    col.nWidth = -1;
    col.nFirstLive = 0;
    col.fOffset = 0.0f;
    col.nBestDub = -1;
}

int COrvo::reset(orvo_signal* pDub, int nDubFrames, int& nAccepted, COrvoWaypoints* pWaypoints,
                 COrvoAlignedRegions* pRegions)
{
    if (m_nState != ORVO_INITIALISED && m_nState != ORVO_RESET && m_nState != ORVO_FINISHED)
        return Refuse(kStatusOrvoWrongState);
    if (nDubFrames < 0 || (nDubFrames > 0 && pDub == nullptr))
        return Refuse(kStatusOrvoBadArgument);

    for (Segment& s : m_Segments)
        s = Segment{nullptr, 0, -1};
    m_Segments[0] = Segment{pDub, 0, nDubFrames - 1};
    m_nDubFrames = nDubFrames;

    m_pWaypoints = pWaypoints;
    m_bHasWaypoints = pWaypoints != nullptr && !pWaypoints->IsEmpty();
    m_nWaypointReached = -1;
    m_pRegions = pRegions;
    m_Search = m_Params;
    m_Search.bands = std::min(std::max(m_Search.bands, 1), 4);

    for (int k = 0; k <= m_nGmax; ++k) {
        m_pRing[k] = &m_Columns[k];
        ClearColumn(m_Columns[k], -1 - k);
    }
    MakeStepLists();

    m_nRoot = 0;
    m_nFree = -1;
    m_nFresh = 1;
    m_pNodes[0] = Node{0, -1, -1, -1};
    m_nNodesInUse = 1;
    m_nNodesHighWater = 1;
    m_nChainCount = 0;

    m_nLastDub = -1;
    m_nLastGuide = -1;
    m_nFrame = -1;
    m_dBase = 0.0;
    m_nLargestDub = -1;
    m_nOverflows = 0;
    m_bDubEnd = false;
    m_nDubEndDub = -1;
    m_nDubEndGuide = -1;
    m_nStatus = 0;

    nAccepted = nDubFrames;
    m_nState = ORVO_RESET;
    return 0;
}

void COrvo::MakeStepLists()
{
    const orvo_params& P = m_Search;
    const bool bRegions = m_pRegions != nullptr;
    for (int t = 0; t < 4; ++t) {
        int n = 0;
        for (int g = 0; g <= m_nGmax; ++g) {
            for (int d = 0; d <= m_nDmax; ++d) {
                // The diagonal is tried first, on its own; (0,0) is the cell itself; (0,1) and
                // (1,0) are not taken with regions.
                if ((g == 1 && d == 1) || g + d == 0 || (g + d == 1 && bRegions))
                    continue;
                const float fStep = P.steps[t][d][g];
                if (!(fStep < inf_score))
                    continue;
                m_StepList[t][n++] = StepEntry{g, d, P.step_weight * fStep};
            }
        }
        m_nStepCount[t] = n;
    }
}

int COrvo::AllocNode(int nParent, int nG, int nD)
{
    int n;
    if (m_nFree >= 0) {
        n = m_nFree;
        m_nFree = m_pNodes[n].nParent;
    } else if (m_nFresh < m_nN) {
        n = m_nFresh++;
    } else {
        return -1;
    }
    m_pNodes[n] = Node{0, nParent, static_cast<int16_t>(nG), static_cast<int16_t>(nD)};
    ++m_pNodes[nParent].nRefs;
    ++m_nNodesInUse;
    m_nNodesHighWater = std::max(m_nNodesHighWater, m_nNodesInUse);
    return n;
}

// Frees a childless node and decrements its parent; returns the parent (or -1), or ORVO_NODE_FAULT
// when the node has children or its parent has none to lose.
int COrvo::FreeNode(int nNode)
{
    Node& node = m_pNodes[nNode];
    if (node.nRefs != 0)
        return ORVO_NODE_FAULT;
    const int nParent = node.nParent;
    if (nParent >= 0) {
        if (m_pNodes[nParent].nRefs <= 0)
            return ORVO_NODE_FAULT;
        --m_pNodes[nParent].nRefs;
    }
    node.nRefs = -1;
    node.nParent = m_nFree;
    m_nFree = nNode;
    --m_nNodesInUse;
    return nParent;
}

int COrvo::FreeChain(int nNode)
{
    for (;;) {
        const int nParent = FreeNode(nNode);
        if (nParent == ORVO_NODE_FAULT)
            return kStatusOrvoBookkeeping;
        if (nParent < 0 || nParent == m_nRoot || m_pNodes[nParent].nRefs != 0)
            return 0;
        nNode = nParent;
    }
}

const orvo_signal* COrvo::DubRecord(int nDub) const
{
    for (const Segment& s : m_Segments)
        if (nDub >= s.nFirst && nDub <= s.nLast)
            return s.pFirst + (nDub - s.nFirst);
    return nullptr;
}

// Collects the nodes from the column's best cell up to (not including) the root into m_pChain, the
// root's child last.
int COrvo::CollectChain(const Column& col, int nUnemittedGuide, int& nCount)
{
    nCount = 0;
    if (col.nLo < 0 || col.nBestDub < col.nLo || col.nBestDub > col.nHi)
        return kStatusOrvoWindow;
    int n = col.pNode[col.nBestDub - col.nLo];
    if (n < 0)
        return kStatusOrvoNoBestNode;
    long long nBound = static_cast<long long>(nUnemittedGuide) + (col.nBestDub - m_nLastDub) + 1;
    nBound = std::min<long long>(nBound, m_nN);
    while (n != m_nRoot) {
        if (n < 0)
            return kStatusOrvoNotRooted;
        if (nCount >= nBound)
            return kStatusOrvoTooLong;
        m_pChain[nCount++] = n;
        n = m_pNodes[n].nParent;
    }
    return 0;
}

// Writes the Guide frames of the root's child, which becomes the root; the old root is released.
int COrvo::EmitStep(int nChild, int* pOut, int& nEmitted)
{
    Node& child = m_pNodes[nChild];
    if (child.nParent != m_nRoot || child.nG < 0 || child.nD < 0)
        return kStatusOrvoBookkeeping;
    const int g = child.nG;
    const int d = child.nD;
    for (int m = 0; m < g; ++m)
        pOut[nEmitted++] = m_nLastDub + d - StepOffset(d, g, m);
    Node& root = m_pNodes[m_nRoot];
    --root.nRefs;
    if (root.nRefs == 0) {
        root.nRefs = -1;
        root.nParent = m_nFree;
        m_nFree = m_nRoot;
        --m_nNodesInUse;
    }
    child.nParent = -1;
    m_nRoot = nChild;
    m_nLastDub += d;
    m_nLastGuide += g;
    return 0;
}

int COrvo::proc_frames(orvo_signal* pGuide, int nCount, int& nProcessed, int* pOut,
                       int nOutCapacity, int& nEmitted)
{
    if (m_nState != ORVO_RUNNING && m_nState != ORVO_RESET)
        return FrameFailure(kStatusOrvoWrongState, 0);
    if (nCount < 0 || (nCount > 0 && pGuide == nullptr) || nOutCapacity < 0 ||
        (nOutCapacity > 0 && pOut == nullptr))
        return FrameFailure(kStatusOrvoBadArgument, 0);
    nProcessed = 0;
    nEmitted = 0;
    int nFlags = 0;
    for (int i = 0; i < nCount; ++i) {
        bool bStop = false;
        const int nResult = ProcessFrame(pGuide + i, pOut, nOutCapacity, nEmitted, nFlags, bStop);
        if (nResult < 0) {
            m_nState = ORVO_FAILED;
            return nResult;
        }
        ++nProcessed;
        if (bStop)
            break;
    }
    m_nState = ORVO_RUNNING;
    return nFlags;
}

// What the scoring of one frame's column shares: the frame, its forced Dub frame and limits, and
// the window edges, thresholds and best cell as the scoring moves up the column.
struct COrvo::FrameSearch {
    const orvo_signal* pGuide;
    int t;
    int nLastDub;
    int F; // forced Dub frame, -1 when none
    bool bHard;
    bool bGuideVoiced;
    bool bRegions;
    int nLimit; // deviation limit in frames
    int lo;
    int nHiPrev; // highest cell of the previous columns
    int hi;
    float fColBest;   // best score known, the initial guess included
    float fThreshold; // beam above fColBest
    float fBest;      // best cell actually scored
    int nBestDub;
    bool bAnyNode;
};

int COrvo::ProcessFrame(const orvo_signal* pGuide, int* pOut, int nOutCapacity, int& nEmitted,
                        int& nFlags, bool& bStop)
{
    FrameSearch fs;
    fs.pGuide = pGuide;
    fs.t = m_nFrame + 1;
    fs.nLastDub = m_nDubFrames - 1;
    int nStatus = 0;
    if ((nStatus = EmitSettledSteps(pOut, nOutCapacity, nEmitted, nFlags, bStop)) != 0)
        return FrameFailure(nStatus, nFlags);
    // A fault found while recycling is reported without this frame's output flag.
    if ((nStatus = RecycleOldestColumn(fs.t)) != 0)
        return FrameFailure(nStatus, 0);
    Column& col = *m_pRing[0];
    fs.F = ForcedDubFrame(fs.t);
    fs.bHard = fs.F >= 0 && m_Search.hard_constraints;
    if ((nStatus = OpenWindow(col, fs)) != 0 || (nStatus = SeedThreshold(fs)) != 0 ||
        (nStatus = ScoreColumn(col, fs)) != 0 || (nStatus = PruneColumn(col, fs)) != 0)
        return FrameFailure(nStatus, nFlags);
    m_nLargestDub = std::max(m_nLargestDub, fs.hi);
    m_nFrame = fs.t;
    if (col.nBestDub == fs.nLastDub) {
        nFlags |= ORVO_DUB_END;
        bStop = true;
    }
    return 0;
}

// While every live path runs through the root's one child, that step is settled and can be
// written out, returning its node to the pool.
int COrvo::EmitSettledSteps(int* pOut, int nOutCapacity, int& nEmitted, int& nFlags, bool& bStop)
{
    if (m_nFrame < 0 || m_pNodes[m_nRoot].nRefs != 1)
        return 0;
    const Column& L = *m_pRing[0];
    const int nUnemitted = L.nGuide - m_nLastGuide;
    if (nUnemitted < m_nGmax + 1)
        return 0;
    if (nOutCapacity - nEmitted < m_nGmax) {
        nFlags |= ORVO_OUTPUT_SHORT;
        bStop = true;
        return 0;
    }
    int nStatus = 0;
    int nChain = 0;
    if ((nStatus = CollectChain(L, nUnemitted, nChain)) != 0)
        return nStatus;
    for (int k = nChain - 1; k >= 0; --k) {
        if (m_pNodes[m_nRoot].nRefs != 1)
            break;
        const int nChild = m_pChain[k];
        const int g = m_pNodes[nChild].nG;
        if (L.nGuide - (m_nLastGuide + g) < m_nGmax + 1)
            break;
        if (nOutCapacity - nEmitted < g)
            break;
        if ((nStatus = EmitStep(nChild, pOut, nEmitted)) != 0)
            return nStatus;
    }
    return 0;
}

// The oldest column becomes frame t's; its childless nodes, and the parents they leave childless,
// go back to the pool.
int COrvo::RecycleOldestColumn(int t)
{
    Column* pCol = m_pRing[m_nGmax];
    const float fOffset = pCol->fOffset;
    m_dBase += fOffset;
    for (int k = 0; k < m_nGmax; ++k)
        m_pRing[k]->fOffset -= fOffset;
    for (int k = m_nGmax; k >= 1; --k)
        m_pRing[k] = m_pRing[k - 1];
    m_pRing[0] = pCol;
    if (pCol->nLo >= 0) {
        int nStatus = 0;
        const int nEnd = std::min(pCol->nHi - pCol->nLo, m_nW - 1);
        for (int i = 0; i <= nEnd; ++i) {
            const int n = pCol->pNode[i];
            if (n >= 0 && m_pNodes[n].nRefs == 0 && (nStatus = FreeChain(n)) != 0)
                return nStatus;
        }
    }
    ClearColumn(*pCol, t);
    return 0;
}

// The Dub frame that Guide frame t must play: a region edge first, else a waypoint; -1 when none.
int COrvo::ForcedDubFrame(int t)
{
    if (m_pRegions != nullptr) {
        const int F = m_pRegions->CheckGuideForStartorEndOfRegion(t);
        if (F >= 0)
            return F;
    }
    if (!m_bHasWaypoints)
        return -1;
    const unsigned nCount = m_pWaypoints->GetCount();
    for (unsigned i = 0; i < nCount; ++i) {
        int nDub = -1, nGuide = -1;
        m_pWaypoints->GetWaypoint(i, &nDub, &nGuide);
        if (nGuide == t && nDub >= 0) {
            m_nWaypointReached = static_cast<int>(i);
            return nDub;
        }
    }
    return -1;
}

// The window starts at the lowest live cell of the previous columns (at the forced frame under
// hard constraints); a window that the previous columns cannot reach has no path.
int COrvo::OpenWindow(Column& col, FrameSearch& fs)
{
    int lo;
    if (fs.bHard)
        lo = fs.F;
    else if (fs.t == 0)
        lo = 0;
    else {
        lo = INT_MAX;
        for (int k = 1; k <= m_nGmax; ++k) {
            const Column& c = *m_pRing[k];
            if (c.nLo < 0)
                continue;
            const int v = c.nLo + c.nFirstLive;
            if (v >= 0 && v < lo)
                lo = v;
        }
        if (lo == INT_MAX)
            return kStatusNoPath;
    }
    if (lo > fs.nLastDub)
        return kStatusOrvoWindow;
    int nHiPrev = 0;
    for (int k = 1; k <= m_nGmax; ++k)
        nHiPrev = std::max(nHiPrev, m_pRing[k]->nHi);
    if (nHiPrev < lo || nHiPrev > fs.nLastDub)
        return kStatusNoPath;
    col.nLo = lo;

    const orvo_params& P = m_Search;
    fs.lo = lo;
    fs.nHiPrev = nHiPrev;
    fs.hi = lo;
    fs.nLimit = fs.pGuide->sigclass == ORVO_CLASS_DEEP_BACKGROUND
                    ? std::min(P.deviation_limit, P.silence_deviation_limit)
                    : P.deviation_limit;
    fs.bGuideVoiced = IsVoiced(fs.pGuide->sigclass);
    fs.bRegions = m_pRegions != nullptr;
    fs.fColBest = inf_score;
    fs.fThreshold = inf_score;
    fs.fBest = inf_score;
    fs.nBestDub = -1;
    fs.bAnyNode = false;
    return 0;
}

// The diagonal continuation of the previous column's best sets a threshold before the first cell
// is scored, so that hopeless cells low in the window are skipped.
int COrvo::SeedThreshold(FrameSearch& fs)
{
    if (fs.t < 1 || fs.bHard || m_pRing[1]->nBestDub < 0)
        return 0;
    const orvo_params& P = m_Search;
    const Column& c1 = *m_pRing[1];
    const int e = std::min(c1.nBestDub + 1, fs.nLastDub);
    const orvo_signal* pD = DubRecord(e);
    if (pD == nullptr)
        return kStatusOrvoNoSegment;
    double dGuess =
        static_cast<double>(c1.fOffset) + P.distance_weight * SpectralDistance(pD, fs.pGuide, &P);
    if (fs.F >= 0)
        dGuess += P.constraint_weight * static_cast<double>(e - fs.F) * (e - fs.F);
    const long long nDev = std::llabs(static_cast<long long>(e) - fs.t);
    if (nDev > fs.nLimit) {
        if (!P.penalise_deviation)
            return 0;
        dGuess += static_cast<double>(nDev) * nDev;
    }
    if (dGuess < inf_score) {
        fs.fColBest = static_cast<float>(dGuess);
        fs.fThreshold = static_cast<float>(std::min<double>(dGuess + P.beam, inf_score));
    }
    return 0;
}

// Scores the window's cells from its start upwards until the window ends; a column without a
// single live cell ends the search.
int COrvo::ScoreColumn(Column& col, FrameSearch& fs)
{
    int nStatus = 0;
    for (int x = fs.lo;; ++x) {
        bool bLive = false;
        if ((nStatus = ScoreCell(col, fs, x, bLive)) != 0)
            return nStatus;
        if (EndsWindow(fs, x, bLive)) {
            fs.hi = x;
            break;
        }
    }
    if (!fs.bAnyNode) {
        col.nHi = fs.hi;
        return kStatusNoPath;
    }
    return 0;
}

// The per-cell steps below are forced inline: they run for every cell of every frame, and as calls
// they made the search a few per cent slower.
[[gnu::always_inline]] inline int COrvo::ScoreCell(Column& col, FrameSearch& fs, int x, bool& bLive)
{
    const orvo_signal* pD = nullptr;
    double dC = 0.0;
    const int nStatus = LocalCost(fs, x, pD, dC);
    if (nStatus != 0 || pD == nullptr)
        return nStatus;
    const int idx = x - fs.lo;
    const float c = static_cast<float>(dC);
    col.pLocal[idx] = c;
    col.nTouched = std::max(col.nTouched, idx);
    const Step step = BestStep(fs, x, c, pD);
    if (!(step.fScore < fs.fThreshold) || step.nG < 0)
        return 0;
    return LinkCell(col, fs, x, step, bLive);
}

// The cell's own cost: constraint, deviation and spectral distance. Each part can only add, so
// the cell is given up (pD left null) as soon as the sum reaches the threshold.
[[gnu::always_inline]] inline int COrvo::LocalCost(const FrameSearch& fs, int x,
                                                   const orvo_signal*& pD, double& dC) const
{
    const orvo_params& P = m_Search;
    dC = 0.0;
    if (fs.F >= 0)
        dC = fs.bHard ? (x == fs.F ? 0.0 : inf_score)
                      : P.constraint_weight * static_cast<double>(x - fs.F) * (x - fs.F);
    if (dC >= fs.fThreshold)
        return 0;
    const long long nDev = std::llabs(static_cast<long long>(x) - fs.t);
    if (nDev > fs.nLimit) {
        if (!P.penalise_deviation)
            return 0;
        dC += static_cast<double>(nDev) * nDev;
        if (dC >= fs.fThreshold)
            return 0;
    }
    const orvo_signal* pRecord = DubRecord(x);
    if (pRecord == nullptr)
        return kStatusOrvoNoSegment;
    if (!pRecord->unmatched) {
        dC += P.distance_weight * SpectralDistance(pRecord, fs.pGuide, &P);
        if (dC >= fs.fThreshold)
            return 0;
    }
    pD = pRecord;
    return 0;
}

// The diagonal step into cell x of cost c; the first frame's only step comes from the root into
// Dub frame 0. No step (nG = -1) when the cell below-left is dead.
[[gnu::always_inline]] inline COrvo::Step COrvo::DiagonalStep(const FrameSearch& fs, int x,
                                                              float c) const
{
    if (fs.t >= 1) {
        const Column& c1 = *m_pRing[1];
        const int pi = x - 1 - c1.nLo;
        if (c1.nLo >= 0 && pi >= 0 && pi < m_nW && c1.pNode[pi] >= 0) {
            const float v = c1.fOffset + c1.pScore[pi] + c;
            if (v < inf_score)
                return Step{v, 1, 1};
        }
    } else if (x == 0 && c < inf_score) {
        return Step{c, 1, 1};
    }
    return Step{inf_score, -1, -1};
}

// The cheapest way into cell x of cost c. The diagonal step is tried first: a locked or unmatched
// Dub frame may be reached by it alone.
[[gnu::always_inline]] inline COrvo::Step COrvo::BestStep(const FrameSearch& fs, int x, float c,
                                                          const orvo_signal* pD) const
{
    Step best = DiagonalStep(fs, x, c);
    if (pD->locked || pD->unmatched)
        return best;

    const bool bDubVoiced = IsVoiced(pD->sigclass);
    const int nTable = fs.bGuideVoiced ? (bDubVoiced ? STEP_TABLE_A : STEP_TABLE_B)
                                       : (bDubVoiced ? STEP_TABLE_C : STEP_TABLE_D);
    const StepEntry* pSteps = m_StepList[nTable];
    const int nSteps = m_nStepCount[nTable];
    const int nG = std::min(m_nGmax, fs.t);
    for (int s = 0; s < nSteps; ++s) {
        const int g = pSteps[s].nG;
        const int d = pSteps[s].nD;
        if (g > nG)
            break;
        const Column& cg = *m_pRing[g];
        if (cg.nLo < 0 || d > x - cg.nLo)
            continue;
        const int pi = x - d - cg.nLo;
        if (pi >= m_nW || cg.pNode[pi] < 0)
            continue;
        float v = cg.fOffset + cg.pScore[pi] + c + pSteps[s].fCost;
        if (!(v < best.fScore))
            continue;
        bool bOk = true;
        for (int k = 1; k < g; ++k) {
            const Column& ck = *m_pRing[k];
            const int ki = x - StepOffset(d, g, g - 1 - k) - ck.nLo;
            if (ck.nLo < 0 || ki < 0 || ki >= m_nW) {
                bOk = false;
                break;
            }
            v += ck.pLocal[ki];
            if (!(v < best.fScore)) {
                bOk = false;
                break;
            }
        }
        if (bOk)
            best = Step{v, g, d};
    }
    return best;
}

// Gives cell x a node under the cell the step comes from, and lowers the threshold when the cell
// is the best so far.
[[gnu::always_inline]] inline int COrvo::LinkCell(Column& col, FrameSearch& fs, int x,
                                                  const Step& step, bool& bLive)
{
    int nParent;
    if (fs.t == 0 && x == 0 && step.nG == 1 && step.nD == 1)
        nParent = m_nRoot;
    else {
        const Column& cp = *m_pRing[step.nG];
        nParent = cp.pNode[x - step.nD - cp.nLo];
    }
    if (nParent < 0)
        return kStatusOrvoBookkeeping;
    const int nNode = AllocNode(nParent, step.nG, step.nD);
    if (nNode < 0)
        return kStatusNoMemory;
    const int idx = x - fs.lo;
    col.pNode[idx] = nNode;
    col.pScore[idx] = step.fScore;
    bLive = true;
    fs.bAnyNode = true;
    if (step.fScore < fs.fBest) {
        fs.fBest = step.fScore;
        fs.nBestDub = x;
    }
    if (step.fScore < fs.fColBest) {
        fs.fColBest = step.fScore;
        fs.fThreshold = std::min(step.fScore + m_Search.beam, inf_score);
    }
    return 0;
}

// The window ends above cell x when no step can reach higher, when the column is full (counted as
// an overflow), at the Dub's last frame (recorded the first time) or at a hard forced frame.
[[gnu::always_inline]] inline bool COrvo::EndsWindow(const FrameSearch& fs, int x, bool bLive)
{
    bool bEnd = false;
    if (x >= fs.nHiPrev + m_nDmax && !bLive)
        bEnd = true;
    if (x - fs.lo + 5 >= m_nW) {
        bEnd = true;
        ++m_nOverflows;
    }
    if (x >= fs.nLastDub) {
        bEnd = true;
        if (!m_bDubEnd) {
            m_bDubEnd = true;
            m_nDubEndDub = x;
            m_nDubEndGuide = fs.t;
        }
    }
    if (fs.bHard && x == fs.F)
        bEnd = true;
    return bEnd;
}

// Settles the scored column: childless cells above the final threshold are dropped, the rest made
// relative to the best, the node cap applied, and the live range recorded.
int COrvo::PruneColumn(Column& col, const FrameSearch& fs)
{
    const int lo = fs.lo;
    const int hi = fs.hi;
    col.nHi = hi;
    col.nWidth = hi - lo;
    col.fOffset = fs.fBest;
    col.nBestDub = fs.nBestDub;
    const int nBestIdx = fs.nBestDub - lo;
    int nNewHi = -1;
    int nLive = 0;
    for (int idx = hi - lo; idx >= 0; --idx) {
        const int n = col.pNode[idx];
        if (n < 0)
            continue;
        if (idx != nBestIdx && !(col.pScore[idx] < fs.fThreshold) && m_pNodes[n].nRefs == 0) {
            if (FreeNode(n) == ORVO_NODE_FAULT)
                return kStatusOrvoBookkeeping;
            col.pNode[idx] = -1;
            col.pScore[idx] = inf_score;
            continue;
        }
        col.pScore[idx] -= fs.fBest;
        if (nNewHi < 0)
            nNewHi = idx;
        ++nLive;
    }
    int nStatus = 0;
    if (m_Search.node_cap > 0 && nLive > m_Search.node_cap &&
        (nStatus = CapNodes(col, nBestIdx, nNewHi)) != 0)
        return nStatus;
    col.nHi = lo + nNewHi;

    int nFirst = 0;
    while (nFirst < nNewHi && col.pNode[nFirst] < 0)
        ++nFirst;
    col.nFirstLive = nFirst;
    return 0;
}

// Keeps the node cap's number of best cells; cells that already have children stay. nNewHi, the
// highest live cell index, is lowered to the highest cell kept.
int COrvo::CapNodes(Column& col, int nBestIdx, int& nNewHi)
{
    int nCells = 0;
    for (int idx = 0; idx <= nNewHi; ++idx)
        if (col.pNode[idx] >= 0)
            m_pSortCells[nCells++] = idx;
    std::sort(m_pSortCells.get(), m_pSortCells.get() + nCells, compareNodes{col.pScore});
    for (int i = m_Search.node_cap; i < nCells; ++i) {
        const int idx = m_pSortCells[i];
        const int n = col.pNode[idx];
        if (idx == nBestIdx || m_pNodes[n].nRefs != 0)
            continue;
        if (FreeNode(n) == ORVO_NODE_FAULT)
            return kStatusOrvoBookkeeping;
        col.pNode[idx] = -1;
        col.pScore[idx] = inf_score;
    }
    while (nNewHi > 0 && col.pNode[nNewHi] < 0)
        --nNewHi;
    return 0;
}

int COrvo::flush(int* pOut, int nOutCapacity, int& nEmitted)
{
    nEmitted = 0;
    if (m_nState != ORVO_FLUSHING && m_nState != ORVO_RUNNING && m_nState != ORVO_RESET) {
        Refuse(kStatusOrvoWrongState);
        return ORVO_FLUSH_FAILED;
    }
    if (nOutCapacity < 0 || (nOutCapacity > 0 && pOut == nullptr))
        return FlushFailure(kStatusOrvoBadArgument);
    int nStatus = 0;
    if (m_nState != ORVO_FLUSHING) {
        m_nChainCount = 0;
        if (m_nFrame >= 0) {
            const Column& c0 = *m_pRing[0];
            int nChain = 0;
            if ((nStatus = CollectChain(c0, c0.nGuide - m_nLastGuide, nChain)) != 0)
                return FlushFailure(nStatus);
            m_nChainCount = nChain;
        }
        m_nState = ORVO_FLUSHING;
    }
    while (m_nChainCount > 0) {
        const int nChild = m_pChain[m_nChainCount - 1];
        if (nOutCapacity - nEmitted < m_pNodes[nChild].nG)
            return ORVO_FLUSH_OUTPUT_FULL;
        if ((nStatus = EmitStep(nChild, pOut, nEmitted)) != 0)
            return FlushFailure(nStatus);
        --m_nChainCount;
    }
    m_nState = ORVO_FINISHED;
    return ORVO_FLUSH_DONE;
}

void COrvo::abort()
{
    m_nChainCount = 0;
    // Without search memory there is nothing to finish; a fresh object stays fresh so that init
    // works.
    if (m_nState != ORVO_FRESH)
        m_nState = ORVO_FINISHED;
}

void COrvo::orvo_free()
{
    m_pCellNodes.reset();
    m_pCellLocal.reset();
    m_pCellScore.reset();
    m_pNodes.reset();
    m_pChain.reset();
    m_pSortCells.reset();
    for (int k = 0; k <= kMaxStep; ++k) {
        m_Columns[k].pNode = nullptr;
        m_Columns[k].pLocal = nullptr;
        m_Columns[k].pScore = nullptr;
        m_pRing[k] = &m_Columns[k];
    }
    m_nChainCount = 0;
    m_nFree = -1;
    m_nFresh = 0;
    m_nW = m_nDmax = m_nGmax = m_nN = 0;
    m_nState = ORVO_FRESH;
}

} // namespace dtwcore
