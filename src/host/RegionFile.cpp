/*
 * Reads audio files through CAudioFile and writes new WAVE files from them: region extracts,
 * padded multichannel files, stereo compare files and mono mixes, plus a search for the first
 * sound. Every routine opens its own readers through OpenSource and moves samples as integers in
 * blocks of kBlock per channel. Writers stop at the first nonzero status and pass it to
 * FinishOutput, which closes the file and deletes the target on failure. A caller therefore gets
 * either a complete file or none. Statuses are 0, the reader's or writer's own codes, or
 * kStatusFileRead and kStatusFileWrite for short reads and writes.
 */
#include "host/RegionFile.h"

#include "foundation/Status.h"
#include "host/HostAnalysis.h"
#include "platform/posix/PosixFiles.h"

#include "audiofile/AudioFile.h"
#include "audiofile/SampleScale.h"
#include "audiofile/WaveFile.h"
#include "foundation/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace mirrin_host {

namespace {

// Samples per channel moved in each read or write step.
const int kBlock = 65536;

std::unique_ptr<CAudioFile> OpenSource(const std::string& strPath, int* pStatus)
{
    std::unique_ptr<CAudioFile> pFile =
        CAudioFile::CreateFromFile(CFileName(strPath), nullptr, false);
    if (pFile) {
        *pStatus = 0;
        return pFile;
    }
    // The factory says only that it failed; ask the WAVE reader why.
    CWaveFile wave(nullptr);
    *pStatus = wave.OpenRead(CFileName(strPath));
    // If the WAVE reader opens the file after all, it is closed and kStatusFileOpen is reported.
    // This way a null return always comes with a nonzero status.
    if (*pStatus == 0) {
        wave.Close(false);
        *pStatus = kStatusFileOpen;
    }
    return nullptr;
}

// Closes an output file and removes it when anything failed. Returns the first failure.
int FinishOutput(CWaveFile* pOut, int nStatus, const std::string& strTarget)
{
    // A file that never opened is not closed. The close status counts only when nothing failed
    // before it.
    const int nClose = pOut->IsOpen() ? pOut->Close(nStatus != 0) : 0;
    if (nStatus == 0)
        nStatus = nClose;
    // The target is deleted only on failure, so a caller never finds a partial file.
    if (nStatus != 0)
        mirrin_posix::RemoveFile(strTarget);
    return nStatus;
}

// The fade down to a cut at nEnd over its last nFadeOut samples, so that it does not click:
// applied to positions [nFrom, nTo) of a block whose first sample is at nBlockStart.
void FadeOut(int* pBlock, long nBlockStart, long nFrom, long nTo, long nEnd, long nFadeOut)
{
    // Positions are absolute, and each is offset by nBlockStart inside the block. The gain (nEnd -
    // i) / nFadeOut falls linearly. With nEnd 1000 and nFadeOut 100, sample 900 keeps full level,
    // 950 half and 999 one hundredth. With nFadeOut 0 the loop starts at nEnd, which neither
    // caller's nTo passes, so nothing is divided.
    for (long i = std::max(nFrom, nEnd - nFadeOut); i < nTo; ++i)
        pBlock[i - nBlockStart] = static_cast<int>(
            std::lround(pBlock[i - nBlockStart] * static_cast<double>(nEnd - i) / nFadeOut));
}

// Opens every source; *pSamples receives the shortest one's length.
int OpenMonoSources(const std::vector<std::string>& sources,
                    std::vector<std::unique_ptr<CAudioFile>>* pInputs, long* pSamples)
{
    int nStatus = 0;
    for (const std::string& strSource : sources) {
        // Readers are added in source order. On a failure, that source's status is returned and
        // the readers already opened stay in *pInputs.
        pInputs->push_back(OpenSource(strSource, &nStatus));
        if (!pInputs->back())
            return nStatus;
        // *pSamples must start negative: the first source sets it and each later source can only
        // lower it, so sources of 1000, 800 and 900 samples leave 800.
        const long nLength = pInputs->back()->GetSamples();
        *pSamples = *pSamples < 0 ? nLength : std::min(*pSamples, nLength);
    }
    return 0;
}

} // namespace

