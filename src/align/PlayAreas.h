// Play areas: spans to be played. Samples are signed, so a position left of the view
// converts back to a negative sample. The process controller owns two lists.
#pragma once

#include "align/AreaMarkers.h"

class CPlayAreaScale : public TMarkerScale<int64_t> {
public:
    using TMarkerScale<int64_t>::TMarkerScale;
};

class CPlayAreaMarker : public TAreaMarker<int64_t, CPlayAreaScale> {};

class CPlayAreaMarkers : public TAreaMarkers<int64_t, CPlayAreaScale, CPlayAreaMarker> {};
