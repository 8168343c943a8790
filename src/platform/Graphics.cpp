/*
 * Implements the drawing layer on cairo and Pango: filling plain and rounded rectangles with table
 * colours or gradients, drawing and measuring single-line text, stroking one-pixel lines,
 * clipping, loading PNG images from an image folder, and an offscreen ARGB surface that can be
 * read back and saved. Each drawing call takes the cairo context from the update context and does
 * nothing without one. Each wraps its work in save and restore so source, clip and antialias
 * settings do not leak; PushClip is the exception and leaves its save for PopClip. Colours come
 * from gAppColours by code, and a code with no entry draws nothing. Fonts and images build their
 * library objects when first used and keep them.
 */
#include "platform/Graphics.h"

#include "foundation/Status.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits.h>

namespace KRL {

const double gfDefaultRadius = 4.0;

namespace {

// Points are view pixels, as in the window's original 72-dpi layout.
constexpr double kPointsPerInch = 72.0;

// Debian keeps Wine's metric-compatible Tahoma outside fontconfig's folders; adding the
// folder to the application's fonts (before Pango first builds its font map) lets "Tahoma"
// resolve to it. Liberation Sans answers for "Arial" through fontconfig's own aliases.
void RegisterFonts()
{
    // The static flag makes the registration run once per process; both layout paths call it, so
    // it runs before the first layout is built.
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    const char* pWineFonts = "/usr/share/wine/fonts";
    std::error_code error;
    if (std::filesystem::is_directory(pWineFonts, error))
        FcConfigAppFontAddDir(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(pWineFonts));
}

void ApplyTextOptions(PangoContext* pContext)
{
    // At 72 per inch one point is one view pixel, so a font size in points is also its size in
    // view pixels.
    pango_cairo_context_set_resolution(pContext, kPointsPerInch);
    cairo_font_options_t* pOptions = cairo_font_options_create();
    // Unhinted metrics keep a text's width the same at every scale and on every surface.
    cairo_font_options_set_hint_metrics(pOptions, CAIRO_HINT_METRICS_OFF);
    // The context keeps its own copy of the options, so they can be freed right away.
    pango_cairo_context_set_font_options(pContext, pOptions);
    cairo_font_options_destroy(pOptions);
}

// A context for measuring without a surface; made once.
PangoContext* MeasuringContext()
{
    // The measuring context is created on first use and kept for the life of the process.
    static PangoContext* s_pContext = nullptr;
    if (!s_pContext) {
        RegisterFonts();
        s_pContext = pango_font_map_create_context(pango_cairo_font_map_get_default());
        ApplyTextOptions(s_pContext);
    }
    return s_pContext;
}

// Holds one layout reference and drops it at scope end, so each early return still releases it.
struct CLayout {
    PangoLayout* m_pLayout;
    explicit CLayout(PangoLayout* pLayout) : m_pLayout(pLayout) {}
    ~CLayout()
    {
        if (m_pLayout)
            g_object_unref(m_pLayout);
    }
    CLayout(const CLayout&) = delete;
    CLayout& operator=(const CLayout&) = delete;
};

PangoLayout* MakeLayout(cairo_t* pCairo, const PangoFontDescription* pFont, const char* pText)
{
    RegisterFonts();
    PangoLayout* pLayout = nullptr;
    // A layout made from a cairo context follows that context's transform; the text options are
    // reapplied and the layout told its context changed, so drawn text is laid out like measured
    // text.
    if (pCairo) {
        pLayout = pango_cairo_create_layout(pCairo);
        ApplyTextOptions(pango_layout_get_context(pLayout));
        pango_layout_context_changed(pLayout);
    } else {
        pLayout = pango_layout_new(MeasuringContext());
    }
    pango_layout_set_font_description(pLayout, pFont);
    // In single-paragraph mode newlines do not start new lines, so every layout is one line.
    pango_layout_set_single_paragraph_mode(pLayout, TRUE);
    pango_layout_set_text(pLayout, pText ? pText : "", -1);
    return pLayout;
}

// Sets the colour's RGBA as the source; false (and nothing set) when it has no entry.
bool SetSource(cairo_t* pCairo, CComponentCode code)
{
    CRGBA colour;
    if (!gAppColours.FindRGBA(code, &colour))
        return false;
    cairo_set_source_rgba(pCairo, colour.m_dRed, colour.m_dGreen, colour.m_dBlue, colour.m_dAlpha);
    return true;
}

void RoundRectPath(cairo_t* pCairo, const CViewRect& rect, double dRadius)
{
    // The radius is kept between 0 and half the shorter side: a 10 by 6 rectangle asked for radius
    // 4 gets 3, and its short ends become half circles.
    const double r = std::max(0.0, std::min(dRadius, std::min(rect.m_dWidth, rect.m_dHeight) / 2));
    const double x0 = rect.m_dLeft, y0 = rect.m_dTop, x1 = rect.Right(), y1 = rect.Bottom();
    cairo_new_sub_path(pCairo);
    // Four quarter arcs, clockwise from the top-right corner in y-down coordinates; cairo joins
    // each arc to the previous one with a straight line, which draws the edges.
    cairo_arc(pCairo, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(pCairo, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(pCairo, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(pCairo, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(pCairo);
}

// Fills the current path with a colour code: a gradient along the direction, or the
// plain colour.
void FillPath(cairo_t* pCairo, CComponentCode colour, const CViewRect& rect, int nDirection,
              bool bFlipped)
{
    const CComponentColour* pColour = gAppColours.Find(colour);
    if (!pColour) {
        // With no table entry the path is dropped, so it is not carried into the next fill or
        // stroke.
        cairo_new_path(pCairo);
        return;
    }
    if (!pColour->IsGradient()) {
        SetSource(pCairo, colour);
        cairo_fill(pCairo);
        return;
    }
    // Any other direction runs bottom to top: a rectangle at top 10, height 20 goes from y 30 to y
    // 10.
    double x0 = rect.m_dLeft, y0 = rect.Bottom(), x1 = rect.m_dLeft, y1 = rect.m_dTop;
    if (nDirection == gdLeftToRight) {
        x0 = rect.m_dLeft, y0 = rect.m_dTop, x1 = rect.Right(), y1 = rect.m_dTop;
    } else if (nDirection == gdRightToLeft) {
        x0 = rect.Right(), y0 = rect.m_dTop, x1 = rect.m_dLeft, y1 = rect.m_dTop;
    } else if (nDirection == gdDiagonal) {
        x0 = rect.m_dLeft, y0 = rect.m_dTop, x1 = rect.Right(), y1 = rect.Bottom();
    }
    // Flipping swaps the ends, which reverses the gradient along the same axis.
    if (bFlipped) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    cairo_pattern_t* pPattern = cairo_pattern_create_linear(x0, y0, x1, y1);
    // An entry that reports IsGradient is taken to be a CGradientFill.
    for (const CGradComponent& stop : static_cast<const CGradientFill*>(pColour)->GetStops())
        cairo_pattern_add_color_stop_rgba(pPattern, stop.m_dPosition, stop.m_Colour.m_dRed,
                                          stop.m_Colour.m_dGreen, stop.m_Colour.m_dBlue,
                                          stop.m_Colour.m_dAlpha);
    // Padding repeats the first and last stop colours beyond the ends of the line.
    cairo_pattern_set_extend(pPattern, CAIRO_EXTEND_PAD);
    cairo_save(pCairo);
    // The clip keeps the path for the fill that follows, and the restore lifts the clip
    // afterwards.
    cairo_clip_preserve(pCairo);
    cairo_set_source(pCairo, pPattern);
    cairo_fill(pCairo);
    cairo_restore(pCairo);
    cairo_pattern_destroy(pPattern);
}

void FillShape(CUpdateContext* pContext, CComponentCode colour, CComponentCode background,
               const CViewRect& rect, int nDirection, bool bFlipped, double dRadius)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo)
        return;
    cairo_save(pCairo);
    // Square rectangles are drawn without antialiasing so their edges fall on whole pixels;
    // rounded ones keep it so the arcs are smooth.
    cairo_set_antialias(pCairo, dRadius > 0 ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // The path is rebuilt for each fill because cairo_fill consumes it.
    auto path = [&]() {
        if (dRadius > 0)
            RoundRectPath(pCairo, rect, dRadius);
        else
            cairo_rectangle(pCairo, rect.m_dLeft, rect.m_dTop, rect.m_dWidth, rect.m_dHeight);
    };
    // A background is painted under the colour unless it is the no-background code or has no
    // entry.
    if (!background.IsNoBackground() && SetSource(pCairo, background)) {
        path();
        cairo_fill(pCairo);
    }
    path();
    FillPath(pCairo, colour, rect, nDirection, bFlipped);
    cairo_restore(pCairo);
}

} // namespace

// A null family becomes "Arial"; the Pango description is not built until first needed.
CFont::CFont(const char* pFamily, double dSize)
    : m_strFamily(pFamily ? pFamily : "Arial"), m_dSize(dSize), m_pDescription(nullptr),
      m_dAscent(0.0), m_dDescent(0.0)
{}

CFont::~CFont()
{
    Reset();
}

// The copy takes only family and size and builds its own description on demand, so the two fonts
// never share one.
CFont::CFont(const CFont& other)
    : m_strFamily(other.m_strFamily), m_dSize(other.m_dSize), m_pDescription(nullptr),
      m_dAscent(0.0), m_dDescent(0.0)
{}

// Goes through Set, which frees the cached description so it is rebuilt for the new family and
// size.
CFont& CFont::operator=(const CFont& other)
{
    if (this != &other)
        Set(other.m_strFamily.c_str(), other.m_dSize);
    return *this;
}

void CFont::Set(const char* pFamily, double dSize)
{
    Reset();
    m_strFamily = pFamily ? pFamily : "Arial";
    m_dSize = dSize;
}

void CFont::Reset()
{
    if (m_pDescription)
        pango_font_description_free(m_pDescription);
    m_pDescription = nullptr;
}

PangoFontDescription* CFont::GetDescription() const
{
    if (!m_pDescription) {
        m_pDescription = pango_font_description_new();
        pango_font_description_set_family(m_pDescription, m_strFamily.c_str());
        // The size is in Pango units: 12 points times PANGO_SCALE (1024) is 12288.
        pango_font_description_set_size(m_pDescription,
                                        static_cast<gint>(std::lround(m_dSize * PANGO_SCALE)));
        // Metrics come from the measuring context, so ascent and descent are the same whatever
        // surface the text is drawn on.
        PangoFontMetrics* pMetrics =
            pango_context_get_metrics(MeasuringContext(), m_pDescription, nullptr);
        m_dAscent = static_cast<double>(pango_font_metrics_get_ascent(pMetrics)) / PANGO_SCALE;
        m_dDescent = static_cast<double>(pango_font_metrics_get_descent(pMetrics)) / PANGO_SCALE;
        pango_font_metrics_unref(pMetrics);
    }
    return m_pDescription;
}

double CFont::GetAscent() const
{
    // Called for its side effect: building the description also fills in the ascent and descent.
    GetDescription();
    return m_dAscent;
}

double CFont::GetDescent() const
{
    GetDescription();
    return m_dDescent;
}

void FillRect(CUpdateContext* pContext, CComponentCode colour, CComponentCode background,
              const CViewRect& rect, int nDirection, bool bFlipped)
{
    FillShape(pContext, colour, background, rect, nDirection, bFlipped, 0.0);
}

void FillRoundRect(CUpdateContext* pContext, CComponentCode colour, CComponentCode background,
                   const CViewRect& rect, int nDirection, bool bFlipped, double dRadius)
{
    FillShape(pContext, colour, background, rect, nDirection, bFlipped, dRadius);
}

void DrawText(CUpdateContext* pContext, const char* pText, CComponentCode colour, const CFont& font,
              int nAlignment, const CViewRect& rect, double dSize)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo || !pText)
        return;
    // A copy is sized, so the caller's font and its cached description stay untouched; a size of 0
    // or less keeps the font's own.
    CFont sized(font);
    if (dSize > 0.0)
        sized.Set(font.GetFamily().c_str(), dSize);
    cairo_save(pCairo);
    if (SetSource(pCairo, colour)) {
        CLayout layout(MakeLayout(pCairo, sized.GetDescription(), pText));
        PangoRectangle logical;
        pango_layout_get_pixel_extents(layout.m_pLayout, nullptr, &logical);
        double dX = rect.m_dLeft;
        // Left is the default: with left 0, width 100 and text 40 pixels wide, centring gives x 30
        // and right alignment gives 60.
        if (nAlignment == taCentre)
            dX = rect.m_dLeft + (rect.m_dWidth - logical.width) / 2.0;
        else if (nAlignment == taRight)
            dX = rect.Right() - logical.width;
        // Text is always centred vertically in the rectangle.
        const double dY = rect.m_dTop + (rect.m_dHeight - logical.height) / 2.0;
        // Text wider than the rectangle is cut at its edges, and the start point is rounded down
        // to whole pixels.
        cairo_rectangle(pCairo, rect.m_dLeft, rect.m_dTop, rect.m_dWidth, rect.m_dHeight);
        cairo_clip(pCairo);
        cairo_move_to(pCairo, std::floor(dX), std::floor(dY));
        pango_cairo_show_layout(pCairo, layout.m_pLayout);
    }
    cairo_restore(pCairo);
}

void DrawTextPosition(CUpdateContext* pContext, const CFont& font, CComponentCode colour,
                      const char* pText, double dWidth, double dX, double dY)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo || !pText)
        return;
    cairo_save(pCairo);
    if (SetSource(pCairo, colour)) {
        CLayout layout(MakeLayout(pCairo, font.GetDescription(), pText));
        // A positive width limits the layout to it and ends overlong text with an ellipsis;
        // otherwise the line is never shortened.
        if (dWidth > 0.0) {
            pango_layout_set_width(layout.m_pLayout,
                                   static_cast<int>(std::lround(dWidth * PANGO_SCALE)));
            pango_layout_set_ellipsize(layout.m_pLayout, PANGO_ELLIPSIZE_END);
        }
        // The layout's top is placed two pixels below the given y.
        cairo_move_to(pCairo, dX, dY + 2.0);
        pango_cairo_show_layout(pCairo, layout.m_pLayout);
    }
    cairo_restore(pCairo);
}

