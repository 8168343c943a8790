// mirrin colours --save FILE | --check FILE: colour-scheme files without the window.
//
// Until the window application can save its current scheme from a menu and load one with
// --colours, this writes the scheme the window starts with and checks a scheme file with
// the same loader the window uses (LoadColourSchemeFile).
#include "Command.h"

#include "foundation/FileIO.h"
#include "foundation/Status.h"
#include "host/JsonWriter.h"
#include "paramblock/ColourScheme.h"
#include "platform/Colours.h"
#include "platform/UsrError.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace mirrin_cli;

namespace {

// Printed to stdout for --help and appended after every usage error on stderr.
const char* const kColoursHelp =
    "usage: mirrin colours --save FILE [--force]\n"
    "       mirrin colours --check FILE [--json]\n"
    "\n"
    "Colour schemes of the window: the colours of its traces, axes and panels, saved as a\n"
    "parameter block named \"Comps\".\n"
    "\n"
    "  --save FILE    writes the current scheme (the default palette) to FILE; an existing\n"
    "                 FILE is kept unless --force is given\n"
    "  --force        lets --save replace an existing FILE\n"
    "  --check FILE   loads a saved scheme as the window does and lists its colours:\n"
    "                 module, id, kind, red, green, blue, alpha (0..1), editable, name\n"
    "  --json         with --check: one JSON object instead of text\n"
    "\n"
    "A file that cannot be written, read or loaded as a scheme gives exit code 1 and its\n"
    "status on stderr.\n"
    "\n"
    "example:\n"
    "  mirrin colours --save my.colours && mirrin colours --check my.colours\n";

// Gives the likely cause of a status from the scheme loader or saver. The same text goes to stderr
// and into the JSON "reason" field.
const char* Reason(int nStatus)
{
    switch (nStatus) {
    case kStatusUnknownBlockHeader:
        return "not a colour-scheme file";
    case kStatusUnsupportedStructure:
        return "the scheme is damaged: a colour lacks a field or has a component outside 0..1";
    case kStatusSystemError:
        return "the file cannot be written or read";
    default:
        return "the file cannot be used";
    }
}

// Save always passes false for bJson, so only a failed --check can print a JSON object.
int Fail(const char* pPath, int nStatus, bool bJson)
{
    std::string strMessage;
    GetErrorExplination(nStatus, &strMessage);
    std::fprintf(stderr, "mirrin colours: %s: status %d: %s (%s)\n", pPath, nStatus,
                 strMessage.c_str(), Reason(nStatus));
    if (bJson) {
        mirrin_host::CJsonObject json;
        json.Raw("file", mirrin_host::JsonQuoted(pPath))
            .Add("status", nStatus)
            .Add("message", mirrin_host::JsonValidUtf8(strMessage))
            .Add("reason", Reason(nStatus));
        std::printf("%s\n", json.Str().c_str());
    }
    return kExitFailure;
}

// A component as text; an 8-bit step is shown as one (178/255) so the palette reads as set.
std::string Component(double dValue)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6g", dValue);
    // Checks whether the value times 255 lies within 1e-9 of a whole number; 0 and 1 are left out,
    // since they need no fraction. Example: 178/255 prints as "0.698039 (178/255)", while 0.5
    // gives 127.5 steps and prints as plain "0.5".
    const double dSteps = dValue * 255.0;
    if (std::fabs(dSteps - std::round(dSteps)) < 1e-9 && dValue > 0.0 && dValue < 1.0) {
        char steps[32];
        std::snprintf(steps, sizeof steps, " (%d/255)", static_cast<int>(std::round(dSteps)));
        return std::string(buf) + steps;
    }
    return buf;
}

