// mirrin-gui: the view in a window. It hosts the plug-in as a workstation would, through
// the same host library as the command line: each file opened (by its button, dropped on
// a panel, or named on the command line) is analysed with 'PXAS' as the Guide or the Dub,
// Align and the preset buttons render ('PXSR'), Auto tries the five presets and keeps the
// best, and Save copies the Aligned files the plug-in hands over ('PXEP') to where the
// user chooses. The space bar plays the trace pressed last from where it was pressed
// (Shift+press on the upper panel picks the Guide over the Aligned trace). Ctrl+Q quits (the preset
// and zoom are kept for the next run).
//
// usage: mirrin-gui [GUIDE.wav [DUB.wav]]
#include "audiofile/AudioFile.h"
#include "host/HostPicture.h"
#include "host/HostSession.h"
#include "paramblock/ColourScheme.h"
#include "platform/Alert.h"
#include "platform/Colours.h"
#include "platform/Graphics.h"
#include "platform/UsrError.h"
#include "platform/audio/AudioPlayer.h"
#include "platform/gtk/GtkHost.h"
#include "process/Mirrin_Process.h"
#include "ui/MirrinView.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifndef MIRRIN_VERSION
#define MIRRIN_VERSION "0.0.0"
#endif

namespace {

// Relays the GTK view's drawing and mouse events to the view held by the session's controller. It
// also owns the window, the status label and the playback state. Cursor shapes come from the
// session's own view.
class CApp : public CViewClient {
public:
    CApp();
    void Draw(CUpdateContext* pContext) override
    {
        m_session.GetController()->GetView()->Draw(pContext);
    }
    void MouseDown(CUpdateContext* pContext, double dX, double dY, int nModifiers) override
    {
        m_session.GetController()->GetView()->MouseDown(pContext, dX, dY, nModifiers);
    }
    void MouseDragged(CUpdateContext* pContext, double dX, double dY) override
    {
        m_session.GetController()->GetView()->MouseDragged(pContext, dX, dY);
    }
    void MouseUp(CUpdateContext* pContext, double dX, double dY) override
    {
        m_session.GetController()->GetView()->MouseUp(pContext, dX, dY);
        // The status line is rebuilt after each release, because a click on the view can change
        // what ShowState reports (files, preset, aligned state).
        ShowState();
    }
    KRL::CCursor::Shape CursorAt(double dX, double dY) override
    {
        return m_session.GetView()->AdjustCursor(dX, dY);
    }
    // The upper panel takes the Guide, the lower the Dub; one file dropped elsewhere goes
    // where the Guide and Dub buttons say, two files are the Guide and the Dub.
    void FilesDropped(const std::vector<std::string>& paths, double /*dX*/, double dY) override
    {
        const CGraphZone* pZone = m_session.GetView()->GetGraphZone();
        // With two or more files, the second is opened as the Dub before the first is opened as
        // the Guide. Any files after the second are ignored.
        if (paths.size() >= 2) {
            Open(false, paths[1]);
            Open(true, paths[0]);
            return;
        }
        bool bGuide = m_session.GetView()->GetAnalyseMode();
        // Panel bounds are half-open, [top, bottom), so a drop exactly on a panel's bottom edge
        // does not count as that panel. A drop outside both panels keeps the mode read above.
        if (dY >= pZone->GetUpperPanel().m_dTop && dY < pZone->GetUpperPanel().Bottom())
            bGuide = true;
        else if (dY >= pZone->GetLowerPanel().m_dTop && dY < pZone->GetLowerPanel().Bottom())
            bGuide = false;
        Open(bGuide, paths[0]);
    }

    void Open(bool bGuide, const std::string& strPath);
    void Save();
    void SaveColours();
    void Auto();
    // The space bar: plays the trace pressed last from where it was pressed, or stops.
    void Listen();
    void StopListening();
    void About();
    void ShowState();
    GtkWindow* GetWindow() const { return GTK_WINDOW(m_pWindow); }

private:
    // Declared first, so it is built before the window and the view. The constructor's initialiser
    // list only creates the window and the label.
    CHostSession m_session;
    GtkWidget* m_pWindow;
    GtkWidget* m_pStatus;
    std::unique_ptr<CGtkView> m_pView;
    std::unique_ptr<CGtkAlertSink> m_pAlerts;
    // Paths of the last Guide and Dub whose analysis returned 0. Auto, Listen, Save and ShowState
    // read them.
    std::string m_strGuide, m_strDub;

