// mirrin_gui_probe: what the window test needs of the X display and of audio, with nothing
// but GTK and our own libraries:
//   shot FILE.png [X Y W H]            saves the screen, or a rectangle of it
//   count RRGGBB X0 Y0 X1 Y1           prints how many screen pixels in [X0,X1)x[Y0,Y1) have
//                                      that colour
//   hash X0 Y0 X1 Y1                   prints a hash of the pixels of the rectangle
//   speech FILE.wav SECONDS SEED       writes a speech-like mono 44.1 kHz WAVE file
//   progress SECONDS                   runs a job of that length on the progress object
//                                      with the window's progress panel, polling as the
//                                      editing does; prints "cancelled" (exit 0) when
//                                      Cancel was pressed, "finished" (exit 3) otherwise
#include "audiofile/WaveFile.h"
#include "foundation/FileIO.h"
#include "platform/Progress.h"
#include "platform/gtk/GtkHost.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Captures the whole root window of the default display. The caller owns the result and must unref
// it. The result is null if the capture fails.
GdkPixbuf* Screen()
{
    GdkWindow* pRoot = gdk_get_default_root_window();
    return gdk_pixbuf_get_from_window(pRoot, 0, 0, gdk_window_get_width(pRoot),
                                      gdk_window_get_height(pRoot));
}

// Calls fn once per pixel of the half-open rectangle, row by row, with the colour packed as
// 0xRRGGBB. Returns 1 when the screen cannot be captured and 0 otherwise. The rectangle is clipped
// to the screen, so x0 = -5 and x1 = 5000 on a 1920-pixel-wide screen visit x = 0..1919.
template <typename Fn>
int ForPixels(int x0, int y0, int x1, int y1, Fn fn)
{
    GdkPixbuf* pShot = Screen();
    if (!pShot)
        return 1;
    // A pixbuf may have 3 or 4 channels, and only the first three bytes are read, so any alpha is
    // ignored. Rows are addressed by the row stride, which can be larger than width times
    // channels.
    const int nChannels = gdk_pixbuf_get_n_channels(pShot);
    const int nStride = gdk_pixbuf_get_rowstride(pShot);
    const guchar* pPixels = gdk_pixbuf_get_pixels(pShot);
    x1 = std::min(x1, gdk_pixbuf_get_width(pShot));
    y1 = std::min(y1, gdk_pixbuf_get_height(pShot));
    for (int y = std::max(y0, 0); y < y1; ++y)
        for (int x = std::max(x0, 0); x < x1; ++x) {
            const guchar* p = pPixels + y * nStride + x * nChannels;
            fn((p[0] << 16) | (p[1] << 8) | p[2]);
        }
    g_object_unref(pShot);
    return 0;
}

