// The drawing primitives the view, the graph zone and the axes are written against,
// over Cairo and Pango, with colours named by colour code (platform/Colours.h).
//
// Every primitive draws through a CUpdateContext; a context without a Cairo context
// draws nothing, so state code can call drawing code in tests without a surface.
// Coordinates are view pixels, y downwards; lines of one pixel are drawn through pixel
// centres so that they cover whole pixels. Shapes are drawn without anti-aliasing (as
// the window always has been); text is smoothed. Fonts are sized in points at 72 points
// per inch, so a 9-point font is 9 view pixels high, as in the window's original layout.
// "Tahoma" and "Arial" are looked up through fontconfig; Debian's metric-compatible
// fonts stand in for them (Wine's Tahoma, Liberation Sans). Used by one thread.
#pragma once

#include "platform/Colours.h"
#include "platform/UpdateContext.h"

#include <cstdint>
#include <string>

typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoFontDescription PangoFontDescription;

namespace KRL {

// Corner radius of FillRoundRect when none is given.
extern const double gfDefaultRadius;

// Directions of a gradient fill; anything else runs bottom to top.
enum GradientDirection { gdLeftToRight = 3, gdRightToLeft = 4, gdDiagonal = 10 };

// Text alignment within a rectangle.
enum TextAlignment { taLeft = 0, taCentre = 1, taRight = 2 };

// A font: a family name and a point size. The Pango description is made on first use
// and its ascent and descent (view pixels) are kept with it.
class CFont {
public:
    explicit CFont(const char* pFamily = "Arial", double dSize = 10.0);
    ~CFont();
    CFont(const CFont& other);
    CFont& operator=(const CFont& other);

    void Set(const char* pFamily, double dSize);
    const std::string& GetFamily() const { return m_strFamily; }
    double GetSize() const { return m_dSize; }
    double GetAscent() const;
    double GetDescent() const;
    // Ascent plus descent.
    double GetHeight() const { return GetAscent() + GetDescent(); }

    PangoFontDescription* GetDescription() const;

private:
    void Reset();

    std::string m_strFamily;
    double m_dSize;
    mutable PangoFontDescription* m_pDescription;
    mutable double m_dAscent;
    mutable double m_dDescent;
};

// Fills rect with background (unless it is ccNoBackground), then with colour; a gradient
// colour is drawn as a linear gradient in the given direction (flipped exchanges its
// ends), extended beyond both ends. A code with no entry in the table sets no colour and
// so paints nothing.
void FillRect(CUpdateContext* pContext, CComponentCode colour, CComponentCode background,
              const CViewRect& rect, int nDirection = 0, bool bFlipped = false);
void FillRoundRect(CUpdateContext* pContext, CComponentCode colour, CComponentCode background,
                   const CViewRect& rect, int nDirection = 0, bool bFlipped = false,
                   double dRadius = gfDefaultRadius);

// Draws pText on one line within rect, aligned left, centred (taCentre) or right, and
// vertically centred. dSize, when above 0, overrides the font's point size.
void DrawText(CUpdateContext* pContext, const char* pText, CComponentCode colour, const CFont& font,
              int nAlignment, const CViewRect& rect, double dSize = 0.0);
// Draws pText with the top left of its line at (dX, dY + 2). dWidth, when above 0, cuts
// the text to that width.
void DrawTextPosition(CUpdateContext* pContext, const CFont& font, CComponentCode colour,
                      const char* pText, double dWidth, double dX, double dY);
// The width of pText in font, truncated to whole pixels. Measuring needs no surface.
int CalcTextWidth(CUpdateContext* pContext, const CFont& font, const char* pText);

// One-pixel lines: AddLine collects segments into the current path and StrokePath
// draws them in one colour. StrokeLine draws one segment at once.
void AddLine(CUpdateContext* pContext, double dX0, double dY0, double dX1, double dY1);
void StrokePath(CUpdateContext* pContext, CComponentCode colour);
void StrokeLine(CUpdateContext* pContext, CComponentCode colour, double dX0, double dY0, double dX1,
                double dY1);

// Clipping: every PushClip is paired with a PopClip.
void PushClip(CUpdateContext* pContext, const CViewRect& rect);
void PopClip(CUpdateContext* pContext);

// The folder PNG images are loaded from by name. FindImageFolder looks, in order, at
// $MIRRIN_IMAGES, at "images" beside the running program and at
// "../share/mirrin/images" from it; "" when none holds images.
void SetImageFolder(const std::string& strFolder);
const std::string& GetImageFolder();
std::string FindImageFolder();

// A PNG image found by name in the image folder: "<name>.png", and "<name>@2x.png" for
// surfaces drawn at twice the size. A missing image loads as nothing and draws nothing.
class CImage {
public:
    CImage() = default;
    explicit CImage(const std::string& strName) : m_strName(strName) {}
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    void SetName(const std::string& strName);
    const std::string& GetName() const { return m_strName; }
    // Loads the image now (done by Draw when needed); false when no file was found.
    bool Load(double dScale = 1.0);
    bool IsLoaded() const { return m_pSurface != nullptr; }
    // Draws the image scaled into rect; with pMask, only where the mask is opaque.
    void Draw(CUpdateContext* pContext, const CViewRect& rect, CImage* pMask = nullptr,
              bool bFlipped = false);

private:
    void Release();

