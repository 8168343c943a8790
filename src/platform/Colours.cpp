#include "platform/Colours.h"

const CComponentCode ccNull(0, -1);
const CComponentCode ccNoBackground(0, 0);
const CComponentCode ccLabelText(0, 308);
const CComponentCode ccSelectedTextBackground(0, 315);
const CComponentCode ccSettingsTextBackground(0, 400);
const CComponentCode ccSettingsColor(0, 401);
const CComponentCode ccRightAxis(0, 402);
const CComponentCode ccTopAxis(0, 403);
const CComponentCode ccBackConnectingBlock(0, 410);
const CComponentCode ccBackConnectingBlockSelected(0, 411);
const CComponentCode ccBackConnectingBlockUnSelected(0, 412);
const CComponentCode ccGraphArea(0, 430);
const CComponentCode ccPlayIndicator(0, 431);
const CComponentCode ccSelectedEdge(0, 440);
const CComponentCode ccSelectedEdgeEditing(0, 441);
const CComponentCode ccDubSelected1(0, 480);
const CComponentCode ccDubSelected2(0, 481);
const CComponentCode ccAlignSelected1(0, 482);
const CComponentCode ccAlignSelected2(0, 483);
const CComponentCode ccGuideSelected(0, 500);
const CComponentCode ccDubSelected(0, 501);
const CComponentCode ccUnselected(0, 502);
const CComponentCode ccProtectedArea(0, 503);

CComponentsColors gAppColours;

CComponentColour::CComponentColour(const CComponentCode& code, const std::string& strName,
                                   double dRed, double dGreen, double dBlue, double dAlpha,
                                   bool bEditable)
    : m_Code(code), m_strName(strName), m_dRed(dRed), m_dGreen(dGreen), m_dBlue(dBlue),
      m_dAlpha(dAlpha), m_bEditable(bEditable)
{}

std::unique_ptr<CComponentColour> CComponentColour::Clone() const
{
    return std::make_unique<CComponentColour>(*this);
}

void CComponentColour::SetRGBA(double dRed, double dGreen, double dBlue, double dAlpha)
{
    m_dRed = dRed;
    m_dGreen = dGreen;
    m_dBlue = dBlue;
    m_dAlpha = dAlpha;
}

CGradientFill::CGradientFill(const CComponentCode& code, const std::string& strName, double dRed,
                             double dGreen, double dBlue, double dAlpha, bool bEditable,
                             std::vector<CGradComponent> stops)
    : CComponentColour(code, strName, dRed, dGreen, dBlue, dAlpha, bEditable),
      m_Stops(std::move(stops))
{}

std::unique_ptr<CComponentColour> CGradientFill::Clone() const
{
    return std::make_unique<CGradientFill>(*this);
}

void CComponentsColors::Add(std::unique_ptr<CComponentColour> pColour)
{
    if (!pColour)
        return;
    const CComponentCode code = pColour->GetCode();
    m_Colours[code] = std::move(pColour);
}

const CComponentColour* CComponentsColors::Find(const CComponentCode& code) const
{
    const auto it = m_Colours.find(code);
    return it == m_Colours.end() ? nullptr : it->second.get();
}

bool CComponentsColors::IsGradient(const CComponentCode& code) const
{
    const CComponentColour* pColour = Find(code);
    return pColour && pColour->IsGradient();
}

bool CComponentsColors::FindRGBA(const CComponentCode& code, double* pRed, double* pGreen,
                                 double* pBlue, double* pAlpha) const
{
    const CComponentColour* pColour = Find(code);
    if (!pColour)
        return false;
    *pRed = pColour->GetRed();
    *pGreen = pColour->GetGreen();
    *pBlue = pColour->GetBlue();
    *pAlpha = pColour->GetAlpha();
    return true;
}

bool CComponentsColors::UpdateColour(const CComponentCode& code, double dRed, double dGreen,
                                     double dBlue, double dAlpha)
{
    const auto it = m_Colours.find(code);
    if (it == m_Colours.end())
        return false;
    it->second->SetRGBA(dRed, dGreen, dBlue, dAlpha);
    return true;
}

void CComponentsColors::Clear()
{
    m_Colours.clear();
}

void CreateDefaultColours(CComponentsColors* pTable)
{
    // The palette was picked on an 8-bit display: components are whole 8-bit steps, which
    // a saved scheme must reproduce exactly, so they are kept as fractions of 255.
    struct Row {
        const CComponentCode* pCode;
        const char* pName;
        double dRed, dGreen, dBlue;
    };
    const Row rows[] = {
        {&ccLabelText, "Label text", 178 / 255.0, 178 / 255.0, 178 / 255.0},
        {&ccSelectedTextBackground, "Selected text background", 75 / 255.0, 89 / 255.0,
         114 / 255.0},
        {&ccSettingsTextBackground, "Settings text background", 0.0, 0.0, 0.0},
        {&ccSettingsColor, "Settings text", 1.0, 1.0, 1.0},
        {&ccRightAxis, "Right axis text", 0.5, 0.5, 0.5},
        {&ccTopAxis, "Top axis text", 1.0, 1.0, 1.0},
        {&ccBackConnectingBlock, "Play area background", 173 / 255.0, 173 / 255.0, 173 / 255.0},
        {&ccBackConnectingBlockSelected, "Play area Selected", 0.0, 111 / 255.0, 0.0},
        {&ccBackConnectingBlockUnSelected, "Play area Un selected", 0.0, 63 / 255.0, 0.0},
        {&ccPlayIndicator, "Play area indicator", 0.0, 111 / 255.0, 0.0},
        {&ccGraphArea, "Graph Area", 0.0, 0.0, 0.0},
        {&ccSelectedEdge, "Graph Area", 79 / 255.0, 79 / 255.0, 79 / 255.0},
        {&ccSelectedEdgeEditing, "Graph Area", 1.0, 1.0, 1.0},
        {&ccGuideSelected, "Graph Area", 37 / 255.0, 95 / 255.0, 168 / 255.0},
        {&ccDubSelected, "Graph Area", 1.0, 0.8, 0.2},
        {&ccUnselected, "Graph Area", 127 / 255.0, 127 / 255.0, 127 / 255.0},
        {&ccProtectedArea, "Graph Area", 0.5, 0.4, 0.1},
    };
    pTable->Clear();
    for (const Row& row : rows)
        pTable->Add(std::make_unique<CComponentColour>(*row.pCode, row.pName, row.dRed, row.dGreen,
                                                       row.dBlue, 1.0, true));
}

void AppCreateDefaultColoursDesigner()
{
    CreateDefaultColours(&gAppColours);
}