int CalcTextWidth(CUpdateContext* /*pContext*/, const CFont& font, const char* pText)
{
    if (!pText || !*pText)
        return 0;
    // The context is not used; text is measured in the shared measuring context, so the width does
    // not depend on a surface.
    CLayout layout(MakeLayout(nullptr, font.GetDescription(), pText));
    PangoRectangle logical;
    pango_layout_get_extents(layout.m_pLayout, nullptr, &logical);
    // Pango units are divided down and truncated: 41000 units is 40.04, which becomes 40.
    return static_cast<int>(static_cast<double>(logical.width) / PANGO_SCALE);
}

void AddLine(CUpdateContext* pContext, double dX0, double dY0, double dX1, double dY1)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo)
        return;
    // Through pixel centres; a vertical line covers the pixels from the upper to the
    // lower y inclusive, as a pixel-addressed line would.
    if (dX0 == dX1) {
        // From (5, 2) to (5, 8) the line runs at x 5.5 from y 2 to y 9, so a one-pixel stroke
        // covers rows 2 to 8.
        const double dTop = std::min(dY0, dY1);
        const double dBottom = std::max(dY0, dY1);
        cairo_move_to(pCairo, dX0 + 0.5, dTop);
        cairo_line_to(pCairo, dX0 + 0.5, dBottom + 1.0);
    } else if (dY0 == dY1) {
        const double dLeft = std::min(dX0, dX1);
        const double dRight = std::max(dX0, dX1);
        cairo_move_to(pCairo, dLeft, dY0 + 0.5);
        cairo_line_to(pCairo, dRight + 1.0, dY0 + 0.5);
    } else {
        // A sloped line joins the two pixel centres and its ends are not extended.
        cairo_move_to(pCairo, dX0 + 0.5, dY0 + 0.5);
        cairo_line_to(pCairo, dX1 + 0.5, dY1 + 0.5);
    }
}

