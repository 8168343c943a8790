/*
 * Tests integer preferences that are read with clamping and saved as decimal text in a preference
 * file. SetUp points the store at a file in a fresh temporary folder, and TearDown resets it to an
 * empty path, so each test starts with nothing stored. Store writes raw text so that malformed,
 * out-of-range and missing values can be read back and checked against the defaults (preset 3,
 * zoom 7) and the bounds (zoom 0 to 100, preset 1 to 5).
 */
#include "process/Preferences.h"

#include "platform/PreferenceStore.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class PreferencesTest : public testing::Test {
protected:
    void SetUp() override { set_preference_file(m_folder.File("preferences.ini")); }
    void TearDown() override { set_preference_file(""); }
    void Store(const char* pKey, const char* pText)
    {
        ASSERT_EQ(WritePreferenceValue(pKey, pText), 0);
    }

    CTestTempDir m_folder;
};

TEST_F(PreferencesTest, NothingStoredGivesTheDefaults)
{
    EXPECT_EQ(AppPreference.GetSettingsPreset(), 3);
    EXPECT_EQ(AppPreference.GetGraphZoom(), 7);
}

TEST_F(PreferencesTest, StoredTextsReadBackClamped)
{
    const struct {
        const char* pKey;
        const char* pStored; // null: nothing stored
        int nExpected;
    } cases[] = {
        {"Zoom", "250", 100}, {"Zoom", "-4", 0},      {"Zoom", "42", 42},
        {"Zoom", " 9 ", 9},   {"Zoom", "abc", 7},     {"Zoom", "12abc", 7},
        {"Zoom", "", 7},      {"Zoom", "+15", 15},    {"Zoom", "99999999999999999999", 100},
        {"Preset", "0", 1},   {"Preset", "5", 5},     {"Preset", "6", 5},
        {"Preset", "-", 3},   {"Preset", nullptr, 3}, {"Preset", "-99999999999999999999", 1},
    };
    for (const auto& c : cases) {
        // Each case gets its own file, named by its index &c - cases, so a value stored by an
        // earlier case never leaks into a later one.
        set_preference_file(
            m_folder.File(std::string("case-") + std::to_string(&c - cases) + ".ini"));
        if (c.pStored)
            Store(c.pKey, c.pStored);
        const int nRead = std::string(c.pKey) == "Zoom" ? AppPreference.GetGraphZoom()
                                                        : AppPreference.GetSettingsPreset();
        EXPECT_EQ(nRead, c.nExpected) << c.pKey << "=" << (c.pStored ? c.pStored : "(none)");
    }
}

TEST_F(PreferencesTest, DefaultIsClampedLowerBoundFirst)
{
    CPreference preference;
    // A default outside the bounds is clamped as well: 50 becomes 10 and -5 becomes 0.
    EXPECT_EQ(preference.GetInt("Missing", 50, 0, 10), 10);
    EXPECT_EQ(preference.GetInt("Missing", -5, 0, 10), 0);
    // With the bounds crossed, the upper bound is applied last and wins.
    EXPECT_EQ(preference.GetInt("Missing", 5, 8, 2), 2);
}

TEST_F(PreferencesTest, SavedValuesAreDecimalTextsAndSurviveANewInstance)
{
    EXPECT_EQ(AppPreference.SaveSettingsPreset(5), 0);
    EXPECT_EQ(AppPreference.SaveGraphZoom(0), 0);
    EXPECT_EQ(AppPreference.SaveInt("Other", -17), 0);
    CPreference other;
    EXPECT_EQ(other.GetSettingsPreset(), 5);
    EXPECT_EQ(other.GetGraphZoom(), 0);
    std::string strText;
    ASSERT_TRUE(ReadPreferenceValue("Other", &strText));
    EXPECT_EQ(strText, "-17");
}

TEST_F(PreferencesTest, SaveToAnUnusableLocationReportsAndKeepsReading)
{
    // Because a plain file named blocker exists, no file can be created beneath it; the save fails
    // with 2035 and reads return the default.
    std::ofstream(m_folder.File("blocker")) << "x";
    set_preference_file(m_folder.File("blocker/preferences.ini"));
    EXPECT_EQ(AppPreference.SaveGraphZoom(12), 2035);
    EXPECT_EQ(AppPreference.GetGraphZoom(), 7);
}

} // namespace
