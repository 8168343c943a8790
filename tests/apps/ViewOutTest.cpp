// align --view-out: the window's picture of the result, beside audio that is the same as
// without it.
#include "CommandFixture.h"

using namespace mirrin_test;

namespace {
class ViewOut : public CCommandTest {};
} // namespace

TEST_F(ViewOut, DrawsThePictureAndLeavesTheAudioAsItIs)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 41);
    const std::string strDub = WriteSpeech("take.wav", 1.6, 1, 41);
    const std::string strPicture = Out() + "/view.png";
    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --view-out " +
                            Q(strPicture) + " --json --quiet");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    const std::string strPng = ReadText(strPicture);
    ASSERT_GT(strPng.size(), 8u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n"), strPng.substr(0, 8));
    EXPECT_NE(std::string::npos, r.strOut.find("\"view_file\": \"" + strPicture + "\""));
    const std::string strWith = ReadText(Out() + "/take.aligned.wav");

    ASSERT_EQ(0, Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --quiet").nExit);
    EXPECT_EQ(strWith, ReadText(Out() + "/take.aligned.wav"));

    // A picture that cannot be written fails the run and leaves no audio either.
    std::filesystem::remove_all(Out());
    const RunResult bad = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
                              " --view-out " + Q(Out() + "/missing/view.png") + " --quiet");
    EXPECT_EQ(1, bad.nExit);
    EXPECT_FALSE(std::filesystem::exists(Out() + "/take.aligned.wav"));
    EXPECT_EQ(0u, TemporaryFileCount());
}