void StrokePath(CUpdateContext* pContext, CComponentCode colour)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo)
        return;
    cairo_save(pCairo);
    if (SetSource(pCairo, colour)) {
        // Lines are hard-edged and one pixel wide with butt caps, so the stroke ends exactly at
        // the path's ends.
        cairo_set_antialias(pCairo, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(pCairo, 1.0);
        cairo_set_line_cap(pCairo, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(pCairo);
    } else {
        // With no colour the path is discarded instead of drawn.
        cairo_new_path(pCairo);
    }
    cairo_restore(pCairo);
}

void StrokeLine(CUpdateContext* pContext, CComponentCode colour, double dX0, double dY0, double dX1,
                double dY1)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo)
        return;
    // Clears any path left over, so only this line is stroked.
    cairo_new_path(pCairo);
    AddLine(pContext, dX0, dY0, dX1, dY1);
    StrokePath(pContext, colour);
}

void PushClip(CUpdateContext* pContext, const CViewRect& rect)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo)
        return;
    // The save stays open until PopClip restores it; each PushClip needs one PopClip on the same
    // context, and that restore also undoes any other state changed in between.
    cairo_save(pCairo);
    cairo_rectangle(pCairo, rect.m_dLeft, rect.m_dTop, rect.m_dWidth, rect.m_dHeight);
    cairo_clip(pCairo);
}

