// mirrin analyse: runs the built tool on WAVE files written here byte by byte (independently of
// the WAVE writer) and compares its output with the frame analyser run in this process on the
// samples the file holds.
#include "analysis/FrameAnalyser.h"

#include "RunTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// nExit starts at -1, so a RunResult that is never filled in cannot pass a check for 0, 1 or 2.
struct RunResult {
    int nExit = -1;
    std::string strOut; // stdout, or stdout and stderr together
};

RunResult RunTool(const std::string& strArguments, bool bWithStderr)
{
    // The appended shell redirection either merges stderr into strOut or throws stderr away. Only
    // the first lets failure tests search the status text.
    const ToolRun run = RunToolCommand(strArguments + (bWithStderr ? " 2>&1" : " 2>/dev/null"));
    RunResult result;
    result.nExit = run.nExit;
    result.strOut = run.strOut;
    return result;
}

typedef std::vector<unsigned char> Bytes;

// Put writes the low nBytes bytes of nValue, least significant first, as RIFF needs. For example,
// Put(p, 0x1234, 2) appends 0x34 then 0x12. A negative int cast to uint32_t keeps its
// two's-complement bytes, so -1 written with 3 bytes gives FF FF FF.
void Put(Bytes* pOut, uint32_t nValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        pOut->push_back(static_cast<unsigned char>((nValue >> (8 * i)) & 0xFF));
}

void PutTag(Bytes* pOut, const char* pTag)
{
    // Exactly four characters are copied and no terminator, so each tag must be a four-character
    // string.
    pOut->insert(pOut->end(), pTag, pTag + 4);
}

// kFloat24Scale stores 32-bit floats that hold the integer sample values themselves. The two
// extensible kinds use format tag 0xFFFE with a sub-format GUID.
enum Kind {
    kUnsigned8,
    kInt16,
    kInt24,
    kInt32,
    kFloat,
    kFloat24Scale,
    kExtensible24,
    kExtensibleFloat
};

