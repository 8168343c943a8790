/*
 * Implements the colour table declared in the header: colour and gradient construction, code-keyed
 * lookup and update, and the default palette. Every query goes through the map keyed by
 * CComponentCode, so a code with no entry gives null or false rather than a default colour.
 * CreateDefaultColours empties a table and refills it from a fixed palette.
 * AppCreateDefaultColoursDesigner applies that to the global gAppColours, which the drawing code
 * reads at drawing time.
 */
#include "platform/Colours.h"

CComponentsColors gAppColours;

CComponentColour::CComponentColour(CComponentCode code, std::string strName, double dRed,
                                   double dGreen, double dBlue, double dAlpha, bool bEditable)
    : m_Code(code), m_strName(std::move(strName)), m_Colour{dRed, dGreen, dBlue, dAlpha},
      m_bEditable(bEditable)
{}

void CGradientFill::AddStop(double dPosition, const CRGBA& colour)
{
    // Walks past every stop at or below the new position, so the stops stay sorted and equal
    // positions keep the order they were added in; with stops at 0, 0.5 and 1, a second 0.5 lands
    // between the first 0.5 and 1.
    auto it = m_Stops.begin();
    while (it != m_Stops.end() && it->m_dPosition <= dPosition)
        ++it;
    m_Stops.insert(it, CGradComponent{dPosition, colour});
}

void CComponentsColors::Add(std::unique_ptr<CComponentColour> pColour)
{
    // A null colour is ignored, so the table never holds an empty pointer and Find never hands one
    // out.
    if (!pColour)
        return;
    const CComponentCode code = pColour->GetCode();
    // Assigning through operator[] replaces an entry already under the code, and the old entry is
    // destroyed as its unique_ptr is overwritten.
    m_Colours[code] = std::move(pColour);
}

const CComponentColour* CComponentsColors::Find(CComponentCode code) const
{
    auto it = m_Colours.find(code);
    return it == m_Colours.end() ? nullptr : it->second.get();
}

bool CComponentsColors::IsGradient(CComponentCode code) const
{
    const CComponentColour* pColour = Find(code);
    return pColour && pColour->IsGradient();
}

bool CComponentsColors::FindRGBA(CComponentCode code, CRGBA* pColour) const
{
    const CComponentColour* pFound = Find(code);
    if (!pFound)
        return false;
    *pColour = pFound->GetRGBA();
    return true;
}

// Only an existing entry is changed; no entry is created for an unknown code, and a gradient keeps
// its stops, since only its plain colour is set.
bool CComponentsColors::UpdateColour(CComponentCode code, double dRed, double dGreen, double dBlue,
                                     double dAlpha)
{
    auto it = m_Colours.find(code);
    if (it == m_Colours.end())
        return false;
    it->second->SetRGBA(CRGBA{dRed, dGreen, dBlue, dAlpha});
    return true;
}

void AppCreateDefaultColoursDesigner()
{
    CreateDefaultColours(&gAppColours);
}

void CreateDefaultColours(CComponentsColors* pTable)
{
    // The palette was picked on an 8-bit colour chooser; keeping the fractions exact keeps
    // the colours identical to the designer's, not merely close.
    struct Entry {
        CComponentCode code;
        const char* pName;
        double dRed, dGreen, dBlue;
    };
    // Each channel is a fraction of 255 where it came from the chooser, so 178 / 255.0 is about
    // 0.698; entries of 0, 0.5 or 1 are exact.
    const Entry palette[] = {
        {ccLabelText, "Label text", 178 / 255.0, 178 / 255.0, 178 / 255.0},
        {ccSelectedTextBackground, "Selected text background", 75 / 255.0, 89 / 255.0, 114 / 255.0},
        {ccSettingsTextBackground, "Settings text background", 0.0, 0.0, 0.0},
        {ccSettingsColor, "Settings text", 1.0, 1.0, 1.0},
        {ccRightAxis, "Right axis text", 0.5, 0.5, 0.5},
        {ccTopAxis, "Top axis text", 1.0, 1.0, 1.0},
        {ccBackConnectingBlock, "Play area background", 173 / 255.0, 173 / 255.0, 173 / 255.0},
        {ccBackConnectingBlockSelected, "Play area Selected", 0.0, 111 / 255.0, 0.0},
        {ccBackConnectingBlockUnSelected, "Play area Un selected", 0.0, 63 / 255.0, 0.0},
        {ccPlayIndicator, "Play area indicator", 0.0, 111 / 255.0, 0.0},
        {ccGraphArea, "Graph Area", 0.0, 0.0, 0.0},
        {ccSelectedEdge, "Graph Area", 79 / 255.0, 79 / 255.0, 79 / 255.0},
        {ccSelectedEdgeEditing, "Graph Area", 1.0, 1.0, 1.0},
        {ccGuideSelected, "Graph Area", 37 / 255.0, 95 / 255.0, 168 / 255.0},
        {ccDubSelected, "Graph Area", 1.0, 0.8, 0.2},
        {ccUnselected, "Graph Area", 127 / 255.0, 127 / 255.0, 127 / 255.0},
        {ccProtectedArea, "Graph Area", 0.5, 0.4, 0.1},
    };
    // Cleared first, because Add only replaces codes that the palette lists; without it, entries
    // for other codes would survive a reset to the defaults.
    pTable->Clear();
    // Every default is a plain, opaque, editable CComponentColour, so IsGradient is false for
    // every code until a gradient is added.
    for (const Entry& entry : palette)
        pTable->Add(std::make_unique<CComponentColour>(entry.code, entry.pName, entry.dRed,
                                                       entry.dGreen, entry.dBlue, 1.0, true));
}
