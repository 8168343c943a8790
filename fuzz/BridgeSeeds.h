// The host bridge harness's input language, shared by the harness and the seed maker.
//
// An input is a run of requests, each a selector byte and the bytes that follow it:
//   selector % 8 = 0..5  'PXAS' 'PXES' 'PXSR' 'PXEP' 'PXPv' 'PXUP', followed by exactly that
//                        notification's payload (sizeof the payload, zero-filled when short);
//                6       the analyse mode: the next byte's low bit set means the Guide;
//                7       an identifier the bridge does not know: the next 4 bytes, then a
//                        16-byte payload.
// The path of a 'PXAS' payload is kept inside the harness's folder: its bytes up to the first
// NUL, with '/' turned into '_', are put after the folder's path, and a path that filled its
// field without a terminator fills it again without one. The folder holds "g.wav" (a Guide),
// "d.wav" (a stereo Dub) and "fifo" (a FIFO with no writer).
#pragma once

#include "ui/HostBridge.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace bridge_input {

enum {
    kSelectPostAnalyze = 0,
    kSelectEstimatedOutput = 1,
    kSelectRenderSelected = 2,
    kSelectGetAudioFiles = 3,
    kSelectUseAlignedLength = 4,
    kSelectChangeCount = 5,
    kSelectAnalyseMode = 6,
    kSelectUnknown = 7,
    kSelectors = 8
};

constexpr int kSampleRate = 44100;
// Short signals (0.4 s and 0.5 s, above the aligner's 0.25 s minimum) keep each run quick.
constexpr long kGuideSamples = 17640;
constexpr long kDubSamples = 22050;

template <typename Payload>
void Append(std::vector<uint8_t>* pOut, int nSelector, const Payload& payload)
{
    pOut->push_back(static_cast<uint8_t>(nSelector));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&payload);
    pOut->insert(pOut->end(), p, p + sizeof(payload));
}

inline void AppendMode(std::vector<uint8_t>* pOut, bool bGuide)
{
    pOut->push_back(kSelectAnalyseMode);
    pOut->push_back(bGuide ? 1 : 0);
}

inline paramPostAnalyze Analyse(const char* pName, double dLength, int nSampleRate)
{
    paramPostAnalyze param;
    std::memset(&param, 0, sizeof(param));
    std::strncpy(param.m_szFilePath, pName, sizeof(param.m_szFilePath) - 1);
    param.m_Region.m_dLength = dLength;
    param.m_Region.m_dSelectionEnd = dLength;
    param.m_nSampleRate = nSampleRate;
    return param;
}

} // namespace bridge_input