// A complete RIFF WAVE file of the given kind holding interleaved samples on the scale the
// reader delivers (8-bit: -128..127, 24-bit scale for the float kinds).
Bytes MakeWave(Kind kind, int nRate, int nChannels, const std::vector<int>& samples)
{
    // The sample slot is 1 byte for kUnsigned8, 2 for kInt16, 3 for the two 24-bit integer kinds,
    // and 4 for kInt32 and every float kind.
    int nBytes = kind == kUnsigned8                        ? 1
                 : kind == kInt16                          ? 2
                 : kind == kInt24 || kind == kExtensible24 ? 3
                                                           : 4;
    // Tracing kFloat24Scale: nBytes is 4, nBits is 24 and nTag is 1. The file declares 24-bit PCM
    // while each sample fills a 4-byte float slot.
    int nBits = kind == kFloat24Scale ? 24 : 8 * nBytes;
    const bool bExtensible = kind == kExtensible24 || kind == kExtensibleFloat;
    const bool bFloat = kind == kFloat || kind == kExtensibleFloat;
    int nTag = kind == kFloat ? 3 : bExtensible ? 0xFFFE : 1;
    Bytes fmt;
    Put(&fmt, nTag, 2);
    Put(&fmt, nChannels, 2);
    Put(&fmt, nRate, 4);
    // The byte rate and block align follow from the rate, channels and slot size. For example,
    // 48000 Hz mono kInt16 gives 96000 and 2.
    Put(&fmt, nRate * nChannels * nBytes, 4);
    Put(&fmt, nChannels * nBytes, 2);
    Put(&fmt, nBits, 2);
    if (bExtensible) {
        // 22 is the size of the extension that follows: 2 bytes of valid bits, 4 of channel mask
        // and 16 of GUID.
        Put(&fmt, 22, 2);
        Put(&fmt, nBits, 2); // valid bits
        Put(&fmt, 0x4, 4);   // channel mask
        // The sub-format GUID: PCM (1) or IEEE float (3).
        const unsigned char guid[16] = {static_cast<unsigned char>(bFloat ? 3 : 1),
                                        0,
                                        0,
                                        0,
                                        0,
                                        0,
                                        0x10,
                                        0,
                                        0x80,
                                        0,
                                        0,
                                        0xAA,
                                        0,
                                        0x38,
                                        0x9B,
                                        0x71};
        fmt.insert(fmt.end(), guid, guid + 16);
    }
    Bytes data;
    for (int x : samples) {
        if (kind == kUnsigned8) {
            // 8-bit WAVE data is unsigned, so adding 128 maps -128..127 to 0..255.
            Put(&data, static_cast<uint32_t>(x + 128), 1);
        } else if (bFloat || kind == kFloat24Scale) {
            // True float kinds divide by 8388608 (2^23), so 4194304 becomes 0.5f. kFloat24Scale
            // keeps 4194304 as 4194304.0f.
            float f = bFloat ? static_cast<float>(x) / 8388608.0f : static_cast<float>(x);
            uint32_t n;
            // memcpy takes the float's bits as an integer, and Put then writes them least
            // significant byte first.
            std::memcpy(&n, &f, 4);
            Put(&data, n, 4);
        } else {
            Put(&data, static_cast<uint32_t>(x), nBytes);
        }
    }
    Bytes out;
    PutTag(&out, "RIFF");
    // The RIFF size counts from the form tag on: 4 bytes for "WAVE", plus an 8-byte header and a
    // body for each of the two chunks.
    Put(&out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()), 4);
    PutTag(&out, "WAVE");
    PutTag(&out, "fmt ");
    Put(&out, static_cast<uint32_t>(fmt.size()), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutTag(&out, "data");
    Put(&out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<int> Tone(int nRate, double dHz, double dAmplitude, int nCount, unsigned nSeed)
{
    // A fixed seed gives the same samples on every call. The tool and the expectation both use
    // this one vector.
    std::mt19937 rng(nSeed);
    std::uniform_real_distribution<double> noise(-0.05, 0.05);
    std::vector<int> out(nCount);
    for (int n = 0; n < nCount; ++n)
        out[n] = static_cast<int>(dAmplitude *
                                  (0.9 * std::sin(2 * M_PI * dHz * n / nRate) + noise(rng)));
    return out;
}

// The filter file the tool should write for these mono samples.
Bytes ExpectedFilterFile(int nRate, const std::vector<int>& samples)
{
    // The analyser is run in this process frame by frame, and a short last frame is kept. Each
    // frame's four levels are stored as one byte each. A 16-byte header of four little-endian
    // 32-bit values comes first: the frame count, 4, 144 and 144.
    CFrameAnalyser analyser;
    EXPECT_EQ(0, analyser.Start(nRate));
    const int nFrame = analyser.GetFrameLength();
    Bytes levels;
    int nFrames = 0;
    // nFrames also counts the partial frame. With the 480-sample frames the tests below expect at
    // 48000 Hz, 720 samples give 2 frames and no samples give 0, which leaves only the header.
    for (size_t nPos = 0; nPos < samples.size(); nPos += nFrame, ++nFrames) {
        int n = static_cast<int>(std::min<size_t>(nFrame, samples.size() - nPos));
        int frame[4];
        // AnalyseFrame fills all four entries of frame for each call.
        EXPECT_EQ(0, analyser.AnalyseFrame(&samples[nPos], n, frame));
        for (int b = 0; b < 4; ++b)
            levels.push_back(static_cast<unsigned char>(frame[b]));
    }
    Bytes out;
    for (int v : {nFrames, 4, 144, 144})
        Put(&out, static_cast<uint32_t>(v), 4);
    out.insert(out.end(), levels.begin(), levels.end());
    return out;
}

class AnalyseCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty TMPDIR is treated like an unset one, falling back to /tmp.
        const char* pTmp = std::getenv("TMPDIR");
        std::string strTemplate =
            std::string(pTmp && *pTmp ? pTmp : "/tmp") + "/analyse_test_XXXXXX";
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated
        // buffer rather than the string's own data.
        std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
        buffer.push_back('\0');
        ASSERT_NE(nullptr, mkdtemp(buffer.data()));
        m_Dir = buffer.data();
    }
    void TearDown() override
    {
        std::error_code ec;
        // The error_code overload keeps TearDown from throwing if the folder cannot be removed.
        fs::remove_all(m_Dir, ec);
    }

    std::string Path(const char* pName) const { return (m_Dir / pName).string(); }

    std::string Write(const char* pName, const Bytes& bytes) const
    {
        std::string strPath = Path(pName);
        std::ofstream out(strPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return strPath;
    }

    static Bytes Read(const std::string& strPath)
    {
        std::ifstream in(strPath, std::ios::binary);
        // A file that cannot be opened reads as an empty Bytes.
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    // The single quotes keep spaces in the temporary path intact when the shell splits the command
    // line.
    static std::string Quote(const std::string& str) { return "'" + str + "'"; }

    fs::path m_Dir;
};

struct FormatCase {
    const char* pName;
    Kind kind;
    double dAmplitude;
};

class AnalyseFormatTest : public AnalyseCommandTest,
                          public ::testing::WithParamInterface<FormatCase> {};

TEST_P(AnalyseFormatTest, WritesTheFramesOfTheSamplesTheFileHolds)
{
    const FormatCase& c = GetParam();
    const int nRate = 48000;
    // 480 × 25 + 100 = 12100 samples give 25 full frames and a 100-sample last frame. That makes
    // 26 frames in all.
    std::vector<int> samples = Tone(nRate, 3000.0, c.dAmplitude, 480 * 25 + 100, 4);
    std::string strWave = Write("in.wav", MakeWave(c.kind, nRate, 1, samples));
    std::string strFilt = Path("out.filt");
    RunResult result = RunTool("analyse " + Quote(strWave) + " -o " + Quote(strFilt), true);
    ASSERT_EQ(0, result.nExit) << result.strOut;
    Bytes written = Read(strFilt);
    // The whole file must match the in-process analysis byte for byte, header included.
    EXPECT_EQ(ExpectedFilterFile(nRate, samples), written);
    // 26 frames (25 and a bit), and the 3 kHz tone is loudest in band 3.
    ASSERT_EQ(16u + 26u * 4u, written.size());
    // The offset 16 + 25 × 4 skips the 16-byte header and 25 frames of 4 bytes, landing on the
    // partial last frame.
    const unsigned char* pLast = &written[16 + 25 * 4];
    for (int b = 0; b < 3; ++b)
        EXPECT_GT(pLast[3], pLast[b] + 10) << "band " << b;
}

// Each case uses an amplitude near the top of its format's range. The lambda turns pName into the
// test name, so names must be unique and made only of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, AnalyseFormatTest,
    ::testing::Values(FormatCase{"Unsigned8", kUnsigned8, 127.0},
                      FormatCase{"Int16", kInt16, 32767.0}, FormatCase{"Int24", kInt24, 8388607.0},
                      FormatCase{"Int32", kInt32, 33554432.0},
                      FormatCase{"Float", kFloat, 8388607.0},
                      FormatCase{"Float24Scale", kFloat24Scale, 8388607.0},
                      FormatCase{"Extensible24", kExtensible24, 8388607.0},
                      FormatCase{"ExtensibleFloat", kExtensibleFloat, 8388607.0}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.pName); });

