// Shared set-up for the controller and bridge tests: a private folder with an input area
// and a temporary folder that TMPDIR points at while the test runs (so that every
// temporary file the controller makes can be counted), a recording alert sink, and
// WAVE files generated in code.
#pragma once

#include "audiofile/WaveFile.h"
#include "foundation/FileIO.h"
#include "platform/Alert.h"
#include "platform/PreferenceStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

// Records every alert instead of showing it.
class CRecordingAlertSink : public CAlertSink {
public:
    struct Alert {
        std::string m_strTitle;
        std::string m_strText;
    };
    void Show(const std::string& strTitle, const std::string& strText) override
    {
        m_alerts.push_back(Alert{strTitle, strText});
    }
    std::vector<Alert> m_alerts;
};

// Speech-like material: bursts of a few harmonics with pauses, from a fixed seed, so that
// every band has something to follow.
inline std::vector<int> MakeSpeechLike(long nSamples, int nSampleRate, unsigned nSeed,
                                       double dAmplitude = 3.0e6)
{
    std::mt19937 random(nSeed);
    std::uniform_real_distribution<double> pitch(110.0, 220.0);
    std::uniform_real_distribution<double> length(0.08, 0.25);
    std::vector<int> samples(static_cast<size_t>(nSamples), 0);
    long nPosition = static_cast<long>(0.1 * nSampleRate);
    while (nPosition < nSamples) {
        const long nBurst = static_cast<long>(length(random) * nSampleRate);
        const double dPitch = pitch(random);
        for (long i = 0; i < nBurst && nPosition + i < nSamples; ++i) {
            const double t = static_cast<double>(i) / nSampleRate;
            const double dEnvelope = std::sin(M_PI * static_cast<double>(i) / nBurst);
            double dValue = 0.0;
            for (int h = 1; h <= 12; ++h)
                dValue += std::sin(2.0 * M_PI * dPitch * h * t) / h;
            samples[static_cast<size_t>(nPosition + i)] =
                static_cast<int>(dAmplitude * dEnvelope * dValue / 3.0);
        }
        nPosition += nBurst + static_cast<long>(length(random) * nSampleRate * 0.6);
    }
    return samples;
}

class CControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / "mirrin-controller-XXXXXX").string();
        ASSERT_NE(mkdtemp(&strTemplate[0]), nullptr);
        m_root = strTemplate;
        std::filesystem::create_directory(m_root / "in");
        std::filesystem::create_directory(m_root / "tmp");
        const char* pOld = std::getenv("TMPDIR");
        m_bHadTmp = pOld != nullptr;
        if (pOld)
            m_strOldTmp = pOld;
        setenv("TMPDIR", (m_root / "tmp").c_str(), 1);
        set_preference_file((m_root / "preferences.ini").string());
        m_pAlerts.reset(new CScopedAlertSink(&m_sink));
    }

    void TearDown() override
    {
        m_pAlerts.reset();
        set_preference_file("");
        if (m_bHadTmp)
            setenv("TMPDIR", m_strOldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    // Writes a 24-bit WAVE file into the input area; channel c holds channels[c].
    std::string WriteWave(const std::string& strName, int nSampleRate,
                          const std::vector<std::vector<int>>& channels, int nBytesPerSample = 3)
    {
        const std::string strPath = (m_root / "in" / strName).string();
        CWaveFile file(nullptr);
        EXPECT_EQ(0, file.OpenWrite(CFileName(strPath), nBytesPerSample, nSampleRate,
                                    static_cast<int>(channels.size()), 0));
        for (size_t c = 0; c < channels.size(); ++c) {
            int nWritten = 0;
            EXPECT_EQ(0, file.Write(static_cast<int>(c), 0, static_cast<int>(channels[c].size()),
                                    channels[c].data(), &nWritten));
        }
        EXPECT_EQ(0, file.Close(false));
        return strPath;
    }

    std::string WriteSpeech(const std::string& strName, double dSeconds, int nChannels = 1,
                            unsigned nSeed = 7, int nSampleRate = 44100)
    {
        std::vector<std::vector<int>> channels;
        for (int c = 0; c < nChannels; ++c)
            channels.push_back(
                MakeSpeechLike(static_cast<long>(dSeconds * nSampleRate), nSampleRate, nSeed + c));
        return WriteWave(strName, nSampleRate, channels);
    }

    // Files in the temporary folder right now.
    size_t TemporaryFileCount() const
    {
        size_t nCount = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_root / "tmp")) {
            (void)entry;
            ++nCount;
        }
        return nCount;
    }

    std::filesystem::path m_root;
    CRecordingAlertSink m_sink;

private:
    std::unique_ptr<CScopedAlertSink> m_pAlerts;
    bool m_bHadTmp = false;
    std::string m_strOldTmp;
};
