// The colour table: every drawing routine names its colours by a code and looks the colour
// up here, so a scheme can be changed (or saved and loaded) without touching the drawing.
//
// Pure data: codes, names and RGBA components (doubles 0..1). The window application makes
// its platform colour objects from these values; nothing here draws. The one global table,
// gAppColours, is filled with the default palette by AppCreateDefaultColoursDesigner. Used by
// one thread (the one that draws).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

// A colour code: module and component id, ordered by module, then id.
struct CComponentCode {
    int32_t m_nModule = 0;
    int32_t m_nID = -1;

    CComponentCode() = default;
    CComponentCode(int32_t nModule, int32_t nID) : m_nModule(nModule), m_nID(nID) {}

    bool operator<(const CComponentCode& other) const
    {
        return m_nModule != other.m_nModule ? m_nModule < other.m_nModule : m_nID < other.m_nID;
    }
    bool operator==(const CComponentCode& other) const
    {
        return m_nModule == other.m_nModule && m_nID == other.m_nID;
    }
    bool operator!=(const CComponentCode& other) const { return !(*this == other); }
};

// (0, -1): no colour at all.
extern const CComponentCode ccNull;
// (0, 0): no background, where a background is optional.
extern const CComponentCode ccNoBackground;
extern const CComponentCode ccLabelText;
extern const CComponentCode ccSelectedTextBackground;
extern const CComponentCode ccSettingsTextBackground;
extern const CComponentCode ccSettingsColor;
extern const CComponentCode ccRightAxis;
extern const CComponentCode ccTopAxis;
extern const CComponentCode ccBackConnectingBlock;
extern const CComponentCode ccBackConnectingBlockSelected;
extern const CComponentCode ccBackConnectingBlockUnSelected;
extern const CComponentCode ccGraphArea;
extern const CComponentCode ccPlayIndicator;
extern const CComponentCode ccSelectedEdge;
extern const CComponentCode ccSelectedEdgeEditing;
extern const CComponentCode ccDubSelected1;
extern const CComponentCode ccDubSelected2;
extern const CComponentCode ccAlignSelected1;
extern const CComponentCode ccAlignSelected2;
extern const CComponentCode ccGuideSelected;
extern const CComponentCode ccDubSelected;
extern const CComponentCode ccUnselected;
extern const CComponentCode ccProtectedArea;

// One named colour of the table. A plain value; CGradientFill extends it.
class CComponentColour {
public:
    CComponentColour() = default;
    CComponentColour(const CComponentCode& code, const std::string& strName, double dRed,
                     double dGreen, double dBlue, double dAlpha, bool bEditable);
    virtual ~CComponentColour() = default;

    virtual bool IsGradient() const { return false; }
    virtual std::unique_ptr<CComponentColour> Clone() const;

    const CComponentCode& GetCode() const { return m_Code; }
    const std::string& GetName() const { return m_strName; }
    double GetRed() const { return m_dRed; }
    double GetGreen() const { return m_dGreen; }
    double GetBlue() const { return m_dBlue; }
    double GetAlpha() const { return m_dAlpha; }
    bool IsEditable() const { return m_bEditable; }
    void SetRGBA(double dRed, double dGreen, double dBlue, double dAlpha);

private:
    CComponentCode m_Code;
    std::string m_strName;
    double m_dRed = 0.0;
    double m_dGreen = 0.0;
    double m_dBlue = 0.0;
    double m_dAlpha = 1.0;
    bool m_bEditable = true;
};

// One stop of a gradient: a position 0..1 along it and a colour.
struct CGradComponent {
    double m_dPosition = 0.0;
    double m_dRed = 0.0;
    double m_dGreen = 0.0;
    double m_dBlue = 0.0;
    double m_dAlpha = 1.0;
};

// A colour that is drawn as a linear gradient through its stops, in list order. Its own
// RGBA is what a plain fill with it uses.
class CGradientFill : public CComponentColour {
public:
    CGradientFill(const CComponentCode& code, const std::string& strName, double dRed,
                  double dGreen, double dBlue, double dAlpha, bool bEditable,
                  std::vector<CGradComponent> stops);

    bool IsGradient() const override { return true; }
    std::unique_ptr<CComponentColour> Clone() const override;

    const std::vector<CGradComponent>& GetStops() const { return m_Stops; }

private:
    std::vector<CGradComponent> m_Stops;
};

// The table: colours by code, in code order. It owns its entries; adding under a code that
// exists replaces (and destroys) the old entry.
class CComponentsColors {
public:
    typedef std::map<CComponentCode, std::unique_ptr<CComponentColour>> Map;

    CComponentsColors() = default;
    CComponentsColors(const CComponentsColors&) = delete;
    CComponentsColors& operator=(const CComponentsColors&) = delete;

    void Add(std::unique_ptr<CComponentColour> pColour);
    // The entry for the code, or null.
    const CComponentColour* Find(const CComponentCode& code) const;
    bool IsGradient(const CComponentCode& code) const;
    // The entry's components; false (and the outputs untouched) when the code has none.
    bool FindRGBA(const CComponentCode& code, double* pRed, double* pGreen, double* pBlue,
                  double* pAlpha) const;
    // Changes an entry's components; false when the code has no entry.
    bool UpdateColour(const CComponentCode& code, double dRed, double dGreen, double dBlue,
                      double dAlpha);
    void Clear();
    // Replaces this table's entries by those of another (which is left empty).
    void Swap(CComponentsColors& other) { m_Colours.swap(other.m_Colours); }

    size_t GetCount() const { return m_Colours.size(); }
    const Map& GetColours() const { return m_Colours; }

private:
    Map m_Colours;
};

// The application's one colour table.
extern CComponentsColors gAppColours;

// Clears gAppColours and fills it with the default palette.
void AppCreateDefaultColoursDesigner();
// Fills any table with the default palette (after clearing it).
void CreateDefaultColours(CComponentsColors* pTable);