TEST_F(AnalyseCommandTest, FloatAnd24BitFilesOfTheSameSamplesGiveTheSameFrames)
{
    // An amplitude of 4000000 fits in 24 bits. The same integers, stored as kInt24 and as
    // 2^23-scaled floats, must give identical CSV output.
    std::vector<int> samples = Tone(44100, 700.0, 4000000.0, 441 * 10, 8);
    std::string strInt = Write("a.wav", MakeWave(kInt24, 44100, 1, samples));
    std::string strFloat = Write("b.wav", MakeWave(kFloat, 44100, 1, samples));
    RunResult a = RunTool("analyse " + Quote(strInt) + " --csv", false);
    RunResult b = RunTool("analyse " + Quote(strFloat) + " --csv", false);
    ASSERT_EQ(0, a.nExit);
    ASSERT_EQ(0, b.nExit);
    EXPECT_EQ(a.strOut, b.strOut);
}

TEST_F(AnalyseCommandTest, OneAndAHalfFramesGiveTwoFrames)
{
    std::vector<int> samples = Tone(48000, 350.0, 20000.0, 720, 1);
    std::string strWave = Write("in.wav", MakeWave(kInt16, 48000, 1, samples));
    std::string strFilt = Path("out.filt");
    ASSERT_EQ(0, RunTool("analyse " + Quote(strWave) + " -o " + Quote(strFilt), false).nExit);
    Bytes written = Read(strFilt);
    EXPECT_EQ(ExpectedFilterFile(48000, samples), written);
    ASSERT_GE(written.size(), 16u);
    // written[0] is the low byte of the little-endian frame count, and 720 samples give 2 frames.
    EXPECT_EQ(2, written[0]);
}

