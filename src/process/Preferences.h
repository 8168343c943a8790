// The application's persisted preferences: the alignment preset last used and the graph
// zoom. Values are stored as decimal texts under the application's identifier
// (platform/PreferenceStore.h) and read back clamped to their range, so a missing,
// non-numeric or out-of-range value never reaches a caller. One instance,
// AppPreference, serves the whole application, on one thread.
#pragma once

#include "align/TASPresets.h"

class CPreference {
public:
    // The value stored under pKey read as a decimal integer, or nDefault when there is
    // none or it is not a number; either way clamped to nMin..nMax, the lower bound
    // applied first.
    int GetInt(const char* pKey, int nDefault, int nMin, int nMax) const;

    // Stores nValue as its decimal text. Returns 0, or 2035 when the store cannot be
    // written.
    int SaveInt(const char* pKey, int nValue);

    // "Preset": the last used alignment preset, 1 ("Maximum Compression") .. 5
    // ("Maximum Expansion"); 3 when none is stored.
    TASPreset GetSettingsPreset() const;
    int SaveSettingsPreset(TASPreset nPreset);

    // "Zoom": the graph zone's time-range step, 0..100; 7 when none is stored.
    int GetGraphZoom() const;
    int SaveGraphZoom(int nZoom);
};

extern CPreference AppPreference;

// Preference keys, ranges and defaults.
extern const char* const kPresetKey;
extern const char* const kZoomKey;
enum {
    kPresetDefault = 3,
    kPresetMin = 1,
    kPresetMax = 5,
    kZoomDefault = 7,
    kZoomMin = 0,
    kZoomMax = 100
};
