// The colour table and its default palette.
#include "platform/Colours.h"

#include <gtest/gtest.h>

namespace {

TEST(Colours, DefaultPaletteHoldsTheEightBitComponents)
{
    AppCreateDefaultColoursDesigner();
    const struct {
        CComponentCode code;
        const char* pName;
        double r, g, b;
    } expected[] = {
        {ccLabelText, "Label text", 178 / 255.0, 178 / 255.0, 178 / 255.0},
        {ccSelectedTextBackground, "Selected text background", 75 / 255.0, 89 / 255.0, 114 / 255.0},
        {ccSettingsTextBackground, "Settings text background", 0, 0, 0},
        {ccSettingsColor, "Settings text", 1, 1, 1},
        {ccRightAxis, "Right axis text", 0.5, 0.5, 0.5},
        {ccTopAxis, "Top axis text", 1, 1, 1},
        {ccBackConnectingBlock, "Play area background", 173 / 255.0, 173 / 255.0, 173 / 255.0},
        {ccBackConnectingBlockSelected, "Play area Selected", 0, 111 / 255.0, 0},
        {ccBackConnectingBlockUnSelected, "Play area Un selected", 0, 63 / 255.0, 0},
        {ccPlayIndicator, "Play area indicator", 0, 111 / 255.0, 0},
        {ccGraphArea, "Graph Area", 0, 0, 0},
        {ccSelectedEdge, "Graph Area", 79 / 255.0, 79 / 255.0, 79 / 255.0},
        {ccSelectedEdgeEditing, "Graph Area", 1, 1, 1},
        {ccGuideSelected, "Graph Area", 37 / 255.0, 95 / 255.0, 168 / 255.0},
        {ccDubSelected, "Graph Area", 1.0, 0.8, 0.2},
        {ccUnselected, "Graph Area", 127 / 255.0, 127 / 255.0, 127 / 255.0},
        {ccProtectedArea, "Graph Area", 0.5, 0.4, 0.1},
    };
    EXPECT_EQ(gAppColours.GetCount(), sizeof expected / sizeof expected[0]);
    for (const auto& e : expected) {
        const CComponentColour* pColour = gAppColours.Find(e.code);
        ASSERT_NE(pColour, nullptr) << e.code.m_nID;
        EXPECT_EQ(pColour->GetName(), e.pName);
        EXPECT_EQ(pColour->GetRed(), e.r) << e.code.m_nID;
        EXPECT_EQ(pColour->GetGreen(), e.g) << e.code.m_nID;
        EXPECT_EQ(pColour->GetBlue(), e.b) << e.code.m_nID;
        EXPECT_EQ(pColour->GetAlpha(), 1.0);
        EXPECT_TRUE(pColour->IsEditable());
        EXPECT_FALSE(pColour->IsGradient());
    }
}

TEST(Colours, CodesWithoutAnEntryFindNothing)
{
    AppCreateDefaultColoursDesigner();
    for (const CComponentCode& code :
         {ccDubSelected1, ccDubSelected2, ccAlignSelected1, ccAlignSelected2, ccNull}) {
        EXPECT_EQ(gAppColours.Find(code), nullptr);
        double r = -1, g = -1, b = -1, a = -1;
        EXPECT_FALSE(gAppColours.FindRGBA(code, &r, &g, &b, &a));
        EXPECT_EQ(r, -1);
        EXPECT_FALSE(gAppColours.UpdateColour(code, 0, 0, 0, 0));
    }
}

TEST(Colours, AddingUnderAnExistingCodeReplacesIt)
{
    CComponentsColors table;
    CreateDefaultColours(&table);
    const size_t nCount = table.GetCount();
    table.Add(std::make_unique<CGradientFill>(ccGraphArea, "Gradient", 0.1, 0.2, 0.3, 0.4, false,
                                              std::vector<CGradComponent>{{0.0, 1, 0, 0, 1}}));
    EXPECT_EQ(table.GetCount(), nCount);
    EXPECT_TRUE(table.IsGradient(ccGraphArea));
    EXPECT_EQ(table.Find(ccGraphArea)->GetName(), "Gradient");
    EXPECT_TRUE(table.UpdateColour(ccGraphArea, 0.5, 0.6, 0.7, 0.8));
    double r, g, b, a;
    ASSERT_TRUE(table.FindRGBA(ccGraphArea, &r, &g, &b, &a));
    EXPECT_EQ(r, 0.5);
    EXPECT_EQ(a, 0.8);
}

TEST(Colours, CodesOrderByModuleThenId)
{
    EXPECT_TRUE(CComponentCode(0, 500) < CComponentCode(1, 0));
    EXPECT_TRUE(CComponentCode(1, 2) < CComponentCode(1, 3));
    EXPECT_FALSE(CComponentCode(1, 3) < CComponentCode(1, 3));
    EXPECT_TRUE(ccNull < ccNoBackground);
}

} // namespace
