// mirrin align: the built tool run on WAVE files generated here, with TMPDIR pointing at
// a private folder so that anything the plug-in leaves behind would be seen.
#include "CommandFixture.h"

using namespace mirrin_test;

namespace {
// AlignCommand adds nothing to CCommandTest; it exists only so that TEST_F gives these tests their
// own suite name.
class AlignCommand : public CCommandTest {};
} // namespace

// The guide is 1.5 s and the dub 1.7 s, and both are made with the same last argument, 31. The
// report must then show one edit that covers the whole aligned output.
TEST_F(AlignCommand, MonoDubGivesOneAlignedFileAndLeavesNoTemporaryFile)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 31);
    const std::string strDub = WriteSpeech("take.wav", 1.7, 1, 31);
    // --json makes the report machine-readable for JsonNumber, and the chosen --preset must be
    // echoed back as "preset".
    const RunResult r =
        Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --json --preset 3");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_EQ(0, JsonNumber(r.strOut, "status"));
    EXPECT_EQ(3, JsonNumber(r.strOut, "preset"));
    EXPECT_EQ(1, JsonNumber(r.strOut, "edits"));
    EXPECT_EQ(0, JsonNumber(r.strOut, "start"));
    const long long nLength = JsonNumber(r.strOut, "aligned_length");
    // The single edit runs from sample 0 to aligned_length. The samples read back from the file
    // below must number exactly this length.
    EXPECT_EQ(nLength, JsonNumber(r.strOut, "end"));
    const std::string strAligned = Out() + "/take.aligned.wav";
    // The output name is the dub's stem plus .aligned.wav, and it must be the only entry of
    // aligned_files. The searched text includes the tool's JSON spacing, so any change to that
    // formatting fails this check.
    EXPECT_NE(std::string::npos, r.strOut.find("\"aligned_files\": [\"" + strAligned + "\"]"));
    int nBits = 0;
    const auto channels = ReadChannels(strAligned, &nBits);
    ASSERT_EQ(1u, channels.size());
    EXPECT_EQ(24, nBits);
    EXPECT_EQ(static_cast<size_t>(nLength), channels[0].size());
    // Exactly one file may be in the output folder, so nothing besides the aligned WAVE is written
    // there.
    EXPECT_EQ(1u, OutCount());
    EXPECT_EQ(0u, TemporaryFileCount());
}

// The same dub is aligned twice into one folder: first as a single two-channel file, then with
// --mono-files. Each mono file must hold exactly the matching channel of the first result.
TEST_F(AlignCommand, StereoDubIsOneFileOrTwoMonoFilesWithTheSameSamples)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 41);
    const std::string strDub = WriteSpeech("dub.wav", 1.5, 2, 41);
    RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --quiet");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    // --quiet must leave stdout empty when the run succeeds.
    EXPECT_TRUE(r.strOut.empty());
    const auto together = ReadChannels(Out() + "/dub.aligned.wav");
    ASSERT_EQ(2u, together.size());

    // --output-name replaces the dub's stem, so the files are take.aligned.1.wav and
    // take.aligned.2.wav. They are numbered from 1, while the loop index c counts from 0.
    r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) +
            " --mono-files --output-name take");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    // Without --json the plain text report is checked, and it must name the start sample.
    EXPECT_NE(std::string::npos, r.strOut.find("starts at sample 0"));
    for (int c = 0; c < 2; ++c) {
        const auto mono = ReadChannels(Out() + "/take.aligned." + std::to_string(c + 1) + ".wav");
        ASSERT_EQ(1u, mono.size());
        EXPECT_EQ(together[c], mono[0]) << "channel " << c;
    }
    // The count is three: dub.aligned.wav from the first run plus the two mono files. This shows
    // that the second run removes nothing the first one wrote.
    EXPECT_EQ(3u, OutCount());
    EXPECT_EQ(0u, TemporaryFileCount());
}

// The path file must be a 32-bit entry count followed by exactly that many 32-bit values. Its size
// must therefore be 4 + 4 × count bytes. The last value must be -1 and the first must be positive.
// Values are read in host byte order through memcpy.
TEST_F(AlignCommand, PathOutHoldsTheWarpingPathInItsFileForm)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 51);
    const std::string strDub = WriteSpeech("dub.wav", 1.0, 1, 51);
    const std::string strPath = (m_root / "path.bin").string();
    const RunResult r = Run(Q(strGuide) + " " + Q(strDub) + " --out " + Q(Out()) + " --path-out " +
                            Q(strPath) + " --preset 2");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    const std::string strBytes = ReadText(strPath);
    // At least 8 bytes means the count and one entry exist before the reads below touch them.
    ASSERT_GE(strBytes.size(), 8u);
    int32_t nEntries = 0;
    std::memcpy(&nEntries, strBytes.data(), 4);
    ASSERT_EQ(4u + 4u * static_cast<size_t>(nEntries), strBytes.size());
    int32_t nLast = 0;
    std::memcpy(&nLast, strBytes.data() + strBytes.size() - 4, 4);
    EXPECT_EQ(-1, nLast);
    int32_t nFirst = 0;
    std::memcpy(&nFirst, strBytes.data() + 4, 4);
    EXPECT_GT(nFirst, 0);
}

