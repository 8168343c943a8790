// mirrin align with the alternative aligner: choosing it, its waypoints and protected
// stretches, and its place among the candidates of the automatic choice.
#include "CommandFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>

using namespace mirrin_test;

namespace {

// Every file here is 44100 Hz, so one 10 ms frame is 441 samples and frame k of a region starts k
// * 441 samples after it.
class AlignOrvo : public CCommandTest {
protected:
    static constexpr int kRate = 44100;
    static constexpr int kFrame = kRate / 100;

    // Speech-like audio of the given length; the same seed gives the same samples.
    std::vector<int> Speech(double dSeconds, unsigned nSeed)
    {
        return MakeSpeechLike(static_cast<long>(dSeconds * kRate), kRate, nSeed);
    }

    // The path saved by --path-out: entry k belongs to Guide frame k of the aligned region.
    std::vector<int> ReadPath(const std::string& strPath)
    {
        // The path file is a 4-byte count followed by that many 4-byte entries, all in native byte
        // order. A count of 3 needs exactly 16 bytes.
        const std::string strBytes = ReadText(strPath);
        std::vector<int> entries;
        if (strBytes.size() < 4)
            return entries;
        int32_t nCount = 0;
        std::memcpy(&nCount, strBytes.data(), 4);
        // A file that is too short, has a negative count or has any size mismatch yields an empty
        // path, so later size asserts fail instead of reading stray bytes.
        if (nCount < 0 || strBytes.size() != 4u + 4u * static_cast<size_t>(nCount))
            return entries;
        entries.resize(static_cast<size_t>(nCount));
        std::memcpy(entries.data(), strBytes.data() + 4, 4u * static_cast<size_t>(nCount));
        return entries;
    }

    // Each Align run overwrites this one file, so a read always sees the most recent run's path.
    std::string PathFile() { return (m_root / "path.bin").string(); }

    RunResult Align(const std::string& strGuide, const std::string& strDub,
                    const std::string& strOptions)
    {
        // Every run asks for JSON on stdout, quiet output and the path file; callers add only the
        // options under test.
        return Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
                   " --json --quiet --path-out " + Q(PathFile()) + " " + strOptions);
    }
};

// The Dub frame (from 0) that path entry k names.
int DubFrame(int nEntry)
{
    // Entries store the Dub frame plus one, with a sign. Dropping the sign and subtracting one
    // maps both 5 and -5 to frame 4, and -1 to frame 0.
    return std::abs(nEntry) - 1;
}

// One refused option set and the text its stderr must contain.
struct Refusal {
    const char* pOptions;
    const char* pMessage;
};

} // namespace

