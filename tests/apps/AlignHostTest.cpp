// What the command-line host adds around the plug-in: selections placed on a timeline,
// the lead-in trimmed to a quarter second, one sample format for both signals, padding
// so the result lines up with the Guide file, and the automatic choice of preset.
#include "CommandFixture.h"

#include "host/RegionFile.h"

#include <algorithm>
#include <cmath>

using namespace mirrin_test;

namespace {

// Builds on CCommandTest, which supplies WriteWave, Run, Out and the JSON readers. The helpers
// here make the test audio and measure the output files.
class AlignHost : public CCommandTest {
protected:
    // Speech-like audio after dLead seconds of silence.
    std::vector<int> Speech(double dLead, double dSeconds, unsigned nSeed, int nRate = 44100)
    {
        // The lead is truncated to whole samples: 0.2 s at 44100 Hz gives 8820 zeros before the
        // speech.
        std::vector<int> samples(static_cast<size_t>(dLead * nRate), 0);
        const std::vector<int> speech =
            MakeSpeechLike(static_cast<long>(dSeconds * nRate), nRate, nSeed);
        samples.insert(samples.end(), speech.begin(), speech.end());
        return samples;
    }

    // The first sample louder than a tenth of the loudest, in seconds.
    static double FirstLoud(const std::vector<int>& samples, int nRate)
    {
        // Two passes are needed: first the peak, then the first sample strictly above peak/10
        // (integer division). Audio that is all zero never exceeds 0, so the result is -1.0.
        int nPeak = 0;
        for (int v : samples)
            nPeak = std::max(nPeak, std::abs(v));
        for (size_t i = 0; i < samples.size(); ++i)
            if (std::abs(samples[i]) > nPeak / 10)
                return static_cast<double>(i) / nRate;
        return -1.0;
    }

    static int Peak(const std::vector<int>& samples)
    {
        int nPeak = 0;
        for (int v : samples)
            nPeak = std::max(nPeak, std::abs(v));
        return nPeak;
    }
};

} // namespace