int ReadSourceInfo(const std::string& strPath, SourceInfo* pInfo)
{
    int nStatus = 0;
    std::unique_ptr<CAudioFile> pFile = OpenSource(strPath, &nStatus);
    if (!pFile)
        return nStatus;
    pInfo->nSampleRate = pFile->GetSampleRate();
    pInfo->nChannels = pFile->GetNumberOfChannels();
    // nRangeBits is the integer scale Read delivers, which is what the writers rescale from.
    pInfo->nRangeBits = GetReadScaleBits(*pFile);
    pInfo->nSamples = pFile->GetSamples();
    int nBytes = 0, nRate = 0, nChannels = 0;
    pFile->GetInformation(&nBytes, &nRate, &nChannels);
    pInfo->nBytesPerSample = nBytes;
    const CWaveFile* pWave = dynamic_cast<const CWaveFile*>(pFile.get());
    // -1 marks a source that is not read by the WAVE reader.
    pInfo->nEncoding = pWave ? pWave->GetEncoding() : -1;
    return 0;
}

int FindFirstSoundSample(const std::string& strPath, long nFirst, long nEnd, long* pSample)
{
    *pSample = -1;
    int nStatus = 0;
    std::unique_ptr<CAudioFile> pFile = OpenSource(strPath, &nStatus);
    if (!pFile)
        return nStatus;
    // The end is clamped to the file's length. An empty or reversed span returns 0 with *pSample
    // still -1.
    nEnd = std::min(nEnd, pFile->GetSamples());
    if (nEnd <= nFirst)
        return 0;
    // The whole span of channel 0 is collected as floats for FindFirstSound, so memory grows with
    // the span's length, not with kBlock.
    std::vector<float> samples(static_cast<size_t>(nEnd - nFirst));
    std::vector<int> block(kBlock);
    for (long nPos = nFirst; nPos < nEnd; nPos += kBlock) {
        const int nCount = static_cast<int>(std::min<long>(kBlock, nEnd - nPos));
        int nRead = 0;
        nStatus = pFile->Read(0, nPos, nCount, block.data(), &nRead, false);
        if (nStatus != 0)
            return nStatus;
        // A short read counts as a failure rather than leaving zeros in the span.
        if (nRead != nCount)
            return kStatusFileRead;
        std::copy(block.begin(), block.begin() + nCount, samples.begin() + (nPos - nFirst));
    }
    const double dSeconds = FindFirstSound(samples.data(), samples.size(), pFile->GetSampleRate());
    if (dSeconds >= 0.0)
        *pSample = nFirst + static_cast<long>(dSeconds * pFile->GetSampleRate());
    return 0;
}

int WriteRegionFile(const std::string& strSource, const SourceInfo& info, long nFirst, long nCount,
                    int nChannels, int nTargetBits, const std::string& strTarget)
{
    int nStatus = 0;
    std::unique_ptr<CAudioFile> pIn = OpenSource(strSource, &nStatus);
    if (!pIn)
        return nStatus;
    const int nSourceBits = info.nRangeBits;
    // nTargetBits 0 keeps the source's scale. The byte width is nBits / 8, so 24 bits gives 3
    // bytes per sample.
    const int nBits = nTargetBits > 0 ? nTargetBits : nSourceBits;

    CWaveFile out(nullptr);
    // If OpenWrite fails, the loop never runs and FinishOutput removes whatever was made.
    nStatus = out.OpenWrite(CFileName(strTarget), nBits / 8, info.nSampleRate, nChannels, 0);
    // There is one buffer per output channel, and std::max keeps a negative channel count from
    // sizing the vector. channels holds pointers into these buffers, which stay valid because
    // blocks is never resized.
    std::vector<std::vector<int>> blocks(static_cast<size_t>(std::max(nChannels, 0)),
                                         std::vector<int>(kBlock));
    std::vector<const int*> channels;
    for (const std::vector<int>& block : blocks)
        channels.push_back(block.data());
    for (long nDone = 0; nStatus == 0 && nDone < nCount; nDone += kBlock) {
        const int n = static_cast<int>(std::min<long>(kBlock, nCount - nDone));
        for (int c = 0; nStatus == 0 && c < nChannels; ++c) {
            int* pBlock = blocks[static_cast<size_t>(c)].data();
            int nRead = 0;
            // Channel c of the source is read over the same frame range for every channel, so the
            // frames stay aligned.
            nStatus = pIn->Read(c, nFirst + nDone, n, pBlock, &nRead, false);
            if (nStatus == 0 && nRead != n)
                nStatus = kStatusFileRead;
            // Also on the same scale: a float source past full scale is held, not wrapped.
            if (nStatus == 0)
                RescaleSamples(pBlock, n, nSourceBits, nBits);
        }
        // Whole frames at a time, as the interleaved file holds them.
        int nWritten = 0;
        if (nStatus == 0)
            nStatus = out.WriteChannels(nDone, n, channels.data(), &nWritten);
        if (nStatus == 0 && nWritten != n)
            nStatus = kStatusFileWrite;
    }
    return FinishOutput(&out, nStatus, strTarget);
}

