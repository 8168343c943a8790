// The bridge between the host side of the effect and this window: a view-controller
// factory, a view controller that decodes the host's notifications, and the host view
// that owns the process controller and the main view.
//
// The host side talks to the window only through notifications: a four-character
// identifier with a block of bytes laid out as the payload structures below (packed as
// the host lays them out, little-endian). Every request ends in a call on the process
// controller; nothing is reported back through the return value (always 0): a failed
// render shows as rendered = false, and errors reach the user as alerts.
//
// A payload whose size does not match its identifier is a programming error of the host
// side (an assertion). Identifiers the bridge does not know are ignored and leave the
// payload untouched. Everything runs on the host's one thread.
#pragma once

#include "audiofile/AudioFile.h"
#include "platform/UpdateContext.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class CMirrinProcess;
class CMirrinView;

// The window's content size in points.
extern const int32_t kMirrinViewWidth;  // 620
extern const int32_t kMirrinViewHeight; // 220

// A four-character code, first character in the most significant byte.
constexpr uint32_t MakeFourCharCode(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(d));
}

// The host's requests.
constexpr uint32_t kNotifyPostAnalyze = MakeFourCharCode('P', 'X', 'A', 'S'); // paramPostAnalyze
constexpr uint32_t kNotifyEstimatedOutput =
    MakeFourCharCode('P', 'X', 'E', 'S'); // paramGetEstimatedOutput
constexpr uint32_t kNotifyRenderSelected =
    MakeFourCharCode('P', 'X', 'S', 'R'); // paramRenderSelectedRegion
constexpr uint32_t kNotifyGetAudioFiles =
    MakeFourCharCode('P', 'X', 'E', 'P'); // paramGetAudioFiles
constexpr uint32_t kNotifyUseAlignedLength = MakeFourCharCode('P', 'X', 'P', 'v'); // bool
constexpr uint32_t kNotifyChangeCount = MakeFourCharCode('P', 'X', 'U', 'P');      // int64_t, out

enum { kHostPathBytes = 2048 };

// 'PXAS': analyse a region of a source file (as the Guide or the Dub, as the main view's
// analyse mode says).
struct paramPostAnalyze {
    char m_szFilePath[kHostPathBytes]; // full path, NUL-terminated
    MAudioRegion m_Region;             // the host region of that audio, in samples
    int32_t m_nSampleRate;
    int32_t m_nPadding;
};

// 'PXES': the estimated output, on the host timeline.
struct paramGetEstimatedOutput {
    int64_t m_nUnused;
    int64_t m_nStart; // out: start sample
    int64_t m_nEnd;   // out: end sample
};

// 'PXSR': render the Aligned audio and report where it belongs.
struct paramRenderSelectedRegion {
    int64_t m_nUnused;
    int64_t m_nStart; // out
    int64_t m_nEnd;   // out
    bool m_bRendered; // out
    uint8_t m_Padding[7];
};

// 'PXEP': the Aligned files, one per Dub channel (at most two).
struct paramGetAudioFiles {
    int64_t m_nUnused;
    char m_szFile1[kHostPathBytes]; // out: full path, empty if none
    char m_szFile2[kHostPathBytes]; // out: full path, empty if none
};

static_assert(sizeof(MAudioRegion) == 40, "a region record is five doubles");
static_assert(offsetof(paramPostAnalyze, m_Region) == 2048, "paramPostAnalyze layout");
static_assert(offsetof(paramPostAnalyze, m_nSampleRate) == 2088, "paramPostAnalyze layout");
static_assert(sizeof(paramPostAnalyze) == 2096, "paramPostAnalyze size");
static_assert(offsetof(paramGetEstimatedOutput, m_nStart) == 8, "paramGetEstimatedOutput layout");
static_assert(offsetof(paramGetEstimatedOutput, m_nEnd) == 16, "paramGetEstimatedOutput layout");
static_assert(sizeof(paramGetEstimatedOutput) == 24, "paramGetEstimatedOutput size");
static_assert(offsetof(paramRenderSelectedRegion, m_nStart) == 8,
              "paramRenderSelectedRegion layout");
