// Outputs all or nothing: temporary names beside the final ones, commit by rename, a roll
// back that leaves nothing behind, and no output that replaces what it must not.
#include "host/OutputSet.h"

#include "common/TempDir.h"
#include "foundation/Status.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace mirrin_host;

namespace {

// The unnamed stream closes, and so flushes, at the end of the statement, before anything reads or
// renames the file.
void WriteText(const std::string& strPath, const char* pText)
{
    std::ofstream(strPath) << pText;
}

// Reads only the first whitespace-delimited word, which is enough for the one-word contents
// written here.
std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath);
    std::string strText;
    in >> strText;
    return strText;
}

// True for anything at the path, folders and devices included, since stat succeeds whatever the
// kind of entry.
bool Exists(const std::string& strPath)
{
    struct stat info {};
    return ::stat(strPath.c_str(), &info) == 0;
}

TEST(OutputSet, CommitRenamesEveryOutputWithTheUsualPermissions)
{
    CTestTempDir dir;
    // Two levels that do not exist yet, so PrepareFolder must create both.
    const std::string strFolder = dir.File("out/deeper");
    std::string strError;
    {
        // Scoped to this block so the set is destroyed before the checks below, which see only
        // what it leaves behind.
        COutputSet outputs;
        ASSERT_EQ(0, outputs.PrepareFolder(strFolder, &strError)) << strError;
        std::string strA, strB;
        ASSERT_EQ(0, outputs.Add(strFolder + "/a.wav", &strA, &strError));
        ASSERT_EQ(0, outputs.Add(strFolder + "/b.path", &strB, &strError));
        // The temporary name starts with the target folder, so committing is a rename within that
        // folder.
        EXPECT_EQ(strFolder, strA.substr(0, strFolder.size()));
        WriteText(strA, "a");
        WriteText(strB, "b");
        ASSERT_TRUE(outputs.Commit(&strError)) << strError;
    }
    EXPECT_EQ("a", ReadText(strFolder + "/a.wav"));
    EXPECT_EQ("b", ReadText(strFolder + "/b.path"));
    struct stat info {};
    ASSERT_EQ(0, ::stat((strFolder + "/a.wav").c_str(), &info));
    // umask can only be read by setting it, so it is cleared and restored at once; with a mask of
    // 022 the file should be 0644.
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    EXPECT_EQ(0666 & ~nMask, info.st_mode & 0777);
    EXPECT_EQ(1u, dir.Count()); // the folder made for them, nothing else
}

TEST(OutputSet, WithoutCommitNothingStaysBehindNotEvenTheFoldersItMade)
{
    CTestTempDir dir;
    std::string strError;
    {
        COutputSet outputs;
        ASSERT_EQ(0, outputs.PrepareFolder(dir.File("made/here"), &strError));
        std::string strTemporary;
        ASSERT_EQ(0, outputs.Add(dir.File("made/here/x.wav"), &strTemporary, &strError));
        WriteText(strTemporary, "partial");
    }
    // The destructor removed the partial temporary and both folders that PrepareFolder made.
    EXPECT_EQ(0u, dir.Count());
}

TEST(OutputSet, AnExistingFileIsKeptUnlessReplacingIsAllowed)
{
    CTestTempDir dir;
    WriteText(dir.File("x.wav"), "old");
    std::string strError, strTemporary;
    {
        COutputSet outputs;
        // Without SetOverwrite an existing target is refused at Add, and the message names the
        // option that allows it.
        EXPECT_EQ(kStatusOutputExists, outputs.Add(dir.File("x.wav"), &strTemporary, &strError));
        EXPECT_NE(std::string::npos, strError.find("x.wav already exists; --overwrite (-y)"))
            << strError;
    }
    {
        COutputSet outputs;
        outputs.SetOverwrite(true);
        ASSERT_EQ(0, outputs.Add(dir.File("x.wav"), &strTemporary, &strError));
        WriteText(strTemporary, "new");
        // A failed run keeps the old file.
    }
    EXPECT_EQ("old", ReadText(dir.File("x.wav")));
    {
        COutputSet outputs;
        outputs.SetOverwrite(true);
        ASSERT_EQ(0, outputs.Add(dir.File("x.wav"), &strTemporary, &strError));
        WriteText(strTemporary, "new");
        ASSERT_TRUE(outputs.Commit(&strError));
    }
    EXPECT_EQ("new", ReadText(dir.File("x.wav")));
    // Neither the rolled-back temporary nor the committed one is left as an extra entry.
    EXPECT_EQ(1u, dir.Count());
}