TEST_F(AlignOrvo, RefusesBadOptionsAndConstraintsOutsideTheAudioBeforeAligning)
{
    // 2 s files: every constraint here is refused before anything is analysed.
    const std::string strGuide = WriteWave("guide.wav", kRate, {Speech(2.0, 5)});
    const std::string strDub = WriteWave("dub.wav", kRate, {Speech(2.0, 5)});
    // The cases cover malformed values, options that only the alternative aligner accepts, bad
    // waypoint order, two waypoints 4 ms apart in one 10 ms frame, and points outside the 2 s
    // files or outside the selected ranges. Values of 1e300 must be refused as outside the audio.
    const Refusal cases[] = {
        {"--aligner dtw", "--aligner takes 'itwp' or 'orvo'"},
        {"--aligner", "--aligner needs a value"},
        {"--waypoint 1.0", "--waypoint takes GUIDE_SECONDS:DUB_SECONDS"},
        {"--waypoint -1:0.5", "--waypoint takes"},
        {"--waypoint 1:x", "--waypoint takes"},
        {"--waypoint :1", "--waypoint takes"},
        {"--protect 1.5:1", "--protect takes START:END"},
        {"--protect 1:", "--protect takes"},
        {"--protect :1", "--protect takes"},
        {"--orvo-beam 0", "--orvo-beam takes a width above 0"},
        {"--orvo-beam -5", "--orvo-beam takes"},
        {"--orvo-beam wide", "--orvo-beam takes"},
        {"--orvo-beam inf", "--orvo-beam takes"},
        {"--aligner itwp --waypoint 0.5:0.5", "hold only for the alternative aligner"},
        {"--aligner itwp --protect 0.5:0.8", "hold only for the alternative aligner"},
        {"--aligner itwp --auto-waypoints", "hold only for the alternative aligner"},
        {"--aligner itwp --orvo-beam 20000", "hold only for the alternative aligner"},
        {"--auto-waypoints --waypoint 1:1", "cannot be combined with --waypoint"},
        {"--waypoint 1:1 --waypoint 1.5:0.9", "waypoints must increase on both axes"},
        {"--waypoint 1:1 --waypoint 1:1.5", "waypoints must increase on both axes"},
        {"--waypoint 1.5:1.5 --waypoint 0.5:1.6", "waypoints must increase on both axes"},
        {"--waypoint 1.000:1.000 --waypoint 1.004:1.004", "in the same 10 ms frame"},
        {"--waypoint 2.5:1", "lies outside the aligned audio"},
        {"--waypoint 1e300:1", "lies outside the aligned audio"},
        {"--waypoint 1:1e300", "lies outside the aligned audio"},
        {"--protect 1:1e300", "lies outside the Dub"},
        {"--protect 0.2:0.9 --dub-range 1:2", "lies outside the aligned Dub audio"},
        {"--waypoint 1:2.5", "lies outside the aligned audio"},
        {"--waypoint 0.5:0.5 --guide-range 1:2 --keep-lead-in",
         "lies outside the aligned audio: Guide 1.000-"},
        {"--waypoint 1.5:0.5 --dub-range 1:2 --keep-lead-in", "lies outside the aligned audio"},
        {"--protect 1.5:2.5", "lies outside the Dub (2.000 s long)"},
        {"--protect 0.2:0.5 --dub-range 1:2 --keep-lead-in",
         "lies outside the aligned Dub audio (1.000-2.000 s)"},
    };
    // Every refusal must exit with 2 and print nothing to stdout. It must also create no output
    // folder and leave no temporary files, which shows that checking happened before any analysis.
    for (const Refusal& c : cases) {
        const RunResult r =
            Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " " + c.pOptions);
        EXPECT_EQ(2, r.nExit) << c.pOptions;
        EXPECT_NE(std::string::npos, r.strErr.find(c.pMessage)) << c.pOptions << "\n" << r.strErr;
        EXPECT_TRUE(r.strOut.empty()) << c.pOptions;
        EXPECT_FALSE(std::filesystem::exists(Out())) << c.pOptions;
        EXPECT_EQ(0u, TemporaryFileCount()) << c.pOptions;
    }
}

