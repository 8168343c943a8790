// mirrin info: runs the built tool on WAVE files made here (by our own writer or byte by byte).
#include "audiofile/WaveBytes.h"
#include "audiofile/WaveFile.h"
#include "common/TempDir.h"

#include "RunTool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct InfoResult {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

class InfoCommand : public ::testing::Test {
protected:
    // Captures stderr in a file beside the WAVE files, reads it as bytes into strErr and deletes
    // it before returning.
    InfoResult Run(const std::string& strArguments)
    {
        InfoResult result;
        const std::string strErrFile = m_dir.File("stderr.txt");
        const ToolRun run = RunToolCommand("info " + strArguments + " 2>'" + strErrFile + "'");
        result.nExit = run.nExit;
        result.strOut = run.strOut;
        Bytes err = ReadBytes(strErrFile);
        result.strErr.assign(err.begin(), err.end());
        std::remove(strErrFile.c_str());
        return result;
    }

    std::string Quote(const std::string& strPath) { return "'" + strPath + "'"; }

    // A file of our own writer, nFrames frames of a ramp.
    std::string Written(const char* pName, int nBytes, int nRate, int nChannels, int nFrames)
    {
        const std::string strPath = m_dir.File(pName);
        CWaveFile wave(nullptr);
        EXPECT_EQ(wave.OpenWrite(CFileName(strPath), nBytes, nRate, nChannels, 0), 0);
        std::vector<int> ramp(static_cast<size_t>(nFrames));
        for (int i = 0; i < nFrames; ++i)
            ramp[static_cast<size_t>(i)] = i % 100;
        int n = 0;
        for (int c = 0; c < nChannels; ++c)
            EXPECT_EQ(wave.Write(c, 0, nFrames, ramp.data(), &n), 0);
        EXPECT_EQ(wave.Close(false), 0);
        return strPath;
    }

    std::string FromBytes(const char* pName, const Bytes& bytes)
    {
        const std::string strPath = m_dir.File(pName);
        WriteBytes(strPath, bytes);
        return strPath;
    }

    CTestTempDir m_dir;
};

TEST_F(InfoCommand, ReportsEveryReadableFormat)
{
    // Rows pair with expectedTail by index, so both arrays must keep the same order.
    const struct {
        const char* pName;
        std::string strPath;
        const char* pExpected; // fragments of the JSON object, in order
    } cases[] = {
        {"8-bit mono", Written("u8.wav", 1, 8000, 1, 800),
         R"("channels": 1, "sample_rate": 8000, "bits": 8, "encoding": 0, )"},
        {"16-bit stereo", Written("s16.wav", 2, 44100, 2, 44100),
         R"("channels": 2, "sample_rate": 44100, "bits": 16, "encoding": 1, )"},
        {"24-bit mono", Written("s24.wav", 3, 48000, 1, 24000),
         R"("channels": 1, "sample_rate": 48000, "bits": 24, "encoding": 2, )"},
        {"32-bit stereo", Written("s32.wav", 4, 96000, 2, 960),
         R"("channels": 2, "sample_rate": 96000, "bits": 32, "encoding": 3, )"},
        {"float stereo", FromBytes("f32.wav", Wave(Fmt(3, 2, 48000, 8, 32), Bytes(8 * 4800))),
         R"("channels": 2, "sample_rate": 48000, "bits": 32, "encoding": 4, )"},
        {"extensible 24-bit",
         FromBytes("ext24.wav", Wave(FmtExtensible(1, 2, 48000, 24), Bytes(6 * 480))),
         R"("channels": 2, "sample_rate": 48000, "bits": 24, "encoding": 2, )"},
        {"extensible float",
         FromBytes("extf.wav", Wave(FmtExtensible(3, 1, 32000, 32), Bytes(4 * 3200))),
         R"("channels": 1, "sample_rate": 32000, "bits": 32, "encoding": 4, )"},
    };
    // samples is frames per channel and duration_s is samples / rate: 800 / 8000 = 0.1, 44100 /
    // 44100 = 1, 24000 / 48000 = 0.5, 960 / 96000 = 0.01. For raw files, frames are data bytes /
    // frame bytes: 8 * 4800 / (2 channels * 4 bytes) = 4800, and 6 * 480 / (2 * 3) = 480. Float
    // files report 24 range bits, not 32.
    const char* const expectedTail[] = {
        R"("range_bits": 8, "samples": 800, "duration_s": 0.100000)",
        R"("range_bits": 16, "samples": 44100, "duration_s": 1.000000)",
        R"("range_bits": 24, "samples": 24000, "duration_s": 0.500000)",
        R"("range_bits": 32, "samples": 960, "duration_s": 0.010000)",
        R"("range_bits": 24, "samples": 4800, "duration_s": 0.100000)",
        R"("range_bits": 24, "samples": 480, "duration_s": 0.010000)",
        R"("range_bits": 24, "samples": 3200, "duration_s": 0.100000)",
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.pName);
        InfoResult json = Run(Quote(c.strPath) + " --json");
        EXPECT_EQ(json.nExit, 0) << json.strErr;
        EXPECT_NE(json.strOut.find(c.pExpected), std::string::npos) << json.strOut;
        EXPECT_NE(json.strOut.find(expectedTail[i]), std::string::npos) << json.strOut;
        // None of these files has cue or region chunks, so both lists print empty.
        EXPECT_NE(json.strOut.find(R"("cues": [], "regions": [])"), std::string::npos)
            << json.strOut;
        // A readable file with a complete data chunk must print nothing on stderr.
        EXPECT_TRUE(json.strErr.empty()) << json.strErr;

        InfoResult text = Run(Quote(c.strPath));
        EXPECT_EQ(text.nExit, 0);
        EXPECT_NE(text.strOut.find("channels:"), std::string::npos) << text.strOut;
        EXPECT_NE(text.strOut.find("duration:"), std::string::npos) << text.strOut;
    }
}

