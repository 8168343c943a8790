// The GTK 3 side of the window app: a drawing area that shows a view drawn through the
// drawing layer and forwards the mouse to it, the modal alert, and the modal progress
// panel with Cancel. Only the window app links this library; nothing under src/ but this
// folder includes GTK. Used by GTK's main thread.
#pragma once

#include "platform/Alert.h"
#include "platform/Graphics.h"
#include "platform/ProgressWindow.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

// What the drawing area shows: the application forwards to its main view.
class CViewClient {
public:
    virtual ~CViewClient() = default;
    virtual void Draw(CUpdateContext* pContext) = 0;
    // nModifiers: KRL::CEvent's key bits (Shift, Alt, Ctrl) held at the press.
    virtual void MouseDown(CUpdateContext* pContext, double dX, double dY, int nModifiers) = 0;
    virtual void MouseDragged(CUpdateContext* pContext, double dX, double dY) = 0;
    virtual void MouseUp(CUpdateContext* pContext, double dX, double dY) = 0;
    // The pointer shape over a point while no button is down.
    virtual KRL::CCursor::Shape CursorAt(double dX, double dY) = 0;
    // Files dropped on the view at (dX, dY), as local paths.
    virtual void FilesDropped(const std::vector<std::string>& paths, double dX, double dY) = 0;
};

// A fixed-size drawing area (view pixels; GTK scales it by the window's scale factor).
class CGtkView : public KRL::CView {
public:
    CGtkView(CViewClient* pClient, int nWidth, int nHeight);
    GtkWidget* GetWidget() const { return m_pArea; }

    void InvalidateRect(const CViewRect* pRect) override;
    void SetCursor(const KRL::CCursor& cursor) override;
    double GetScaleFactor() const override;
    void ConvertToView(double* pX, double* pY) const override;

private:
    static gboolean OnDraw(GtkWidget* pWidget, cairo_t* pCairo, gpointer pData);
    static gboolean OnPress(GtkWidget* pWidget, GdkEventButton* pEvent, gpointer pData);
    static gboolean OnRelease(GtkWidget* pWidget, GdkEventButton* pEvent, gpointer pData);
    static gboolean OnMotion(GtkWidget* pWidget, GdkEventMotion* pEvent, gpointer pData);
    static void OnDrop(GtkWidget* pWidget, GdkDragContext* pContext, gint nX, gint nY,
                       GtkSelectionData* pData, guint nInfo, guint nTime, gpointer pUser);

    CViewClient* m_pClient;
    GtkWidget* m_pArea;
    bool m_bPressed;
    KRL::CCursor::Shape m_nCursor;
};

// Modal message dialogs with the system's texts; parented on pWindow.
class CGtkAlertSink : public CAlertSink {
public:
    explicit CGtkAlertSink(GtkWindow* pWindow) : m_pWindow(pWindow) {}
    void Show(const std::string& strTitle, const std::string& strText) override;

private:
    GtkWindow* m_pWindow;
};

// The progress panel: a modal window with a title, a bar and Cancel, whose events are
// handled only when the work polls (Update), at most every 0.15 s.
class CGtkProgressWindow : public CProgressWindow {
public:
    explicit CGtkProgressWindow(GtkWindow* pParent);
    ~CGtkProgressWindow() override;
    CGtkProgressWindow(const CGtkProgressWindow&) = delete;
    CGtkProgressWindow& operator=(const CGtkProgressWindow&) = delete;

    void Update() override;
    void Cancel() override;
    void Close() override;
    void SetStepsPercent(double dPercent) override;
    void SetTitle(const std::string& strTitle) override;
    bool Cancelled() const override { return m_bCancelled; }
    void SetCancelled(bool bCancelled) override { m_bCancelled = bCancelled; }

private:
    void Pump();

    GtkWidget* m_pPanel;
    GtkWidget* m_pTitle;
    GtkWidget* m_pBar;
    bool m_bCancelled;
    bool m_bStarted;
    gint64 m_nLastPass;
};