TEST_F(AlignOrvo, AlternativeAlignerAloneFollowsAnIdenticalPairOnTheDiagonalAndEditsOnce)
{
    const std::vector<int> speech = Speech(3.0, 17);
    const std::string strGuide = WriteWave("guide.wav", kRate, {speech});
    const std::string strDub = WriteWave("dub.wav", kRate, {speech});
    // The identical pair, with the lead-in kept, makes both regions the whole file, so Guide frame
    // g should name Dub frame g.
    const RunResult r = Align(strGuide, strDub, "--aligner orvo --keep-lead-in");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_NE(std::string::npos, r.strOut.find("\"aligner\": \"orvo\"")) << r.strOut;
    // The default beam is reported as 30000. The candidate map stays empty because no automatic
    // choice ran.
    EXPECT_EQ(30000, JsonNumber(r.strOut, "orvo_beam"));
    EXPECT_EQ("{}", JsonObject(r.strOut, "preset_distances"));
    EXPECT_NE(std::string::npos, r.strOut.find("\"waypoints\": []"));
    EXPECT_NE(std::string::npos, r.strOut.find("\"protected\": []"));
    EXPECT_EQ(1, JsonNumber(r.strOut, "edits"));

    const std::vector<int> path = ReadPath(PathFile());
    // Three seconds are 132300 samples, so nFrames is 300; only whole frames are checked.
    const int nFrames = static_cast<int>(speech.size()) / kFrame;
    ASSERT_GE(static_cast<int>(path.size()), nFrames);
    for (int g = 0; g < nFrames; ++g)
        ASSERT_EQ(g, DubFrame(path[static_cast<size_t>(g)])) << "Guide frame " << g;
    // The last entry of the path must be -1.
    EXPECT_EQ(-1, path.back());

    // Played straight through, the Aligned audio is the Dub.
    const auto aligned = ReadChannels(Out() + "/dub.aligned.wav");
    ASSERT_EQ(1u, aligned.size());
    // The aligned length may differ from the Dub's by at most one frame, 441 samples.
    EXPECT_NEAR(static_cast<double>(speech.size()), static_cast<double>(aligned[0].size()), kFrame);
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(AlignOrvo, WaypointPinsThePathAndIsReportedInSecondsOfTheFiles)
{
    const std::vector<int> speech = Speech(4.0, 23);
    const std::string strGuide = WriteWave("guide.wav", kRate, {speech});
    const std::string strDub = WriteWave("dub.wav", kRate, {speech});

    // Without a waypoint the identical pair stays on the diagonal; the waypoint pulls Guide
    // 2.0 s to Dub 2.3 s. Ranges move the regions' starts: the frames count from them.
    for (const char* pRanges :
         {"--keep-lead-in", "--keep-lead-in --guide-range 0.5: --dub-range 0.4:"}) {
        const RunResult r =
            Align(strGuide, strDub, std::string("--aligner orvo --waypoint 2.0:2.3 ") + pRanges);
        ASSERT_EQ(0, r.nExit) << pRanges << "\n" << r.strErr;
        const double dGuideStart = JsonDouble(JsonObject(r.strOut, "guide_region"), "start");
        const double dDubStart = JsonDouble(JsonObject(r.strOut, "dub_region"), "start");
        // Waypoints are given in file seconds, but path frames count from the region starts.
        // Without ranges, Guide frame 200 must name Dub frame 230. With starts of 0.5 and 0.4 s,
        // lround((2.0-0.5)*100) gives 150 and lround((2.3-0.4)*100) gives 190.
        const int nGuide = static_cast<int>(std::lround((2.0 - dGuideStart) * 100));
        const int nDub = static_cast<int>(std::lround((2.3 - dDubStart) * 100));
        const std::vector<int> path = ReadPath(PathFile());
        ASSERT_GT(path.size(), static_cast<size_t>(nGuide)) << pRanges;
        EXPECT_EQ(nDub, DubFrame(path[static_cast<size_t>(nGuide)])) << pRanges;
        const size_t nAt = r.strOut.find("\"waypoints\": [{");
        ASSERT_NE(std::string::npos, nAt) << r.strOut;
        // The 14 characters of "waypoints": [ are skipped, and the length runs up to and including
        // the first closing brace, so strPoint is the whole first waypoint object.
        const std::string strPoint = r.strOut.substr(nAt + 14, r.strOut.find('}', nAt) - nAt - 13);
        EXPECT_NEAR(2.0, JsonDouble(strPoint, "guide"), 1e-6) << strPoint;
        EXPECT_NEAR(2.3, JsonDouble(strPoint, "dub"), 1e-6) << strPoint;
        EXPECT_EQ(1, JsonNumber(r.strOut, "edits"));
    }
}

TEST_F(AlignOrvo, ProtectedStretchIsPlayedAtNormalSpeed)
{
    // The Dub has 0.4 s of silence inserted at 1.5 s: left alone, the path skips it.
    const std::vector<int> speech = Speech(3.0, 29);
    // Dub frames 150 to 189 are the inserted silence. The protected span of frames 145 to 194 adds
    // five speech frames on each side, 50 frames in all.
    std::vector<int> dub(speech.begin(), speech.begin() + 150 * kFrame);
    dub.insert(dub.end(), 40 * kFrame, 0);
    dub.insert(dub.end(), speech.begin() + 150 * kFrame, speech.end());
    const std::string strGuide = WriteWave("guide.wav", kRate, {speech});
    const std::string strDub = WriteWave("dub.wav", kRate, {dub});

    const int nFirst = 145, nEnd = 195; // Dub frames 1.45 s to 1.95 s
    for (bool bProtect : {false, true}) {
        const std::string strProtect = bProtect ? " --protect 1.45:1.95" : "";
        const RunResult r = Align(strGuide, strDub, "--aligner orvo --keep-lead-in" + strProtect);
        ASSERT_EQ(0, r.nExit) << r.strErr;
        const std::vector<int> path = ReadPath(PathFile());
        std::map<int, int> visits;
        int nPrevious = -1;
        bool bConsecutive = true;
        // The final entry is left out of the scan. nPrevious is updated for every entry, so a
        // frame inside the span counts as consecutive only if the entry straight before it named
        // d-1.
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            const int d = DubFrame(path[k]);
            if (d >= nFirst && d < nEnd) {
                ++visits[d];
                if (d > nFirst && nPrevious != d - 1)
                    bConsecutive = false;
            }
            nPrevious = d;
        }
        // Played at normal speed means all 50 frames appear once each, in order. The exact JSON
        // text pins the reported stretch in seconds.
        if (bProtect) {
            EXPECT_TRUE(bConsecutive);
            EXPECT_EQ(static_cast<size_t>(nEnd - nFirst), visits.size());
            for (const auto& v : visits)
                EXPECT_EQ(1, v.second) << "Dub frame " << v.first;
            EXPECT_NE(std::string::npos,
                      r.strOut.find("\"protected\": [{\"start\": 1.45, \"end\": 1.95}]"))
                << r.strOut;
        } else {
            // The unprotected run must differ, or the case shows nothing.
            EXPECT_FALSE(bConsecutive && visits.size() == static_cast<size_t>(nEnd - nFirst));
        }
    }
}