TEST_F(InfoCommand, ListsCueAndHostRegions)
{
    const std::string strPath = m_dir.File("regions.wav");
    {
        CWaveFile wave(nullptr);
        // A host region from sample 10 to 90 whose name holds quotes, added to the writer before
        // the file is opened.
        wave.AddPTRegion(PTRegion(10, 0, 0, 90, 90, "Take \"2\"", 0, 0));
        ASSERT_EQ(wave.OpenWrite(CFileName(strPath), 2, 48000, 1, 0), 0);
        std::vector<int> silence(100);
        int n = 0;
        wave.Write(0, 0, 100, silence.data(), &n);
        wave.Close(false);
    }
    // Append a cue point with a label (in Latin-1, not UTF-8) after the data.
    Bytes disk = ReadBytes(strPath);
    CBytes extra;
    // The cue chunk holds one point, id 7, at sample 25 in the data chunk. The labl and note
    // chunks in the adtl list refer to the same id 7 to give it a label and a note.
    extra.Add(disk)
        .Add(Chunk("cue ", CBytes().U32(1).U32(7).U32(25).Tag("data").U32(0).U32(0).U32(25)))
        .Add(ListChunk("LIST", "adtl",
                       {Chunk("labl", CBytes().U32(7).Text("Caf\xE9").U8(0)),
                        Chunk("note", CBytes().U32(7).Text("n").U8(0))}));
    Bytes whole = extra.Get();
    // Appending changes the file's length, so the RIFF size at offset 4 is rewritten as the whole
    // length minus the 8 bytes of the RIFF tag and size field.
    const uint32_t nRiff = static_cast<uint32_t>(whole.size() - 8);
    std::memcpy(whole.data() + 4, &nRiff, 4);
    WriteBytes(strPath, whole);

    InfoResult json = Run(Quote(strPath) + " --json");
    EXPECT_EQ(json.nExit, 0) << json.strErr;
    EXPECT_NE(
        json.strOut.find("\"cues\": [{\"start\": 25, \"end\": 25, \"label\": \"Caf\xEF\xBF\xBD\", "
                         "\"note\": \"n\"}]"),
        std::string::npos)
        << json.strOut;
    EXPECT_NE(json.strOut.find(R"("regions": [{"start": 10, "end": 90, "name": "Take \"2\""}])"),
              std::string::npos)
        << json.strOut;
    InfoResult text = Run(Quote(strPath));
    EXPECT_NE(text.strOut.find("start 25, end 25"), std::string::npos) << text.strOut;
    // The text form prints the region name inside quotes without escaping the quotes within it.
    EXPECT_NE(text.strOut.find("start 10, end 90, name \"Take \"2\"\""), std::string::npos)
        << text.strOut;
}

