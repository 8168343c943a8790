// The colour table: every colour the window draws is named by a colour code and looked up
// here at drawing time, so that a colour scheme can be changed in one place.
//
// Colours are plain data (red, green, blue and alpha from 0 to 1); the drawing layer turns
// them into the drawing library's colours when it fills or strokes. One global table,
// gAppColours, is filled with the default palette by AppCreateDefaultColoursDesigner()
// when a window (or a headless render) is set up. Used by one thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A colour code: a module and a component id, ordered by module, then id.
struct CComponentCode {
    int32_t m_nModule = 0;
    int32_t m_nId = -1;

    constexpr CComponentCode() = default;
    constexpr CComponentCode(int32_t nModule, int32_t nId) : m_nModule(nModule), m_nId(nId) {}

    bool operator<(const CComponentCode& other) const
    {
        return m_nModule != other.m_nModule ? m_nModule < other.m_nModule : m_nId < other.m_nId;
    }
    bool operator==(const CComponentCode& other) const
    {
        return m_nModule == other.m_nModule && m_nId == other.m_nId;
    }
    bool operator!=(const CComponentCode& other) const { return !(*this == other); }
    // (0, 0): no background where a background is optional.
    bool IsNoBackground() const { return m_nModule == 0 && m_nId == 0; }
};

// The null code, and "no background".
constexpr CComponentCode ccNull(0, -1);
constexpr CComponentCode ccNoBackground(0, 0);

constexpr CComponentCode ccLabelText(0, 308);
constexpr CComponentCode ccSelectedTextBackground(0, 315);
constexpr CComponentCode ccSettingsTextBackground(0, 400);
constexpr CComponentCode ccSettingsColor(0, 401);
constexpr CComponentCode ccRightAxis(0, 402);
constexpr CComponentCode ccTopAxis(0, 403);
constexpr CComponentCode ccBackConnectingBlock(0, 410);
constexpr CComponentCode ccBackConnectingBlockSelected(0, 411);
constexpr CComponentCode ccBackConnectingBlockUnSelected(0, 412);
constexpr CComponentCode ccGraphArea(0, 430);
constexpr CComponentCode ccPlayIndicator(0, 431);
constexpr CComponentCode ccSelectedEdge(0, 440);
constexpr CComponentCode ccSelectedEdgeEditing(0, 441);
constexpr CComponentCode ccDubSelected1(0, 480);
constexpr CComponentCode ccDubSelected2(0, 481);
constexpr CComponentCode ccAlignSelected1(0, 482);
constexpr CComponentCode ccAlignSelected2(0, 483);
constexpr CComponentCode ccGuideSelected(0, 500);
constexpr CComponentCode ccDubSelected(0, 501);
constexpr CComponentCode ccUnselected(0, 502);
constexpr CComponentCode ccProtectedArea(0, 503);

// Red, green, blue, alpha, each 0..1.
struct CRGBA {
    double m_dRed = 0.0;
    double m_dGreen = 0.0;
    double m_dBlue = 0.0;
    double m_dAlpha = 1.0;
};

// One named colour of the table.
class CComponentColour {
public:
    CComponentColour(CComponentCode code, std::string strName, double dRed, double dGreen,
                     double dBlue, double dAlpha, bool bEditable);
    virtual ~CComponentColour() = default;

    CComponentCode GetCode() const { return m_Code; }
    const std::string& GetName() const { return m_strName; }
    const CRGBA& GetRGBA() const { return m_Colour; }
    double GetRed() const { return m_Colour.m_dRed; }
    double GetGreen() const { return m_Colour.m_dGreen; }
    double GetBlue() const { return m_Colour.m_dBlue; }
    double GetAlpha() const { return m_Colour.m_dAlpha; }
    void SetRGBA(const CRGBA& colour) { m_Colour = colour; }
    bool IsEditable() const { return m_bEditable; }
    virtual bool IsGradient() const { return false; }

private:
    CComponentCode m_Code;
    std::string m_strName;
    CRGBA m_Colour;
    bool m_bEditable;
};

// One stop of a gradient: a position 0..1 and a colour.
struct CGradComponent {
    double m_dPosition = 0.0;
    CRGBA m_Colour;
};

// A colour whose fills are linear gradients through its stops, in order of position. The
// colour itself (its RGBA) is what a plain stroke with this code uses.
class CGradientFill : public CComponentColour {
public:
    using CComponentColour::CComponentColour;
    bool IsGradient() const override { return true; }
    void AddStop(double dPosition, const CRGBA& colour);
    const std::vector<CGradComponent>& GetStops() const { return m_Stops; }

private:
    std::vector<CGradComponent> m_Stops;
};

// The table: code to colour, owning its entries.
class CComponentsColors {
public:
    // Adds pColour under its code; an entry already under that code is replaced and
    // destroyed.
    void Add(std::unique_ptr<CComponentColour> pColour);
    // The colour under code, or null when the table has none.
    const CComponentColour* Find(CComponentCode code) const;
    bool IsGradient(CComponentCode code) const;
    // False, leaving *pColour alone, when the code has no entry.
    bool FindRGBA(CComponentCode code, CRGBA* pColour) const;
    // False when the code has no entry.
    bool UpdateColour(CComponentCode code, double dRed, double dGreen, double dBlue, double dAlpha);
    void Clear() { m_Colours.clear(); }
    size_t GetCount() const { return m_Colours.size(); }
    // Replaces this table's entries by those of another (which receives these).
    void Swap(CComponentsColors& other) { m_Colours.swap(other.m_Colours); }

    typedef std::map<CComponentCode, std::unique_ptr<CComponentColour>> Map;
    const Map& GetColours() const { return m_Colours; }

private:
    Map m_Colours;
};

extern CComponentsColors gAppColours;

// Clears gAppColours and fills it with the default palette.
void AppCreateDefaultColoursDesigner();
// Clears pTable and fills it with the default palette.
void CreateDefaultColours(CComponentsColors* pTable);