// There are three failing dubs: one too short, one that does not exist, and one that is not a WAVE
// file. Each must exit 1, give its reason on both stdout and stderr, report a nonzero status, and
// leave the folder as it was.
TEST_F(AlignCommand, FailuresShowTheAlertAndLeaveNothingBehind)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.0, 1, 61);
    const std::string strShort = WriteSpeech("short.wav", 0.1, 1, 61);
    const std::string strNotWave = (m_root / "in" / "text.wav").string();
    {
        // The temporary stream is destroyed at the end of the statement, so the file is complete
        // before the tool runs. Its .wav name means it can only be rejected by its content.
        std::ofstream(strNotWave) << "not audio";
    }
    std::filesystem::create_directory(m_root / "out");
    {
        // A file already sits where the short dub's result would go. Every failing case must leave
        // its content unchanged and the folder count at one.
        std::ofstream(Out() + "/short.aligned.wav") << "an older result";
    }

    struct Case {
        std::string strDub;
        const char* pText;
    };
    const Case cases[] = {
        {strShort, "The selected Dub signal must be longer than 0.25 seconds."},
        {(m_root / "in" / "missing.wav").string(), "missing.wav does not exist"},
        {strNotWave, "is not a WAVE file"},
    };
    for (const Case& c : cases) {
        // --path-out also points into Out(), so the count staying at 1 shows that no path file is
        // left behind either.
        const RunResult r = Run(Q(strGuide) + " " + Q(c.strDub) + " --out " + Q(Out()) +
                                " --path-out " + Q(Out() + "/path.bin") + " --json");
        EXPECT_EQ(1, r.nExit) << c.pText;
        EXPECT_NE(std::string::npos, r.strErr.find(c.pText)) << r.strErr;
        EXPECT_NE(std::string::npos, r.strErr.find("Mirrin failed to complete the last operation"))
            << r.strErr;
        EXPECT_NE(std::string::npos, r.strOut.find(c.pText)) << r.strOut;
        EXPECT_NE(0, JsonNumber(r.strOut, "status"));
        EXPECT_EQ(1u, OutCount()) << c.pText;
        EXPECT_EQ("an older result", ReadText(Out() + "/short.aligned.wav"));
        EXPECT_EQ(0u, TemporaryFileCount()) << c.pText;
    }

    // Folders made for the run (missing parents too) go again when the run fails.
    const std::string strNew = (m_root / "fresh" / "deeper").string();
    // --out names two folders that do not exist yet. After the failure, even the outer one, fresh,
    // must be gone.
    RunResult r = Run(Q(strGuide) + " " + Q(strShort) + " --out " + Q(strNew));
    EXPECT_EQ(1, r.nExit);
    EXPECT_FALSE(std::filesystem::exists(m_root / "fresh"));
    // ... and stay when it succeeds.
    r = Run(Q(strGuide) + " " + Q(strGuide) + " --out " + Q(strNew) + " --quiet");
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_TRUE(std::filesystem::exists(strNew + "/guide.aligned.wav"));
}

// Each case must exit 2 and print its text on stderr. The cases cover missing files or options, an
// empty --out, presets 0, 6 and "three", an unknown option, a third file, and a '/' in
// --output-name.
TEST_F(AlignCommand, UsageErrorsExitWithTwo)
{
    const std::string strGuide = WriteSpeech("guide.wav", 0.5, 1, 71);
    const std::string strFiles = Q(strGuide) + " " + Q(strGuide);
    struct Case {
        std::string strArguments;
        const char* pText;
    };
    const Case cases[] = {
        {"", "needs a GUIDE and a DUB"},
        {strFiles, "needs --out"},
        {strFiles + " --out", "--out needs a value"},
        {strFiles + " --out x --preset 0", "--preset takes a number from 1 to 5"},
        {strFiles + " --out x --preset 6", "--preset takes a number from 1 to 5"},
        {strFiles + " --out x --preset three", "--preset takes a number from 1 to 5"},
        {strFiles + " --out x --loud", "unknown option --loud"},
        {strFiles + " " + Q(strGuide) + " --out x", "takes one GUIDE and one DUB"},
        {strFiles + " --out x --output-name a/b", "--output-name takes a file name"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(c.strArguments);
        EXPECT_EQ(2, r.nExit) << c.strArguments;
        EXPECT_NE(std::string::npos, r.strErr.find(c.pText)) << c.strArguments << "\n" << r.strErr;
    }
    // The "x" passed as --out must not be created, neither under m_root nor in the test's working
    // directory.
    EXPECT_FALSE(std::filesystem::exists(m_root / "x"));
    EXPECT_FALSE(std::filesystem::exists("x"));
}

TEST_F(AlignCommand, HelpShowsAnExample)
{
    // --help exits 0 and must print an example that starts with "mirrin align ".
    const RunResult r = Run("--help");
    EXPECT_EQ(0, r.nExit);
    EXPECT_NE(std::string::npos, r.strOut.find("example:"));
    EXPECT_NE(std::string::npos, r.strOut.find("mirrin align "));
}