    std::string m_strName;
    cairo_surface_t* m_pSurface = nullptr;
    double m_dLoadedScale = 0.0;
};

// The pointer shapes the view asks for.
class CCursor {
public:
    enum Shape { csArrow = 0, csResizeLeftRight, csMoveHorizontal, csPointingHand };
    explicit CCursor(Shape nShape = csArrow) : m_nShape(nShape) {}
    Shape GetShape() const { return m_nShape; }

private:
    Shape m_nShape;
};

// The state of one mouse or key event: modifier keys and the click count.
class CEvent {
public:
    enum { kShift = 1, kAlternate = 2, kCommand = 4, kFunction = 8 };
    CEvent(int nModifiers = 0, int nClickCount = 1)
        : m_nModifiers(nModifiers), m_nClickCount(nClickCount)
    {}
    bool IsShift() const { return (m_nModifiers & kShift) != 0; }
    bool IsAlternate() const { return (m_nModifiers & kAlternate) != 0; }
    bool IsCommand() const { return (m_nModifiers & kCommand) != 0; }
    bool IsFunction() const { return (m_nModifiers & kFunction) != 0; }
    int GetModifiers() const { return m_nModifiers; }
    int GetClickCount() const { return m_nClickCount; }

private:
    int m_nModifiers;
    int m_nClickCount;
};

// The platform view a window shows the main view in: invalidation, the pointer shape and
// the device scale. The window toolkit implements it.
class CView : public CInvalidationTarget {
public:
    virtual void SetCursor(const CCursor& cursor) = 0;
    virtual double GetScaleFactor() const = 0;
    // Converts a point in window coordinates into view coordinates.
    virtual void ConvertToView(double* pX, double* pY) const = 0;
};

} // namespace KRL

// An offscreen picture to draw into: width x height view pixels at dScale device pixels
// each, cleared to transparent. Owns its surface and Cairo context.
class CImageSurface {
public:
    CImageSurface(int nWidth, int nHeight, double dScale = 1.0);
    ~CImageSurface();
    CImageSurface(const CImageSurface&) = delete;
    CImageSurface& operator=(const CImageSurface&) = delete;

    // False when the surface could not be made (out of memory, a size of 0).
    bool IsValid() const { return m_pCairo != nullptr; }
    cairo_t* GetCairo() const { return m_pCairo; }
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    double GetScale() const { return m_dScale; }

    // The colour of the device pixel under view pixel (dX, dY) (its top-left device
    // pixel), 8 bits a component, with the alpha undone.
    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    Pixel GetPixel(double dX, double dY) const;

    // Writes a PNG to strPath. 0, or kStatusSystemError (nothing is left at strPath).
    int WritePng(const std::string& strPath) const;

private:
    int m_nWidth;
    int m_nHeight;
    double m_dScale;
    cairo_surface_t* m_pSurface;
    cairo_t* m_pCairo;
};