void PopClip(CUpdateContext* pContext)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (pCairo)
        cairo_restore(pCairo);
}

namespace {
std::string& ImageFolder()
{
    // The folder is empty until SetImageFolder is called, and Load fails while it is.
    static std::string s_strFolder;
    return s_strFolder;
}
} // namespace

void SetImageFolder(const std::string& strFolder)
{
    ImageFolder() = strFolder;
}

const std::string& GetImageFolder()
{
    return ImageFolder();
}

std::string FindImageFolder()
{
    namespace fs = std::filesystem;
    std::error_code error;
    auto holdsImages = [&](const fs::path& folder) {
        return fs::exists(folder / "Background.png", error);
    };
    // A non-empty environment path is used only when it holds Background.png.
    if (const char* pEnv = std::getenv("MIRRIN_IMAGES")) {
        if (*pEnv && holdsImages(pEnv))
            return pEnv;
    }
    // The executable's own path is found through /proc; when that link cannot be read, only the
    // environment variable is tried.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        // Tried in order: an images folder beside the executable, then one under a share folder a
        // level above it; the first holding Background.png wins, with ".." resolved, and an empty
        // string means none was found.
        const fs::path candidates[] = {exe.parent_path() / "images",
                                       exe.parent_path() / ".." / "share" / "mirrin" / "images"};
        for (const fs::path& candidate : candidates) {
            if (holdsImages(candidate))
                return fs::weakly_canonical(candidate, error).string();
        }
    }
    return "";
}