TEST_F(AlignHost, AutomaticPresetTriesAllFiveAndEditsOnce)
{
    // Guide and Dub hold the same seed-11 material at different leads and lengths. No --preset is
    // given, so the host picks the preset itself.
    const std::string strGuide = WriteWave("guide.wav", 44100, {Speech(0.2, 2.0, 11)});
    const std::string strDub = WriteWave("dub.wav", 44100, {Speech(0.3, 2.2, 11)});
    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --json");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_NE(std::string::npos, r.strOut.find("\"preset_choice\": \"auto\""));
    EXPECT_EQ(1, JsonNumber(r.strOut, "edits"));
    const std::string strDistances = JsonObject(r.strOut, "preset_distances");
    const int nChosen = static_cast<int>(JsonNumber(r.strOut, "preset"));
    double dBest = 1e9;
    // Every preset from 1 to 5 must report a non-negative distance. The chosen preset must hold
    // the smallest one within 1e-3, and the top-level distance must match it within 0.01.
    for (int p = 1; p <= 5; ++p) {
        const double d = JsonDouble(strDistances, std::to_string(p));
        ASSERT_GE(d, 0.0) << strDistances;
        dBest = std::min(dBest, d);
    }
    EXPECT_NEAR(dBest, JsonDouble(strDistances, std::to_string(nChosen)), 1e-3) << strDistances;
    EXPECT_NEAR(dBest, JsonDouble(r.strOut, "distance"), 0.01);
    // The run must leave no temporary files behind.
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(AlignHost, SelectionsSitOnTheTimelineAndThePaddedResultLinesUpWithTheGuideFile)
{
    const int nRate = 44100;
    const std::vector<int> guide = Speech(0.0, 4.0, 21);
    const std::string strGuide = WriteWave("guide.wav", nRate, {guide});
    const std::string strDub = WriteWave("dub.wav", nRate, {Speech(0.0, 4.0, 21)});
    // Both selections are 1 to 3.5 s of identical files. --keep-lead-in stops the quarter-second
    // trim, so the regions start exactly at 1 s.
    const std::string strCommon = Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
                                  " --guide-range 1:3.5 --dub-range 1:3.5 --guide-at 10 --dub-at 20"
                                  " --keep-lead-in --preset 3 --json";

    RunResult r = Run(strCommon);
    ASSERT_EQ(0, r.nExit) << r.strErr;
    // The Guide selection starts 1 s into a file placed at 10 s on the timeline, so the result
    // starts at 11 s, which is 485100 samples.
    EXPECT_EQ(11LL * nRate, JsonNumber(r.strOut, "start"));
    EXPECT_NEAR(1.0, JsonDouble(JsonObject(r.strOut, "guide_region"), "start"), 1e-6);
    EXPECT_NEAR(3.5, JsonDouble(JsonObject(r.strOut, "guide_region"), "end"), 1e-6);
    EXPECT_NEAR(1.0, JsonDouble(JsonObject(r.strOut, "dub_region"), "start"), 1e-6);
    const long long nLength = JsonNumber(r.strOut, "aligned_length");
    EXPECT_EQ(JsonNumber(r.strOut, "start") + nLength, JsonNumber(r.strOut, "end"));
    // Padding equals the Guide region's start, 1 s or 44100 zero samples, so sample i of the
    // padded file lines up with sample i of the Guide file.
    EXPECT_EQ(static_cast<long long>(nRate), JsonNumber(r.strOut, "padding"));
    auto padded = ReadChannels(Out() + "/dub.aligned.wav");
    ASSERT_EQ(1u, padded.size());
    // The padded file holds the padding followed by the aligned audio, and nothing else.
    ASSERT_EQ(static_cast<size_t>(nRate + nLength), padded[0].size());
    EXPECT_TRUE(
        std::all_of(padded[0].begin(), padded[0].begin() + nRate, [](int v) { return v == 0; }));
    // An identical Dub comes back sample for sample where the Guide has it, give or take
    // the first frame's offset: compare a stretch in the middle.
    const size_t nFrom = static_cast<size_t>(2.0 * nRate), nTo = static_cast<size_t>(3.0 * nRate);
    // The comparison counts samples that differ by more than 16 and allows fewer than 2% of the
    // stretch (882 of 44100).
    long long nDifferent = 0;
    for (size_t i = nFrom; i < nTo; ++i)
        nDifferent += std::abs(padded[0][i] - guide[i]) > 16;
    EXPECT_LT(nDifferent, static_cast<long long>(nTo - nFrom) / 50);

    // With --no-pad, padding reports 0 and the file is exactly aligned_length long.
    r = Run(strCommon + " --no-pad");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ(0, JsonNumber(r.strOut, "padding"));
    EXPECT_EQ(static_cast<size_t>(JsonNumber(r.strOut, "aligned_length")),
              ReadChannels(Out() + "/dub.aligned.wav")[0].size());
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(AlignHost, LeadInIsTrimmedToAQuarterSecondAndTheResultLandsWhereItBelongs)
{
    const int nRate = 44100;
    // Speech starts 0.1 s into the speech material: at 1.1 s in the Guide, 0.4 s in the Dub.
    const std::string strGuide = WriteWave("guide.wav", nRate, {Speech(1.0, 2.5, 31)});
    // The speech material starts 0.1 s in, so first sound falls at 1.1 s in the Guide and 0.4 s in
    // the Dub. Trimming to a quarter second gives starts of about 0.85 s and 0.15 s.
    const std::string strDub = WriteWave("dub.wav", nRate, {Speech(0.3, 2.5, 31)});

    RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --json");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    const std::string strGuideRegion = JsonObject(r.strOut, "guide_region");
    EXPECT_NEAR(1.1, JsonDouble(strGuideRegion, "first_sound"), 0.04) << strGuideRegion;
    // The 0.011 s tolerance allows about one 10 ms frame of rounding between first_sound and
    // start.
    EXPECT_NEAR(JsonDouble(strGuideRegion, "first_sound") - 0.25,
                JsonDouble(strGuideRegion, "start"), 0.011);
    EXPECT_NEAR(0.15, JsonDouble(JsonObject(r.strOut, "dub_region"), "start"), 0.04);
    // Padded to the Guide file's start: the Dub's speech now starts where the Guide's does.
    const auto aligned = ReadChannels(Out() + "/dub.aligned.wav");
    ASSERT_EQ(1u, aligned.size());
    // Both positions come from FirstLoud, so the test passes only if the padding put the Dub's
    // speech within 20 ms of the Guide's.
    EXPECT_NEAR(FirstLoud(ReadChannels(strGuide)[0], nRate), FirstLoud(aligned[0], nRate), 0.02);

    // A Dub with less than a quarter second before its speech: the Guide keeps no more
    // background than the Dub has.
    const std::string strEager = WriteWave("eager.wav", nRate, {Speech(0.0, 2.5, 31)});
    r = Run(Q(strGuide) + " " + Q(strEager) + " --out " + Q(Out()) + " --json");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    const std::string strEagerRegion = JsonObject(r.strOut, "dub_region");
    // The eager Dub's speech starts about 0.1 s in, so its lead is shorter than 0.25 s. The
    // Guide's kept lead must then shrink to match it within 0.011 s.
    const double dDubLead =
        JsonDouble(strEagerRegion, "first_sound") - JsonDouble(strEagerRegion, "start");
    EXPECT_LT(dDubLead, 0.2) << strEagerRegion;
    const std::string strGuideAgain = JsonObject(r.strOut, "guide_region");
    EXPECT_NEAR(dDubLead,
                JsonDouble(strGuideAgain, "first_sound") - JsonDouble(strGuideAgain, "start"),
                0.011);

    // --keep-lead-in turns the trim off, and both regions start at 0.
    r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --json --keep-lead-in");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ(0.0, JsonDouble(JsonObject(r.strOut, "guide_region"), "start"));
    EXPECT_EQ(0.0, JsonDouble(JsonObject(r.strOut, "dub_region"), "start"));
}

TEST_F(AlignHost, SixteenBitTakesKeepTheirLevel)
{
    // A 16-bit Dub against a 24-bit Guide, and a 16-bit pair: the Aligned audio is 24-bit
    // and as loud as the Dub, not 48 dB quieter.
    const int nRate = 44100;
    std::vector<int> speech = Speech(0.2, 2.0, 41);
    std::vector<int> speech16(speech.size());
    // Dividing by 256 moves the 24-bit speech to the 16-bit scale; the division truncates toward
    // zero.
    std::transform(speech.begin(), speech.end(), speech16.begin(), [](int v) { return v / 256; });
    const std::string strGuide24 = WriteWave("guide24.wav", nRate, {speech});
    const std::string strGuide16 = WriteWave("guide16.wav", nRate, {speech16}, 2);
    const std::string strDub16 = WriteWave("dub16.wav", nRate, {speech16}, 2);
    for (const std::string& strGuide : {strGuide24, strGuide16}) {
        const RunResult r =
            Run(Q(strGuide) + " " + Q(strDub16) + " --out " + Q(Out()) + " --json --preset 3");
        ASSERT_EQ(0, r.nExit) << r.strErr;
        int nBits = 0;
        const auto aligned = ReadChannels(Out() + "/dub16.aligned.wav", &nBits);
        ASSERT_EQ(1u, aligned.size());
        EXPECT_EQ(24, nBits);
        // Both runs must write 24-bit output within 5% of the original 24-bit peak, so the 16-bit
        // Dub must be scaled back up by 256 on the way through.
        EXPECT_NEAR(Peak(speech), Peak(aligned[0]), Peak(speech) / 20) << strGuide;
    }
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(AlignHost, RegionFilesMoveToTheTwentyFourBitScale)
{
    const std::vector<int> samples16 = {0, 1, -1, 32767, -32768, 100};
    const std::string strSource = WriteWave("s16.wav", 48000, {samples16}, 2);
    mirrin_host::SourceInfo info;
    ASSERT_EQ(0, mirrin_host::ReadSourceInfo(strSource, &info));
    EXPECT_EQ(16, info.nRangeBits);
    const std::string strTarget = (m_root / "in" / "r24.wav").string();
    // With start 1, count 5 and 24 target bits, samples 1..5 are each multiplied by 256. For
    // example, 100 becomes 25600 and -32768 becomes -8388608.
    ASSERT_EQ(0, mirrin_host::WriteRegionFile(strSource, info, 1, 5, 1, 24, strTarget));
    int nBits = 0;
    const auto out = ReadChannels(strTarget, &nBits);
    EXPECT_EQ(24, nBits);
    EXPECT_EQ((std::vector<int>{256, -256, 32767 * 256, -32768 * 256, 25600}), out[0]);
    // Kept on its own scale when asked.
    ASSERT_EQ(0, mirrin_host::WriteRegionFile(strSource, info, 0, 6, 1, 0, strTarget));
    EXPECT_EQ(samples16, ReadChannels(strTarget, &nBits)[0]);
    EXPECT_EQ(16, nBits);
    // A missing source gives its status and leaves no target.
    std::remove(strTarget.c_str());
    EXPECT_NE(0, mirrin_host::WriteRegionFile((m_root / "in" / "none.wav").string(), info, 0, 6, 1,
                                              0, strTarget));
    EXPECT_FALSE(std::filesystem::exists(strTarget));
}

TEST_F(AlignHost, BadSelectionsAndRatesAreExplained)
{
    const std::string strGuide = WriteSpeech("guide.wav", 3.0, 1, 51);
    const std::string strDub = WriteSpeech("dub.wav", 3.0, 1, 51);
    const std::string strFiles =
        Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --keep-lead-in";
    // Argument errors that are found while parsing exit with 2. Selections that parse but are too
    // short (0.2 s, under the 0.25 s minimum) exit with 1.
    struct Case {
        std::string strArguments;
        int nExit;
        const char* pText;
    } cases[] = {
        {strFiles + " --guide-range 5:6", 2, "lies outside the file"},
        {strFiles + " --dub-range 1:9", 2, "lies outside the file"},
        {strFiles + " --dub-range 2:1", 2, "START < END"},
        {strFiles + " --guide-at -1", 2, "of 0 or more"},
        {strFiles + " --guide-range 1:1.2", 1,
         "The selected Guide signal must be longer than 0.25 seconds."},
        {strFiles + " --dub-range 0.5:0.7", 1,
         "The selected Dub signal must be longer than 0.25 seconds."},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.strArguments);
        EXPECT_EQ(c.nExit, r.nExit) << c.strArguments;
        EXPECT_NE(std::string::npos, r.strErr.find(c.pText)) << c.strArguments << "\n" << r.strErr;
    }

    // Editing is not offered at 8 kHz; the user hears why before anything runs.
    const std::string strSlow = WriteSpeech("slow.wav", 1.0, 1, 51, 8000);
    // The same file is used as both Guide and Dub, so only the 8 kHz rate can cause the refusal;
    // status 117 must appear in the message.
    RunResult r = Run(Q(strSlow) + " " + Q(strSlow) + " --out " + Q(Out()));
    EXPECT_EQ(1, r.nExit);
    EXPECT_NE(std::string::npos, r.strErr.find("not supported for editing")) << r.strErr;
    EXPECT_NE(std::string::npos, r.strErr.find("status 117")) << r.strErr;
    // Two rates cannot share one session.
    const std::string strOther = WriteSpeech("other.wav", 1.0, 1, 51, 48000);
    // Both files in this refused run leave no output folder and no temporary files.
    r = Run(Q(strGuide) + " " + Q(strOther) + " --out " + Q(Out()));
    EXPECT_EQ(1, r.nExit);
    EXPECT_NE(std::string::npos, r.strErr.find("same sample rate")) << r.strErr;
    EXPECT_FALSE(std::filesystem::exists(Out()));
    EXPECT_EQ(0u, TemporaryFileCount());
}
