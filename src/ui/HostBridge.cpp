/*
 * Turns the host's notifications into calls on the process controller, and passes window drawing
 * and mouse events on to the main view. The view controller makes its project view on first use.
 * That view builds the process controller first, then the main view bound to it, and destroys them
 * in the reverse order. Each notification handler copies the payload into a local structure, fills
 * its out fields from the process controller, and copies the whole structure back. Identifiers
 * other than the six known ones return before any view is created.
 */
#include "ui/HostBridge.h"

#include "foundation/Assert.h"
#include "foundation/FileIO.h"
#include "process/Mirrin_Process.h"
#include "ui/MirrinView.h"

#include <algorithm>
#include <cstring>
#include <string>

const int32_t kMirrinViewWidth = 620;
const int32_t kMirrinViewHeight = 220;

namespace {

// The payload arrives as raw bytes from the host side; it is copied in and out rather
// than addressed in place, so its alignment does not matter.
template <typename T>
T ReadPayload(const void* pData)
{
    // T must be trivially copyable for this memcpy; value starts uninitialised and is wholly
    // overwritten by sizeof(T) bytes.
    T value;
    std::memcpy(static_cast<void*>(&value), pData, sizeof(T));
    return value;
}

template <typename T>
void WritePayload(void* pData, const T& value)
{
    std::memcpy(pData, static_cast<const void*>(&value), sizeof(T));
}

// Copies a full path into a host field: at most kHostPathBytes - 1 characters and a NUL.
void CopyHostPath(char* pField, const std::string& strPath)
{
    // Example: a 3000-character path with kHostPathBytes of 2048 copies 2047 characters and puts
    // the NUL at index 2047, the field's last byte; a path that fits gets its own NUL right after
    // its length.
    const size_t nLength = std::min(strPath.size(), static_cast<size_t>(kHostPathBytes - 1));
    std::memcpy(pField, strPath.data(), nLength);
    pField[nLength] = '\0';
}

// Only the width and height are set; the origin is whatever the default CViewRect constructor
// gives.
CViewRect DefaultFrame()
{
    CViewRect frame;
    frame.m_dWidth = kMirrinViewWidth;
    frame.m_dHeight = kMirrinViewHeight;
    return frame;
}

} // namespace

// ---------------------------------------------------------------------------------------

CMirrinProjectView::CMirrinProjectView(const CViewRect& frame) : m_fFirstDraw(true), m_Frame(frame)
{
    // The main view's constructor takes the process controller's pointer, so the controller must
    // exist first; SetMainView then links the controller back to the view.
    m_pProcess.reset(new CMirrinProcess());
    m_pView.reset(new CMirrinView(m_pProcess.get()));
    m_pProcess->SetMainView(m_pView.get());
}

CMirrinProjectView::~CMirrinProjectView()
{
    // The view reads the controller's files until it goes, so it goes first.
    m_pView.reset();
    m_pProcess.reset();
}

void CMirrinProjectView::DrawRect(const CViewRect& dirty)
{
    CUpdateContext context(dirty);
    Draw(&context);
}

void CMirrinProjectView::Draw(CUpdateContext* pContext)
{
    // SetViewPort runs once, with the context of the first draw, before that draw paints.
    if (m_fFirstDraw) {
        m_fFirstDraw = false;
        m_pView->SetViewPort(pContext);
    }
    m_pView->Draw(pContext);
}

void CMirrinProjectView::MouseDown(double dX, double dY)
{
    // The context-free overloads build a context over the whole frame and always pass no modifier
    // flags.
    CUpdateContext context(m_Frame);
    MouseDown(&context, dX, dY, 0);
}

void CMirrinProjectView::MouseDragged(double dX, double dY)
{
    CUpdateContext context(m_Frame);
    MouseDragged(&context, dX, dY);
}

void CMirrinProjectView::MouseUp(double dX, double dY)
{
    CUpdateContext context(m_Frame);
    MouseUp(&context, dX, dY);
}

void CMirrinProjectView::MouseDown(CUpdateContext* pContext, double dX, double dY, int nFlags)
{
    m_pView->LeftMouseButton(pContext, nFlags, dX, dY);
}

void CMirrinProjectView::MouseDragged(CUpdateContext* pContext, double dX, double dY)
{
    m_pView->MouseMove(pContext, 0, dX, dY);
}

void CMirrinProjectView::MouseUp(CUpdateContext* pContext, double dX, double dY)
{
    m_pView->LeftButtonUp(pContext, 0, dX, dY);
}

// ---------------------------------------------------------------------------------------

CMirrinProjectViewController::CMirrinProjectViewController()
    : m_pEffectParameters(nullptr), m_pController(nullptr)
{}

CMirrinProjectViewController::~CMirrinProjectViewController() = default;

// The view is created lazily here, so the first known notification also builds the process
// controller and the main view.
CMirrinProjectView* CMirrinProjectViewController::GetView()
{
    if (!m_pView)
        m_pView.reset(new CMirrinProjectView(DefaultFrame()));
    return m_pView.get();
}

