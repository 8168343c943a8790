// The colour table: the default palette's exact values, replacement under one code, and
// codes that have no colour.
#include "platform/Colours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// One row of the default palette. pName becomes the test's name through the name generator in the
// instantiation, so each value must be a distinct identifier.
struct PaletteCase {
    const char* pName;
    CComponentCode code;
    // Each component is compared against the stored double divided by 255. For example, 178 must
    // be stored as 178/255, about 0.698.
    int nRed, nGreen, nBlue; // 8-bit components
};

class DefaultPalette : public ::testing::TestWithParam<PaletteCase> {
protected:
    // Rebuilds the global palette before each case, so entries that other tests add to gAppColours
    // cannot change the values read here.
    void SetUp() override { AppCreateDefaultColoursDesigner(); }
};

TEST_P(DefaultPalette, HoldsTheDesignersEightBitValues)
{
    const PaletteCase& c = GetParam();
    CRGBA colour;
    ASSERT_TRUE(gAppColours.FindRGBA(c.code, &colour));
    // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the palette must hold n/255
    // itself and not a rounded decimal.
    EXPECT_DOUBLE_EQ(c.nRed / 255.0, colour.m_dRed);
    EXPECT_DOUBLE_EQ(c.nGreen / 255.0, colour.m_dGreen);
    EXPECT_DOUBLE_EQ(c.nBlue / 255.0, colour.m_dBlue);
    EXPECT_DOUBLE_EQ(1.0, colour.m_dAlpha);
    // Every entry in the default palette is expected to be editable by the user.
    EXPECT_TRUE(gAppColours.Find(c.code)->IsEditable());
}

// 0.5 and 0.8 are not 8-bit fractions; they are kept as the palette states them.
TEST(DefaultPaletteHalves, AreExact)
{
    AppCreateDefaultColoursDesigner();
    CRGBA colour;
    ASSERT_TRUE(gAppColours.FindRGBA(ccProtectedArea, &colour));
    EXPECT_EQ(0.5, colour.m_dRed);
    EXPECT_EQ(0.4, colour.m_dGreen);
    EXPECT_EQ(0.1, colour.m_dBlue);
    ASSERT_TRUE(gAppColours.FindRGBA(ccDubSelected, &colour));
    EXPECT_EQ(0.8, colour.m_dGreen);
    // Pins the size of the default palette at 17 entries, so adding or dropping a default fails
    // here even when no value test covers that entry.
    EXPECT_EQ(17u, gAppColours.GetCount());
}

INSTANTIATE_TEST_SUITE_P(
    Codes, DefaultPalette,
    ::testing::Values(PaletteCase{"LabelText", ccLabelText, 178, 178, 178},
                      PaletteCase{"SelectedTextBackground", ccSelectedTextBackground, 75, 89, 114},
                      PaletteCase{"SettingsBackground", ccSettingsTextBackground, 0, 0, 0},
                      PaletteCase{"SettingsText", ccSettingsColor, 255, 255, 255},
                      PaletteCase{"PlayAreaBackground", ccBackConnectingBlock, 173, 173, 173},
                      PaletteCase{"PlayAreaSelected", ccBackConnectingBlockSelected, 0, 111, 0},
                      PaletteCase{"PlayAreaUnselected", ccBackConnectingBlockUnSelected, 0, 63, 0},
                      PaletteCase{"PlayIndicator", ccPlayIndicator, 0, 111, 0},
                      PaletteCase{"GraphArea", ccGraphArea, 0, 0, 0},
                      PaletteCase{"SelectedEdge", ccSelectedEdge, 79, 79, 79},
                      PaletteCase{"SelectedEdgeEditing", ccSelectedEdgeEditing, 255, 255, 255},
                      PaletteCase{"Guide", ccGuideSelected, 37, 95, 168},
                      PaletteCase{"Unselected", ccUnselected, 127, 127, 127}),
    [](const ::testing::TestParamInfo<PaletteCase>& info) { return info.param.pName; });

TEST(ColourTable, CodesWithoutAnEntryFindNothing)
{
    AppCreateDefaultColoursDesigner();
    // Codes that have no entry in the default palette, including the null code and the
    // no-background code.
    for (CComponentCode code : {ccDubSelected1, ccDubSelected2, ccAlignSelected1, ccAlignSelected2,
                                ccNull, ccNoBackground}) {
        // Preset to 0.25 so the check on m_dRed can show that a failed FindRGBA leaves its output
        // untouched.
        CRGBA colour{0.25, 0.25, 0.25, 0.25};
        EXPECT_EQ(nullptr, gAppColours.Find(code));
        EXPECT_FALSE(gAppColours.FindRGBA(code, &colour));
        EXPECT_EQ(0.25, colour.m_dRed);
        // Updating a code that has no entry fails and does not create one.
        EXPECT_FALSE(gAppColours.UpdateColour(code, 1, 1, 1, 1));
    }
}

TEST(ColourTable, AddingUnderAnExistingCodeReplacesTheEntry)
{
    CComponentsColors table;
    // The second Add uses the same code, so it must replace this entry. The count stays at 1, and
    // the name and the gradient kind come from the second entry.
    table.Add(std::make_unique<CComponentColour>(ccGraphArea, "first", 1, 0, 0, 1, true));
    auto pGradient = std::make_unique<CGradientFill>(ccGraphArea, "second", 0, 1, 0, 1, false);
    // The stops are added out of order, yet index 0 reads position 0.0, so the fill keeps its
    // stops sorted by position.
    pGradient->AddStop(1.0, CRGBA{0, 0, 1, 1});
    pGradient->AddStop(0.0, CRGBA{1, 1, 1, 1});
    table.Add(std::move(pGradient));
    EXPECT_EQ(1u, table.GetCount());
    ASSERT_NE(nullptr, table.Find(ccGraphArea));
    EXPECT_EQ("second", table.Find(ccGraphArea)->GetName());
    EXPECT_TRUE(table.IsGradient(ccGraphArea));
    const auto& stops = static_cast<const CGradientFill*>(table.Find(ccGraphArea))->GetStops();
    ASSERT_EQ(2u, stops.size());
    EXPECT_EQ(0.0, stops[0].m_dPosition);
    // UpdateColour also works on a gradient entry, and FindRGBA then returns the new base colour,
    // for example blue 0.3.
    EXPECT_TRUE(table.UpdateColour(ccGraphArea, 0.1, 0.2, 0.3, 0.4));
    CRGBA colour;
    ASSERT_TRUE(table.FindRGBA(ccGraphArea, &colour));
    EXPECT_EQ(0.3, colour.m_dBlue);
}

TEST(ColourCodes, OrderByModuleThenId)
{
    // The module is compared first, so module 0 with id 999 sorts below module 1 with id 0. The id
    // decides only within one module.
    EXPECT_LT(CComponentCode(0, 999), CComponentCode(1, 0));
    EXPECT_LT(CComponentCode(1, 1), CComponentCode(1, 2));
    EXPECT_FALSE(CComponentCode(1, 2) < CComponentCode(1, 2));
}

} // namespace
