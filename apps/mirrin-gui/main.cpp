// mirrin-gui: the view in a window. It hosts the plug-in as a workstation would, through
// the same host library as the command line: each file opened is analysed with 'PXAS'
// (as the Guide or the Dub), Align renders ('PXSR'), and Save copies the Aligned files
// the plug-in hands over ('PXEP') to where the user chooses.
//
// usage: mirrin-gui [GUIDE.wav [DUB.wav]]
#include "host/HostPicture.h"
#include "host/HostSession.h"
#include "platform/Alert.h"
#include "platform/Colours.h"
#include "platform/Graphics.h"
#include "platform/gtk/GtkHost.h"
#include "process/Mirrin_Process.h"
#include "ui/MirrinView.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#ifndef MIRRIN_VERSION
#define MIRRIN_VERSION "0.0.0"
#endif

namespace {

class CApp : public CViewClient {
public:
    CApp();
    void Draw(CUpdateContext* pContext) override
    {
        m_session.GetController()->GetView()->Draw(pContext);
    }
    void MouseDown(CUpdateContext* pContext, double dX, double dY) override
    {
        m_session.GetView()->LeftMouseButton(pContext, 0, dX, dY);
    }
    void MouseDragged(CUpdateContext* pContext, double dX, double dY) override
    {
        m_session.GetView()->MouseMove(pContext, 0, dX, dY);
    }
    void MouseUp(CUpdateContext* pContext, double dX, double dY) override
    {
        m_session.GetView()->LeftButtonUp(pContext, 0, dX, dY);
        ShowState();
    }

    void Open(bool bGuide, const std::string& strPath);
    void Save();
    void About();
    void ShowState();
    GtkWindow* GetWindow() const { return GTK_WINDOW(m_pWindow); }

private:
    CHostSession m_session;
    GtkWidget* m_pWindow;
    GtkWidget* m_pStatus;
    std::unique_ptr<CGtkView> m_pView;
    std::unique_ptr<CGtkAlertSink> m_pAlerts;
    std::string m_strGuide, m_strDub;
};

std::string ChooseFile(GtkWindow* pParent, const char* pTitle, bool bSave,
                       const std::string& strSuggested = std::string())
{
    GtkWidget* pDialog = gtk_file_chooser_dialog_new(
        pTitle, pParent, bSave ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, bSave ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (bSave) {
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(pDialog), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(pDialog), strSuggested.c_str());
    }
    GtkFileFilter* pFilter = gtk_file_filter_new();
    gtk_file_filter_set_name(pFilter, "WAVE files");
    gtk_file_filter_add_pattern(pFilter, "*.wav");
    gtk_file_filter_add_pattern(pFilter, "*.WAV");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(pDialog), pFilter);
    std::string strPath;
    if (gtk_dialog_run(GTK_DIALOG(pDialog)) == GTK_RESPONSE_ACCEPT) {
        char* pName = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pDialog));
        if (pName)
            strPath = pName;
        g_free(pName);
    }
    gtk_widget_destroy(pDialog);
    return strPath;
}

