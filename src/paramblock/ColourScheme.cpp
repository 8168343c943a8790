/*
 * Converts the colour table to and from a nested parameter block and a binary session file. Saving
 * walks the table and writes one "Comp" block per entry, with each gradient stop as a "GradColor"
 * child. Loading reads each "Comp" through ReadComp, which checks every field before it builds a
 * colour or gradient object. Loaded entries go into a separate table that is swapped in only after
 * every component has passed, so a bad scheme leaves the caller's table as it was.
 */
#include "paramblock/ColourScheme.h"

#include "foundation/FileIO.h"
#include "foundation/Status.h"

#include <cmath>

const char* const kColourSchemeHeader = "MirrinColourScheme";

namespace {

constexpr int32_t kTypeColour = 1;
constexpr int32_t kTypeGradient = 2;

void AddRGBA(CParameterBlock* pBlock, double dRed, double dGreen, double dBlue, double dAlpha)
{
    pBlock->AddParameter("R", dRed);
    pBlock->AddParameter("G", dGreen);
    pBlock->AddParameter("B", dBlue);
    pBlock->AddParameter("A", dAlpha);
}

// A component must be a finite number from 0 to 1 inclusive, so 1.2, -0.1, infinity and NaN are
// all rejected.
bool IsComponent(double d)
{
    return std::isfinite(d) && d >= 0.0 && d <= 1.0;
}

bool FindRGBA(const CParameterBlock& block, double* pRed, double* pGreen, double* pBlue,
              double* pAlpha)
{
    // Stops at the first missing channel or out-of-range value, so the outputs mean something only
    // when this returns true.
    return block.FindParameter("R", pRed, 0.0) && block.FindParameter("G", pGreen, 0.0) &&
           block.FindParameter("B", pBlue, 0.0) && block.FindParameter("A", pAlpha, 0.0) &&
           IsComponent(*pRed) && IsComponent(*pGreen) && IsComponent(*pBlue) &&
           IsComponent(*pAlpha);
}

bool ReadStops(const CParameterBlock& comp, std::vector<CGradComponent>* pStops)
{
    // A gradient with no "GradColor" block reads as one with no stops and is accepted.
    CParameterBlock::Iterator it;
    CParameterBlock* pStop = nullptr;
    for (bool bMore = comp.FindFirstParameter("GradColor", &pStop, &it); bMore;
         bMore = comp.FindNextParameter("GradColor", &pStop, &it)) {
        CGradComponent stop;
        CParameterBlock* pColour = nullptr;
        // A stop that lacks its position or colour, or has a position or channel outside 0..1,
        // fails the whole gradient.
        if (!pStop->FindParameter("Position", &stop.m_dPosition, 0.0) ||
            !IsComponent(stop.m_dPosition) || !pStop->FindParameter("Color", &pColour) ||
            !FindRGBA(*pColour, &stop.m_Colour.m_dRed, &stop.m_Colour.m_dGreen,
                      &stop.m_Colour.m_dBlue, &stop.m_Colour.m_dAlpha))
            return false;
        pStops->push_back(stop);
    }
    return true;
}

std::unique_ptr<CComponentColour> ReadComp(const CParameterBlock& comp)
{
    int32_t nType = 0;
    CParameterBlock* pCode = nullptr;
    CComponentCode code;
    double dRed, dGreen, dBlue, dAlpha;
    std::string strName;
    bool bEditable = true;
    // Every lookup must succeed for the component to load, and a type other than 1 or 2 (3, say)
    // rejects it as well.
    if (!comp.FindParameter("Type", &nType, 0) ||
        (nType != kTypeColour && nType != kTypeGradient) || !comp.FindParameter("Code", &pCode) ||
        !pCode->FindParameter("Mod", &code.m_nModule, 0) ||
        !pCode->FindParameter("CompID", &code.m_nId, 0) ||
        !FindRGBA(comp, &dRed, &dGreen, &dBlue, &dAlpha) ||
        !comp.FindParameter("Name", &strName, nullptr) ||
        !comp.FindParameter("Edit", &bEditable, true))
        return nullptr;
    if (nType == kTypeColour)
        return std::make_unique<CComponentColour>(code, strName, dRed, dGreen, dBlue, dAlpha,
                                                  bEditable);
    // Stops are collected into a temporary vector first, so the gradient object is built only once
    // every stop has passed.
    std::vector<CGradComponent> stops;
    if (!ReadStops(comp, &stops))
        return nullptr;
    auto pGradient =
        std::make_unique<CGradientFill>(code, strName, dRed, dGreen, dBlue, dAlpha, bEditable);
    for (const CGradComponent& stop : stops)
        pGradient->AddStop(stop.m_dPosition, stop.m_Colour);
    return pGradient;
}

} // namespace

