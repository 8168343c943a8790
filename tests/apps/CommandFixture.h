// Runs the built mirrin tool on WAVE files generated in the test, with TMPDIR pointing
// at a private folder so that anything left behind in the temporary folder is seen.
#pragma once

#include "RunTool.h"
#include "ui/ControllerFixture.h"

#include "audiofile/AudioFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace mirrin_test {

struct RunResult {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

inline std::string ReadText(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A number field of a one-line JSON object ("key": value).
inline long long JsonNumber(const std::string& strJson, const std::string& strKey)
{
    const size_t nAt = strJson.find("\"" + strKey + "\": ");
    if (nAt == std::string::npos)
        return -999999;
    return std::stoll(strJson.substr(nAt + strKey.size() + 4));
}

inline std::vector<std::vector<int>> ReadChannels(const std::string& strPath,
                                                  int* pRangeBits = nullptr)
{
    std::vector<std::vector<int>> channels;
    std::unique_ptr<CAudioFile> pFile =
        CAudioFile::CreateFromFile(CFileName(strPath), nullptr, false);
    if (!pFile)
        return channels;
    if (pRangeBits)
        *pRangeBits = pFile->GetRangeBits();
    for (int c = 0; c < pFile->GetNumberOfChannels(); ++c) {
        std::vector<int> samples(static_cast<size_t>(pFile->GetSamples()));
        int nRead = 0;
        pFile->Read(c, 0, static_cast<int>(samples.size()), samples.data(), &nRead, false);
        channels.push_back(samples);
    }
    return channels;
}

class CCommandTest : public CControllerTest {
protected:
    std::string m_strCommand = "align";
    // Most tests run several alignments into one folder: they allow replacing outputs. The
    // refusal to replace has tests of its own, which clear this.
    bool m_bOverwrite = true;
    RunResult Run(const std::string& strArguments)
    {
        RunResult result;
        const std::string strErrFile = (m_root / "stderr.txt").string();
        const bool bReplace = m_bOverwrite && (m_strCommand == "align" || m_strCommand == "batch");
        const ToolRun run = RunToolCommand(m_strCommand + (bReplace ? " --overwrite " : " ") +
                                           strArguments + " 2>'" + strErrFile + "'");
        result.nExit = run.nExit;
        result.strOut = run.strOut;
        result.strErr = ReadText(strErrFile);
        std::remove(strErrFile.c_str());
        return result;
    }
    std::string Q(const std::string& strPath) { return "'" + strPath + "'"; }
    std::string Out() { return (m_root / "out").string(); }
    size_t OutCount()
    {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_root / "out")) {
            (void)entry;
            ++n;
        }
        return n;
    }
};

} // namespace mirrin_test

namespace mirrin_test {

// A number field that may have a fraction ("key": 1.25).
inline double JsonDouble(const std::string& strJson, const std::string& strKey)
{
    const size_t nAt = strJson.find("\"" + strKey + "\": ");
    if (nAt == std::string::npos)
        return -999999.0;
    return std::stod(strJson.substr(nAt + strKey.size() + 4));
}

// The text of a nested object's field: JsonObject(json, "guide_region") gives "{...}".
inline std::string JsonObject(const std::string& strJson, const std::string& strKey)
{
    const size_t nAt = strJson.find("\"" + strKey + "\": {");
    if (nAt == std::string::npos)
        return std::string();
    const size_t nOpen = strJson.find('{', nAt);
    return strJson.substr(nOpen, strJson.find('}', nOpen) - nOpen + 1);
}

} // namespace mirrin_test
