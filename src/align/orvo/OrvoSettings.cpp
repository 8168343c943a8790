// OrvoSettings.cpp - "not set" defaults of the alternative aligner's settings.
#include "align/orvo/OrvoSettings.h"

// Every numeric field gets -1, which the front end reads as "keep its own default". This includes
// all forty step-cost entries and the per-band margins and weights. The int8 flags also take -1,
// so they are neither true nor false.
void SetOrvoDefaults(TAS_orvo_settings* p)
{
    p->m_nWindow = p->m_nMaxDubStep = p->m_nMaxGuideStep = p->m_nNodePool = -1;
    p->m_fBeam = -1.0f;
    p->m_nNodeCap = -1;
    for (auto& table : p->m_fStepCosts)
        for (float& v : table)
            v = -1.0f;
    p->m_nHardConstraints = -1;
    p->m_fConstraintWeight = p->m_fDistanceWeight = p->m_fStepWeight = p->m_fPitchWeight = -1.0f;
    p->m_nDeviationLimit = -1;
    p->m_nPenaliseDeviation = -1;
    for (float& w : p->m_fBandWeights)
        w = -1.0f;
    p->m_fClassPenalty = -1.0f;
    p->m_nComparedBands = -1;
    p->m_fDistanceCap = -1.0f;
    p->m_nChunk = p->m_nNoisyBands = p->m_nClassRun = p->m_nOnsetRun = p->m_nLeadMargin = -1;
    for (int k = 0; k < 4; ++k) {
        p->m_nNoiseMargin[k] = -1;
        p->m_fActivityMargin[k] = -1.0f;
    }
    p->m_nMeanStatistics = -1;
    p->m_nWaypoints = -1;
    p->m_nShiftLimit = p->m_nUpperShiftLimit = -1;
    p->m_nDebug = -1;
}