int CMirrinProjectViewController::NotificationReceived(uint32_t nIdentifier, void* pData,
                                                       uint32_t iNotificationDataSize)
{
    // This first switch only screens identifiers: known ones must carry data, and unknown ones
    // return 0 before GetView can create anything or touch the payload.
    switch (nIdentifier) {
    case kNotifyPostAnalyze:
    case kNotifyEstimatedOutput:
    case kNotifyRenderSelected:
    case kNotifyGetAudioFiles:
    case kNotifyUseAlignedLength:
    case kNotifyChangeCount:
        MIRRIN_ASSERT(pData != nullptr);
        break;
    default:
        return 0;
    }

    CMirrinProjectView* pHostView = GetView();
    CMirrinProcess* pProcess = pHostView->GetProcess();
    CMirrinView* pView = pHostView->GetView();
    // One context over the whole frame serves every request below, so invalidations made by the
    // controller cover the full window.
    CUpdateContext context(pHostView->GetFrame());

    switch (nIdentifier) {
    case kNotifyPostAnalyze: {
        MIRRIN_ASSERT(iNotificationDataSize == sizeof(paramPostAnalyze));
        const paramPostAnalyze param = ReadPayload<paramPostAnalyze>(pData);
        // The path may fill its field without a terminator; it is never read past it.
        const std::string strPath(param.m_szFilePath,
                                  strnlen(param.m_szFilePath, sizeof(param.m_szFilePath)));
        const CFileName name(strPath);
        const MAudioRegion region = param.m_Region;
        pProcess->FilterAudioFile(&context, pView, param.m_nSampleRate, &name, &region);
        break;
    }
    case kNotifyEstimatedOutput: {
        MIRRIN_ASSERT(iNotificationDataSize == sizeof(paramGetEstimatedOutput));
        paramGetEstimatedOutput param = ReadPayload<paramGetEstimatedOutput>(pData);
        param.m_nStart = pProcess->GetAlignedStartTime();
        // The end is the start plus the estimated length; for example, a start of 48000 and a
        // length of 96000 give an end of 144000.
        param.m_nEnd = param.m_nStart + pProcess->GetEstimatedLength();
        WritePayload(pData, param);
        break;
    }
    case kNotifyRenderSelected: {
        MIRRIN_ASSERT(iNotificationDataSize == sizeof(paramRenderSelectedRegion));
        paramRenderSelectedRegion param = ReadPayload<paramRenderSelectedRegion>(pData);
        // The out fields are cleared first, so a nonzero return from MakeAligned reports 0 to 0
        // with rendered set to false.
        param.m_nStart = 0;
        param.m_nEnd = 0;
        param.m_bRendered = false;
        if (pProcess->MakeAligned(&context, true) == 0) {
            param.m_bRendered = true;
            param.m_nStart = pProcess->GetAlignedStartTime();
            param.m_nEnd = param.m_nStart + pProcess->GetAlignedLength();
        }
        WritePayload(pData, param);
        break;
    }
    case kNotifyGetAudioFiles: {
        MIRRIN_ASSERT(iNotificationDataSize == sizeof(paramGetAudioFiles));
        paramGetAudioFiles param = ReadPayload<paramGetAudioFiles>(pData);
        // Both fields are emptied first, so a channel whose file is empty or no longer on disk
        // comes back as an empty string; index 0 fills m_szFile1 and index 1 fills m_szFile2.
        param.m_szFile1[0] = '\0';
        param.m_szFile2[0] = '\0';
        char* fields[2] = {param.m_szFile1, param.m_szFile2};
        for (int i = 0; i < 2; ++i) {
            const CFileName& file = pProcess->GetAlignedFile(i);
            if (!file.Empty() && file.Exists())
                CopyHostPath(fields[i], file.GetFullPath());
        }
        WritePayload(pData, param);
        break;
    }
    case kNotifyUseAlignedLength: {
        MIRRIN_ASSERT(iNotificationDataSize == sizeof(bool));
        unsigned char nValue = 0;
        // Only the first byte is read, and any nonzero value counts as true, so the byte need not
        // be exactly 0 or 1.
        std::memcpy(&nValue, pData, 1);
        pProcess->SetUseAlignedLength(nValue != 0);
        break;
    }
    case kNotifyChangeCount: {
        MIRRIN_ASSERT(iNotificationDataSize == sizeof(int64_t));
        // The count is written back as the whole 8-byte payload; nothing is read from it first.
        const int64_t nCount = pProcess->GetChangeCount();
        WritePayload(pData, nCount);
        break;
    }
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------

std::unique_ptr<CMirrinProjectViewController>
CMirrinViewControllerFactory::ViewControllerFromBundle(const char* /*pBundle*/,
                                                       void* pEffectParameters,
                                                       void* pController) const
{
    // pBundle is ignored; the two host references are stored unchanged for the host side to read
    // back.
    std::unique_ptr<CMirrinProjectViewController> viewController(
        new CMirrinProjectViewController());
    MIRRIN_ASSERT(viewController != nullptr);
    viewController->SetParameters(pEffectParameters);
    viewController->SetController(pController);
    return viewController;
}