TEST_F(InfoCommand, UnreadableFilesFailWithTheirStatus)
{
    // A valid 16-bit mono file with 200 data bytes. Prefixes of it cut inside the header (30
    // bytes) and before the data (36 bytes) both give 3012.
    const Bytes good = Wave(Fmt(1, 1, 48000, 2, 16), Bytes(200));
    const struct {
        const char* pName;
        std::string strPath;
        int nStatus;
    } cases[] = {
        {"truncated header", FromBytes("cut.wav", Prefix(good, 30)), 3012},
        {"cut before the data", FromBytes("cut2.wav", Prefix(good, 36)), 3012},
        {"RIFF of another form",
         FromBytes("avi.wav",
                   Riff("AVI ", {Chunk("fmt ", Fmt(1, 1, 48000, 2, 16)), Chunk("data", Bytes(4))})),
         3004},
        {"text file", FromBytes("notes.txt", CBytes().Text("This is a text file, not audio.\n")),
         3004},
        {"missing file", m_dir.File("missing.wav"), 3008},
        {"no channels", FromBytes("zero.wav", Wave(Fmt(1, 0, 48000, 2, 16), Bytes(4))), 3012},
    };
    // Each failure is checked in both modes: text mode leaves stdout empty and names the status
    // and message on stderr, while JSON puts them on stdout. The message is the generic "Unknown
    // Error" text with the code.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        const std::string strCode = std::to_string(c.nStatus);
        InfoResult text = Run(Quote(c.strPath));
        EXPECT_EQ(text.nExit, 1);
        EXPECT_TRUE(text.strOut.empty()) << text.strOut;
        EXPECT_NE(text.strErr.find("status " + strCode), std::string::npos) << text.strErr;
        EXPECT_NE(text.strErr.find("Unknown Error: " + strCode), std::string::npos) << text.strErr;

        InfoResult json = Run(Quote(c.strPath) + " --json");
        EXPECT_EQ(json.nExit, 1);
        EXPECT_NE(json.strOut.find("\"status\": " + strCode +
                                   ", \"message\": \"Unknown Error: " + strCode + "\""),
                  std::string::npos)
            << json.strOut;
    }
}

TEST_F(InfoCommand, DataCutShortIsReadUpToWhatExistsWithAWarning)
{
    // The data chunk states 4000 bytes, but only 1002 follow the 44-byte header. At 4 bytes per
    // stereo 16-bit frame that is 250 whole frames, with the odd 2 bytes dropped. The run still
    // exits 0, sets data_truncated and warns on stderr.
    Bytes cut = Prefix(Wave(Fmt(1, 2, 48000, 4, 16), Bytes(4000)), 44 + 1002);
    InfoResult json = Run(Quote(FromBytes("short.wav", cut)) + " --json");
    EXPECT_EQ(json.nExit, 0);
    EXPECT_NE(json.strOut.find(R"("samples": 250, )"), std::string::npos) << json.strOut;
    EXPECT_NE(json.strOut.find(R"("data_truncated": true)"), std::string::npos) << json.strOut;
    EXPECT_NE(json.strErr.find("states 4000 bytes but the file holds 1002"), std::string::npos)
        << json.strErr;
}

TEST_F(InfoCommand, UsageErrors)
{
    // No file, two files or an unknown option each exit 2; --help exits 0 and shows an example.
    EXPECT_EQ(Run("").nExit, 2);
    EXPECT_EQ(Run("a.wav b.wav").nExit, 2);
    EXPECT_EQ(Run("a.wav --frobnicate").nExit, 2);
    InfoResult help = Run("--help");
    EXPECT_EQ(help.nExit, 0);
    EXPECT_NE(help.strOut.find("example:"), std::string::npos);
}

} // namespace
