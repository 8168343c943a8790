/*
 * Chooses a preset and paints the main view off screen for a host session. ChooseAutoPreset runs
 * each preset's alignment under an alert sink that shows nothing and keeps the preset whose path
 * has the lowest MeasurePathDistance. RenderViewPicture lays the view out, fits its zoom, then
 * draws into an image surface saved as PNG.
 */
#include "host/HostPicture.h"

#include "foundation/Status.h"
#include "host/HostAnalysis.h"
#include "host/HostSession.h"
#include "platform/Alert.h"
#include "platform/Graphics.h"
#include "ui/MirrinView.h"

#include <vector>

using namespace mirrin_host;

namespace {

// Trying presets must not alert the user about each one that fails.
class CSilentAlertSink : public CAlertSink {
public:
    void Show(const std::string&, const std::string&) override {}
};

} // namespace

int ChooseAutoPreset(CHostSession* pSession, TASPreset* pChosen)
{
    LevelSequence guide, dub;
    const bool bLevels = pSession->GetLevels(true, &guide.levels, &guide.nBands) &&
                         pSession->GetLevels(false, &dub.levels, &dub.nBands);
    TASPreset nBest = kTASPresetNormalFlexibility;
    double dBest = -1.0;
    std::vector<int> path;
    CSilentAlertSink silent;
    CScopedAlertSink mute(&silent);
    for (int n = 1; n <= 5; ++n) {
        const TASPreset nTry = static_cast<TASPreset>(n);
        // Each preset is still aligned when the levels could not be read; with no levels every
        // trial is skipped and Normal Flexibility stays chosen.
        if (pSession->AlignWithPreset(nTry, &path) != 0 || !bLevels)
            continue;
        const double dDistance = MeasurePathDistance(guide, dub, path).dDistance;
        // A negative distance means no frame was compared, so it never wins; the strict comparison
        // keeps the earlier preset on a tie.
        if (dDistance >= 0.0 && (dBest < 0.0 || dDistance < dBest)) {
            dBest = dDistance;
            nBest = nTry;
        }
    }
    *pChosen = nBest;
    // The final alignment runs under the sink that was in place before, so its failures do alert;
    // the silent sink goes back in before returning.
    SetAlertSink(mute.GetPrevious());
    const int nStatus = pSession->AlignWithPreset(nBest, &path);
    SetAlertSink(&silent);
    return nStatus;
}

void LayOutViewPicture(CHostSession* pSession)
{
    CMirrinProjectView* pProjectView = pSession->GetController()->GetView();
    pProjectView->GetView()->SetPersistPreferences(false);
    // The first draw lays the view out; without a surface it paints nothing.
    CUpdateContext layout;
    pProjectView->Draw(&layout);
}

int RenderViewPicture(CHostSession* pSession, const std::string& strPath, double dScale, int nZoom)
{
    LayOutViewPicture(pSession);
    CUpdateContext layout;
    CGraphZone* pGraph = pSession->GetView()->GetGraphZone();
    if (nZoom < 0) {
        const double dExtent = pGraph->GetExtentEnd() - pGraph->GetExtentStart();
        // Picks the first time range whose span, in the graph's data units, covers the extent:
        // with a rate of 100 and ranges of 2 s and 5 s, an extent of 450 skips 200 and takes 500.
        // When no range covers it, the widest is kept.
        nZoom = kTimeRangeCount - 1;
        for (int i = 0; i < kTimeRangeCount; ++i) {
            if (TimeRanges[i].m_dSeconds * pGraph->GetDataRate() >= dExtent) {
                nZoom = i;
                break;
            }
        }
    }
    pGraph->SetTimeRange(&layout, nZoom);
    pGraph->SetTraceStart(pGraph->GetExtentStart());
    pGraph->AdjustScroll(&layout);

    if (gAppColours.GetCount() == 0)
        AppCreateDefaultColoursDesigner();
    if (KRL::GetImageFolder().empty())
        KRL::SetImageFolder(KRL::FindImageFolder());
    CImageSurface surface(kViewWidth, kViewHeight, dScale);
    if (!surface.IsValid())
        return kStatusNoMemory;
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, kViewWidth, kViewHeight}, nullptr,
                           dScale);
    pSession->GetController()->GetView()->Draw(&context);
    return surface.WritePng(strPath);
}
