// No take is lost without a word: outputs never replace an existing file unless told to,
// never replace an input, a batch never lets one pair overwrite another's output, and a
// Dub with channels the editor does not write is refused rather than cut.
#include "CommandFixture.h"

#include <fstream>

using namespace mirrin_test;

namespace {

class SafeOutputs : public CCommandTest {
protected:
    // Clears the fixture's m_bOverwrite, so whether an output may be replaced rests on the -y
    // given in each test's own arguments.
    SafeOutputs() { m_bOverwrite = false; }

    // Replaces in/list.csv with strText on every call and returns its path, so the second list of
    // a test overwrites the first.
    std::string WriteList(const std::string& strText)
    {
        const std::string strPath = (m_root / "in" / "list.csv").string();
        std::ofstream(strPath) << strText;
        return strPath;
    }
};

} // namespace

TEST_F(SafeOutputs, AnExistingOutputIsKeptUnlessOverwriteIsGiven)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.2, 1, 11);
    const std::string strDub = WriteSpeech("take.wav", 1.3, 1, 11);
    const std::string strArgs = Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --quiet";
    ASSERT_EQ(0, Run(strArgs).nExit);
    const std::string strOutput = Out() + "/take.aligned.wav";
    // The bytes of the first output, to prove a refused run leaves them untouched.
    const std::string strFirst = ReadText(strOutput);

    // A different preset, so the second run is not a plain repeat of the first.
    const RunResult again = Run(strArgs + " --preset 1");
    EXPECT_EQ(1, again.nExit);
    EXPECT_NE(std::string::npos,
              again.strErr.find(strOutput + " already exists; --overwrite (-y) replaces it"))
        << again.strErr;
    EXPECT_EQ(strFirst, ReadText(strOutput));
    EXPECT_EQ(0u, TemporaryFileCount());

    // With -y the output is replaced in place, and the folder still holds that one file.
    EXPECT_EQ(0, Run(strArgs + " -y --preset 1").nExit);
    EXPECT_EQ(1u, OutCount());
}

TEST_F(SafeOutputs, AnOutputThatIsAnInputIsRefusedAndTheInputKept)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.2, 1, 12);
    const std::string strDub = WriteSpeech("take.wav", 1.3, 1, 12);
    const std::string strBefore = ReadText(strGuide);
    // --path-out names the Guide itself, so writing it would destroy an input.
    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --path-out " +
                            Q(strGuide) + " -y --quiet");
    EXPECT_EQ(1, r.nExit);
    EXPECT_NE(std::string::npos, r.strErr.find("is one of the input files")) << r.strErr;
    EXPECT_EQ(strBefore, ReadText(strGuide));

    // A device node is never replaced or removed.
    const RunResult same = Run(Q(strGuide) + " " + Q(strDub) + " --out " +
                               Q((m_root / "in").string()) + " --path-out /dev/null -y --quiet");
    // The run is refused with exit 1 before anything is written.
    EXPECT_EQ(1, same.nExit);
    EXPECT_NE(std::string::npos, same.strErr.find("/dev/null is not a plain file")) << same.strErr;
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

TEST_F(SafeOutputs, ChannelFilesOfAnEarlierRunAreNotMixedIn)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.2, 1, 13);
    const std::string strStereo = WriteSpeech("take.wav", 1.3, 2, 13);
    // With --mono-files a stereo take is written as one file per channel, .1 and .2.
    ASSERT_EQ(0,
              Run(Q(strGuide) + " " + Q(strStereo) + " --out " + Q(Out()) + " --mono-files --quiet")
                  .nExit);
    ASSERT_TRUE(std::filesystem::exists(Out() + "/take.aligned.2.wav"));

    // A mono take of the same name: its .1 would sit beside the stereo run's .2.
    std::filesystem::create_directories(m_root / "in" / "mono");
    // Another seed and another folder, but the same file name, so its output name clashes with the
    // stereo run's.
    const std::string strMono = WriteSpeech("mono/take.wav", 1.3, 1, 14);
    const RunResult refused =
        Run(Q(strGuide) + " " + Q(strMono) + " --out " + Q(Out()) + " --mono-files --quiet");
    // Without -y the stale .1 blocks the run.
    EXPECT_EQ(1, refused.nExit);
    EXPECT_NE(std::string::npos, refused.strErr.find("take.aligned.1.wav already exists"))
        << refused.strErr;

    const RunResult replaced =
        Run(Q(strGuide) + " " + Q(strMono) + " --out " + Q(Out()) + " --mono-files -y --quiet");
    EXPECT_EQ(0, replaced.nExit) << replaced.strErr;
    EXPECT_TRUE(std::filesystem::exists(Out() + "/take.aligned.1.wav"));
    // Replacing also removes the .2 left by the stereo run, so no channel file of the earlier take
    // remains beside the new one.
    EXPECT_FALSE(std::filesystem::exists(Out() + "/take.aligned.2.wav"));
}

TEST_F(SafeOutputs, ADubWithMoreChannelsThanTheEditorWritesIsRefused)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.2, 1, 15);
    // Four channels, more than the two the editor writes.
    const std::string strDub = WriteSpeech("quad.wav", 1.3, 4, 15);
    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --quiet");
    EXPECT_EQ(1, r.nExit);
    EXPECT_NE(std::string::npos, r.strErr.find("has 4 channels; the editor writes two"))
        << r.strErr;
    EXPECT_FALSE(std::filesystem::exists(Out())); // not even the folder made for it
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(SafeOutputs, BatchPairsThatWouldWriteOneOutputAreRefusedBeforeAnythingRuns)
{
    WriteSpeech("guide.wav", 1.2, 1, 16);
    std::filesystem::create_directories(m_root / "in" / "a");
    std::filesystem::create_directories(m_root / "in" / "b");
    WriteSpeech("a/dub.wav", 1.3, 1, 16);
    WriteSpeech("b/dub.wav", 1.3, 1, 17);
    // Every Run from here on uses the batch command.
    m_strCommand = "batch";
    // Both Dubs are named dub.wav in different folders, so both lines would produce
    // dub.aligned.wav; the clash is reported with exit 2 and no output folder is made.
    const RunResult r = Run(Q(WriteList("guide.wav,a/dub.wav\nguide.wav,b/dub.wav\n")) + " --out " +
                            Q(Out()) + " --quiet");
    EXPECT_EQ(2, r.nExit);
    EXPECT_NE(std::string::npos, r.strErr.find("lines 1 and 2 would all write dub.aligned.wav"))
        << r.strErr;
    EXPECT_FALSE(std::filesystem::exists(Out()));

    // Names in the third column make them unique.
    const RunResult named = Run(Q(WriteList("guide.wav,a/dub.wav,a\nguide.wav,b/dub.wav,b\n")) +
                                " --out " + Q(Out()) + " --quiet");
    // The third column replaces the Dub's name in the output name, giving a.aligned.wav and
    // b.aligned.wav.
    EXPECT_EQ(0, named.nExit) << named.strErr;
    EXPECT_TRUE(std::filesystem::exists(Out() + "/a.aligned.wav"));
    EXPECT_TRUE(std::filesystem::exists(Out() + "/b.aligned.wav"));
}
