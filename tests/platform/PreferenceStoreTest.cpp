/*
 * Checks the preference store against a file inside a temporary folder made for each test. Reading
 * a key from a missing or unparsable file fails without touching the output. Writing creates
 * missing folders, keeps other keys, sections and comments, and replaces content it cannot parse;
 * on failure it returns 2035 and leaves the earlier file as it was. The fixture points the store
 * at its file before each test and clears that setting afterwards.
 */
#include "platform/PreferenceStore.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PreferenceStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The file sits several folders deep inside the temporary folder, so the first write must
        // create every missing folder.
        set_preference_file(m_folder.File("config/com.mirrin.project/preferences.ini"));
    }
    // An empty path returns the store to its default location, which the last test in this file
    // relies on.
    void TearDown() override { set_preference_file(""); }

    std::string ReadFile() const
    {
        std::ifstream in(GetPreferenceFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void WriteFile(const std::string& strText) const
    {
        // Creates the parent folders so that a test can seed content before the store has written
        // anything.
        std::filesystem::create_directories(
            std::filesystem::path(GetPreferenceFile()).parent_path());
        std::ofstream(GetPreferenceFile()) << strText;
    }

    CTestTempDir m_folder;
};

TEST_F(PreferenceStoreTest, MissingFileHasNoValues)
{
    std::string strValue = "untouched";
    EXPECT_FALSE(ReadPreferenceValue("Zoom", &strValue));
    EXPECT_EQ(strValue, "untouched");
}

TEST_F(PreferenceStoreTest, WriteCreatesFoldersAndReadsBack)
{
    ASSERT_EQ(WritePreferenceValue("Zoom", "12"), 0);
    std::string strValue;
    ASSERT_TRUE(ReadPreferenceValue("Zoom", &strValue));
    EXPECT_EQ(strValue, "12");
    EXPECT_FALSE(ReadPreferenceValue("Preset", &strValue));
}

TEST_F(PreferenceStoreTest, WriteKeepsOtherKeysAndComments)
{
    // Zoom exists only under [Elsewhere], so the write must add Zoom to the section the store
    // reads and leave Zoom=99 there unchanged.
    WriteFile("# kept\n[Preferences]\nPreset=4\nOther=x\n[Elsewhere]\nZoom=99\n");
    ASSERT_EQ(WritePreferenceValue("Zoom", "3"), 0);
    std::string strValue;
    ASSERT_TRUE(ReadPreferenceValue("Preset", &strValue));
    EXPECT_EQ(strValue, "4");
    ASSERT_TRUE(ReadPreferenceValue("Zoom", &strValue));
    EXPECT_EQ(strValue, "3");
    const std::string strFile = ReadFile();
    EXPECT_NE(strFile.find("# kept"), std::string::npos);
    EXPECT_NE(strFile.find("Other=x"), std::string::npos);
    EXPECT_NE(strFile.find("[Elsewhere]\nZoom=99"), std::string::npos);
}

TEST_F(PreferenceStoreTest, UnparsableFileReadsAsEmptyAndIsReplacedOnWrite)
{
    WriteFile("\x01\x02 not a key file\n[unterminated\n");
    std::string strValue;
    EXPECT_FALSE(ReadPreferenceValue("Zoom", &strValue));
    ASSERT_EQ(WritePreferenceValue("Zoom", "5"), 0);
    ASSERT_TRUE(ReadPreferenceValue("Zoom", &strValue));
    EXPECT_EQ(strValue, "5");
}

TEST_F(PreferenceStoreTest, UnwritableLocationFailsAndLeavesTheOldFile)
{
    // Folder permissions do not bind the superuser, so as root the write below would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    ASSERT_EQ(WritePreferenceValue("Zoom", "8"), 0);
    const std::filesystem::path folder = std::filesystem::path(GetPreferenceFile()).parent_path();
    // Read and execute only: the existing file stays readable, but the folder refuses changes, so
    // the write must fail.
    chmod(folder.c_str(), 0500);
    EXPECT_EQ(WritePreferenceValue("Zoom", "9"), 2035);
    // Restores owner write access before the value is read back and the temporary folder goes
    // away.
    chmod(folder.c_str(), 0700);
    std::string strValue;
    ASSERT_TRUE(ReadPreferenceValue("Zoom", &strValue));
    EXPECT_EQ(strValue, "8");
}

TEST_F(PreferenceStoreTest, FolderThatIsAFileFails)
{
    set_preference_file(m_folder.File("plain/preferences.ini"));
    // A plain file sits where the store must create the parent folder.
    std::ofstream(m_folder.File("plain")) << "a file, not a folder";
    EXPECT_EQ(WritePreferenceValue("Zoom", "1"), 2035);
}

TEST_F(PreferenceStoreTest, FileThatIsAFolderFails)
{
    // A folder occupies the preference file's own path. The write must fail and leave that folder
    // in place.
    std::filesystem::create_directories(GetPreferenceFile());
    EXPECT_EQ(WritePreferenceValue("Zoom", "1"), 2035);
    EXPECT_TRUE(std::filesystem::is_directory(GetPreferenceFile()));
}

TEST(PreferenceStoreLocation, DefaultIsUnderTheIdentifierInTheUserConfigFolder)
{
    set_preference_file("");
    const std::string strFile = GetPreferenceFile();
    EXPECT_NE(strFile.find(std::string(kPreferenceDomain) + "/preferences.ini"), std::string::npos)
        << strFile;
}

} // namespace
