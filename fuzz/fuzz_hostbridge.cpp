// The host bridge as the host side drives it: a fresh view controller per input receives a run
// of notifications with arbitrary payloads of each notification's size (see BridgeSeeds.h for
// the input language). Every request must end without a crash, a hang or an assertion, and
// when the controller is gone, no temporary file may be left behind.
#include "audiofile/WaveFile.h"
#include "platform/Alert.h"
#include "platform/PreferenceStore.h"
#include "ui/HostBridge.h"
#include "ui/MirrinView.h"

#include "BridgeSeeds.h"
#include "FuzzInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Alerts are looked at (so that their texts are checked) but not printed.
class CQuietAlertSink : public CAlertSink {
public:
    void Show(const std::string& strTitle, const std::string& strText) override
    {
        m_nBytes += strTitle.size() + strText.size();
    }
    size_t m_nBytes = 0;
};

CQuietAlertSink g_alerts;

bool WriteSignal(const std::string& strPath, int nChannels, int nBytes, long nSamples, int nSeed)
{
    CWaveFile wave(nullptr);
    if (wave.OpenWrite(CFileName(strPath), nBytes, bridge_input::kSampleRate, nChannels, 0) != 0)
        return false;
    std::vector<int> samples(static_cast<size_t>(nSamples));
    const double dScale = nBytes == 2 ? 12000.0 : 3000000.0;
    uint32_t nNoise = static_cast<uint32_t>(nSeed);
    for (int c = 0; c < nChannels; ++c) {
        for (long i = 0; i < nSamples; ++i) {
            // Bursts of a tone with a little noise: something the analysis can follow.
            nNoise = nNoise * 1664525u + 1013904223u;
            const double dBurst = ((i / (2205 + 150 * nSeed)) % 2) ? 1.0 : 0.1;
            const double dTone = std::sin(2.0 * M_PI * (220.0 + 30 * c) * i / 44100.0);
            samples[static_cast<size_t>(i)] = static_cast<int>(
                dScale * (dBurst * dTone + 0.01 * ((nNoise >> 16) / 32768.0 - 1.0)));
        }
        int nWritten = 0;
        if (wave.Write(c, 0, static_cast<int>(nSamples), samples.data(), &nWritten) != 0)
            return false;
    }
    return wave.Close(false) == 0;
}

std::string TempFolder()
{
    return CFuzzFolder::Get().File("tmp");
}

// The path field of a 'PXAS' payload, rewritten to stay inside the harness's folder.
void ConfinePath(paramPostAnalyze* pParam)
{
    char* pField = pParam->m_szFilePath;
    const size_t nField = sizeof(pParam->m_szFilePath);
    const size_t nName = strnlen(pField, nField);
    std::string strName(pField, nName);
    std::replace(strName.begin(), strName.end(), '/', '_');
    const std::string strPath = CFuzzFolder::Get().Path() + "/" + strName;
    if (nName < nField && strPath.size() < nField) {
        std::memset(pField, 0, nField);
        std::memcpy(pField, strPath.data(), strPath.size());
    } else {
        // No terminator: the field is filled to its end again.
        std::memset(pField, 'x', nField);
        std::memcpy(pField, strPath.data(), std::min(strPath.size(), nField));
    }
}

// The payload of an identifier the bridge does not know.
struct UnknownPayload {
    uint8_t m_Bytes[16];
};

bool IsKnown(uint32_t nIdentifier)
{
    for (uint32_t nKnown : {kNotifyPostAnalyze, kNotifyEstimatedOutput, kNotifyRenderSelected,
                            kNotifyGetAudioFiles, kNotifyUseAlignedLength, kNotifyChangeCount})
        if (nIdentifier == nKnown)
            return true;
    return false;
}