TEST_F(AlignOrvo, AutomaticChoiceJudgesSixCandidatesAndEditsTheWinnersPath)
{
    struct Case {
        unsigned nSeed;
        double dDubStretch; // seconds of silence inserted into the Dub at 1 s
        bool bOrvoWins;     // the alternative aligner follows this take best
    };
    // Seed 41 uses an unchanged Dub. Seed 43 inserts 0.15 s of silence (6615 samples) at 1 s,
    // where the alternative aligner is expected to give the smallest distance.
    for (const Case& c : {Case{41, 0.0, false}, Case{43, 0.15, true}}) {
        const std::vector<int> speech = Speech(3.0, c.nSeed);
        std::vector<int> dub(speech.begin(), speech.begin() + 100 * kFrame);
        dub.insert(dub.end(), static_cast<size_t>(c.dDubStretch * kRate), 0);
        dub.insert(dub.end(), speech.begin() + 100 * kFrame, speech.end());
        const std::string strGuide = WriteWave("guide.wav", kRate, {speech});
        const std::string strDub = WriteWave("dub.wav", kRate, {dub});
        const RunResult r = Align(strGuide, strDub, "");
        ASSERT_EQ(0, r.nExit) << r.strErr;
        const std::string strDistances = JsonObject(r.strOut, "preset_distances");
        std::map<std::string, double> distances;
        // All six candidates must report a non-negative distance: the five presets and orvo.
        for (const char* pKey : {"1", "2", "3", "4", "5", "orvo"}) {
            distances[pKey] = JsonDouble(strDistances, pKey);
            ASSERT_GE(distances[pKey], 0.0) << pKey << " in " << strDistances;
        }
        const bool bOrvo = r.strOut.find("\"aligner\": \"orvo\"") != std::string::npos;
        // The winner is either the alternative aligner or the numbered preset from the report. Its
        // distance must be the smallest within 1e-3 and must match the reported distance within
        // 0.01.
        const std::string strWinner =
            bOrvo ? "orvo" : std::to_string(JsonNumber(r.strOut, "preset"));
        for (const auto& d : distances)
            EXPECT_LE(distances[strWinner], d.second + 1e-3)
                << strWinner << " over " << d.first << ": " << strDistances;
        EXPECT_NEAR(distances[strWinner], JsonDouble(r.strOut, "distance"), 0.01) << r.strOut;
        EXPECT_EQ(1, JsonNumber(r.strOut, "edits"));
        EXPECT_EQ(0u, TemporaryFileCount());
        if (c.bOrvoWins) {
            // The one edit followed the winner's path: the one the alternative aligner gives alone.
            ASSERT_TRUE(bOrvo) << strDistances;
            const std::vector<int> edited = ReadPath(PathFile());
            // This run overwrites the path file, which was read into edited first, so the
            // comparison is between the automatic run's path and the alone run's path.
            const RunResult alone = Align(strGuide, strDub, "--aligner orvo");
            ASSERT_EQ(0, alone.nExit) << alone.strErr;
            EXPECT_EQ(ReadPath(PathFile()), edited);
        }
    }
}