CImage::~CImage()
{
    Release();
}

void CImage::Release()
{
    if (m_pSurface)
        cairo_surface_destroy(m_pSurface);
    m_pSurface = nullptr;
    m_dLoadedScale = 0.0;
}

void CImage::SetName(const std::string& strName)
{
    if (strName == m_strName)
        return;
    Release();
    m_strName = strName;
}

bool CImage::Load(double dScale)
{
    // Any earlier surface is dropped first, so a failed load leaves no picture.
    Release();
    if (m_strName.empty() || GetImageFolder().empty())
        return false;
    const std::string strBase = GetImageFolder() + "/" + m_strName;
    // At twice the size the sharper picture is used when there is one.
    const std::string names[] = {dScale > 1.0 ? strBase + "@2x.png" : std::string(),
                                 strBase + ".png"};
    for (const std::string& strPath : names) {
        if (strPath.empty())
            continue;
        cairo_surface_t* pSurface = cairo_image_surface_create_from_png(strPath.c_str());
        if (cairo_surface_status(pSurface) == CAIRO_STATUS_SUCCESS) {
            m_pSurface = pSurface;
            m_dLoadedScale = dScale;
            return true;
        }
        // A failed load still returns a surface object, in an error state, and it must be
        // destroyed.
        cairo_surface_destroy(pSurface);
    }
    // The scale is recorded even on failure, so Draw does not try the files again until the scale
    // changes.
    m_dLoadedScale = dScale;
    return false;
}