int WritePaddedInterleaved(const std::vector<std::string>& sources, long nPad,
                           const std::string& strTarget, long nKeep, long nFadeOut)
{
    std::vector<std::unique_ptr<CAudioFile>> inputs;
    long nSamples = -1;
    int nStatus = OpenMonoSources(sources, &inputs, &nSamples);
    if (nStatus != 0)
        return nStatus;
    // With no sources there is neither a channel count nor a sample rate for the output.
    if (inputs.empty())
        return kStatusFileOpen;
    // A negative pad becomes no padding.
    nPad = std::max(0L, nPad);
    if (nKeep >= 0)
        nSamples = std::min(nSamples, nKeep);
    // The fade is clamped to the kept length, so nKeep 500 with nFadeOut 1000 fades over all 500
    // samples.
    nFadeOut = std::max(0L, std::min(nFadeOut, nSamples));

    CWaveFile out(nullptr);
    const int nChannels = static_cast<int>(inputs.size());
    // This writes 3 bytes per sample, that is 24 bits, at the first source's sample rate.
    nStatus = out.OpenWrite(CFileName(strTarget), 3, inputs[0]->GetSampleRate(), nChannels, 0);
    // Whole frames at a time: writing one channel at a time would rewrite every frame once
    // per channel.
    std::vector<std::vector<int>> blocks(static_cast<size_t>(nChannels),
                                         std::vector<int>(kBlock, 0));
    std::vector<const int*> channels;
    for (const std::vector<int>& block : blocks)
        channels.push_back(block.data());
    for (long nDone = 0; nStatus == 0 && nDone < nPad; nDone += kBlock) {
        const int n = static_cast<int>(std::min<long>(kBlock, nPad - nDone));
        int nWritten = 0;
        nStatus = out.WriteChannels(nDone, n, channels.data(), &nWritten);
        if (nStatus == 0 && nWritten != n)
            nStatus = kStatusFileWrite;
    }
    for (long nDone = 0; nStatus == 0 && nDone < nSamples; nDone += kBlock) {
        const int n = static_cast<int>(std::min<long>(kBlock, nSamples - nDone));
        for (int c = 0; nStatus == 0 && c < nChannels; ++c) {
            std::vector<int>& block = blocks[static_cast<size_t>(c)];
            int nRead = 0;
            // Each source is mono, so it is always read from channel 0 and placed in output
            // channel c.
            nStatus = inputs[c]->Read(0, nDone, n, block.data(), &nRead, false);
            if (nStatus == 0 && nRead != n)
                nStatus = kStatusFileRead;
            // Positions are counted from the start of the kept samples, so the cut sits at
            // nSamples and only the last nFadeOut samples change.
            FadeOut(block.data(), nDone, nDone, nDone + n, nSamples, nFadeOut);
        }
        int nWritten = 0;
        if (nStatus == 0)
            nStatus = out.WriteChannels(nPad + nDone, n, channels.data(), &nWritten);
        if (nStatus == 0 && nWritten != n)
            nStatus = kStatusFileWrite;
    }
    return FinishOutput(&out, nStatus, strTarget);
}

