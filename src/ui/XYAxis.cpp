/*
 * Turns an axis description into tick and label marks and paints them. SetRange stores the
 * geometry and tick flags and marks the axis valid, while SetPosition, SetLabelFormat and the
 * inline setters can be called in any order before drawing. OnPaint draws the axis line itself,
 * then asks Layout for the marks, which picks the horizontal or vertical layout. Both layouts feed
 * EmitTicks, which turns the flags into tick and label actions over the positions WalkTicks
 * visits. Labels go through FormatLabel, which prefers the caller's formatter to printf-style
 * formatting of the stored format. Layout rebuilds every mark on each call, so nothing is kept
 * between paints.
 */
#include "ui/XYAxis.h"

#include "platform/UpdateContext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// m_bValid stays false until SetRange runs, so Layout returns no marks even though these defaults
// would pass its other checks. The flags 19 are minor ticks, long half ticks and major labels (1 +
// 2 + 16).
XYAxis::XYAxis()
    : m_bHorizontal(true), m_bDrawLine(true), m_bLabelSide(true), m_nLength(100), m_dStart(0.0),
      m_dSpan(10.0), m_dFirstMajor(0.0), m_dMajorStep(5.0), m_strFormat("%.1f"), m_nTickFlags(19),
      m_nMajorTickLength(6), m_nMinorTickLength(3), m_nX(0), m_nY(0), m_fnFormatter(nullptr),
      m_pFormatterContext(nullptr), m_Font("Tahoma", 9.0), m_AxisColour(ccTopAxis),
      m_TextColour(ccTopAxis), m_bValid(false)
{}

void XYAxis::SetRange(bool bHorizontal, bool bDrawLine, bool bLabelSide, int nLength, double dStart,
                      double dSpan, double dFirstMajor, double dMajorStep, const char* pFormat,
                      int nTickFlags, int nMajorTickLength, int nMinorTickLength)
{
    m_bHorizontal = bHorizontal;
    m_bDrawLine = bDrawLine;
    m_bLabelSide = bLabelSide;
    m_nLength = nLength;
    m_dStart = dStart;
    m_dSpan = dSpan;
    m_dFirstMajor = dFirstMajor;
    m_dMajorStep = dMajorStep;
    // A null format falls back to the constructor's default, so FormatLabel always has a format
    // string to pass on.
    m_strFormat = pFormat ? pFormat : "%.1f";
    m_nTickFlags = nTickFlags;
    m_nMajorTickLength = nMajorTickLength;
    m_nMinorTickLength = nMinorTickLength;
    // Only SetRange sets this flag, and nothing here clears it again.
    m_bValid = true;
}

void XYAxis::SetPosition(int nX, int nY)
{
    m_nX = nX;
    m_nY = nY;
}

void XYAxis::SetLabelFormat(void* pContext, AxisLabelFormatter fnFormatter)
{
    m_pFormatterContext = pContext;
    m_fnFormatter = fnFormatter;
}

std::string XYAxis::FormatLabel(double dValue) const
{
    // Zero-filled so that a formatter that writes nothing yields an empty label; 128 bytes cap
    // every label, and snprintf truncates longer text.
    char buffer[128] = {0};
    // The caller's formatter gets the stored format only as a hint, along with its context
    // pointer; without a formatter the value goes straight through snprintf.
    if (m_fnFormatter)
        m_fnFormatter(m_pFormatterContext, m_strFormat.c_str(), dValue, buffer, sizeof buffer);
    else
        std::snprintf(buffer, sizeof buffer, m_strFormat.c_str(), dValue);
    return buffer;
}

