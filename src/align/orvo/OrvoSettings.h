// OrvoSettings.h - the alternative aligner's settings inside the alignment parameter block.
//
// Every field starts "not set" (-1 or -1.0); the aligner's front end then keeps its own default for
// each field that is negative and takes the value of every field that is not. Flags are int8 so
// that "not set" can be told apart from false. Used by one thread, as the parameter block that
// holds it.
#pragma once

#include <cstdint>

struct TAS_orvo_settings {
    // Search sizes: window capacity W in Dub cells, largest Dub and Guide advance per step (<= 5),
    // node pool size.
    int32_t m_nWindow;
    int32_t m_nMaxDubStep;
    int32_t m_nMaxGuideStep;
    int32_t m_nNodePool;

    // Search costs (see dtwcore::orvo_params for their meaning and defaults).
    float m_fBeam;
    int32_t m_nNodeCap;
    // Ten tunable entries per step-cost table, tables in the order A, B, C, D; per table the
    // entries [0][1], [1][0], [1][2], [1][3], [1][4], [2][1], [2][3], [3][1], [3][2], [4][1] (row =
    // Dub advance).
    float m_fStepCosts[4][10];
    int8_t m_nHardConstraints;
    float m_fConstraintWeight;
    float m_fDistanceWeight;
    float m_fStepWeight;
    float m_fPitchWeight;
    int32_t m_nDeviationLimit;
    int8_t m_nPenaliseDeviation;
    float m_fBandWeights[4];
    float m_fClassPenalty;
    int32_t m_nComparedBands;
    float m_fDistanceCap;

    // Signal preparation.
    int32_t m_nChunk;           // Guide frames per search call (200)
    int32_t m_nNoisyBands;      // noisy-band count that marks a frame as background (2)
    int32_t m_nClassRun;        // background run length of the classifier (100; 20 for waypoints)
    int32_t m_nOnsetRun;        // active frames in a row that mark the onset (5)
    int32_t m_nLeadMargin;      // frames kept before the onset when trimming the lead-in (50)
    int32_t m_nNoiseMargin[4];  // per band, level units (0, 0, 1, 1)
    float m_fActivityMargin[4]; // per band, level units (3.0 each)
    int32_t m_nMeanStatistics;  // positive: also estimate levels of the mean band level

    // Waypoints.
    int8_t m_nWaypoints;        // positive: generate waypoints and honour them in the search
    int32_t m_nShiftLimit;      // S: largest backward shift between the recordings (200)
    int32_t m_nUpperShiftLimit; // M: largest forward shift (100)

    int8_t m_nDebug; // positive: write diagnostic tables into the debug folder
};

// Sets every field to "not set".
void SetOrvoDefaults(TAS_orvo_settings* pSettings);