TEST(OutputSet, ANameTakenByAnotherRunMeanwhileIsNotReplaced)
{
    CTestTempDir dir;
    std::string strError, strTemporary;
    {
        COutputSet outputs;
        ASSERT_EQ(0, outputs.Add(dir.File("x.wav"), &strTemporary, &strError));
        WriteText(strTemporary, "mine");
        // Add found the name free, so Commit has to check again and refuse once the name has been
        // taken.
        WriteText(dir.File("x.wav"), "theirs"); // another run committed first
        EXPECT_FALSE(outputs.Commit(&strError));
        EXPECT_NE(std::string::npos, strError.find("x.wav already exists")) << strError;
    }
    // The other run's file stays, and the count shows the set's own temporary is gone too.
    EXPECT_EQ("theirs", ReadText(dir.File("x.wav")));
    EXPECT_EQ(1u, dir.Count());
}

TEST(OutputSet, NeverReplacesAnInputAFolderOrADevice)
{
    CTestTempDir dir;
    WriteText(dir.File("guide.wav"), "guide");
    ::mkdir(dir.File("folder").c_str(), 0777);
    COutputSet outputs;
    outputs.SetOverwrite(true);
    outputs.ProtectInput(dir.File("guide.wav"));
    std::string strError, strTemporary;
    // The same file by another spelling is still the input.
    EXPECT_EQ(kStatusOutputIsInput,
              outputs.Add(dir.Path() + "/./guide.wav", &strTemporary, &strError));
    EXPECT_NE(std::string::npos, strError.find("is one of the input files")) << strError;
    // Overwrite is on, yet a folder or a device is still refused as a target.
    EXPECT_EQ(kStatusOutputNotAFile, outputs.Add(dir.File("folder"), &strTemporary, &strError));
    EXPECT_EQ(kStatusOutputNotAFile, outputs.Add("/dev/null", &strTemporary, &strError));
    EXPECT_NE(std::string::npos, strError.find("/dev/null is not a plain file")) << strError;
    EXPECT_EQ("guide", ReadText(dir.File("guide.wav")));
    EXPECT_TRUE(Exists("/dev/null"));
}

TEST(OutputSet, FilesOfAnEarlierRunAreRemovedOnCommitOnlyWhenReplacingIsAllowed)
{
    CTestTempDir dir;
    WriteText(dir.File("take.aligned.2.wav"), "old");
    std::string strError, strTemporary;
    {
        COutputSet outputs;
        EXPECT_EQ(kStatusOutputExists, outputs.AddStale(dir.File("take.aligned.2.wav"), &strError));
        EXPECT_NE(std::string::npos, strError.find("left from an earlier run")) << strError;
        // A stale name with no file behind it is accepted and needs no overwrite.
        EXPECT_EQ(0, outputs.AddStale(dir.File("take.aligned.3.wav"), &strError)); // none there
    }
    {
        COutputSet outputs;
        outputs.SetOverwrite(true);
        // With overwrite allowed the stale file is only marked here; it is deleted at commit.
        ASSERT_EQ(0, outputs.AddStale(dir.File("take.aligned.2.wav"), &strError));
        ASSERT_EQ(0, outputs.Add(dir.File("take.aligned.1.wav"), &strTemporary, &strError));
        WriteText(strTemporary, "new");
        EXPECT_TRUE(Exists(dir.File("take.aligned.2.wav"))); // not before the commit
        ASSERT_TRUE(outputs.Commit(&strError));
    }
    EXPECT_FALSE(Exists(dir.File("take.aligned.2.wav")));
    EXPECT_EQ("new", ReadText(dir.File("take.aligned.1.wav")));
}

TEST(OutputSet, RefusesAFileWhereTheFolderShouldBe)
{
    CTestTempDir dir;
    WriteText(dir.File("plain"), "x");
    COutputSet outputs;
    std::string strError;
    EXPECT_EQ(kStatusNameIsFolder, outputs.PrepareFolder(dir.File("plain"), &strError));
    EXPECT_NE(std::string::npos, strError.find("is not a folder"));
    // A folder below a plain file cannot be made, which gives a different status from the previous
    // call.
    EXPECT_EQ(kStatusCannotMakeFolder, outputs.PrepareFolder(dir.File("plain/sub"), &strError));
    std::string strTemporary;
    // Add does not create the missing folder, so its temporary file cannot be made there.
    EXPECT_EQ(kStatusSystemError, outputs.Add(dir.File("missing/x.wav"), &strTemporary, &strError));
}

} // namespace
