// Outputs all or nothing: temporary names beside the final ones, commit by rename, and a
// roll back that leaves nothing behind, including the folders made for them.
#include "host/OutputSet.h"

#include "common/TempDir.h"
#include "foundation/Status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace mirrin_host;

namespace {

void WriteText(const std::string& strPath, const char* pText)
{
    std::ofstream(strPath) << pText;
}

bool Exists(const std::string& strPath)
{
    struct stat info {};
    return ::stat(strPath.c_str(), &info) == 0;
}

TEST(OutputSet, CommitRenamesEveryOutputWithTheUsualPermissions)
{
    CTestTempDir dir;
    const std::string strFolder = dir.File("out/deeper");
    std::string strError;
    {
        COutputSet outputs;
        ASSERT_EQ(0, outputs.PrepareFolder(strFolder, &strError)) << strError;
        std::string strA, strB;
        ASSERT_TRUE(outputs.Add(strFolder + "/a.wav", &strA));
        ASSERT_TRUE(outputs.Add(strFolder + "/b.path", &strB));
        EXPECT_EQ(strFolder, strA.substr(0, strFolder.size()));
        WriteText(strA, "a");
        WriteText(strB, "b");
        ASSERT_TRUE(outputs.Commit(&strError)) << strError;
    }
    EXPECT_TRUE(Exists(strFolder + "/a.wav"));
    EXPECT_TRUE(Exists(strFolder + "/b.path"));
    struct stat info {};
    ASSERT_EQ(0, ::stat((strFolder + "/a.wav").c_str(), &info));
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    EXPECT_EQ(0666 & ~nMask, info.st_mode & 0777);
    // Nothing but the outputs: the folder made for them holds two files.
    EXPECT_EQ(1u, dir.Count());
}

TEST(OutputSet, WithoutCommitNothingStaysBehindNotEvenTheFoldersItMade)
{
    CTestTempDir dir;
    std::string strError;
    {
        COutputSet outputs;
        ASSERT_EQ(0, outputs.PrepareFolder(dir.File("made/here"), &strError));
        std::string strTemporary;
        ASSERT_TRUE(outputs.Add(dir.File("made/here/x.wav"), &strTemporary));
        WriteText(strTemporary, "partial");
    }
    EXPECT_EQ(0u, dir.Count());
}

TEST(OutputSet, AFolderThatWasThereStaysAndAnOldFileIsKeptOnFailure)
{
    CTestTempDir dir;
    WriteText(dir.File("x.wav"), "old");
    std::string strError;
    {
        COutputSet outputs;
        ASSERT_EQ(0, outputs.PrepareFolder(dir.Path(), &strError));
        std::string strTemporary;
        ASSERT_TRUE(outputs.Add(dir.File("x.wav"), &strTemporary));
        WriteText(strTemporary, "new");
        outputs.RollBack();
    }
    std::ifstream in(dir.File("x.wav"));
    std::string strText;
    in >> strText;
    EXPECT_EQ("old", strText);
    EXPECT_EQ(1u, dir.Count());
}

TEST(OutputSet, RefusesAFileWhereTheFolderShouldBe)
{
    CTestTempDir dir;
    WriteText(dir.File("plain"), "x");
    COutputSet outputs;
    std::string strError;
    EXPECT_EQ(kStatusNameIsFolder, outputs.PrepareFolder(dir.File("plain"), &strError));
    EXPECT_NE(std::string::npos, strError.find("is not a folder"));
    EXPECT_EQ(kStatusCannotMakeFolder, outputs.PrepareFolder(dir.File("plain/sub"), &strError));
    std::string strTemporary;
    EXPECT_FALSE(outputs.Add(dir.File("missing/x.wav"), &strTemporary));
}

} // namespace
