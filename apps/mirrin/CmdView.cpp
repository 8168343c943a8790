// mirrin view GUIDE.wav DUB.wav -o VIEW.png: aligns the Dub to the Guide as the window
// would and draws the window's main view (the Guide, Dub and Aligned traces, the time and
// level axes, the controls and the preset caption) into a PNG.
//
// The whole of each file is analysed, each starting at 0 on the timeline; the picture is
// what a user would see after pressing Align with the chosen preset.
#include "Command.h"

#include "host/HostPicture.h"
#include "host/HostSession.h"
#include "process/Mirrin_Process.h"
#include "ui/GraphZone.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace mirrin_cli;

namespace {

const char* const kViewHelp =
    "usage: mirrin view GUIDE.wav DUB.wav -o VIEW.png [options]\n"
    "\n"
    "Aligns DUB.wav to GUIDE.wav and draws what the window shows afterwards: the Guide\n"
    "and the Aligned traces above, the Dub below, with the time axis, the selection\n"
    "edges and the preset caption. Nothing else is written.\n"
    "\n"
    "options:\n"
    "  -o VIEW.png        the picture to write (620 x 220 pixels at --scale 1)\n"
    "  --preset N|auto    1 Maximum Compression, 2 Low Flexibility, 3 Normal Flexibility\n"
    "                     (default), 4 High Flexibility, 5 Maximum Expansion; auto tries\n"
    "                     all five and keeps the path that matches the Guide best\n"
    "  --zoom N           visible time range 0..10 (0.05 s to 100 s); default: the\n"
    "                     smallest that shows both recordings\n"
    "  --scale N          device pixels per view pixel, 1 to 4 (2 for a sharp picture)\n"
    "  --force            replace VIEW.png if it exists\n"
    "  -h, --help         show this help\n"
    "\n"
    "example:\n"
    "  mirrin view guide.wav take.wav -o view.png --preset auto --scale 2\n"
    "\n"
    "exit codes: 0 success, 1 alignment or file failure, 2 usage error\n";

// Writes the reason and then the whole help to stderr and returns kExitUsage (2), so each parsing
// error can end RunView with a single return.
int Usage(const std::string& strWhy)
{
    std::fprintf(stderr, "mirrin view: %s\n\n%s", strWhy.c_str(), kViewHelp);
    return kExitUsage;
}

// Accepts only a whole decimal number inside nLow..nHigh: empty text, trailing characters such as
// "3x" and out-of-range values return false and leave *pValue unchanged.
bool ParseInt(const char* pText, int nLow, int nHigh, int* pValue)
{
    char* pEnd = nullptr;
    const long n = std::strtol(pText, &pEnd, 10);
    if (!*pText || *pEnd || n < nLow || n > nHigh)
        return false;
    *pValue = static_cast<int>(n);
    return true;
}

// Parses the arguments, refuses to overwrite an existing picture without --force, then analyses,
// aligns, renders and draws in that order. It returns 0 on success, 1 when a file or the alignment
// fails and 2 for a usage error.
int RunView(int argc, char** argv)
{
    std::string strGuide, strDub, strOut;
    int nPreset = kTASPresetNormalFlexibility;
    bool bAuto = false;
    // -1 marks that no --zoom was given; it is passed unchanged to RenderViewPicture.
    int nZoom = -1;
    int nScale = 1;
    bool bForce = false;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        // Consumes the following argument by advancing the loop's i, so that argument is not
        // parsed again as an option or a file. It returns nullptr when the option is the last
        // argument.
        auto value = [&](const char* pName) -> const char* {
            if (i + 1 >= argc)
                return nullptr;
            (void)pName;
            return argv[++i];
        };
        if (strArg == "-h" || strArg == "--help") {
            std::fputs(kViewHelp, stdout);
            return kExitOK;
        } else if (strArg == "-o") {
            const char* p = value("-o");
            if (!p)
                return Usage("-o needs a file name");
            strOut = p;
        } else if (strArg == "--preset") {
            const char* p = value("--preset");
            if (!p)
                return Usage("--preset needs a number from 1 to 5 or 'auto'");
            // Once "auto" is seen, bAuto stays set: "--preset auto --preset 2" still chooses
            // automatically, though the 2 lands in nPreset.
            if (!std::strcmp(p, "auto"))
                bAuto = true;
            else if (!ParseInt(p, 1, 5, &nPreset))
                return Usage(std::string("--preset takes a number from 1 to 5 or 'auto', not '") +
                             p + "'");
        } else if (strArg == "--zoom") {
            const char* p = value("--zoom");
            if (!p || !ParseInt(p, 0, kTimeRangeCount - 1, &nZoom))
                return Usage("--zoom takes a number from 0 to 10");
        } else if (strArg == "--scale") {
            const char* p = value("--scale");
            if (!p || !ParseInt(p, 1, 4, &nScale))
                return Usage("--scale takes a number from 1 to 4");
        } else if (strArg == "--force") {
            bForce = true;
        } else if (!strArg.empty() && strArg[0] == '-') {
            return Usage("unknown option '" + strArg + "'");
        } else if (strGuide.empty()) {
            strGuide = strArg;
        } else if (strDub.empty()) {
            strDub = strArg;
        } else {
            return Usage("one Guide and one Dub only ('" + strArg + "' is a third file)");
        }
    }
    // Checked only after the loop, so options and file names may come in any order.
    if (strGuide.empty() || strDub.empty())
        return Usage("give a Guide and a Dub file");
    if (strOut.empty())
        return Usage("give the picture to write with -o VIEW.png");
    std::error_code error;
    // If the existence check itself fails, it counts as "absent" and the command goes on. An
    // existing file gives exit code 1, not a usage error.
    if (!bForce && std::filesystem::exists(strOut, error)) {
        std::fprintf(stderr, "mirrin view: %s exists; use --force to replace it\n", strOut.c_str());
        return kExitFailure;
    }

