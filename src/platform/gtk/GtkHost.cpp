/*
 * Connects a GTK drawing area to a CViewClient: draw, button and motion signals become calls on
 * the client with a CUpdateContext, and dropped URIs become local paths. A press of button 1 sets
 * m_bPressed, which sends motion to MouseDragged until the release; without it, motion only
 * updates the pointer shape. A modal message dialog and a modal progress panel are also shown
 * here. The panel's GTK events are handled only in Pump, which the constructor calls and Update
 * calls at most once per kProgressPassSeconds. Cancel from the button or the close box only sets a
 * flag that the work reads through Cancelled.
 */
#include "platform/gtk/GtkHost.h"

CGtkView::CGtkView(CViewClient* pClient, int nWidth, int nHeight)
    : m_pClient(pClient), m_pArea(gtk_drawing_area_new()), m_bPressed(false),
      m_nCursor(KRL::CCursor::csArrow)
{
    gtk_widget_set_size_request(m_pArea, nWidth, nHeight);
    // A drawing area gets no button or motion events unless these masks are added; without them
    // the press, release and motion handlers never run.
    gtk_widget_add_events(m_pArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK);
    g_signal_connect(m_pArea, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(m_pArea, "button-press-event", G_CALLBACK(OnPress), this);
    g_signal_connect(m_pArea, "button-release-event", G_CALLBACK(OnRelease), this);
    g_signal_connect(m_pArea, "motion-notify-event", G_CALLBACK(OnMotion), this);
    // GTK_DEST_DEFAULT_ALL lets GTK handle highlighting and drop replies itself; with the URI
    // targets added next, only URI lists are offered to OnDrop.
    gtk_drag_dest_set(m_pArea, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(m_pArea);
    g_signal_connect(m_pArea, "drag-data-received", G_CALLBACK(OnDrop), this);
}

void CGtkView::OnDrop(GtkWidget* /*pWidget*/, GdkDragContext* /*pContext*/, gint nX, gint nY,
                      GtkSelectionData* pData, guint /*nInfo*/, guint /*nTime*/, gpointer pUser)
{
    CGtkView* pView = static_cast<CGtkView*>(pUser);
    std::vector<std::string> paths;
    gchar** pUris = gtk_selection_data_get_uris(pData);
    // gtk_selection_data_get_uris returns null when the data holds no URI list; the loop guard
    // covers that.
    for (gchar** p = pUris; p && *p; ++p) {
        // A URI that is not a local file gives null and is skipped, so a drop of only such URIs
        // calls no client method.
        gchar* pPath = g_filename_from_uri(*p, nullptr, nullptr);
        if (pPath)
            paths.push_back(pPath);
        g_free(pPath);
    }
    g_strfreev(pUris);
    if (!paths.empty())
        pView->m_pClient->FilesDropped(paths, nX, nY);
    gtk_widget_queue_draw(pView->m_pArea);
}

void CGtkView::InvalidateRect(const CViewRect* pRect)
{
    if (!pRect) {
        gtk_widget_queue_draw(m_pArea);
        return;
    }
    // Left and top are truncated, and width and height are truncated and then widened by one
    // pixel: a 5.7 by 3.2 rect asks for 6 by 4.
    gtk_widget_queue_draw_area(
        m_pArea, static_cast<int>(pRect->m_dLeft), static_cast<int>(pRect->m_dTop),
        static_cast<int>(pRect->m_dWidth) + 1, static_cast<int>(pRect->m_dHeight) + 1);
}

void CGtkView::SetCursor(const KRL::CCursor& cursor)
{
    // The widget has no GdkWindow until it is realized; a shape set before then is dropped.
    GdkWindow* pWindow = gtk_widget_get_window(m_pArea);
    if (!pWindow)
        return;
    // Shapes not listed below, csArrow among them, get the theme's "default" cursor.
    const char* pName = "default";
    if (cursor.GetShape() == KRL::CCursor::csResizeLeftRight)
        pName = "ew-resize";
    else if (cursor.GetShape() == KRL::CCursor::csMoveHorizontal)
        pName = "grab";
    else if (cursor.GetShape() == KRL::CCursor::csPointingHand)
        pName = "pointer";
    GdkCursor* pCursor = gdk_cursor_new_from_name(gdk_window_get_display(pWindow), pName);
    gdk_window_set_cursor(pWindow, pCursor);
    // The window keeps its own reference to the cursor, so this one is released.
    if (pCursor)
        g_object_unref(pCursor);
}

double CGtkView::GetScaleFactor() const
{
    // GTK's scale is an integer, 2 on a doubled display, while event and drawing coordinates stay
    // in view pixels.
    return gtk_widget_get_scale_factor(m_pArea);
}

void CGtkView::ConvertToView(double* /*pX*/, double* /*pY*/) const
{
    // Event coordinates of the drawing area are already view pixels, y downwards.
}

gboolean CGtkView::OnDraw(GtkWidget* /*pWidget*/, cairo_t* pCairo, gpointer pData)
{
    CGtkView* pView = static_cast<CGtkView*>(pData);
    // The window was always drawn without anti-aliasing; text keeps its own smoothing.
    cairo_save(pCairo);
    cairo_set_antialias(pCairo, CAIRO_ANTIALIAS_NONE);
    // The update rect is always the whole allocated area, whatever part GTK asked to redraw.
    const CViewRect whole{0, 0, 1.0 * gtk_widget_get_allocated_width(pView->m_pArea),
                          1.0 * gtk_widget_get_allocated_height(pView->m_pArea)};
    CUpdateContext context(pCairo, whole, pView, pView->GetScaleFactor());
    pView->m_pClient->Draw(&context);
    cairo_restore(pCairo);
    return TRUE;
}

gboolean CGtkView::OnPress(GtkWidget* /*pWidget*/, GdkEventButton* pEvent, gpointer pData)
{
    CGtkView* pView = static_cast<CGtkView*>(pData);
    // Besides other buttons, the extra double and triple click events GTK sends after an ordinary
    // press are refused, so each physical press reaches MouseDown once.
    if (pEvent->button != 1 || pEvent->type != GDK_BUTTON_PRESS)
        return FALSE;
    pView->m_bPressed = true;
    CUpdateContext context(pView);
    int nModifiers = 0;
    // GDK's masks map as Shift to kShift, Mod1 (Alt) to kAlternate and Control to kCommand.
    if (pEvent->state & GDK_SHIFT_MASK)
        nModifiers |= KRL::CEvent::kShift;
    if (pEvent->state & GDK_MOD1_MASK)
        nModifiers |= KRL::CEvent::kAlternate;
    if (pEvent->state & GDK_CONTROL_MASK)
        nModifiers |= KRL::CEvent::kCommand;
    pView->m_pClient->MouseDown(&context, pEvent->x, pEvent->y, nModifiers);
    gtk_widget_queue_draw(pView->m_pArea);
    return TRUE;
}

gboolean CGtkView::OnRelease(GtkWidget* /*pWidget*/, GdkEventButton* pEvent, gpointer pData)
{
    CGtkView* pView = static_cast<CGtkView*>(pData);
    // A release without a press seen here, such as one whose press began outside the area, is left
    // to GTK.
    if (pEvent->button != 1 || !pView->m_bPressed)
        return FALSE;
    pView->m_bPressed = false;
    CUpdateContext context(pView);
    pView->m_pClient->MouseUp(&context, pEvent->x, pEvent->y);
    gtk_widget_queue_draw(pView->m_pArea);
    return TRUE;
}

gboolean CGtkView::OnMotion(GtkWidget* /*pWidget*/, GdkEventMotion* pEvent, gpointer pData)
{
    CGtkView* pView = static_cast<CGtkView*>(pData);
    if (!pView->m_bPressed) {
        const KRL::CCursor::Shape nShape = pView->m_pClient->CursorAt(pEvent->x, pEvent->y);
        // The cursor is replaced only when the shape changes, not on every motion event.
        if (nShape != pView->m_nCursor) {
            pView->m_nCursor = nShape;
            pView->SetCursor(KRL::CCursor(nShape));
        }
        // Hover motion returns FALSE so GTK can pass it on.
        return FALSE;
    }
    CUpdateContext context(pView);
    pView->m_pClient->MouseDragged(&context, pEvent->x, pEvent->y);
    gtk_widget_queue_draw(pView->m_pArea);
    return TRUE;
}

void CGtkAlertSink::Show(const std::string& strTitle, const std::string& strText)
{
    // The title goes through "%s" so that a percent sign in it is not read as a format directive.
    GtkWidget* pDialog = gtk_message_dialog_new(m_pWindow, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                                GTK_BUTTONS_OK, "%s", strTitle.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(pDialog), "%s", strText.c_str());
    gtk_window_set_title(GTK_WINDOW(pDialog), "Mirrin");
    // gtk_dialog_run blocks in a nested main loop until the dialog is answered or closed.
    gtk_dialog_run(GTK_DIALOG(pDialog));
    gtk_widget_destroy(pDialog);
}

namespace {
void OnCancelClicked(GtkButton* /*pButton*/, gpointer pData)
{
    static_cast<CGtkProgressWindow*>(pData)->Cancel();
}
gboolean OnPanelDelete(GtkWidget* /*pWidget*/, GdkEvent* /*pEvent*/, gpointer pData)
{
    static_cast<CGtkProgressWindow*>(pData)->Cancel();
    // TRUE keeps GTK from destroying the panel from its close box; m_pPanel stays valid until
    // Close.
    return TRUE;
}
} // namespace

CGtkProgressWindow::CGtkProgressWindow(GtkWindow* pParent)
    : m_pPanel(gtk_window_new(GTK_WINDOW_TOPLEVEL)), m_pTitle(gtk_label_new("")),
      m_pBar(gtk_progress_bar_new()), m_bCancelled(false), m_bStarted(false), m_nLastPass(0)
{
    gtk_window_set_title(GTK_WINDOW(m_pPanel), "Progress");
    gtk_window_set_modal(GTK_WINDOW(m_pPanel), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(m_pPanel), FALSE);
    // A height of -1 leaves the height to the contents.
    gtk_window_set_default_size(GTK_WINDOW(m_pPanel), 320, -1);
    if (pParent) {
        gtk_window_set_transient_for(GTK_WINDOW(m_pPanel), pParent);
        gtk_window_set_position(GTK_WINDOW(m_pPanel), GTK_WIN_POS_CENTER_ON_PARENT);
    }
    GtkWidget* pBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(pBox), 12);
    GtkWidget* pCancel = gtk_button_new_with_label("Cancel");
    gtk_widget_set_name(pCancel, "progress-cancel");
    gtk_widget_set_halign(pCancel, GTK_ALIGN_END);
    gtk_box_pack_start(GTK_BOX(pBox), m_pTitle, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(pBox), m_pBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(pBox), pCancel, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(m_pPanel), pBox);
    g_signal_connect(pCancel, "clicked", G_CALLBACK(OnCancelClicked), this);
    g_signal_connect(m_pPanel, "delete-event", G_CALLBACK(OnPanelDelete), this);
    // One pulse shows the bar as busy until SetStepsPercent sets a fraction.
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(m_pBar));
    gtk_widget_show_all(m_pPanel);
    // Pumping here shows the panel at once, before the work starts polling.
    Pump();
}