static_assert(offsetof(paramRenderSelectedRegion, m_nEnd) == 16,
              "paramRenderSelectedRegion layout");
static_assert(offsetof(paramRenderSelectedRegion, m_bRendered) == 24,
              "paramRenderSelectedRegion layout");
static_assert(sizeof(paramRenderSelectedRegion) == 32, "paramRenderSelectedRegion size");
static_assert(offsetof(paramGetAudioFiles, m_szFile1) == 8, "paramGetAudioFiles layout");
static_assert(offsetof(paramGetAudioFiles, m_szFile2) == 2056, "paramGetAudioFiles layout");
static_assert(sizeof(paramGetAudioFiles) == 4104, "paramGetAudioFiles size");
static_assert(sizeof(bool) == 1, "'PXPv' carries a one-byte bool");

// The plug-in's view: owns the main view and the process controller for the life of the
// window and forwards drawing and mouse events to the main view. y grows downwards.
class CMirrinProjectView {
public:
    // Makes the process controller, then the main view with it, and links them.
    explicit CMirrinProjectView(const CViewRect& frame);
    // Destroys the main view (which saves its preferences if it was shown), then the
    // process controller (which deletes its temporary files).
    ~CMirrinProjectView();
    CMirrinProjectView(const CMirrinProjectView&) = delete;
    CMirrinProjectView& operator=(const CMirrinProjectView&) = delete;

    // The first draw lays the main view out. DrawRect draws nothing (its context has no
    // surface); Draw paints into the surface of the context the window or a picture makes.
    void DrawRect(const CViewRect& dirty);
    void Draw(CUpdateContext* pContext);
    void MouseDown(double dX, double dY);
    void MouseDragged(double dX, double dY);
    void MouseUp(double dX, double dY);
    // The same in a window's context, whose invalidations reach the window; nFlags holds
    // the modifier keys of the press (KRL::CEvent bits).
    void MouseDown(CUpdateContext* pContext, double dX, double dY, int nFlags);
    void MouseDragged(CUpdateContext* pContext, double dX, double dY);
    void MouseUp(CUpdateContext* pContext, double dX, double dY);
    bool AcceptsFirstMouse() const { return true; }
    bool IsFlipped() const { return true; }

    CMirrinProcess* GetProcess() { return m_pProcess.get(); }
    CMirrinView* GetView() { return m_pView.get(); }
    const CViewRect& GetFrame() const { return m_Frame; }

private:
    std::unique_ptr<CMirrinView> m_pView;
    std::unique_ptr<CMirrinProcess> m_pProcess;
    bool m_fFirstDraw;
    CViewRect m_Frame;
};

// Receives the host's notifications for one window.
class CMirrinProjectViewController {
public:
    CMirrinProjectViewController();
    ~CMirrinProjectViewController();
    CMirrinProjectViewController(const CMirrinProjectViewController&) = delete;
    CMirrinProjectViewController& operator=(const CMirrinProjectViewController&) = delete;

    // Decodes one notification into a call on the process controller. Returns 0 always.
    int NotificationReceived(uint32_t nIdentifier, void* pData, uint32_t iNotificationDataSize);

    // Two opaque references of the host side, kept for it and not used here.
    void SetParameters(void* pEffectParameters) { m_pEffectParameters = pEffectParameters; }
    void SetController(void* pController) { m_pController = pController; }
    void* GetParameters() const { return m_pEffectParameters; }
    void* GetController() const { return m_pController; }
    void SetViewContainerOnViews(void*) {}
    void SetEffectParametersOnViews(void*) {}

    // The controller's view, made on first use (620 x 220).
    CMirrinProjectView* GetView();

private:
    void* m_pEffectParameters;
    void* m_pController;
    std::unique_ptr<CMirrinProjectView> m_pView;
};

// What the host side calls to make the window's controller.
class CMirrinViewControllerFactory {
public:
    // A new view controller holding the effect parameters and the controller. pBundle
    // names where the window's resources live (may be null).
    std::unique_ptr<CMirrinProjectViewController>
    ViewControllerFromBundle(const char* pBundle, void* pEffectParameters, void* pController) const;
};
