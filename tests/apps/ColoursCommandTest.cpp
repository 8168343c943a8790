// mirrin colours: saving the window's scheme and checking saved ones with the built tool.
#include "common/TempDir.h"
#include "foundation/FileIO.h"
#include "paramblock/ColourScheme.h"

#include "RunTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

struct ColoursRun {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

class ColoursCommand : public ::testing::Test {
protected:
    ColoursRun Run(const std::string& strArguments)
    {
        // stderr goes beside the temporary folder, so the folder holds only what the tool
        // left there.
        const std::string strErrFile = m_dir.Path() + ".stderr";
        const ToolRun run = RunToolCommand("colours " + strArguments + " 2>'" + strErrFile + "'");
        ColoursRun result;
        result.nExit = run.nExit;
        result.strOut = run.strOut;
        // Read the captured stderr, then delete its file, so nothing is left beside the folder for
        // the next run.
        result.strErr = Read(strErrFile);
        std::remove(strErrFile.c_str());
        return result;
    }
    // Reads a file whole in binary; a file that can't be opened gives an empty string.
    static std::string Read(const std::string& strPath)
    {
        std::ifstream in(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Q(const std::string& strPath) { return "'" + strPath + "'"; }

    CTestTempDir m_dir;
};

TEST_F(ColoursCommand, SavesTheDefaultSchemeThatTheLoaderAccepts)
{
    const std::string strPath = m_dir.File("scheme.colours");
    // --save writes the default scheme. 17 colours are expected, and afterwards the folder must
    // hold only that file.
    const ColoursRun save = Run("--save " + Q(strPath));
    EXPECT_EQ(save.nExit, 0) << save.strErr;
    EXPECT_EQ(save.strOut, strPath + ": saved 17 colours\n");
    EXPECT_EQ(m_dir.Count(), 1u); // nothing beside the scheme

    CComponentsColors loaded;
    // The saved file must load through the library loader as well as the tool's own check; 0 is
    // the success status.
    ASSERT_EQ(LoadColourSchemeFile(CFileName(strPath), &loaded), 0);
    const CComponentColour* pGuide = loaded.Find(ccGuideSelected);
    ASSERT_NE(pGuide, nullptr);
    // An exact comparison: the stored blue must come back as exactly 168/255, so no precision may
    // be lost between save and load.
    EXPECT_EQ(pGuide->GetBlue(), 168 / 255.0);

    const ColoursRun check = Run("--check " + Q(strPath));
    EXPECT_EQ(check.nExit, 0) << check.strErr;
    // rfind at 0 checks that the summary is the first line. The row below gives each of red, green
    // and blue as a value and as n/255.
    EXPECT_EQ(check.strOut.rfind(strPath + ": colour scheme with 17 colours\n", 0), 0u);
    EXPECT_NE(check.strOut.find("  0 500 colour  0.145098 (37/255)  0.372549 (95/255)  "
                                "0.658824 (168/255)  1  editable  \"Graph Area\"\n"),
              std::string::npos)
        << check.strOut;

    const ColoursRun json = Run("--check " + Q(strPath) + " --json");
    EXPECT_EQ(json.nExit, 0);
    // The first object in the JSON scheme has module 0 and id 308, and its red is printed with
    // full double precision.
    EXPECT_NE(json.strOut.find(R"("colours": 17, "scheme": [{"module": 0, "id": 308, )"
                               R"("kind": "colour", "red": 0.69803921568627447, )"),
              std::string::npos)
        << json.strOut;
}

TEST_F(ColoursCommand, KeepsAnExistingFileUnlessForced)
{
    const std::string strPath = m_dir.File("taken");
    // A file that already exists: without --force the tool must exit 1 and leave its contents
    // untouched.
    std::ofstream(strPath) << "keep me";
    const ColoursRun refused = Run("--save " + Q(strPath));
    EXPECT_EQ(refused.nExit, 1);
    EXPECT_NE(refused.strErr.find("exists; nothing written"), std::string::npos);
    EXPECT_EQ(Read(strPath), "keep me");

    const ColoursRun forced = Run("--save " + Q(strPath) + " --force");
    EXPECT_EQ(forced.nExit, 0) << forced.strErr;
    EXPECT_EQ(Run("--check " + Q(strPath)).nExit, 0);
    // Still exactly one file after replacing it, so the forced save leaves no temporary file
    // behind.
    EXPECT_EQ(m_dir.Count(), 1u);
}

TEST_F(ColoursCommand, CheckRefusesFilesThatAreNoScheme)
{
    CParameterBlock other;
    other.SetName("Other");
    other.AddParameter("x", int32_t(1));
    const CFileName session(m_dir.File("session")), wrongRoot(m_dir.File("wrong-root"));
    // These cases test the header and the root block separately. A session under another header
    // fails with the same status as plain text. The scheme header with a root that isn't a scheme
    // gives a different status.
    ASSERT_EQ(other.SaveBinarySession("Another program", &session), 0);
    ASSERT_EQ(other.SaveBinarySession(kColourSchemeHeader, &wrongRoot), 0);
    std::ofstream(m_dir.File("text")) << "not a scheme at all";

    const struct {
        const char* pName;
        const char* pStatus;
    } cases[] = {
        {"session", "status 7534"},
        {"wrong-root", "status 7516"},
        {"text", "status 7534"},
        {"missing", "status 2035"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        // A missing file reports its own status, distinct from those of the three unreadable
        // files.
        const ColoursRun run = Run("--check " + Q(m_dir.File(c.pName)));
        EXPECT_EQ(run.nExit, 1);
        EXPECT_NE(run.strErr.find(c.pStatus), std::string::npos) << run.strErr;
    }
}

TEST_F(ColoursCommand, UsageErrorsExitWithTwo)
{
    for (const char* pArguments :
         {"", "--save", "--check a --save b", "--save a --json", "--check a --force", "--paint"}) {
        SCOPED_TRACE(pArguments);
        const ColoursRun run = Run(pArguments);
        EXPECT_EQ(run.nExit, 2);
        EXPECT_NE(run.strErr.find("usage: mirrin colours"), std::string::npos) << run.strErr;
    }
    // Usage errors must create nothing in the folder; stderr is kept outside it so that this count
    // can be 0.
    EXPECT_EQ(m_dir.Count(), 0u);
}

} // namespace
