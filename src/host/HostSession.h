// The host side of one alignment, as a workstation drives the plug-in: it makes the
// window's controller through the factory and talks to it only through notifications.
//
// The Guide and the Dub are each analysed with 'PXAS' (the Guide/Dub choice made in the
// view's graph zone, as the user would): the file handed over holds the region's audio
// only, and the region record says where it sits on the session timeline.
// When the Dub is analysed after the Guide, the plug-in renders at once; the session
// remembers that, and Render() then only reads the result ('PXES' answers the real
// Aligned length once the output exists) instead of sending 'PXSR', which would edit the
// Dub a second time. When nothing has rendered yet, Render() sends 'PXSR'. A host that
// wants to compare presets analyses the Dub first (nothing renders without the Guide),
// then the Guide, aligns with each candidate (AlignWithPreset) and renders once.
//
// Statuses are those of the plug-in (0 for success); every failure has been shown as an
// alert by the time a call returns. Used by one thread.
#pragma once

#include "align/Align.h"
#include "align/TASPresets.h"
#include "ui/HostBridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMirrinProcess;
class CMirrinView;

// Where the Aligned audio belongs on the host's timeline (the Guide's), in samples.
struct HostRenderResult {
    bool m_bRendered = false;
    int64_t m_nStart = 0;
    int64_t m_nEnd = 0;
};

class CHostSession {
public:
    CHostSession();
    ~CHostSession();
    CHostSession(const CHostSession&) = delete;
    CHostSession& operator=(const CHostSession&) = delete;

    // Chooses the preset as the user would with the preset buttons; a change drops any
    // Aligned result.
    void SetPreset(TASPreset nPreset);

    // Analyses the whole of a WAVE file as the Guide (bGuide) or the Dub, its first sample
    // sitting at nTimelineStart on the session timeline. The file's rate and length are
    // read first, as the host knows them; a file that cannot be read gives 3008 with an
    // alert naming it, a file without samples 2034 with the alert for a selection that is
    // too short.
    int Analyse(bool bGuide, const std::string& strPath, int64_t nTimelineStart = 0);

    // Settings imposed on every later alignment of this session over the preset's: the
    // aligner, its beam, waypoints and protected stretches (see TAS_host_overrides);
    // nullptr goes back to the presets alone. A path or output made before belongs to other
    // settings and is dropped. The session clears them when it ends.
    void SetAlignerOverrides(const TAS_host_overrides* pOverrides);

    // Aligns the analysed signals with one preset without editing (the view's preset is
    // set and the search run, as the Align button would before its edit) and returns the
    // path entries (ending with -1). Status 0 or the alignment's status.
    int AlignWithPreset(TASPreset nPreset, std::vector<int>* pPath);

    // The band levels of the Guide (bGuide) or the Dub over their selections, frame-major.
    // False when that signal holds no frames.
    bool GetLevels(bool bGuide, std::vector<int>* pLevels, int* pBands);

    // The entries of the current path (ending with -1; empty when there is none).
    // Status 0, or 2712 when they cannot be read.
    int GetPath(std::vector<int>* pPath);

    // The Aligned audio's place on the Guide's timeline: read when the Dub analysis has
    // rendered, else rendered now. Status 0 only when the Aligned files exist.
    int Render(HostRenderResult* pResult);

    // 'PXEP': the full paths of the Aligned files, one per Dub channel (one or two).
    std::vector<std::string> GetAudioFiles();
    // 'PXES': the estimated output span.
    void GetEstimatedOutput(int64_t* pStart, int64_t* pEnd);
    // 'PXUP': the change counter.
    int64_t GetChangeCount();

    // Writes the warping path in its file form (entry count, then one entry per Guide
    // frame, little-endian int32). 0, or the path file's status; nothing is left behind on
    // failure.
    int SavePath(const std::string& strPath);

    CMirrinProjectViewController* GetController() { return m_pController.get(); }
    CMirrinProcess* GetProcess();
    CMirrinView* GetView();

private:
    std::unique_ptr<CMirrinProjectViewController> m_pController;
    // True when the latest Dub analysis rendered the Aligned audio (the Guide was there).
    bool m_bRenderedByAnalysis;
    // True once this session imposed settings on the aligner.
    bool m_bOverrides;
};
