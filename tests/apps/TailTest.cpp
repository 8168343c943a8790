// The command line hands back the line: the Aligned audio ends with the Guide's region plus
// the Dub's own decay, and Dub sound left out after it is reported with its times.
#include "CommandFixture.h"

using namespace mirrin_test;

namespace {

class Tail : public CCommandTest {};

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const std::vector<int>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

} // namespace

TEST_F(Tail, ASecondReadingIsLeftOutAndReportedUnlessKept)
{
    const int nRate = 44100;
    const std::vector<int> line = MakeSpeechLike(static_cast<long>(1.5 * nRate), nRate, 31);
    const std::string strGuide = WriteWave("guide.wav", nRate, {line});
    // The take: the line, a second of silence, then a second reading of two seconds.
    const std::string strDub = WriteWave(
        "take.wav", nRate,
        {Concat({line, std::vector<int>(nRate, 0), MakeSpeechLike(2 * nRate, nRate, 32)})});

    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
                            " --keep-lead-in --json --quiet");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    const long long nLength = JsonNumber(r.strOut, "aligned_length");
    EXPECT_GE(nLength, static_cast<long long>(1.45 * nRate));
    EXPECT_LE(nLength, static_cast<long long>(2.0 * nRate)); // the line and at most 0.5 s
    // Shown even with --quiet, with the Dub seconds where the left-out sound starts: in the
    // second reading, which starts at 2.5 s (speech-like sound begins a little into it).
    const size_t nAt = r.strErr.find("s of sound after the aligned line, from ");
    ASSERT_NE(std::string::npos, nAt) << r.strErr;
    const double dFrom = std::atof(r.strErr.c_str() + nAt + 40);
    EXPECT_GE(dFrom, 2.45);
    EXPECT_LE(dFrom, 3.0);
    EXPECT_NE(std::string::npos, r.strErr.find("s: not included; --keep-tail keeps it"));
    const std::vector<std::vector<int>> cut = ReadChannels(Out() + "/take.aligned.wav");
    ASSERT_EQ(1u, cut.size());
    EXPECT_EQ(nLength, static_cast<long long>(cut[0].size()));
    EXPECT_EQ(0, cut[0].back()); // faded out where it is cut

    const RunResult kept = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
                               " --keep-lead-in --keep-tail --json --quiet");
    ASSERT_EQ(0, kept.nExit) << kept.strErr;
    EXPECT_GT(JsonNumber(kept.strOut, "aligned_length"), static_cast<long long>(4.0 * nRate));
    EXPECT_EQ(std::string::npos, kept.strErr.find("not included"));
}

TEST_F(Tail, ATakeThatEndsWithTheLineLosesNothing)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 33);
    const std::string strDub = WriteSpeech("take.wav", 1.6, 2, 33);
    const RunResult r =
        Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --json --quiet");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ(std::string::npos, r.strErr.find("not included")) << r.strErr;
    EXPECT_NE(std::string::npos, r.strOut.find("\"tail_warning\": \"\""));
}
