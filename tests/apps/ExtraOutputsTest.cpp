// What align writes beside the Aligned audio: the window's picture, the time map and a file
// to compare by ear; the audio is the same with or without them.
#include "CommandFixture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

using namespace mirrin_test;

namespace {
class ExtraOutputs : public CCommandTest {};
} // namespace

TEST_F(ExtraOutputs, DrawsThePictureAndLeavesTheAudioAsItIs)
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

TEST_F(ExtraOutputs, TimeMapAndComparisonFileShowTheResultWithoutAWorkstation)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 42);
    const std::string strDub = WriteSpeech("take.wav", 1.7, 1, 43);
    const std::string strMap = Out() + "/take.csv", strCompare = Out() + "/take.compare.wav";
    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
                            " --guide-range 0.2: --map-out " + Q(strMap) + " --compare-out " +
                            Q(strCompare) + " --quiet");
    ASSERT_EQ(0, r.nExit) << r.strErr;

    // One line per 10 ms of the line, in seconds of the files: the Guide's from its range.
    std::istringstream map(ReadText(strMap));
    std::string strLine;
    std::getline(map, strLine);
    EXPECT_EQ("guide_seconds,dub_seconds", strLine);
    double dLastGuide = -1.0, dLastDub = -1.0;
    int nLines = 0;
    while (std::getline(map, strLine)) {
        double dGuide = 0.0, dDub = 0.0;
        ASSERT_EQ(2, std::sscanf(strLine.c_str(), "%lf,%lf", &dGuide, &dDub)) << strLine;
        if (nLines == 0)
            EXPECT_GE(dGuide, 0.2);
        else
            EXPECT_NEAR(0.01, dGuide - dLastGuide, 1e-6) << strLine;
        EXPECT_GE(dDub, dLastDub) << strLine; // a path never goes back
        EXPECT_LE(dDub, 1.7);
        dLastGuide = dGuide;
        dLastDub = dDub;
        ++nLines;
    }
    EXPECT_GT(nLines, 100);

    // Left the Guide as it is, right the Aligned audio where it lines up with it.
    const std::vector<std::vector<int>> compare = ReadChannels(strCompare);
    const std::vector<std::vector<int>> guide = ReadChannels(strGuide);
    const std::vector<std::vector<int>> aligned = ReadChannels(Out() + "/take.aligned.wav");
    ASSERT_EQ(2u, compare.size());
    ASSERT_GE(compare[0].size(), guide[0].size());
    EXPECT_TRUE(std::equal(guide[0].begin(), guide[0].end(), compare[0].begin()));
    ASSERT_GE(compare[1].size(), aligned[0].size());
    EXPECT_TRUE(std::equal(aligned[0].begin(), aligned[0].end(), compare[1].begin()));
}