CApp::CApp() : m_pWindow(gtk_window_new(GTK_WINDOW_TOPLEVEL)), m_pStatus(gtk_label_new(""))
{
    gtk_window_set_title(GTK_WINDOW(m_pWindow), "Mirrin");
    gtk_window_set_resizable(GTK_WINDOW(m_pWindow), FALSE);
    m_pAlerts = std::make_unique<CGtkAlertSink>(GTK_WINDOW(m_pWindow));
    SetAlertSink(m_pAlerts.get());
    GtkWindow* pParent = GTK_WINDOW(m_pWindow);
    SetProgressWindowFactory([pParent](void*) -> std::unique_ptr<CProgressWindow> {
        return std::make_unique<CGtkProgressWindow>(pParent);
    });

    GtkWidget* pBox = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* pBar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_container_set_border_width(GTK_CONTAINER(pBar), 4);
    struct ButtonSpec {
        const char* pLabel;
        const char* pName;
        void (*fn)(GtkButton*, gpointer);
    };
    const ButtonSpec buttons[] = {
        {"Open Guide…", "open-guide",
         [](GtkButton*, gpointer p) {
             CApp* pApp = static_cast<CApp*>(p);
             const std::string s = ChooseFile(pApp->GetWindow(), "Open the Guide", false);
             if (!s.empty())
                 pApp->Open(true, s);
         }},
        {"Open Dub…", "open-dub",
         [](GtkButton*, gpointer p) {
             CApp* pApp = static_cast<CApp*>(p);
             const std::string s = ChooseFile(pApp->GetWindow(), "Open the Dub", false);
             if (!s.empty())
                 pApp->Open(false, s);
         }},
        {"Save Aligned…", "save", [](GtkButton*, gpointer p) { static_cast<CApp*>(p)->Save(); }},
    };
    for (const ButtonSpec& spec : buttons) {
        GtkWidget* pButton = gtk_button_new_with_label(spec.pLabel);
        gtk_widget_set_name(pButton, spec.pName);
        g_signal_connect(pButton, "clicked", G_CALLBACK(spec.fn), this);
        gtk_box_pack_start(GTK_BOX(pBar), pButton, FALSE, FALSE, 0);
    }
    m_pView = std::make_unique<CGtkView>(this, kViewWidth, kViewHeight);
    gtk_box_pack_start(GTK_BOX(pBox), pBar, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(pBox), m_pView->GetWidget(), FALSE, FALSE, 0);
    gtk_widget_set_halign(m_pStatus, GTK_ALIGN_START);
    gtk_widget_set_margin_start(m_pStatus, 6);
    gtk_box_pack_start(GTK_BOX(pBox), m_pStatus, FALSE, FALSE, 4);
    gtk_container_add(GTK_CONTAINER(m_pWindow), pBox);
    g_signal_connect(m_pWindow, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    m_session.GetView()->SetAboutHandler([this]() { About(); });
    gtk_widget_show_all(m_pWindow);
    ShowState();
}

void CApp::Open(bool bGuide, const std::string& strPath)
{
    gtk_label_set_text(GTK_LABEL(m_pStatus), (std::string("Analysing ") + strPath).c_str());
    const int nStatus = m_session.Analyse(bGuide, strPath);
    if (nStatus == 0)
        (bGuide ? m_strGuide : m_strDub) = strPath;
    gtk_widget_queue_draw(m_pView->GetWidget());
    ShowState();
}

void CApp::Save()
{
    const std::vector<std::string> files = m_session.GetAudioFiles();
    if (files.empty() || files[0].empty()) {
        gtk_label_set_text(GTK_LABEL(m_pStatus), "Nothing to save yet: align first.");
        return;
    }
    const std::string strStem = std::filesystem::path(m_strDub).stem().string();
    const std::string strTarget =
        ChooseFile(GetWindow(), "Save the Aligned audio", true, strStem + ".aligned.wav");
    if (strTarget.empty())
        return;
    std::error_code error;
    for (size_t i = 0; i < files.size() && !error; ++i) {
        if (files[i].empty())
            continue;
        std::string strOut = strTarget;
        if (i > 0) {
            const std::filesystem::path target(strTarget);
            strOut = (target.parent_path() /
                      (target.stem().string() + ".2" + target.extension().string()))
                         .string();
        }
        std::filesystem::copy_file(files[i], strOut,
                                   std::filesystem::copy_options::overwrite_existing, error);
    }
    if (error)
        ShowAlert("Mirrin failed to save the Aligned audio.", error.message());
    else
        gtk_label_set_text(GTK_LABEL(m_pStatus), ("Saved " + strTarget).c_str());
}

void CApp::About()
{
    GtkWidget* pDialog =
        gtk_message_dialog_new(GetWindow(), GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                               "Mirrin Project %s (%s)", MIRRIN_VERSION, MIRRIN_VERSION);
    gtk_window_set_title(GTK_WINDOW(pDialog), "About Mirrin");
    gtk_dialog_run(GTK_DIALOG(pDialog));
    gtk_widget_destroy(pDialog);
}

void CApp::ShowState()
{
    CMirrinProcess* pProcess = m_session.GetProcess();
    std::string strText;
    if (m_strGuide.empty() && m_strDub.empty())
        strText = "Open a Guide and a Dub, then press Align.";
    else if (pProcess->GetAlignedLength() > 0 &&
             m_session.GetView()->GetProcessState() >= psAligned)
        strText = "Aligned with " + std::string(m_session.GetView()->GetPresetName()) +
                  ": save the result, or try another preset.";
    else
        strText = "Guide: " + (m_strGuide.empty() ? std::string("none") : m_strGuide) +
                  "   Dub: " + (m_strDub.empty() ? std::string("none") : m_strDub);
    gtk_label_set_text(GTK_LABEL(m_pStatus), strText.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::printf("usage: mirrin-gui [GUIDE.wav [DUB.wav]]\n\n"
                    "Opens the Mirrin window; the files given are analysed as the Guide and\n"
                    "the Dub. The preset and the zoom are kept between runs.\n");
        return 0;
    }
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "mirrin-gui: cannot open a display\n");
        return 1;
    }
    AppCreateDefaultColoursDesigner();
    KRL::SetImageFolder(KRL::FindImageFolder());
    auto pApp = std::make_unique<CApp>();
    // The Dub first, so that opening the Guide renders once both are there.
    if (argc > 2)
        pApp->Open(false, argv[2]);
    if (argc > 1)
        pApp->Open(true, argv[1]);
    gtk_main();
    pApp.reset();
    SetAlertSink(nullptr);
    SetProgressWindowFactory(ProgressWindowFactory());
    return 0;
}
