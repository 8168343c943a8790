// Protected areas: spans of the Dub's timeline that the alignment must leave unchanged.
// Samples are unsigned; a position converted back from a pixel left of the view is 0.
// The process controller owns one list; the plot reader and the path loader query it.
#pragma once

#include "align/AreaMarkers.h"

class CProtectedAreaScale : public TMarkerScale<uint64_t> {
public:
    using TMarkerScale<uint64_t>::TMarkerScale;
};

class CProtectedAreaMarker : public TAreaMarker<uint64_t, CProtectedAreaScale> {};

class CProtectedAreaMarkers
    : public TAreaMarkers<uint64_t, CProtectedAreaScale, CProtectedAreaMarker> {};