namespace {

// Ticks are counted from the first major both ways; tick number n is a major at every
// tenth and a half at every fifth. The first major itself is visited by both passes (so
// its label is drawn twice, on the same spot).
void WalkTicks(double dFirstMajor, double dStart, double dSpan, double dMajor, double dTolerance,
               const std::function<void(int, double)>& fnTick)
{
    // There are ten tick steps per major, and since dMajor already carries the span's sign, dTick
    // does too.
    const double dTick = dMajor / 10.0;
    // Counts the ticks from the first major back to the start, widened by the tolerance so that a
    // start within half a pixel of a tick still includes it. Example: start 0, first major 0 and
    // major 5 give dTick 0.5 and nBack 0, which is just the first major.
    const int nBack = static_cast<int>(std::fabs((dFirstMajor - dStart + dTolerance) / dTick));
    for (int n = 0; n <= nBack; ++n)
        fnTick(n, dFirstMajor - n * dTick);
    // The same count forward to the end. Continuing the example with span 10, (10 - 0 + tol) / 0.5
    // truncates to 20, so ticks 0..20 land on 0, 0.5, ..., 10, and tick 20 is the next major.
    const int nForward =
        static_cast<int>(std::fabs((dStart + dSpan - dFirstMajor + dTolerance) / dTick));
    for (int n = 0; n <= nForward; ++n)
        fnTick(n, dFirstMajor + n * dTick);
}

// Runs the five per-tick actions the flags choose: tick numbers divisible by 10 take the
// major tick and label, by 5 the half tick and label (after the major ones), and every
// tick the minor tick last. fnTick(value, long) draws a tick, fnLabel(value) a label.
void EmitTicks(int nFlags, double dFirstMajor, double dStart, double dSpan, double dMajor,
               double dTolerance, const std::function<void(double, bool)>& fnTick,
               const std::function<void(double)>& fnLabel)
{
    // acLong and acShort choose which tick end is used; acNone emits nothing.
    enum Action { acNone, acShort, acLong };
    const Action minor = (nFlags & XYAxis::kMinorTicks) ? acShort : acNone;
    // Without the half-tick bit, halves fall back to whatever minor ticks get, so they are short
    // or absent.
    const Action half = (nFlags & XYAxis::kHalfTicks) ? acLong : minor;
    // The half-tick bit also lengthens majors, so bit 2 alone gives long ticks at both halves and
    // majors.
    const Action major = (nFlags & (XYAxis::kMajorTicks | XYAxis::kHalfTicks)) ? acLong : minor;
    const bool bHalfLabel = (nFlags & XYAxis::kHalfLabels) != 0;
    const bool bMajorLabel = (nFlags & XYAxis::kMajorLabels) != 0;
    auto run = [&](Action action, double v) {
        if (action != acNone)
            fnTick(v, action == acLong);
    };
    WalkTicks(dFirstMajor, dStart, dSpan, dMajor, dTolerance, [&](int n, double v) {
        // Every major is also a half (10 divides by 5), so a major tick number runs both blocks
        // and then the minor one. With flags 19, tick 0 emits a long tick, a label, another long
        // tick and a short tick, all at the same value.
        if (n % 10 == 0) {
            run(major, v);
            if (bMajorLabel)
                fnLabel(v);
        }
        if (n % 5 == 0) {
            run(half, v);
            if (bHalfLabel)
                fnLabel(v);
        }
        run(minor, v);
    });
}

} // namespace

void XYAxis::Layout(std::vector<CAxisMark>* pMarks) const
{
    pMarks->clear();
    // Any zero here would divide by zero in the scales or tick steps below, so such an axis lays
    // out nothing.
    if (!m_bValid || m_nLength == 0 || m_dSpan == 0.0 || m_dMajorStep == 0.0)
        return;
    if (m_bHorizontal)
        LayoutHorizontal(pMarks);
    else
        LayoutVertical(pMarks);
}

void XYAxis::LayoutHorizontal(std::vector<CAxisMark>* pMarks) const
{
    // Forces the step onto the span's direction, so WalkTicks moves from the start towards the end
    // even when the span is negative.
    const double dMajor = std::copysign(std::fabs(m_dMajorStep), m_dSpan);
    // Pixels per unit over the full length. Length 100 and span 10 give 10, so value 2.5 lands 25
    // pixels right of m_nX.
    const double dScale = m_nLength / m_dSpan;
    const int nMaxLength = std::max(m_nMajorTickLength, m_nMinorTickLength);
    const double dFontHeight = m_Font.GetHeight();
    const double y = m_nY;
    // On the label side, ticks point to smaller y; otherwise they point to larger y. The major
    // length gives the long end and the minor length the short one.
    const double dLongEnd = m_bLabelSide ? y - m_nMajorTickLength : y + m_nMajorTickLength;
    const double dShortEnd = m_bLabelSide ? y - m_nMinorTickLength : y + m_nMinorTickLength;
    // Labels clear the longer tick. On the label side their bottom sits 6 pixels beyond it;
    // otherwise the line is a font height below it, so the text's top meets the tick end.
    const double dLabelLine = m_bLabelSide ? y - nMaxLength - 6 : y + nMaxLength + dFontHeight;
    const int nSpanPixels = std::abs(m_nLength - 1);
    // Half a pixel in value units: length 101 and span 10 give 10 / 200 = 0.05. A one-pixel axis
    // has no pixel width to halve, so it gets no tolerance.
    const double dTolerance = nSpanPixels > 0 ? m_dSpan / (2.0 * nSpanPixels) : 0.0;

    // Halves round up, as the pixel grid of the original drawing did.
    auto pixel = [&](double v) { return m_nX + std::floor((v - m_dStart) * dScale + 0.5); };
    EmitTicks(
        m_nTickFlags, m_dFirstMajor, m_dStart, m_dSpan, dMajor, dTolerance,
        [&](double v, bool bLong) {
            // Each tick is a vertical segment from the axis row y to the chosen end.
            const double x = pixel(v);
            pMarks->push_back(CAxisMark{CAxisMark::mkTick, x, y, x, bLong ? dLongEnd : dShortEnd,
                                        std::string(), v});
        },
        [&](double v) {
            const std::string strText = FormatLabel(v);
            const double dWidth = KRL::CalcTextWidth(nullptr, m_Font, strText.c_str());
            // The label is centred on its tick: the left edge moves back by half the measured
            // width, and the top sits one font height above the label line.
            pMarks->push_back(CAxisMark{CAxisMark::mkLabel, pixel(v) - dWidth / 2.0,
                                        dLabelLine - dFontHeight, 0, 0, strText, v});
        });
}

