// What the process controller needs of the window that shows its work.
//
// The main view implements this; the controller holds a pointer it does not own and
// reports through it: the process state, traces to rebuild, help tips, alerts, and the
// selections the user has made on the Guide and Dub traces. Keeping the controller on
// this side of the interface lets it be built and tested without the drawing code.
// Used by one thread.
#pragma once

#include "align/TASPresets.h"
#include "process/ProcessState.h"

class CMirrinProcess;
class CUpdateContext;
struct MAudioRegion;

class CProcessView {
public:
    virtual ~CProcessView() = default;

    virtual ProcessState GetProcessState() const = 0;
    virtual void SetProcessState(CUpdateContext* pContext, CMirrinProcess* pProcess,
                                 ProcessState nState) = 0;

    // True when the Guide panel is the one selected for analysis.
    virtual bool GetAnalyseMode() const = 0;
    virtual TASPreset GetPreset() const = 0;

    // Reattaches the traces of filter band nBand from the controller's files; bReposition
    // moves the view to the selections.
    virtual void SetFilterPlot(CUpdateContext* pContext, CMirrinProcess* pProcess, int nBand,
                               bool bForce, bool bReposition) = 0;

    // False, after an alert, when the selection on a trace is out of the range that can be
    // aligned.
    virtual bool CheckSelectedFilterRanges(bool bGuide, const MAudioRegion* pFilterRegion) = 0;

    // The region and selection the user has made on the Guide (bGuide) or Dub trace, in
    // filter frames; false when that trace shows nothing.
    virtual bool GetTraceRegion(bool bGuide, MAudioRegion* pRegion) const = 0;

    // Seconds on the host's timeline at the left edge of the traces.
    virtual double GetTraceStart() const = 0;

    // Lets go of the Aligned trace before its files are replaced.
    virtual void DetachAligned(CUpdateContext* pContext) = 0;

    virtual void ReportStatusError(int nCode) = 0;
    virtual void SetHelpTip(CUpdateContext* pContext, const char* pKey) = 0;
};
