// Colour schemes saved as a "Comps" block and loaded back, in memory and as files.
#include "paramblock/ColourScheme.h"
#include "foundation/Status.h"

#include "common/TempDir.h"
#include "foundation/FileIO.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sys/stat.h>

namespace {

// Pairs colours by code through Find rather than by position, so the order in which the tables
// were built does not matter.
void ExpectSameTables(const CComponentsColors& a, const CComponentsColors& b)
{
    ASSERT_EQ(a.GetCount(), b.GetCount());
    for (const auto& entry : a.GetColours()) {
        const CComponentColour& x = *entry.second;
        const CComponentColour* pY = b.Find(entry.first);
        ASSERT_NE(pY, nullptr);
        EXPECT_EQ(x.GetName(), pY->GetName());
        EXPECT_EQ(x.GetRed(), pY->GetRed());
        EXPECT_EQ(x.GetGreen(), pY->GetGreen());
        EXPECT_EQ(x.GetBlue(), pY->GetBlue());
        EXPECT_EQ(x.GetAlpha(), pY->GetAlpha());
        EXPECT_EQ(x.IsEditable(), pY->IsEditable());
        ASSERT_EQ(x.IsGradient(), pY->IsGradient());
        if (x.IsGradient()) {
            // IsGradient was asserted equal just above, so both entries can be read as
            // CGradientFill.
            const auto& s = static_cast<const CGradientFill&>(x).GetStops();
            const auto& t = static_cast<const CGradientFill*>(pY)->GetStops();
            ASSERT_EQ(s.size(), t.size());
            for (size_t i = 0; i < s.size(); ++i) {
                EXPECT_EQ(s[i].m_dPosition, t[i].m_dPosition);
                EXPECT_EQ(s[i].m_Colour.m_dGreen, t[i].m_Colour.m_dGreen);
            }
        }
    }
}

// The default palette with a gradient and a non-editable colour added.
void Scheme(CComponentsColors* pTable)
{
    CreateDefaultColours(pTable);
    auto pGradient =
        std::make_unique<CGradientFill>(ccAlignSelected1, "Aligned", 0.1, 0.2, 0.3, 1.0, true);
    pGradient->AddStop(0.0, CRGBA{1, 0, 0, 1});
    // A third has no short exact decimal form, so this stop shows whether stored doubles come back
    // exactly.
    pGradient->AddStop(0.5, CRGBA{0, 1 / 3.0, 0, 1});
    pGradient->AddStop(1.0, CRGBA{0, 0, 1, 0.5});
    pTable->Add(std::move(pGradient));
    // Negative identifier, zero alpha and editing off, each of which must survive the round trip.
    pTable->Add(std::make_unique<CComponentColour>(CComponentCode(7, -3), "Fixed", 0.25, 0.5, 0.75,
                                                   0.0, false));
}

TEST(ColourScheme, BlockHoldsOneCompPerColourInCodeOrder)
{
    CComponentsColors table;
    CreateDefaultColours(&table);
    CParameterBlock comps;
    SaveColourScheme(table, &comps);
    EXPECT_EQ(comps.GetName(), "Comps");
    ASSERT_EQ(comps.GetCount(), table.GetCount());
    CParameterBlock* pComp = nullptr;
    CParameterBlock::Iterator it;
    // The first Comp found is the colour with the lowest code, here module 0 and identifier 308.
    ASSERT_TRUE(comps.FindFirstParameter("Comp", &pComp, &it));
    int32_t nType = 0, nModule = -1, nID = 0;
    double dRed = 0;
    std::string strName;
    bool bEdit = false;
    CParameterBlock* pCode = nullptr;
    EXPECT_TRUE(pComp->FindParameter("Type", &nType, 0));
    ASSERT_TRUE(pComp->FindParameter("Code", &pCode));
    EXPECT_TRUE(pCode->FindParameter("Mod", &nModule, -1));
    EXPECT_TRUE(pCode->FindParameter("CompID", &nID, 0));
    EXPECT_TRUE(pComp->FindParameter("R", &dRed, 0.0));
    EXPECT_TRUE(pComp->FindParameter("Name", &strName, nullptr));
    EXPECT_TRUE(pComp->FindParameter("Edit", &bEdit, false));
    EXPECT_EQ(nType, 1);
    EXPECT_EQ(nModule, 0);
    EXPECT_EQ(nID, 308); // ccLabelText has the lowest code
    // Compared exactly, since the block is expected to keep the double itself.
    EXPECT_EQ(dRed, 178 / 255.0);
    EXPECT_EQ(strName, "Label text");
    EXPECT_TRUE(bEdit);
}

TEST(ColourScheme, FileRoundTripKeepsEveryColourAndGradientExactly)
{
    CTestTempDir dir;
    CComponentsColors table;
    Scheme(&table);
    const CFileName file(dir.File("scheme.colours"));
    ASSERT_EQ(SaveColourSchemeFile(table, file), 0);
    EXPECT_EQ(dir.Count(), 1u); // no partial file left beside it

    CComponentsColors loaded;
    ASSERT_EQ(LoadColourSchemeFile(file, &loaded), 0);
    ExpectSameTables(table, loaded);

    // Saving what was loaded gives the same bytes.
    const CFileName again(dir.File("again.colours"));
    ASSERT_EQ(SaveColourSchemeFile(loaded, again), 0);
    std::ifstream a(file.GetFullPath(), std::ios::binary), b(again.GetFullPath(), std::ios::binary);
    const std::string strA((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string strB((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strA, strB);
    // compare gives 0 only when the first 19 bytes equal the header and its terminating zero, so
    // the file starts with the header as a terminated string.
    EXPECT_EQ(strA.compare(0, 19, std::string(kColourSchemeHeader) + '\0'), 0);
}

// A scheme whose first Comp is changed by fnDamage must not load, and the table must stay.
struct DamageCase {
    const char* pName;
    void (*fnDamage)(CParameterBlock* pComp);
};

class DamagedScheme : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedScheme, IsRefusedAndTheTableStays)
{
    CComponentsColors table;
    CreateDefaultColours(&table);
    CParameterBlock comps;
    SaveColourScheme(table, &comps);
    CParameterBlock damaged;
    damaged.SetName("Comps");
    CParameterBlock::Iterator it;
    CParameterBlock* pComp = nullptr;
    // Copies each Comp into damaged; when three are already in, the fourth is damaged before its
    // copy is added, so three good colours come before the bad one.
    for (bool bMore = comps.FindFirstParameter("Comp", &pComp, &it); bMore;
         bMore = comps.FindNextParameter("Comp", &pComp, &it)) {
        if (damaged.GetCount() == 3)
            GetParam().fnDamage(pComp);
        damaged.AddParameter("Comp", *pComp);
    }

    CComponentsColors target;
    // One colour is already in the target; after the refused load it must still be the only one,
    // showing that the three good Comps before the damage were not applied.
    target.Add(std::make_unique<CComponentColour>(CComponentCode(9, 9), "kept", 0, 0, 0, 1, true));
    EXPECT_EQ(LoadColourScheme(damaged, &target), kStatusUnsupportedStructure);
    ASSERT_EQ(target.GetCount(), 1u);
    EXPECT_NE(target.Find(CComponentCode(9, 9)), nullptr);
}

// Rebuilds the Comp without the named parameter, or with it replaced by a value.
template <typename T>
void Replace(CParameterBlock* pComp, const char* pName, const T* pValue)
{
    // Clones every other parameter in order; the named one is dropped when pValue is null, or
    // re-added in its place with the new value, and pComp then gets the rebuilt parameters.
    CParameterBlock rebuilt;
    for (size_t i = 0; i < pComp->GetCount(); ++i) {
        const CParameter* p = pComp->GetParameter(i);
        if (p->GetName() != pName)
            rebuilt.Add(p->Clone());
        else if (pValue)
            rebuilt.AddParameter(pName, *pValue);
    }
    pComp->CopyParameters(&rebuilt);
}

// Above 1, the largest value a channel may have.
const double kTooBright = 1.5;
// NaN is neither below 0 nor above 1, so it has to be refused on its own terms.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A Type value that the loader does not accept.
const int32_t kType3 = 3;
// A Type stored as text, refused even though it reads as a number.
const std::string kText = "1";

// For removals the template argument only fixes the null pointer's type; which parameter goes is
// given by its name.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedScheme,
    ::testing::Values(
        DamageCase{"NoType", [](CParameterBlock* p) { Replace<int32_t>(p, "Type", nullptr); }},
        DamageCase{"UnknownType", [](CParameterBlock* p) { Replace(p, "Type", &kType3); }},
        DamageCase{"TypeAsText", [](CParameterBlock* p) { Replace(p, "Type", &kText); }},
        DamageCase{"NoCode", [](CParameterBlock* p) { Replace<int32_t>(p, "Code", nullptr); }},
        DamageCase{"NoGreen", [](CParameterBlock* p) { Replace<double>(p, "G", nullptr); }},
        DamageCase{"RedAboveOne", [](CParameterBlock* p) { Replace(p, "R", &kTooBright); }},
        DamageCase{"AlphaNotANumber", [](CParameterBlock* p) { Replace(p, "A", &kNaN); }},
        DamageCase{"NoName", [](CParameterBlock* p) { Replace<std::string>(p, "Name", nullptr); }},
        DamageCase{"NoEdit", [](CParameterBlock* p) { Replace<bool>(p, "Edit", nullptr); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.pName); });

TEST(ColourScheme, FilesThatAreNoSchemeGiveTheirStatus)
{
    CTestTempDir dir;
    CComponentsColors table;
    CreateDefaultColours(&table);

    CParameterBlock other;
    other.SetName("Other");
    other.AddParameter("x", int32_t(1));
    const CFileName otherFile(dir.File("other")), wrongFile(dir.File("wrong"));
    ASSERT_EQ(other.SaveBinarySession("SomethingElse", &otherFile), 0);
    ASSERT_EQ(other.SaveBinarySession(kColourSchemeHeader, &wrongFile), 0);
    {
        // The unnamed stream makes a zero-length file and closes at once.
        std::ofstream(dir.File("empty"), std::ios::binary);
    }

    // A missing file fails in the system layer, a foreign header is refused before the block is
    // read, and a right header with the wrong block, or an empty file, count as unsupported
    // structure.
    const struct {
        const char* pFile;
        int nStatus;
    } cases[] = {
        {"missing", kStatusSystemError},
        {"other", kStatusUnknownBlockHeader},
        {"wrong", kStatusUnsupportedStructure},
        {"empty", kStatusUnsupportedStructure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pFile);
        EXPECT_EQ(LoadColourSchemeFile(CFileName(dir.File(c.pFile)), &table), c.nStatus);
        // 17 is the default palette's size, so each failed load left the table as it was.
        EXPECT_EQ(table.GetCount(), 17u);
    }
}

TEST(ColourScheme, SavingAgainReplacesTheFile)
{
    CTestTempDir dir;
    const CFileName file(dir.File("scheme.colours"));
    CComponentsColors table;
    Scheme(&table);
    ASSERT_EQ(SaveColourSchemeFile(table, file), 0);
    CComponentsColors smaller;
    smaller.Add(std::make_unique<CComponentColour>(ccTopAxis, "Only", 0.5, 0.5, 0.5, 1, true));
    // The second save has one colour; loading it back gives just that one, so nothing of the
    // larger file remains.
    ASSERT_EQ(SaveColourSchemeFile(smaller, file), 0);
    CComponentsColors loaded;
    ASSERT_EQ(LoadColourSchemeFile(file, &loaded), 0);
    ExpectSameTables(smaller, loaded);
    // Only the final file: the private name used while writing is gone.
    EXPECT_EQ(dir.Count(), 1u);

    // Written beside the file under a private name, but given the usual mode, or the mode
    // of the file it replaces.
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    struct stat st;
    ASSERT_EQ(::stat(file.GetFullPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~nMask);
    // A mode set by hand must carry over when the file is replaced.
    ASSERT_EQ(::chmod(file.GetFullPath().c_str(), 0640), 0);
    ASSERT_EQ(SaveColourSchemeFile(table, file), 0);
    ASSERT_EQ(::stat(file.GetFullPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(ColourScheme, SavingIntoAMissingFolderFailsAndLeavesNothing)
{
    CTestTempDir dir;
    CComponentsColors table;
    CreateDefaultColours(&table);
    // The three missing folders are not created, and a count of 0 shows that no temporary was left
    // either.
    EXPECT_EQ(SaveColourSchemeFile(table, CFileName(dir.File("no/such/folder/s.colours"))),
              kStatusSystemError);
    EXPECT_EQ(dir.Count(), 0u);
}

} // namespace
