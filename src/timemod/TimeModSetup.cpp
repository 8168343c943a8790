/*
 * Opens the analysis file and every named input with its output, runs the edit, then detaches
 * every channel and closes all files. TimeModEntry sets path mode, opens input 0 as the analysis
 * file with one channel scaled to 16 bits from the selection start, and derives the edit length
 * from it. It then opens inputs 0, 1, 2… in turn until a name is empty or a step fails, and only
 * then calls TimeMod. Files and channels are handed to the CTMAudio as they are made, so the
 * clean-up at the end reaches whatever was opened before a failure.
 */
#include "timemod/TimeModSetup.h"

#include "audiofile/AudioFile.h"
#include "foundation/DebugLog.h"
#include "timemod/TMAudio.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// Opens one input with its output and attaches a pair of channels per input channel.
int OpenInputAndOutput(CTMAudio* pTM, int nIndex, long nSelStart, long nSelEnd, long nOrigLength)
{
    CFileName* pInName = pTM->GetInputFileName(nIndex);
    std::unique_ptr<CAudioFile> pIn = CAudioFile::CreateFromFile(*pInName, nullptr, false);
    if (!pIn)
        return kStatusCannotOpenInput;
    CAudioFile* pInput = pIn.get();
    pTM->AddInputFile(std::move(pIn));
    int nBytes = 0, nRate = 0, nChannels = 0;
    int nStatus = pInput->GetInformation(&nBytes, &nRate, &nChannels);
    if (nStatus != 0)
        return nStatus;
    // The sample width is recomputed from the range bits, rounded up to whole bytes (24 bits gives
    // 3, 12 gives 2), and replaces the width GetInformation reported.
    nBytes = (pInput->GetRangeBits() + 7) / 8;
    long nLength = pInput->GetSamples();
    // Only input 0 is clipped to the selection end; the other inputs keep their full length.
    if (nIndex == 0)
        nLength = std::min(nLength, nSelEnd);

    CFileName* pOutName = pTM->GetOutputFileName(nIndex);
    if (pOutName == nullptr || pOutName->Empty())
        return 0; // read but not written: no channels for it
    std::unique_ptr<CAudioFile> pOut = pInput->CreateSimilar();
    if (!pOut)
        return kStatusCannotOpenInput;
    CAudioFile* pOutput = pOut.get();
    // Listed before opening, so that a failed open is still removed from disk.
    pTM->AddOutputFile(std::move(pOut), *pOutName);
    if ((nStatus = pOutput->OpenWrite(*pOutName, nBytes, nRate, nChannels, 0)) != 0)
        return nStatus;
    if ((nStatus = pOutput->PreAllocate(nOrigLength)) != 0)
        return nStatus;

    for (int ch = 0; ch < nChannels; ++ch) {
        // Each channel is held by a unique_ptr until both attaches succeed, so a failed attach
        // frees both channels before pTM owns either.
        std::unique_ptr<CAudioChannel> pInChannel(new CAudioChannel);
        if ((nStatus = pInChannel->Attach(static_cast<const CAudioFile*>(pInput), ch,
                                          kEditChannelCapacity, nSelStart)) != 0)
            return nStatus;
        std::unique_ptr<CAudioChannel> pOutChannel(new CAudioChannel);
        if ((nStatus = pOutChannel->Attach(pOutput, ch, kEditChannelCapacity, 0)) != 0)
            return nStatus;
        pTM->AddInputChannel(pInChannel.release());
        pTM->AddOutputChannel(pOutChannel.release());
        // Example: 100000 samples, selection 4000 to 90000 on input 0 gives 90000 - 4000 = 86000.
        pTM->SetOrigLength(nLength - nSelStart);
    }
    return 0;
}

} // namespace

int TimeModEntry(CTMAudio* pTM, MAudioRegion* pRegion, float fRatio, CPathFile* pPath)
{
    DebugLog("TimeMod Entry");
    int nStatus = 0;
    // A missing path sets status 121 and returns here, as does an empty analysis name, with
    // nothing opened.
    const int nMode = SetTM_Mode(fRatio, pPath, &nStatus);
    CFileName* pAnalysisName = pTM->GetInputFileName(0);
    if (nStatus != 0 || pAnalysisName == nullptr || pAnalysisName->Empty())
        return nStatus;

    // A selection that starts before the file starts at its first sample.
    const long nSelStart = std::max(0L, static_cast<long>(pRegion->m_dSelectionStart));
    const long nSelEnd = static_cast<long>(pRegion->m_dSelectionEnd);
    long nOrigLength = 0;
    unsigned nSampleRate = 0;
    {
        std::unique_ptr<CAudioFile> pAnalysis =
            CAudioFile::CreateFromFile(*pAnalysisName, nullptr, false);
        if (!pAnalysis) {
            nStatus = kStatusCannotOpenInput;
        } else {
            CAudioFile* pFile = pAnalysis.get();
            pTM->SetAnalysisFile(std::move(pAnalysis));
            int nBytes = 0, nRate = 0, nChannels = 0;
            nStatus = pFile->GetInformation(&nBytes, &nRate, &nChannels);
            if (nStatus == 0 && nChannels < 1)
                nStatus = kStatusCannotOpenInput;
            if (nStatus == 0) {
                nSampleRate = static_cast<unsigned>(nRate);
                std::unique_ptr<CAudioChannel> pChannel(new CAudioChannel);
                nStatus = pChannel->Attach(static_cast<const CAudioFile*>(pFile), 0,
                                           kEditChannelCapacity, nSelStart);
                if (nStatus == 0) {
                    // Only the analysis channel is scaled, since the pitch search works on the
                    // 16-bit scale.
                    pChannel->ScaleTo16();
                    pTM->SetAnalysisChannel(pChannel.release());
                    pTM->SetAnalysisAvailable(pFile->GetSamples() - nSelStart);
                    // The same clipping as in OpenInputAndOutput: min(samples, selection end)
                    // minus selection start.
                    nOrigLength = std::min(pFile->GetSamples(), nSelEnd) - nSelStart;
                }
            }
        }
    }
    const long nNewLength = LONG_MAX;

    // Index 0 is opened again here, now as an input with its output, beside the analysis copy.
    for (int i = 0; nStatus == 0; ++i) {
        CFileName* pName = pTM->GetInputFileName(i);
        if (pName == nullptr || pName->Empty())
            break;
        nStatus = OpenInputAndOutput(pTM, i, nSelStart, nSelEnd, nOrigLength);
    }

    if (nStatus == 0)
        nStatus = TimeMod(pTM, nOrigLength, nNewLength, nSampleRate, static_cast<unsigned>(nMode),
                          &TMParams);

    pTM->DetachAndDeleteAllChannels();
    // The flag asks for the outputs to be removed when the edit failed.
    const int nClose = pTM->CloseAndDeleteAllFiles(nStatus != 0);
    if (nStatus == 0 && nClose != 0) {
        // A close that failed leaves an output whose sizes cannot be trusted: remove it too.
        nStatus = nClose;
        for (int i = 0; i < pTM->GetNumberOfOutputFileNames(); ++i)
            if (CFileName* pName = pTM->GetOutputFileName(i))
                pName->FileDelete();
    }
    return nStatus;
}