void SaveColourScheme(const CComponentsColors& table, CParameterBlock* pComps)
{
    pComps->Clear();
    pComps->SetName("Comps");
    for (const auto& entry : table.GetColours()) {
        const CComponentColour& colour = *entry.second;
        CParameterBlock comp;
        // ReadComp checks the type number written here: 2 for gradients, 1 for everything else.
        comp.AddParameter("Type", colour.IsGradient() ? kTypeGradient : kTypeColour);
        CParameterBlock code;
        code.AddParameter("Mod", colour.GetCode().m_nModule);
        code.AddParameter("CompID", colour.GetCode().m_nId);
        comp.AddParameter("Code", code);
        AddRGBA(&comp, colour.GetRed(), colour.GetGreen(), colour.GetBlue(), colour.GetAlpha());
        comp.AddParameter("Name", colour.GetName());
        comp.AddParameter("Edit", colour.IsEditable());
        if (colour.IsGradient()) {
            // The cast relies on IsGradient being true only for CGradientFill objects.
            for (const CGradComponent& stop :
                 static_cast<const CGradientFill&>(colour).GetStops()) {
                CParameterBlock grad;
                grad.AddParameter("Position", stop.m_dPosition);
                CParameterBlock rgba;
                AddRGBA(&rgba, stop.m_Colour.m_dRed, stop.m_Colour.m_dGreen, stop.m_Colour.m_dBlue,
                        stop.m_Colour.m_dAlpha);
                grad.AddParameter("Color", rgba);
                comp.AddParameter("GradColor", grad);
            }
        }
        pComps->AddParameter("Comp", comp);
    }
}

int LoadColourScheme(const CParameterBlock& comps, CComponentsColors* pTable)
{
    const CParameterBlock* pComps = &comps;
    // A block not itself named "Comps" is accepted when it holds a nested "Comps" child, which is
    // then read in its place.
    if (comps.GetName() != "Comps") {
        CParameterBlock* pNested = nullptr;
        if (!comps.FindParameter("Comps", &pNested))
            return kStatusUnsupportedStructure;
        pComps = pNested;
    }
    CComponentsColors loaded;
    CParameterBlock::Iterator it;
    CParameterBlock* pComp = nullptr;
    for (bool bMore = pComps->FindFirstParameter("Comp", &pComp, &it); bMore;
         bMore = pComps->FindNextParameter("Comp", &pComp, &it)) {
        std::unique_ptr<CComponentColour> pColour = ReadComp(*pComp);
        if (!pColour)
            return kStatusUnsupportedStructure;
        loaded.Add(std::move(pColour));
    }
    // The swap happens only after every component has loaded, which is what keeps the table intact
    // on failure.
    pTable->Swap(loaded);
    return 0;
}

int SaveColourSchemeFile(const CComponentsColors& table, const CFileName& file)
{
    CParameterBlock comps;
    SaveColourScheme(table, &comps);
    // The session is written under kColourSchemeHeader, the one header LoadColourSchemeFile
    // accepts.
    return comps.SaveBinarySession(kColourSchemeHeader, &file);
}

int LoadColourSchemeFile(const CFileName& file, CComponentsColors* pTable)
{
    const std::vector<CBinaryHeader> accepted = {{kColourSchemeHeader, true}};
    CParameterBlock comps;
    bool bFlag = false;
    int nStatus = comps.LoadBinarySession(&accepted, &file, &bFlag);
    // An empty file loads as an empty block, which is no scheme.
    if (nStatus == 0)
        nStatus = LoadColourScheme(comps, pTable);
    return nStatus;
}
