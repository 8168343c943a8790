// mirrin_artwork OUTDIR: draws every control image the window loads by name ("AlignNormal",
// "oneSUNK", "Background", ...) as PNGs of the controls' rectangle sizes, at 1x and 2x
// ("<name>@2x.png"), in the window's palette. Faces are labelled rounded buttons: grey
// when up, the Guide blue when pressed; masks are the buttons' shapes in opaque white.
#include "platform/Graphics.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Colour codes local to this tool; main registers a colour for each before anything is drawn.
constexpr CComponentCode ccArtFace(1, 1);
constexpr CComponentCode ccArtFaceEdge(1, 2);
constexpr CComponentCode ccArtBackground(1, 3);
constexpr CComponentCode ccArtMask(1, 4);
constexpr CComponentCode ccArtStrip(1, 5);

// One control: the names of its normal, pressed and mask images, its size in points, its label and
// the label's font size.
struct Button {
    const char* pNormal;
    const char* pPressed;
    const char* pMask;
    int nWidth, nHeight;
    const char* pLabel;
    double dFontSize;
};

// The digit buttons share the mask name "DigitMask", so the same mask file is written once per
// digit with the same content.
const Button kButtons[] = {
    {"AlignNormal", "AlignSunk", "AlignMask", 36, 110, "Align", 10},
    {"HelpNormal", "HelpSunk", "HelpMask", 45, 21, "Help", 10},
    {"oneNORMAL", "oneSUNK", "DigitMask", 19, 19, "1", 10},
    {"twoNORMAL", "twoSUNK", "DigitMask", 19, 19, "2", 10},
    {"threeNORMAL", "threeSUNK", "DigitMask", 19, 19, "3", 10},
    {"fourNORMAL", "fourSUNK", "DigitMask", 19, 19, "4", 10},
    {"fiveNORMAL", "fiveSUNK", "DigitMask", 19, 19, "5", 10},
    {"guideNORMAL", "guideSUNK", "guideMask", 38, 67, "Guide", 10},
    {"dubNORMAL", "dubSUNK", "dubMask", 38, 67, "Dub", 10},
    {"ZoomPlusUp", "ZoomPlusDown", "ZoomPlusMask", 14, 14, "+", 11},
    {"ZoomMinusUp", "ZoomMinusDown", "ZoomMinusMask", 14, 14, "\u2212", 11},
    {"ScrollLeftUp", "ScrollLeftDown", "ScrollLeftMask", 19, 14, "\u25C0", 8},
    {"ScrollRightUp", "ScrollRightDown", "ScrollRightMask", 14, 14, "\u25B6", 8},
};

// Picks the "@2x.png" suffix for any scale above 1, so only the 1x and 2x passes in main give
// distinct names. It reports a failure on stderr but returns the WritePng status for the caller to
// stop on.
int Write(CImageSurface& surface, const std::string& strFolder, const std::string& strName)
{
    const std::string strSuffix = surface.GetScale() > 1.0 ? "@2x.png" : ".png";
    const int nStatus = surface.WritePng(strFolder + "/" + strName + strSuffix);
    if (nStatus != 0)
        std::fprintf(stderr, "mirrin_artwork: cannot write %s%s in %s\n", strName.c_str(),
                     strSuffix.c_str(), strFolder.c_str());
    return nStatus;
}