CGtkProgressWindow::~CGtkProgressWindow()
{
    Close();
}

void CGtkProgressWindow::Pump()
{
    // Handles only events already queued and never blocks; the loop stops once the panel is gone.
    while (m_pPanel && gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void CGtkProgressWindow::Update()
{
    const gint64 nNow = g_get_monotonic_time();
    // The first call only starts the clock: with 0.15 s, calls at 0, 0.1 and 0.2 s pump only at
    // 0.2 s.
    if (!m_bStarted) {
        m_bStarted = true;
        m_nLastPass = nNow;
        return;
    }
    // g_get_monotonic_time counts microseconds, hence the 1e6.
    if (nNow - m_nLastPass <= static_cast<gint64>(kProgressPassSeconds * 1e6))
        return;
    m_nLastPass = nNow;
    Pump();
}

void CGtkProgressWindow::Cancel()
{
    m_bCancelled = true;
}

void CGtkProgressWindow::Close()
{
    // Close runs from the owner and again from the destructor; the null check makes the second
    // call do nothing, and the setters skip a destroyed panel.
    if (!m_pPanel)
        return;
    gtk_widget_destroy(m_pPanel);
    m_pPanel = nullptr;
}

void CGtkProgressWindow::SetStepsPercent(double dPercent)
{
    if (m_pBar && m_pPanel)
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(m_pBar), dPercent / 100.0);
}

void CGtkProgressWindow::SetTitle(const std::string& strTitle)
{
    if (m_pPanel)
        gtk_label_set_text(GTK_LABEL(m_pTitle), strTitle.c_str());
}