void XYAxis::LayoutVertical(std::vector<CAxisMark>* pMarks) const
{
    const double dMajor = std::copysign(std::fabs(m_dMajorStep), m_dSpan);
    // Unlike the horizontal axis, the vertical one maps the span onto length - 1 pixels, so the
    // last value lands exactly m_nLength - 1 pixels from m_nY.
    const double dScale = (m_nLength - 1) / m_dSpan;
    const double dFontHeight = m_Font.GetHeight();
    const double x = m_nX;
    const double dLongEnd = m_bLabelSide ? x + m_nMajorTickLength : x - m_nMajorTickLength;
    const double dShortEnd = m_bLabelSide ? x + m_nMinorTickLength : x - m_nMinorTickLength;
    const int nSpanPixels = std::abs(m_nLength - 1);
    const double dTolerance = nSpanPixels > 0 ? m_dSpan / (2.0 * nSpanPixels) : 0.0;

    // Subtracting from m_nY moves values further along the span up the screen; halves round as on
    // the horizontal axis.
    auto pixel = [&](double v) { return m_nY - std::floor((v - m_dStart) * dScale + 0.5); };
    EmitTicks(
        m_nTickFlags, m_dFirstMajor, m_dStart, m_dSpan, dMajor, dTolerance,
        [&](double v, bool bLong) {
            const double y = pixel(v);
            // Each tick is a horizontal segment from the axis column x, going right on the label
            // side and left otherwise.
            pMarks->push_back(CAxisMark{CAxisMark::mkTick, x, y, bLong ? dLongEnd : dShortEnd, y,
                                        std::string(), v});
        },
        [&](double v) {
            const std::string strText = FormatLabel(v);
            // On the label side, the text starts right of the axis by both tick lengths added
            // together.
            double dLeft = x + m_nMajorTickLength + m_nMinorTickLength;
            if (!m_bLabelSide) {
                const double dWidth = KRL::CalcTextWidth(nullptr, m_Font, strText.c_str());
                // Otherwise the label is right-aligned, with its right edge at x minus the
                // difference of the two tick lengths.
                dLeft = x - (m_nMajorTickLength - m_nMinorTickLength) - dWidth;
            }
            // Moving up half a font height centres the text vertically on its tick.
            pMarks->push_back(CAxisMark{CAxisMark::mkLabel, dLeft, pixel(v) - dFontHeight / 2.0, 0,
                                        0, strText, v});
        });
}

void XYAxis::OnPaint(CUpdateContext* pContext) const
{
    // These are the same zero guards as in Layout, but without m_bValid, so the axis line below is
    // drawn from the current fields even before SetRange, while Layout then yields no marks.
    if (m_nLength == 0 || m_dSpan == 0.0 || m_dMajorStep == 0.0)
        return;
    if (m_bDrawLine) {
        // The horizontal line runs right from the origin and the vertical one runs up from it,
        // each m_nLength pixels long.
        if (m_bHorizontal)
            KRL::StrokeLine(pContext, m_AxisColour, m_nX, m_nY, m_nX + m_nLength, m_nY);
        else
            KRL::StrokeLine(pContext, m_AxisColour, m_nX, m_nY, m_nX, m_nY - m_nLength);
    }
    std::vector<CAxisMark> marks;
    Layout(&marks);
    // All ticks go into one path that is stroked once in the axis colour; with no ticks there is
    // nothing to stroke.
    bool bAnyTick = false;
    for (const CAxisMark& mark : marks) {
        if (mark.m_nKind == CAxisMark::mkTick) {
            KRL::AddLine(pContext, mark.m_dX0, mark.m_dY0, mark.m_dX1, mark.m_dY1);
            bAnyTick = true;
        }
    }
    if (bAnyTick)
        KRL::StrokePath(pContext, m_AxisColour);
    // Labels are drawn in a second pass after the ticks, so text lies over any tick lines it
    // crosses.
    for (const CAxisMark& mark : marks) {
        if (mark.m_nKind == CAxisMark::mkLabel)
            KRL::DrawTextPosition(pContext, m_Font, m_TextColour, mark.m_strText.c_str(), 0.0,
                                  mark.m_dX0, mark.m_dY0);
    }
}