void CImage::Draw(CUpdateContext* pContext, const CViewRect& rect, CImage* pMask, bool bFlipped)
{
    cairo_t* pCairo = pContext ? pContext->GetCairo() : nullptr;
    if (!pCairo)
        return;
    // The picture is reloaded whenever the context's scale differs from the one it was loaded for.
    if (m_dLoadedScale != pContext->GetScale())
        Load(pContext->GetScale());
    if (!m_pSurface || rect.m_dWidth <= 0 || rect.m_dHeight <= 0)
        return;
    if (pMask && pMask->m_dLoadedScale != pContext->GetScale())
        pMask->Load(pContext->GetScale());

    const double dWidth = cairo_image_surface_get_width(m_pSurface);
    const double dHeight = cairo_image_surface_get_height(m_pSurface);
    cairo_save(pCairo);
    cairo_rectangle(pCairo, rect.m_dLeft, rect.m_dTop, rect.m_dWidth, rect.m_dHeight);
    cairo_clip(pCairo);
    cairo_translate(pCairo, rect.m_dLeft, rect.m_dTop);
    // Moving down by the height and negating y draws the picture upside down within the same
    // rectangle.
    if (bFlipped) {
        cairo_translate(pCairo, 0, rect.m_dHeight);
        cairo_scale(pCairo, 1, -1);
    }
    // The picture is stretched to fill the rectangle without keeping its shape: a 32 by 32 picture
    // in a 64 by 16 rectangle is scaled by 2 and 0.5.
    cairo_scale(pCairo, rect.m_dWidth / dWidth, rect.m_dHeight / dHeight);
    cairo_set_source_surface(pCairo, m_pSurface, 0, 0);
    if (pMask && pMask->m_pSurface) {
        const double dMaskWidth = cairo_image_surface_get_width(pMask->m_pSurface);
        const double dMaskHeight = cairo_image_surface_get_height(pMask->m_pSurface);
        // User space is rescaled so the mask's pixels span the picture's width and height, and the
        // source pattern gets a matrix in mask terms; the picture is then painted only where the
        // mask has alpha.
        cairo_scale(pCairo, dWidth / dMaskWidth, dHeight / dMaskHeight);
        cairo_pattern_t* pSource = cairo_get_source(pCairo);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, dMaskWidth / dWidth, dMaskHeight / dHeight);
        cairo_pattern_set_matrix(pSource, &matrix);
        cairo_mask_surface(pCairo, pMask->m_pSurface, 0, 0);
    } else {
        cairo_paint(pCairo);
    }
    cairo_restore(pCairo);
}

} // namespace KRL