TEST_F(AlignOrvo, WaypointTheSearchCannotReachFailsWithItsAlertAndLeavesNothing)
{
    const std::vector<int> speech = Speech(2.0, 31);
    const std::string strGuide = WriteWave("guide.wav", kRate, {speech});
    const std::string strDub = WriteWave("dub.wav", kRate, {speech});
    // Guide 0.2 s cannot play Dub 1.9 s: no step of the search covers that much Dub.
    const RunResult r = Align(strGuide, strDub, "--aligner orvo --keep-lead-in --waypoint 0.2:1.9");
    EXPECT_EQ(1, r.nExit) << r.strErr;
    // The failure still writes JSON to stdout with its status, and stderr must point the user at
    // --orvo-beam.
    EXPECT_EQ(2815, JsonNumber(r.strOut, "status"));
    EXPECT_NE(std::string::npos, r.strErr.find("No path found through synch points."));
    EXPECT_NE(std::string::npos, r.strErr.find("--orvo-beam"));
    EXPECT_FALSE(std::filesystem::exists(Out()));
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(AlignOrvo, ChoiceOfAlignerDecidesWhichCandidatesRun)
{
    const std::string strGuide = WriteWave("guide.wav", kRate, {Speech(2.0, 37)});
    const std::string strDub = WriteWave("dub.wav", kRate, {Speech(2.0, 37)});
    struct Case {
        const char* pOptions;
        const char* pAligner;
        const char* pBeam;  // the beam as the report shows it
        size_t nCandidates; // entries in preset_distances
    };
    // Each case fixes the aligner, the beam text and the number of candidates. A preset with
    // --protect still runs the alternative aligner at the default beam. A stretch that starts
    // before the selected Dub range is accepted and cut to the part inside it.
    const Case cases[] = {
        {"--preset 2", "itwp", "null", 0},
        {"--aligner itwp", "itwp", "null", 5},
        {"--aligner orvo --orvo-beam 12345", "orvo", "12345", 0},
        {"--preset 4 --protect 0.5:0.7", "orvo", "30000", 0},
        // Only the part of a stretch inside the aligned Dub audio counts.
        {"--aligner orvo --protect 0:1 --dub-range 0.5: --keep-lead-in", "orvo", "30000", 0},
    };
    for (const Case& c : cases) {
        const RunResult r = Align(strGuide, strDub, c.pOptions);
        ASSERT_EQ(0, r.nExit) << c.pOptions << "\n" << r.strErr;
        EXPECT_NE(std::string::npos,
                  r.strOut.find(std::string("\"aligner\": \"") + c.pAligner + "\""))
            << c.pOptions;
        // The trailing comma makes the match exact, so a beam of 12345 cannot match a longer
        // number that starts with the same digits.
        EXPECT_NE(std::string::npos, r.strOut.find(std::string("\"orvo_beam\": ") + c.pBeam + ","))
            << c.pOptions;
        const std::string strDistances = JsonObject(r.strOut, "preset_distances");
        // Each entry of preset_distances holds one colon, so the colon count is the number of
        // candidates.
        EXPECT_EQ(c.nCandidates,
                  static_cast<size_t>(std::count(strDistances.begin(), strDistances.end(), ':')))
            << c.pOptions << ": " << strDistances;
        EXPECT_EQ(std::string::npos, strDistances.find("orvo")) << c.pOptions;
        EXPECT_EQ(1, JsonNumber(r.strOut, "edits")) << c.pOptions;
    }
}

TEST_F(AlignOrvo, AutomaticWaypointsOfAnIdenticalPairLieOnTheDiagonal)
{
    const std::vector<int> speech = Speech(4.0, 47);
    const std::string strGuide = WriteWave("guide.wav", kRate, {speech});
    const std::string strDub = WriteWave("dub.wav", kRate, {speech});
    const RunResult r = Align(strGuide, strDub, "--auto-waypoints");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_NE(std::string::npos, r.strOut.find("\"aligner\": \"orvo\""));
    EXPECT_EQ("{}", JsonObject(r.strOut, "preset_distances"));
    // Each reported waypoint {"guide": G, "dub": D} has G == D.
    size_t nAt = r.strOut.find("\"waypoints\": [");
    ASSERT_NE(std::string::npos, nAt);
    const size_t nEnd = r.strOut.find(']', nAt);
    int nCount = 0;
    while ((nAt = r.strOut.find('{', nAt)) != std::string::npos && nAt < nEnd) {
        const std::string strPoint = r.strOut.substr(nAt, r.strOut.find('}', nAt) - nAt + 1);
        EXPECT_NEAR(JsonDouble(strPoint, "guide"), JsonDouble(strPoint, "dub"), 1e-6) << strPoint;
        ++nCount;
        ++nAt;
    }
    EXPECT_GT(nCount, 0) << r.strOut;
    // An identical pair must align with zero distance and be edited once.
    EXPECT_NEAR(0.0, JsonDouble(r.strOut, "distance"), 1e-6);
    EXPECT_EQ(1, JsonNumber(r.strOut, "edits"));
}