int WriteCompareFile(const std::string& strGuide, const SourceInfo& guide,
                     const std::string& strAligned, long nPad, long nKeep, long nFadeOut,
                     const std::string& strTarget)
{
    int nStatus = 0;
    std::unique_ptr<CAudioFile> pGuide = OpenSource(strGuide, &nStatus);
    if (!pGuide)
        return nStatus;
    std::unique_ptr<CAudioFile> pAligned = OpenSource(strAligned, &nStatus);
    if (!pAligned)
        return nStatus;
    nPad = std::max(0L, nPad);
    // A negative nKeep takes the whole Aligned file; otherwise nKeep is capped at the file's
    // length.
    nKeep = nKeep < 0 ? pAligned->GetSamples() : std::min(nKeep, pAligned->GetSamples());
    nFadeOut = std::max(0L, std::min(nFadeOut, nKeep));
    const long nGuide = guide.nSamples;
    // The timeline runs to the later of the two ends. Guide 1000, nPad 300 and nKeep 900 give
    // 1200, with the left channel silent after 1000.
    const long nTotal = std::max(nGuide, nPad + nKeep);

    CWaveFile out(nullptr);
    nStatus = out.OpenWrite(CFileName(strTarget), 3, guide.nSampleRate, 2, 0);
    std::vector<int> block(kBlock);
    for (long nDone = 0; nStatus == 0 && nDone < nTotal; nDone += kBlock) {
        const int n = static_cast<int>(std::min<long>(kBlock, nTotal - nDone));
        // Left: the Guide, silence after its end.
        std::fill(block.begin(), block.begin() + n, 0);
        // This is the part of the block still inside the Guide. It is zero for blocks wholly past
        // the Guide's end, because max clamps the negative count.
        const long nGuideCount = std::max(0L, std::min<long>(n, nGuide - nDone));
        int nRead = 0;
        if (nGuideCount > 0) {
            nStatus =
                pGuide->Read(0, nDone, static_cast<int>(nGuideCount), block.data(), &nRead, false);
            if (nStatus == 0 && nRead != nGuideCount)
                nStatus = kStatusFileRead;
            // The Guide is brought to the 24-bit scale of the output; the Aligned channel is
            // written as read.
            RescaleSamples(block.data(), static_cast<int>(nGuideCount), guide.nRangeBits, 24);
        }
        int nWritten = 0;
        if (nStatus == 0)
            nStatus = out.Write(0, nDone, n, block.data(), &nWritten);
        // Right: the Aligned audio where it sits on that timeline.
        std::fill(block.begin(), block.begin() + n, 0);
        // This is the overlap of the block [nDone, nDone + n) with the Aligned span [nPad, nPad +
        // nKeep). With nPad 300 and a block covering 0..1200, Aligned samples 0..900 are read into
        // the block at offset 300.
        const long nFrom = std::max(nDone, nPad), nTo = std::min(nDone + n, nPad + nKeep);
        if (nStatus == 0 && nFrom < nTo) {
            nStatus = pAligned->Read(0, nFrom - nPad, static_cast<int>(nTo - nFrom),
                                     block.data() + (nFrom - nDone), &nRead, false);
            if (nStatus == 0 && nRead != nTo - nFrom)
                nStatus = kStatusFileRead;
            FadeOut(block.data(), nDone, nFrom, nTo, nPad + nKeep, nFadeOut);
        }
        if (nStatus == 0)
            nStatus = out.Write(1, nDone, n, block.data(), &nWritten);
    }
    return FinishOutput(&out, nStatus, strTarget);
}

int ReadMonoMix(const std::vector<std::string>& sources, std::vector<float>* pMix)
{
    std::vector<std::unique_ptr<CAudioFile>> inputs;
    long nSamples = -1;
    int nStatus = OpenMonoSources(sources, &inputs, &nSamples);
    if (nStatus != 0)
        return nStatus;
    // The mix is sized to the shortest source and zeroed, because every source adds into it.
    pMix->assign(static_cast<size_t>(std::max(0L, nSamples)), 0.0f);
    std::vector<int> block(kBlock, 0);
    // Each source is weighted by 1 / count, so the sum is the mean: two sources at 100 and 300
    // give 200.
    const float fScale = inputs.empty() ? 0.0f : 1.0f / static_cast<float>(inputs.size());
    // Sources form the outer loop, so each one makes a full pass over the mix, reusing one block
    // buffer.
    for (size_t c = 0; c < inputs.size(); ++c) {
        for (long nDone = 0; nDone < nSamples; nDone += kBlock) {
            const int n = static_cast<int>(std::min<long>(kBlock, nSamples - nDone));
            int nRead = 0;
            if ((nStatus = inputs[c]->Read(0, nDone, n, block.data(), &nRead, false)) != 0)
                return nStatus;
            if (nRead != n)
                return kStatusFileRead;
            for (int i = 0; i < n; ++i)
                (*pMix)[static_cast<size_t>(nDone + i)] += fScale * static_cast<float>(block[i]);
        }
    }
    return 0;
}

} // namespace mirrin_host