template <typename Payload>
Payload Take(const uint8_t*& p, const uint8_t* pEnd)
{
    Payload payload;
    std::memset(&payload, 0, sizeof(payload));
    const size_t n = std::min<size_t>(sizeof(payload), static_cast<size_t>(pEnd - p));
    std::memcpy(&payload, p, n);
    p += n;
    return payload;
}

template <typename Payload>
void Send(CMirrinProjectViewController* pController, uint32_t nIdentifier, const uint8_t*& p,
          const uint8_t* pEnd)
{
    Payload payload = Take<Payload>(p, pEnd);
    pController->NotificationReceived(nIdentifier, &payload, sizeof(payload));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CFuzzFolder& folder = CFuzzFolder::Get();
    ::mkdir(TempFolder().c_str(), 0700);
    ::setenv("TMPDIR", TempFolder().c_str(), 1);
    set_preference_file(folder.File("preferences.ini"));
    SetAlertSink(&g_alerts);
    if (!WriteSignal(folder.File("g.wav"), 1, 2, bridge_input::kGuideSamples, 1) ||
        !WriteSignal(folder.File("d.wav"), 2, 3, bridge_input::kDubSamples, 2) ||
        ::mkfifo(folder.File("fifo").c_str(), 0600) != 0) {
        std::perror("fuzz_hostbridge: cannot make its files");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    using namespace bridge_input;
    // Each request may run a whole analysis and alignment; a few are enough to reach every state.
    const int kMaxRequests = 12;
    {
        std::unique_ptr<CMirrinProjectViewController> pController =
            CMirrinViewControllerFactory().ViewControllerFromBundle(nullptr, nullptr, nullptr);
        const uint8_t* p = pData;
        const uint8_t* pEnd = pData + nSize;
        for (int nRequest = 0; nRequest < kMaxRequests && p < pEnd; ++nRequest) {
            const int nSelector = *p++ % kSelectors;
            switch (nSelector) {
            case kSelectPostAnalyze: {
                paramPostAnalyze param = Take<paramPostAnalyze>(p, pEnd);
                ConfinePath(&param);
                pController->NotificationReceived(kNotifyPostAnalyze, &param, sizeof(param));
                break;
            }
            case kSelectEstimatedOutput:
                Send<paramGetEstimatedOutput>(pController.get(), kNotifyEstimatedOutput, p, pEnd);
                break;
            case kSelectRenderSelected:
                Send<paramRenderSelectedRegion>(pController.get(), kNotifyRenderSelected, p, pEnd);
                break;
            case kSelectGetAudioFiles:
                Send<paramGetAudioFiles>(pController.get(), kNotifyGetAudioFiles, p, pEnd);
                break;
            case kSelectUseAlignedLength:
                // Any byte, not only the two values a bool may hold: the host sends a byte.
                Send<uint8_t>(pController.get(), kNotifyUseAlignedLength, p, pEnd);
                break;
            case kSelectChangeCount:
                Send<int64_t>(pController.get(), kNotifyChangeCount, p, pEnd);
                break;
            case kSelectAnalyseMode: {
                const bool bGuide = p < pEnd && (*p++ & 1) != 0;
                CUpdateContext context;
                pController->GetView()->GetView()->SetAnalyseMode(&context, bGuide);
                break;
            }
            default: {
                // A known identifier with a payload of the wrong size is the host side's
                // programming error (an assertion), not input to test here.
                const uint32_t nIdentifier = Take<uint32_t>(p, pEnd);
                if (!IsKnown(nIdentifier))
                    Send<UnknownPayload>(pController.get(), nIdentifier, p, pEnd);
                break;
            }
            }
        }
    }
    // The controller is gone: every temporary file it made must be gone with it.
    std::error_code ec;
    if (std::filesystem::directory_iterator(TempFolder(), ec) !=
        std::filesystem::directory_iterator()) {
        std::fprintf(stderr, "fuzz_hostbridge: temporary files left behind in %s\n",
                     TempFolder().c_str());
        std::abort();
    }
    return 0;
}