// nState 0 draws the normal face, 1 the pressed face and 2 the mask. The surface is sized in
// points and scaled by dScale, so the same drawing fills a 2x image.
int DrawButton(const Button& button, int nState, double dScale, const std::string& strFolder)
{
    CImageSurface surface(button.nWidth, button.nHeight, dScale);
    CUpdateContext context(surface.GetCairo(),
                           CViewRect{0, 0, 1.0 * button.nWidth, 1.0 * button.nHeight}, nullptr,
                           dScale);
    // The shape is inset by half a point on each side; its radius is capped at 4 and at a quarter
    // of the height, giving 3.5 for the 14-high buttons and 4 for the 110-high Align button.
    const CViewRect rect{0.5, 0.5, button.nWidth - 1.0, button.nHeight - 1.0};
    const double dRadius = std::min(4.0, button.nHeight / 4.0);
    if (nState == 2) {
        // The mask is the outer shape alone, filled in the opaque white mask colour, with no
        // label.
        KRL::FillRoundRect(&context, ccArtMask, ccNoBackground, rect, 0, false, dRadius);
        return Write(surface, strFolder, button.pMask);
    }
    // The edge colour fills the whole shape, and the face is filled one point further in, leaving
    // a one-point rim; the inner radius shrinks by one but never below 1.
    KRL::FillRoundRect(&context, ccArtFaceEdge, ccNoBackground, rect, 0, false, dRadius);
    const CViewRect inner{1.5, 1.5, button.nWidth - 3.0, button.nHeight - 3.0};
    KRL::FillRoundRect(&context, nState == 1 ? ccGuideSelected : ccArtFace, ccNoBackground, inner,
                       0, false, std::max(1.0, dRadius - 1));
    KRL::CFont font("Arial", button.dFontSize);
    KRL::DrawText(&context, button.pLabel, ccSettingsColor, font, KRL::taCentre,
                  CViewRect{0, nState == 1 ? 1.0 : 0.0, 1.0 * button.nWidth, 1.0 * button.nHeight});
    return Write(surface, strFolder, nState == 1 ? button.pPressed : button.pNormal);
}

// The window background is 620 by 220 points, with the control strip over its bottom 32 points.
int DrawBackground(double dScale, const std::string& strFolder)
{
    CImageSurface surface(620, 220, dScale);
    CUpdateContext context(surface.GetCairo(), CViewRect{0, 0, 620, 220}, nullptr, dScale);
    KRL::FillRect(&context, ccArtBackground, ccNoBackground, CViewRect{0, 0, 620, 220});
    // The strip of the buttons and the caption at the bottom.
    KRL::FillRect(&context, ccArtStrip, ccNoBackground, CViewRect{0, 188, 620, 32});
    KRL::CFont font("Arial", 8);
    KRL::DrawText(&context, "Preset", ccLabelText, font, KRL::taRight, CViewRect{120, 199, 50, 14});
    return Write(surface, strFolder, "Background");
}

} // namespace

int main(int argc, char** argv)
{
    // One argument beginning with '-' prints the usage on stdout and exits 0; a wrong argument
    // count prints it on stderr and exits 2.
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(argc == 2 ? stdout : stderr,
                     "usage: mirrin_artwork OUTDIR\n\n"
                     "Draws the window's control images into OUTDIR (made if missing) as\n"
                     "NAME.png and NAME@2x.png.\n");
        return argc == 2 ? 0 : 2;
    }
    const std::string strFolder = argv[1];
    std::error_code error;
    // The error_code form reports failure in error instead of throwing; a folder that already
    // exists is not an error.
    std::filesystem::create_directories(strFolder, error);
    if (error) {
        std::fprintf(stderr, "mirrin_artwork: cannot make %s: %s\n", strFolder.c_str(),
                     error.message().c_str());
        return 1;
    }
    // The default colours go in first, then the tool's own codes, before any drawing asks for a
    // colour by code.
    AppCreateDefaultColoursDesigner();
    gAppColours.Add(std::make_unique<CComponentColour>(ccArtFace, "Button face", 70 / 255.0,
                                                       74 / 255.0, 82 / 255.0, 1.0, false));
    gAppColours.Add(std::make_unique<CComponentColour>(ccArtFaceEdge, "Button edge", 20 / 255.0,
                                                       22 / 255.0, 26 / 255.0, 1.0, false));
    gAppColours.Add(std::make_unique<CComponentColour>(ccArtBackground, "Window", 28 / 255.0,
                                                       30 / 255.0, 34 / 255.0, 1.0, false));
    gAppColours.Add(std::make_unique<CComponentColour>(ccArtStrip, "Control strip", 40 / 255.0,
                                                       43 / 255.0, 49 / 255.0, 1.0, false));
    gAppColours.Add(std::make_unique<CComponentColour>(ccArtMask, "Mask", 1, 1, 1, 1.0, false));
    int nStatus = 0;
    // Each draw runs only while nStatus is still 0, so the first failed write stops all later
    // images and its status ends in exit code 1.
    for (double dScale : {1.0, 2.0}) {
        for (const Button& button : kButtons)
            for (int nState = 0; nState < 3; ++nState)
                if (nStatus == 0)
                    nStatus = DrawButton(button, nState, dScale, strFolder);
        if (nStatus == 0)
            nStatus = DrawBackground(dScale, strFolder);
    }
    return nStatus == 0 ? 0 : 1;
}