// Writes bursts of harmonic tone with random pitch and length, separated by random gaps. With the
// same seed and the same standard library, the random draws and therefore the samples repeat.
int WriteSpeech(const char* pPath, double dSeconds, unsigned nSeed)
{
    const int nRate = 44100;
    const long nSamples = static_cast<long>(dSeconds * nRate);
    std::mt19937 random(nSeed);
    std::uniform_real_distribution<double> pitch(110.0, 220.0), length(0.08, 0.25);
    std::vector<int> samples(static_cast<size_t>(nSamples), 0);
    // The first burst starts after a tenth of a second of silence.
    long nPosition = nRate / 10;
    while (nPosition < nSamples) {
        const long nBurst = static_cast<long>(length(random) * nRate);
        const double dPitch = pitch(random);
        for (long i = 0; i < nBurst && nPosition + i < nSamples; ++i) {
            const double t = static_cast<double>(i) / nRate;
            double dValue = 0.0;
            // Eight harmonics with amplitude 1/h. Their sum stays within 1 + 1/2 + ... + 1/8,
            // about 2.72, so a sample peaks near 2.72e6.
            for (int h = 1; h <= 8; ++h)
                dValue += std::sin(2.0 * M_PI * dPitch * h * t) / h;
            // The half-sine envelope starts each burst at zero, peaks in the middle and returns
            // toward zero at the end.
            samples[static_cast<size_t>(nPosition + i)] =
                static_cast<int>(1.0e6 * std::sin(M_PI * i / nBurst) * dValue);
        }
        // The gap after a burst is a fresh length draw scaled by 0.6, so 48 to 150 ms.
        nPosition += nBurst + static_cast<long>(length(random) * nRate * 0.6);
    }
    CWaveFile file(nullptr);
    int nWritten = 0;
    // The checks short-circuit: a failed open skips the write and close, and any failure reports
    // the path and returns 1.
    if (file.OpenWrite(CFileName(pPath), 3, nRate, 1, 0) != 0 ||
        file.Write(0, 0, static_cast<int>(nSamples), samples.data(), &nWritten) != 0 ||
        file.Close(false) != 0) {
        std::fprintf(stderr, "mirrin_gui_probe: cannot write %s\n", pPath);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // This mode is handled before GTK starts, so it works without a display.
    if (argc >= 5 && !std::strcmp(argv[1], "speech"))
        return WriteSpeech(argv[2], std::atof(argv[3]), static_cast<unsigned>(std::atoi(argv[4])));
    if (!gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "mirrin_gui_probe: no display\n");
        return 1;
    }
    if (argc == 3 && !std::strcmp(argv[1], "progress")) {
        // The factory makes AppProgress show the GTK progress panel, with no parent window.
        SetProgressWindowFactory([](void*) -> std::unique_ptr<CProgressWindow> {
            return std::make_unique<CGtkProgressWindow>(nullptr);
        });
        const double dSeconds = std::atof(argv[2]);
        const long nSteps = 1000;
        AppProgress.Start(true, true, false);
        AppProgress.SetTitle("Editing Audio");
        AppProgress.SetSteps(nSteps);
        const gint64 nStart = g_get_monotonic_time();
        bool bCancelled = false;
        for (;;) {
            // The fraction of the requested time that has passed. It reaches 1.0 after dSeconds,
            // which ends the loop as finished.
            const double dDone = (g_get_monotonic_time() - nStart) / 1e6 / dSeconds;
            if (dDone >= 1.0)
                break;
            // Passes the step matching the elapsed time, at least 1, so the steps climb from 1
            // toward 999 as the job runs.
            if (AppProgress.IsCancel(std::max(1L, static_cast<long>(dDone * nSteps)))) {
                bCancelled = true;
                break;
            }
            // Waits 10 ms between polls.
            g_usleep(10000);
        }
        AppProgress.Stop();
        std::printf("%s\n", bCancelled ? "cancelled" : "finished");
        return bCancelled ? 0 : 3;
    }
    if ((argc == 3 || argc == 7) && !std::strcmp(argv[1], "shot")) {
        GdkPixbuf* pShot = Screen();
        // The sub-pixbuf shares the pixels of the capture and holds its own reference to it, so
        // the capture can be unreffed here.
        if (pShot && argc == 7) {
            GdkPixbuf* pPart =
                gdk_pixbuf_new_subpixbuf(pShot, std::atoi(argv[3]), std::atoi(argv[4]),
                                         std::atoi(argv[5]), std::atoi(argv[6]));
            g_object_unref(pShot);
            pShot = pPart;
        }
        const bool bSaved = pShot && gdk_pixbuf_save(pShot, argv[2], "png", nullptr, nullptr);
        if (pShot)
            g_object_unref(pShot);
        return bSaved ? 0 : 1;
    }
    if (argc == 7 && !std::strcmp(argv[1], "count")) {
        // The colour is parsed as hexadecimal so it matches the 0xRRGGBB packing from ForPixels.
        const int nColour = static_cast<int>(std::strtol(argv[2], nullptr, 16));
        long nCount = 0;
        const int nStatus = ForPixels(std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                      std::atoi(argv[6]), [&](int c) { nCount += c == nColour; });
        std::printf("%ld\n", nCount);
        return nStatus;
    }
    if (argc == 6 && !std::strcmp(argv[1], "hash")) {
        // Each pixel is XORed into the running value, which is then multiplied. Both the colours
        // and their order therefore change the result, which is printed as 16 hex digits.
        unsigned long nHash = 1469598103934665603UL;
        const int nStatus = ForPixels(
            std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
            [&](int c) { nHash = (nHash ^ static_cast<unsigned long>(c)) * 1099511628211UL; });
        std::printf("%016lx\n", nHash);
        return nStatus;
    }
    std::fprintf(stderr,
                 "usage: mirrin_gui_probe shot FILE.png [X Y W H] | count RRGGBB X0 Y0 X1 Y1 |\n"
                 "       hash X0 Y0 X1 Y1 | speech FILE.wav SECONDS SEED\n");
    return 2;
}