TEST_F(AnalyseCommandTest, StereoFileAnalysesChannelZero)
{
    std::vector<int> left = Tone(48000, 3000.0, 20000.0, 4800, 2);
    // The right channel gets a different frequency and seed, so analysing the wrong channel would
    // not match the left-only expectation.
    std::vector<int> right = Tone(48000, 350.0, 20000.0, 4800, 3);
    std::vector<int> interleaved;
    for (size_t i = 0; i < left.size(); ++i)
        interleaved.insert(interleaved.end(), {left[i], right[i]});
    std::string strWave = Write("in.wav", MakeWave(kInt16, 48000, 2, interleaved));
    std::string strFilt = Path("out.filt");
    ASSERT_EQ(0, RunTool("analyse " + Quote(strWave) + " -o " + Quote(strFilt), false).nExit);
    EXPECT_EQ(ExpectedFilterFile(48000, left), Read(strFilt));
}

TEST_F(AnalyseCommandTest, CsvPrintsTimeAndLevelsPerFrame)
{
    std::vector<int> samples(441 * 105, 0);
    std::string strWave = Write("in.wav", MakeWave(kInt16, 44100, 1, samples));
    RunResult result = RunTool("analyse " + Quote(strWave) + " --csv", false);
    ASSERT_EQ(0, result.nExit);
    std::vector<std::string> lines;
    size_t nStart = 0, nEnd;
    while ((nEnd = result.strOut.find('\n', nStart)) != std::string::npos) {
        lines.push_back(result.strOut.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    // The output must end with a newline, with nothing after the last line.
    EXPECT_EQ(nStart, result.strOut.size());
    ASSERT_EQ(105u, lines.size());
    EXPECT_EQ("0.00,1,1,1,1", lines[0]);
    EXPECT_EQ("0.99,1,1,1,1", lines[99]);
    EXPECT_EQ("1.04,1,1,1,1", lines[104]);
}

TEST_F(AnalyseCommandTest, EmptyDataGivesAHeaderOnly)
{
    std::string strWave = Write("in.wav", MakeWave(kInt16, 48000, 1, {}));
    std::string strFilt = Path("out.filt");
    ASSERT_EQ(0, RunTool("analyse " + Quote(strWave) + " -o " + Quote(strFilt), false).nExit);
    EXPECT_EQ(ExpectedFilterFile(48000, {}), Read(strFilt));
}

TEST_F(AnalyseCommandTest, DataChunkLongerThanTheFileIsReadAsFarAsItGoes)
{
    std::vector<int> samples = Tone(48000, 1400.0, 20000.0, 960, 5);
    Bytes bytes = MakeWave(kInt16, 48000, 1, samples);
    // 600 bytes are cut, which is 300 Int16 samples, so 960 − 300 = 660 samples are really
    // present.
    bytes.resize(bytes.size() - 2 * 300); // the header still claims 960 samples
    std::string strWave = Write("in.wav", bytes);
    std::string strFilt = Path("out.filt");
    RunResult result = RunTool("analyse " + Quote(strWave) + " -o " + Quote(strFilt), true);
    ASSERT_EQ(0, result.nExit) << result.strOut;
    samples.resize(660);
    EXPECT_EQ(ExpectedFilterFile(48000, samples), Read(strFilt));
}

struct FailureCase {
    const char* pName;
    // bMissing means no file is written at all. An empty bytes field without it writes an empty
    // file.
    Bytes bytes; // the input file; empty with bMissing for no file at all
    bool bMissing;
    const char* pStatus;
};

class AnalyseFailureTest : public AnalyseCommandTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(AnalyseFailureTest, ReportsTheStatusAndWritesNothing)
{
    const FailureCase& c = GetParam();
    // A missing input is a path inside the test folder that is never written.
    std::string strWave = c.bMissing ? Path("missing.wav") : Write("in.wav", c.bytes);
    std::string strFilt = Path("out.filt");
    RunResult result = RunTool("analyse " + Quote(strWave) + " -o " + Quote(strFilt), true);
    EXPECT_EQ(1, result.nExit);
    EXPECT_NE(std::string::npos, result.strOut.find(c.pStatus)) << result.strOut;
    // No output file may exist after a failure.
    EXPECT_FALSE(fs::exists(strFilt));
}

Bytes TextFile()
{
    const char* pText = "this is not a WAVE file at all\n";
    return Bytes(pText, pText + std::strlen(pText));
}

Bytes Riff(const char* pForm)
{
    // Riff builds a RIFF header whose size of 4 covers only the form tag, with no chunks after it.
    Bytes out;
    PutTag(&out, "RIFF");
    Put(&out, 4, 4);
    PutTag(&out, pForm);
    return out;
}

// "status 30" is searched as a substring, so those cases accept any status whose text begins with
// those digits. Both low rates must give the same status.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AnalyseFailureTest,
    ::testing::Values(FailureCase{"MissingFile", {}, true, "status 3008"},
                      FailureCase{"TextFile", TextFile(), false, "status 30"},
                      FailureCase{"EmptyFile", {}, false, "status 30"},
                      FailureCase{"RiffWithoutChunks", Riff("WAVE"), false, "status 30"},
                      FailureCase{"OtherRiffForm", Riff("AVI "), false, "status 3004"},
                      FailureCase{"RateTooLowForTheBands",
                                  MakeWave(kInt16, 8000, 1, std::vector<int>(800, 5)), false,
                                  "status 273"},
                      FailureCase{"Rate16000", MakeWave(kInt16, 16000, 1, std::vector<int>(800, 5)),
                                  false, "status 273"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        return std::string(info.param.pName);
    });

TEST_F(AnalyseCommandTest, UnwritableOutputFails)
{
    std::string strWave = Write("in.wav", MakeWave(kInt16, 48000, 1, std::vector<int>(480, 0)));
    RunResult result =
        RunTool("analyse " + Quote(strWave) + " -o " + Quote(Path("no/such/dir/out.filt")), true);
    EXPECT_EQ(1, result.nExit);
    EXPECT_NE(std::string::npos, result.strOut.find("status 2710")) << result.strOut;
}

TEST_F(AnalyseCommandTest, UsageErrors)
{
    std::string strWave = Write("in.wav", MakeWave(kInt16, 48000, 1, std::vector<int>(480, 0)));
    const std::string strIn = Quote(strWave);
    const std::string strOut = Quote(Path("out.filt"));
    // Each argument list must exit 2: no output choice, -o without a value, -o without an input,
    // both -o and --csv, an unknown option, two inputs, and -o given twice. None of them may
    // create out.filt.
    for (const std::string& strArgs :
         {std::string("analyse"), "analyse " + strIn, "analyse " + strIn + " -o",
          "analyse -o " + strOut, "analyse " + strIn + " -o " + strOut + " --csv",
          "analyse " + strIn + " --bogus --csv", "analyse " + strIn + " " + strIn + " --csv",
          "analyse " + strIn + " -o " + strOut + " -o " + strOut}) {
        EXPECT_EQ(2, RunTool(strArgs, false).nExit) << strArgs;
    }
    EXPECT_FALSE(fs::exists(Path("out.filt")));
}

TEST_F(AnalyseCommandTest, HelpShowsAnExample)
{
    RunResult result = RunTool("analyse --help", false);
    EXPECT_EQ(0, result.nExit);
    EXPECT_NE(std::string::npos, result.strOut.find("example"));
    EXPECT_NE(std::string::npos, result.strOut.find("mirrin analyse guide.wav -o guide.filt"));
}

} // namespace

// The fixture is in the anonymous namespace, but this test lies outside it and still uses it.
// Naming the input as the output must fail even with -y and leave the input's bytes unchanged. An
// existing output is replaced only when -y is given.
TEST_F(AnalyseCommandTest, NeverReplacesTheInputAndReplacesAnOutputOnlyWhenTold)
{
    const std::string strWave =
        Write("in.wav", MakeWave(kInt16, 48000, 1, std::vector<int>(4800, 100)));
    const auto ReadBytes = [](const std::string& strPath) {
        std::ifstream in(strPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string strBefore = ReadBytes(strWave);
    RunResult same = RunTool("analyse " + Quote(strWave) + " -o " + Quote(strWave) + " -y", true);
    EXPECT_EQ(1, same.nExit);
    EXPECT_NE(std::string::npos, same.strOut.find("is one of the input files")) << same.strOut;
    EXPECT_EQ(strBefore, ReadBytes(strWave));

    const std::string strOut = Path("out.filt");
    ASSERT_EQ(0, RunTool("analyse " + Quote(strWave) + " -o " + Quote(strOut), true).nExit);
    RunResult again = RunTool("analyse " + Quote(strWave) + " -o " + Quote(strOut), true);
    EXPECT_EQ(1, again.nExit);
    EXPECT_NE(std::string::npos, again.strOut.find("already exists; --overwrite (-y)"))
        << again.strOut;
    EXPECT_EQ(0, RunTool("analyse " + Quote(strWave) + " -o " + Quote(strOut) + " -y", true).nExit);
}