    CAudioPlayer m_player;
    // The audio device is opened at most once. After a failed open, later presses of the space bar
    // return quietly at the IsAvailable check.
    bool m_bPlayerTried = false;
    // GLib source id of the play-cursor timer; 0 means no timer is running.
    guint m_nPlayTimer = 0;
    double m_dPlayOrigin = 0.0; // timeline frame of the first sample played
    // Sample rate of the file being played. OnPlayTimer uses it to turn player positions back into
    // timeline frames.
    int m_nPlayRate = 0;

    static gboolean OnKey(GtkWidget* pWidget, GdkEventKey* pEvent, gpointer pData);
    static gboolean OnPlayTimer(gpointer pData);
};

// Runs a modal chooser and blocks until it closes. It returns an empty string on cancel, and every
// caller treats that as "do nothing". Only names ending in .wav or .WAV are listed, and the
// suggested name is used only when saving.
std::string ChooseFile(GtkWindow* pParent, const char* pTitle, bool bSave,
                       const std::string& strSuggested = std::string())
{
    GtkWidget* pDialog = gtk_file_chooser_dialog_new(
        pTitle, pParent, bSave ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Cancel", GTK_RESPONSE_CANCEL, bSave ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    if (bSave) {
        // GTK asks before replacing a file, which is why Save can later copy with
        // overwrite_existing.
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
        // g_free accepts a null pointer, so this runs whether or not a name came back.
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
    // The alert sink and the progress factory are process-wide. main resets both after this object
    // is destroyed, because both refer to this window.
    SetAlertSink(m_pAlerts.get());
    GtkWindow* pParent = GTK_WINDOW(m_pWindow);
    // Every progress window is parented to the main window; the factory ignores its argument.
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
    // Captureless lambdas convert to plain function pointers. The CApp pointer reaches them as the
    // signal's user data.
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
        {"Auto", "auto", [](GtkButton*, gpointer p) { static_cast<CApp*>(p)->Auto(); }},
        {"Save Aligned…", "save", [](GtkButton*, gpointer p) { static_cast<CApp*>(p)->Save(); }},
        {"Save Colours…", "save-colours",
         [](GtkButton*, gpointer p) { static_cast<CApp*>(p)->SaveColours(); }},
    };
    for (const ButtonSpec& entry : buttons) {
        GtkWidget* pButton = gtk_button_new_with_label(entry.pLabel);
        gtk_widget_set_name(pButton, entry.pName);
        g_signal_connect(pButton, "clicked", G_CALLBACK(entry.fn), this);
        gtk_box_pack_start(GTK_BOX(pBar), pButton, FALSE, FALSE, 0);
    }
    // The view has a fixed size, which matches the non-resizable window set above.
    m_pView = std::make_unique<CGtkView>(this, kViewWidth, kViewHeight);
    // The view sits at the window's top left, so that view pixels are window pixels.
    gtk_box_pack_start(GTK_BOX(pBox), m_pView->GetWidget(), FALSE, FALSE, 0);
    // The button bar sits under the view, and the status label sits under the bar.
    gtk_box_pack_start(GTK_BOX(pBox), pBar, FALSE, FALSE, 0);
    gtk_widget_set_halign(m_pStatus, GTK_ALIGN_START);
    gtk_widget_set_margin_start(m_pStatus, 6);
    gtk_box_pack_start(GTK_BOX(pBox), m_pStatus, FALSE, FALSE, 4);
    gtk_container_add(GTK_CONTAINER(m_pWindow), pBox);
    // Closing the window ends gtk_main, and main then stops playback and tears the app down.
    g_signal_connect(m_pWindow, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(m_pWindow, "key-press-event", G_CALLBACK(OnKey), this);
    GtkAccelGroup* pAccel = gtk_accel_group_new();
    // Ctrl+Q leaves the main loop directly, with no confirmation.
    gtk_accel_group_connect(pAccel, GDK_KEY_q, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE,
                            g_cclosure_new(G_CALLBACK(gtk_main_quit), nullptr, nullptr));
    gtk_window_add_accel_group(GTK_WINDOW(m_pWindow), pAccel);
    m_session.GetView()->SetAboutHandler([this]() { About(); });
    // The view is laid out (reading the preset and zoom preferences) before any file is
    // analysed, as its first draw would in a host, so the first alignment uses the
    // preset the caption shows.
    CUpdateContext layout(m_pView.get());
    m_session.GetController()->GetView()->Draw(&layout);
    gtk_widget_show_all(m_pWindow);
    // Puts up the first hint before any file is opened.
    ShowState();
}

// Analysis runs synchronously. On a non-zero status the remembered path for that slot keeps its
// previous value, so Auto and Listen go on using the last file that analysed.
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
    // The first entry is the main Aligned file; nothing can be saved until it exists.
    const std::vector<std::string> files = m_session.GetAudioFiles();
    if (files.empty() || files[0].empty()) {
        gtk_label_set_text(GTK_LABEL(m_pStatus), "Nothing to save yet: align first.");
        return;
    }
    // The suggested name comes from the Dub's file name. For /x/take3.wav the dialog offers
    // take3.aligned.wav; with no Dub it offers .aligned.wav.
    const std::string strStem = std::filesystem::path(m_strDub).stem().string();
    const std::string strTarget =
        ChooseFile(GetWindow(), "Save the Aligned audio", true, strStem + ".aligned.wav");
    if (strTarget.empty())
        return;
    std::error_code error;
    // Copying stops at the first error, and files already copied stay where they are.
    for (size_t i = 0; i < files.size() && !error; ++i) {
        if (files[i].empty())
            continue;
        std::string strOut = strTarget;
        if (i > 0) {
            const std::filesystem::path target(strTarget);
            // For the second file the chosen name gets ".2" before its extension:
            // /x/take3.aligned.wav becomes /x/take3.aligned.2.wav.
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

// The current colour scheme, as a file that --colours loads again.
void CApp::SaveColours()
{
    const std::string strTarget =
        ChooseFile(GetWindow(), "Save the colour scheme", true, "colours.mirrincolours");
    if (strTarget.empty())
        return;
    // Writes the global scheme in use, gAppColours, which main may have loaded with --colours.
    const int nStatus = SaveColourSchemeFile(gAppColours, CFileName(strTarget));
    if (nStatus != 0)
        ReportStatusError(strTarget, nStatus);
    else
        gtk_label_set_text(GTK_LABEL(m_pStatus), ("Saved the colours to " + strTarget).c_str());
}

void CApp::Auto()
{
    // Auto needs two successful analyses, judged by the remembered paths.
    if (m_strGuide.empty() || m_strDub.empty()) {
        gtk_label_set_text(GTK_LABEL(m_pStatus), "Auto needs a Guide and a Dub.");
        return;
    }
    gtk_label_set_text(GTK_LABEL(m_pStatus), "Trying the five presets…");
    // Lets the status text paint before the preset search blocks the main loop.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
    TASPreset nChosen = kTASPresetNormalFlexibility;
    // ChooseAutoPreset writes the winning preset into nChosen, and a render follows only when the
    // choice succeeded.
    int nStatus = ChooseAutoPreset(&m_session, &nChosen);
    HostRenderResult result;
    if (nStatus == 0)
        nStatus = m_session.Render(&result);
    gtk_widget_queue_draw(m_pView->GetWidget());
    ShowState();
}

gboolean CApp::OnKey(GtkWidget* /*pWidget*/, GdkEventKey* pEvent, gpointer pData)
{
    CApp* pApp = static_cast<CApp*>(pData);
    // Returning TRUE keeps the key from the focused widget, so the space bar does not also press a
    // toolbar button.
    if (pEvent->keyval == GDK_KEY_space) {
        pApp->Listen();
        return TRUE;
    }
    if (pEvent->keyval == GDK_KEY_Escape) {
        pApp->StopListening();
        return TRUE;
    }
    return FALSE;
}

// This works whether or not anything is playing. The timer is removed only when its id is set, and
// the play cursor is then set to -1.0.
void CApp::StopListening()
{
    m_player.Stop();
    if (m_nPlayTimer) {
        g_source_remove(m_nPlayTimer);
        m_nPlayTimer = 0;
    }
    CUpdateContext context(m_pView.get());
    m_session.GetView()->GetGraphZone()->SetPlayCursor(&context, -1.0);
}

gboolean CApp::OnPlayTimer(gpointer pData)
{
    CApp* pApp = static_cast<CApp*>(pData);
    if (!pApp->m_player.IsPlaying()) {
        // The id is cleared before StopListening so that it does not remove the source that is
        // ending itself by returning G_SOURCE_REMOVE.
        pApp->m_nPlayTimer = 0;
        pApp->StopListening();
        return G_SOURCE_REMOVE;
    }
    CGraphZone* pZone = pApp->m_session.GetView()->GetGraphZone();
    // Player position in file samples becomes timeline frames. With origin 1000, data rate 100 and
    // a 48000 Hz file, position 96000 gives 1000 + 96000*100/48000 = 1200.
    const double dFrame = pApp->m_dPlayOrigin + static_cast<double>(pApp->m_player.GetPosition()) *
                                                    pZone->GetDataRate() / pApp->m_nPlayRate;
    CUpdateContext context(pApp->m_pView.get());
    pZone->SetPlayCursor(&context, dFrame);
    return G_SOURCE_CONTINUE;
}

// The space bar toggles: a second press while sound plays stops it.
void CApp::Listen()
{
    if (m_player.IsPlaying()) {
        StopListening();
        return;
    }
    if (!m_bPlayerTried) {
        m_bPlayerTried = true;
        if (m_player.Open() != 0) {
            // Said once; the window carries on without sound.
            gtk_label_set_text(GTK_LABEL(m_pStatus),
                               "No audio output device: listening is not available.");
            return;
        }
    }
    if (!m_player.IsAvailable())
        return;
    CGraphZone* pZone = m_session.GetView()->GetGraphZone();
    const int nTrace = pZone->GetPlayTrace();
    std::string strPath;
    if (nTrace == gtGuide)
        strPath = m_strGuide;
    else if (nTrace == gtDub)
        strPath = m_strDub;
    else if (nTrace == gtAligned) {
        // The Aligned trace plays only the first Aligned file.
        const std::vector<std::string> files = m_session.GetAudioFiles();
        strPath = files.empty() ? std::string() : files[0];
    }
    MAudioRegion region;
    // GetWaveform supplies the trace's region, whose m_dStart is the timeline frame of the file's
    // sample 0.
    if (strPath.empty() || !pZone->GetWaveform(static_cast<GraphTrace>(nTrace), &region)) {
        gtk_label_set_text(GTK_LABEL(m_pStatus),
                           "Click a trace, then press the space bar to listen from there.");
        return;
    }
    std::unique_ptr<CAudioFile> pFile =
        CAudioFile::CreateFromFile(CFileName(strPath), nullptr, false);
    if (!pFile)
        return;
    const int nRate = pFile->GetSampleRate();
    const double dDataRate = pZone->GetDataRate();
    // Example: play start 1250, region start 1000, a 48000 Hz file and data rate 100 give
    // (250)*48000/100 = 120000. The value is then clamped to the file, so a start before the
    // region plays from sample 0.
    long nFirst =
        static_cast<long>((pZone->GetPlayStartFrame() - region.m_dStart) * nRate / dDataRate);
    nFirst = std::max(0L, std::min(nFirst, pFile->GetSamples()));
    const long nCount = pFile->GetSamples() - nFirst;
    // A start at or past the file's end leaves nothing to play.
    if (nCount <= 0)
        return;
    std::vector<int> samples(static_cast<size_t>(nCount));
    int nRead = 0;
    pFile->Read(0, nFirst, static_cast<int>(nCount), samples.data(), &nRead, false);
    // Integer samples are scaled by the file's data range into floats for the player. Only the
    // nRead samples actually read are converted.
    const float fScale = 1.0f / static_cast<float>(pFile->GetDataRange());
    std::vector<float> output(static_cast<size_t>(std::max(nRead, 0)));
    for (size_t i = 0; i < output.size(); ++i)
        output[i] = static_cast<float>(samples[i]) * fScale;
    if (m_player.Play(std::move(output), nRate) != 0) {
        gtk_label_set_text(GTK_LABEL(m_pStatus), "The audio output device cannot play this file.");
        return;
    }
    m_nPlayRate = nRate;
    // The origin is recomputed from the clamped first sample, so the cursor follows what really
    // plays. 120000 samples at 48000 Hz and data rate 100 put it at 1000 + 250 = 1250.
    m_dPlayOrigin = region.m_dStart + nFirst * dDataRate / nRate;
    // Moves the play cursor about every 30 ms until the player stops.
    m_nPlayTimer = g_timeout_add(30, OnPlayTimer, this);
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
    // Three states: no files yet; aligned (a non-zero aligned length and a process state at or
    // past psAligned); otherwise the two paths, with "none" for a missing one.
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

// Reads --help, --colours FILE and up to two WAVE paths. A lone "-" counts as a file. It exits
// with 0 after help, 2 on a usage error and 1 when the colours cannot be loaded or no display
// opens.
int main(int argc, char** argv)
{
    std::vector<std::string> files;
    const char* pColours = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::printf("usage: mirrin-gui [--colours FILE] [GUIDE.wav [DUB.wav]]\n\n"
                        "Opens the Mirrin window; the files given are analysed as the Guide and\n"
                        "the Dub. The preset and the zoom are kept between runs.\n\n"
                        "  --colours FILE  draw with a colour scheme saved by the window's Save\n"
                        "                  Colours button (or mirrin colours --save)\n");
            return 0;
        }
        if (!std::strcmp(argv[i], "--colours")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mirrin-gui: --colours needs a file\n");
                return 2;
            }
            pColours = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "mirrin-gui: unknown option %s (see --help)\n", argv[i]);
            return 2;
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.size() > 2) {
        std::fprintf(stderr, "mirrin-gui: one Guide and one Dub at most\n");
        return 2;
    }
    // The default colours are made first, so a scheme loaded next replaces them.
    AppCreateDefaultColoursDesigner();
    if (pColours) {
        // A scheme that cannot be read leaves the default colours; nothing half-loaded.
        const int nStatus = LoadColourSchemeFile(CFileName(pColours), &gAppColours);
        if (nStatus != 0) {
            std::string strTitle, strText;
            FormatFileStatusAlert(pColours, nStatus, &strTitle, &strText);
            std::fprintf(stderr, "mirrin-gui: %s: %s (status %d)\n", pColours, strText.c_str(),
                         nStatus);
            return 1;
        }
    }
    // The arguments are parsed before GTK starts, so --help and usage errors work without a
    // display.
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "mirrin-gui: cannot open a display\n");
        return 1;
    }
    // The image folder is set before CApp builds its view.
    KRL::SetImageFolder(KRL::FindImageFolder());
    auto pApp = std::make_unique<CApp>();
    // The Guide first: the plug-in renders as soon as the Dub follows it.
    if (files.size() > 0)
        pApp->Open(true, files[0]);
    if (files.size() > 1)
        pApp->Open(false, files[1]);
    gtk_main();
    // Playback and its timer stop before the app is destroyed, since the timer holds a pointer to
    // it.
    pApp->StopListening();
    pApp.reset();
    // The globals pointing into the destroyed window are reset, and the default progress factory
    // is restored.
    SetAlertSink(nullptr);
    SetProgressWindowFactory(ProgressWindowFactory());
    return 0;
}