CImageSurface::CImageSurface(int nWidth, int nHeight, double dScale)
    : m_nWidth(nWidth), m_nHeight(nHeight), m_dScale(dScale > 0 ? dScale : 1.0),
      m_pSurface(nullptr), m_pCairo(nullptr)
{
    // The surface holds device pixels while drawing uses logical ones: 100 by 50 at scale 1.5
    // gives 150 by 75.
    const int nDeviceWidth = static_cast<int>(std::lround(nWidth * m_dScale));
    const int nDeviceHeight = static_cast<int>(std::lround(nHeight * m_dScale));
    // A size that rounds to zero or less leaves no surface, and later calls treat that as failure.
    if (nDeviceWidth <= 0 || nDeviceHeight <= 0)
        return;
    m_pSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nDeviceWidth, nDeviceHeight);
    if (cairo_surface_status(m_pSurface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(m_pSurface);
        m_pSurface = nullptr;
        return;
    }
    m_pCairo = cairo_create(m_pSurface);
    // Scaling the context lets callers draw in logical coordinates on the device-sized surface.
    cairo_scale(m_pCairo, m_dScale, m_dScale);
}

CImageSurface::~CImageSurface()
{
    if (m_pCairo)
        cairo_destroy(m_pCairo);
    if (m_pSurface)
        cairo_surface_destroy(m_pSurface);
}

CImageSurface::Pixel CImageSurface::GetPixel(double dX, double dY) const
{
    Pixel pixel;
    if (!m_pSurface)
        return pixel;
    // Flushing makes pending drawing visible in the pixel data before it is read.
    cairo_surface_flush(m_pSurface);
    const int x = static_cast<int>(std::floor(dX * m_dScale));
    const int y = static_cast<int>(std::floor(dY * m_dScale));
    // A point outside the surface gives the default pixel.
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(m_pSurface) ||
        y >= cairo_image_surface_get_height(m_pSurface))
        return pixel;
    const unsigned char* pRow =
        cairo_image_surface_get_data(m_pSurface) + y * cairo_image_surface_get_stride(m_pSurface);
    // ARGB32 stores each pixel as one native 32-bit word with alpha in the top byte and
    // premultiplied colour below.
    const uint32_t nValue = reinterpret_cast<const uint32_t*>(pRow)[x];
    pixel.a = static_cast<uint8_t>(nValue >> 24);
    auto unpremultiply = [&](uint32_t c) {
        // Colour is unpremultiplied with rounding: alpha 128 and stored red 64 give (64 × 255 +
        // 64) / 128 = 128; fully transparent pixels give 0.
        return pixel.a == 0 ? uint8_t(0) : static_cast<uint8_t>((c * 255 + pixel.a / 2) / pixel.a);
    };
    pixel.r = unpremultiply((nValue >> 16) & 0xFF);
    pixel.g = unpremultiply((nValue >> 8) & 0xFF);
    pixel.b = unpremultiply(nValue & 0xFF);
    return pixel;
}

int CImageSurface::WritePng(const std::string& strPath) const
{
    if (!m_pSurface)
        return kStatusSystemError;
    // Written under a temporary name and renamed, so a failure never leaves half a picture.
    const std::string strTemp = strPath + ".part";
    cairo_surface_flush(m_pSurface);
    if (cairo_surface_write_to_png(m_pSurface, strTemp.c_str()) != CAIRO_STATUS_SUCCESS) {
        std::remove(strTemp.c_str());
        return kStatusSystemError;
    }
    // The rename puts the finished file in place of any file already at the path.
    if (std::rename(strTemp.c_str(), strPath.c_str()) != 0) {
        std::remove(strTemp.c_str());
        return kStatusSystemError;
    }
    return 0;
}