    CHostSession session;
    LayOutViewPicture(&session);
    // The Dub first: nothing renders until both are there, so the alignment below is the
    // only one.
    int nStatus = session.Analyse(false, strDub);
    // Each stage runs only while the status is still 0, so the first nonzero status is the one
    // reported below.
    if (nStatus == 0)
        nStatus = session.Analyse(true, strGuide);
    // Starts as the chosen or default preset. With auto, ChooseAutoPreset may replace it, and this
    // value is what the success line prints.
    TASPreset nUsed = static_cast<TASPreset>(nPreset);
    if (nStatus == 0) {
        if (bAuto) {
            nStatus = ChooseAutoPreset(&session, &nUsed);
        } else {
            std::vector<int> path;
            nStatus = session.AlignWithPreset(nUsed, &path);
        }
    }
    HostRenderResult result;
    if (nStatus == 0)
        nStatus = session.Render(&result);
    // A failure in analysis, alignment or render is reported as an alignment failure with exit
    // code 1.
    if (nStatus != 0) {
        std::fprintf(stderr, "mirrin view: the alignment failed (status %d)\n", nStatus);
        return kExitFailure;
    }
    nStatus = RenderViewPicture(&session, strOut, nScale, nZoom);
    if (nStatus != 0) {
        std::fprintf(stderr, "mirrin view: cannot write %s (status %d)\n", strOut.c_str(), nStatus);
        return kExitFailure;
    }
    // Prints, for example, "view.png: preset 3" followed by that preset's name in parentheses on
    // stdout.
    std::printf("%s: preset %d (%s)\n", strOut.c_str(), static_cast<int>(nUsed),
                GetTASPresetName(nUsed));
    return kExitOK;
}

} // namespace

// Registers "view" during static initialisation, so main finds it in Commands() before any
// argument is read.
MIRRIN_COMMAND("view", "aligns and draws the window's view of the result into a PNG", RunView);
