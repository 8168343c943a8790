// One labelled axis, horizontal or vertical, with ticks at tenths, halves and whole
// multiples of a major step and labels made by a caller's formatter.
//
// The owner gives every range explicitly (the axis computes none): a start, a span (which
// may be negative: values then decrease to the right or upwards), a first major value
// inside the range from which ticks are counted both ways, and a major step whose sign is
// made that of the span. Tick flags choose what is drawn, by bit: 1 minor ticks at every
// tenth of the major step, 2 long ticks at halves and majors, 4 long ticks at majors,
// 8 labels at halves (and majors), 16 labels at majors. Lengths are pixels; the origin is
// the axis's left (horizontal) or bottom (vertical) end. Used by one thread.
#pragma once

#include "platform/Colours.h"
#include "platform/Graphics.h"

#include <string>
#include <vector>

class CUpdateContext;

// Writes the label of value (with format as a hint) into pOut (at most nOutBytes).
typedef void (*AxisLabelFormatter)(void* pContext, const char* pFormat, double dValue, char* pOut,
                                   size_t nOutBytes);

// What an axis draws, in view pixels: a tick from (x0, y0) to (x1, y1), or a label with
// the top left of its text at (x, y).
struct CAxisMark {
    enum Kind { mkTick, mkLabel };
    Kind m_nKind;
    double m_dX0, m_dY0, m_dX1, m_dY1;
    std::string m_strText;
    double m_dValue;
};

class XYAxis {
public:
    enum { kMinorTicks = 1, kHalfTicks = 2, kMajorTicks = 4, kHalfLabels = 8, kMajorLabels = 16 };

    XYAxis();

    void SetRange(bool bHorizontal, bool bDrawLine, bool bLabelSide, int nLength, double dStart,
                  double dSpan, double dFirstMajor, double dMajorStep, const char* pFormat,
                  int nTickFlags, int nMajorTickLength, int nMinorTickLength);
    void SetPosition(int nX, int nY);
    void SetFont(const char* pFamily, double dSize) { m_Font.Set(pFamily, dSize); }
    void SetColor(CComponentCode code) { m_AxisColour = code; }
    void SetTextColor(CComponentCode code) { m_TextColour = code; }
    void SetLabelFormat(void* pContext, AxisLabelFormatter fnFormatter);

    // The ticks and labels the axis draws, in drawing order (no line); empty when the
    // length, the span or the major step is 0, or before SetRange.
    void Layout(std::vector<CAxisMark>* pMarks) const;
    // Draws the line (when wanted), the ticks and the labels.
    void OnPaint(CUpdateContext* pContext) const;

    bool IsValid() const { return m_bValid; }
    int GetLength() const { return m_nLength; }
    double GetStart() const { return m_dStart; }
    double GetSpan() const { return m_dSpan; }
    double GetMajorStep() const { return m_dMajorStep; }
    const KRL::CFont& GetFont() const { return m_Font; }

private:
    std::string FormatLabel(double dValue) const;
    void LayoutHorizontal(std::vector<CAxisMark>* pMarks) const;
    void LayoutVertical(std::vector<CAxisMark>* pMarks) const;

    bool m_bHorizontal;
    bool m_bDrawLine;
    bool m_bLabelSide;
    int m_nLength;
    double m_dStart;
    double m_dSpan;
    double m_dFirstMajor;
    double m_dMajorStep;
    std::string m_strFormat;
    int m_nTickFlags;
    int m_nMajorTickLength;
    int m_nMinorTickLength;
    int m_nX;
    int m_nY;
    AxisLabelFormatter m_fnFormatter;
    void* m_pFormatterContext;
    KRL::CFont m_Font;
    CComponentCode m_AxisColour;
    CComponentCode m_TextColour;
    bool m_bValid;
};