// A name read from a file, safe for a terminal: control bytes become \xNN.
std::string Printable(const std::string& strName)
{
    std::string out;
    for (unsigned char c : strName) {
        // Backslash, double quote and DEL also become \xNN, so the name can sit inside the quotes
        // the listing puts around it. Bytes from 0x80 up pass through unchanged.
        if (c < 0x20 || c == 0x7F || c == '\\' || c == '"') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Uses 17 significant digits, so the JSON keeps each component exactly as loaded, unlike the
// 6-digit text listing.
std::string Precise(double dValue)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", dValue);
    return buf;
}

// Loads into a fresh table, and any nonzero status fails before anything is printed. Both forms
// list the colours in the order the table's GetColours yields them.
int Check(const char* pPath, bool bJson)
{
    CComponentsColors table;
    const int nStatus = LoadColourSchemeFile(CFileName(pPath), &table);
    if (nStatus != 0)
        return Fail(pPath, nStatus, bJson);
    if (bJson) {
        std::string strList = "[";
        bool bFirst = true;
        for (const auto& entry : table.GetColours()) {
            const CComponentColour& colour = *entry.second;
            mirrin_host::CJsonObject json;
            json.Add("module", colour.GetCode().m_nModule)
                .Add("id", colour.GetCode().m_nId)
                .Add("kind", colour.IsGradient() ? "gradient" : "colour")
                .Raw("red", Precise(colour.GetRed()))
                .Raw("green", Precise(colour.GetGreen()))
                .Raw("blue", Precise(colour.GetBlue()))
                .Raw("alpha", Precise(colour.GetAlpha()))
                .Add("editable", colour.IsEditable())
                .Raw("name", mirrin_host::JsonQuoted(colour.GetName()));
            // The cast to CGradientFill relies on IsGradient being true only for gradient entries;
            // their stop count is added as "stops".
            if (colour.IsGradient())
                json.Add("stops", static_cast<long long>(
                                      static_cast<const CGradientFill&>(colour).GetStops().size()));
            // A flag rather than an index decides the comma, because the loop runs over entries,
            // not positions.
            strList += (bFirst ? "" : ", ") + json.Str();
            bFirst = false;
        }
        mirrin_host::CJsonObject json;
        json.Raw("file", mirrin_host::JsonQuoted(pPath))
            .Add("colours", static_cast<long long>(table.GetCount()))
            .Raw("scheme", strList + "]");
        std::printf("%s\n", json.Str().c_str());
        return kExitOK;
    }
    std::printf("%s: colour scheme with %zu colour%s\n", pPath, table.GetCount(),
                table.GetCount() == 1 ? "" : "s");
    for (const auto& entry : table.GetColours()) {
        const CComponentColour& colour = *entry.second;
        std::printf("  %d %d %s  %s  %s  %s  %s  %s  \"%s\"\n", colour.GetCode().m_nModule,
                    colour.GetCode().m_nId, colour.IsGradient() ? "gradient" : "colour",
                    Component(colour.GetRed()).c_str(), Component(colour.GetGreen()).c_str(),
                    Component(colour.GetBlue()).c_str(), Component(colour.GetAlpha()).c_str(),
                    colour.IsEditable() ? "editable" : "fixed",
                    Printable(colour.GetName()).c_str());
    }
    return kExitOK;
}

// An existing file is refused before anything is written unless --force is given. The default
// palette must be built into gAppColours first, because that global table is what
// SaveColourSchemeFile writes.
int Save(const char* pPath, bool bForce)
{
    const CFileName file(pPath);
    if (!bForce && file.Exists()) {
        std::fprintf(stderr, "mirrin colours: %s exists; nothing written (--force replaces it)\n",
                     pPath);
        return kExitFailure;
    }
    AppCreateDefaultColoursDesigner();
    const int nStatus = SaveColourSchemeFile(gAppColours, file);
    if (nStatus != 0)
        return Fail(pPath, nStatus, false);
    std::printf("%s: saved %zu colours\n", pPath, gAppColours.GetCount());
    return kExitOK;
}

// --save and --check take the next argument as their file, even one that starts with '-'. If
// either is given twice, the later file wins.
int RunColours(int argc, char** argv)
{
    const char* pSave = nullptr;
    const char* pCheck = nullptr;
    bool bJson = false, bForce = false;
    for (int i = 1; i < argc; ++i) {
        const bool bSave = !std::strcmp(argv[i], "--save");
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kColoursHelp, stdout);
            return kExitOK;
        }
        if (bSave || !std::strcmp(argv[i], "--check")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "mirrin colours: %s needs a file\n\n%s", argv[i],
                             kColoursHelp);
                return kExitUsage;
            }
            (bSave ? pSave : pCheck) = argv[++i];
        } else if (!std::strcmp(argv[i], "--json")) {
            bJson = true;
        } else if (!std::strcmp(argv[i], "--force")) {
            bForce = true;
        } else {
            std::fprintf(stderr, "mirrin colours: unknown argument '%s'\n\n%s", argv[i],
                         kColoursHelp);
            return kExitUsage;
        }
    }
    // Exactly one of --save and --check must be given.
    if ((pSave != nullptr) == (pCheck != nullptr)) {
        std::fprintf(stderr, "mirrin colours: give one of --save FILE and --check FILE\n\n%s",
                     kColoursHelp);
        return kExitUsage;
    }
    // --json makes sense only with --check, and --force only with --save; the message names
    // whichever of the two was misplaced.
    if ((pSave && bJson) || (pCheck && bForce)) {
        std::fprintf(stderr, "mirrin colours: %s goes with %s only\n\n%s",
                     bJson ? "--json" : "--force", bJson ? "--check" : "--save", kColoursHelp);
        return kExitUsage;
    }
    return pSave ? Save(pSave, bForce) : Check(pCheck, bJson);
}

} // namespace

MIRRIN_COMMAND("colours", "saves the window's colour scheme to a file or checks a saved one",
               RunColours);
