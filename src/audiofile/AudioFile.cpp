/*
 * Implements the format-independent half of the abstract audio file and the channel buffer that
 * sits on top of it. The base virtuals report kStatusNotOffered or zero, zeroing any count or
 * information out-pointer they are given; the factories always hand out CWaveFile objects.
 * ReadOverview fills a per-channel cache of (max, min) blocks on demand through the concrete
 * class's int Read, and ClearOverviewCache, the int Write and Close drop it. Cue and host regions
 * are plain lists that Close also empties. CAudioChannel keeps a source file, an optional
 * destination, a buffer of capacity plus one ints and a position that reads, appends and writes
 * update.
 */
#include "audiofile/AudioFile.h"

#include "audiofile/WaveFile.h"
#include "foundation/Assert.h"
#include "foundation/Status.h"

#include <algorithm>
#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// Region records

PTRegion::PTRegion(int64_t nStart, int64_t nSecond, int64_t nThird, int64_t nEnd, int64_t nFifth,
                   const char* pName, int64_t nSixth, int64_t nSeventh)
    : m_nStart(nStart), m_nSecond(nSecond), m_nThird(nThird), m_nEnd(nEnd), m_nFifth(nFifth),
      m_strName(pName ? pName : ""), m_nSixth(nSixth), m_nSeventh(nSeventh)
{}

// Only the five numeric positions are compared, so two records with different names or different
// sixth and seventh values still compare equal.
bool PTRegion::operator==(const PTRegion& other) const
{
    return m_nStart == other.m_nStart && m_nSecond == other.m_nSecond &&
           m_nThird == other.m_nThird && m_nEnd == other.m_nEnd && m_nFifth == other.m_nFifth;
}

// Clearing first makes repeated calls replace the map rather than extend it; nChannels of 0 or
// less leaves it empty.
void CAudioChannelMap::DefaultMap(int nChannels)
{
    clear();
    for (int i = 0; i < nChannels; ++i)
        push_back(i);
}

// An nEnd of -1 makes a point region: nStart 500 with nEnd -1 gives 500..500.
CAudioFile::Region::Region(int64_t /*nUnused*/, uint32_t nStart, long nEnd, const char* pLabel,
                           const char* pNote)
    : m_nStart(nStart), m_nEnd(nEnd == -1 ? nStart : static_cast<uint32_t>(nEnd)),
      m_strLabel(pLabel ? pLabel : ""), m_strNote(pNote ? pNote : "")
{}

// ---------------------------------------------------------------------------------------------
// CAudioFile: the parts that do not depend on the format

CAudioFile::~CAudioFile()
{
    ClearOverviewCache();
}

std::unique_ptr<CAudioFile> CAudioFile::CreateFromFile(const CFileName& file,
                                                       CFileErrorLogBase* pLog, bool bReadWrite)
{
    // Every file goes to the WAVE factory, whatever its contents.
    return CWaveFile::CreateFromFile(file, pLog, bReadWrite);
}

std::unique_ptr<CAudioFile> CAudioFile::CreateSimilar() const
{
    // The new object is a CWaveFile constructed with a null argument, whatever this file's
    // settings are.
    return std::unique_ptr<CAudioFile>(new CWaveFile(nullptr));
}

int CAudioFile::OpenRead(const CFileName&)
{
    return kStatusNotOffered;
}
int CAudioFile::OpenReadWrite(const CFileName&)
{
    return kStatusNotOffered;
}
int CAudioFile::OpenWrite(const CFileName&, int, int, int, unsigned char)
{
    return kStatusNotOffered;
}
void CAudioFile::ApplyChannelMap(const CAudioChannelMap&)
{}
CAudioChannelMap CAudioFile::GetChannelMap() const
{
    return CAudioChannelMap();
}

// Each non-null out-pointer is zeroed, so a caller that ignores the status never sees stale
// values.
int CAudioFile::GetInformation(int* pBytesPerSample, int* pSampleRate, int* pChannels) const
{
    if (pBytesPerSample)
        *pBytesPerSample = 0;
    if (pSampleRate)
        *pSampleRate = 0;
    if (pChannels)
        *pChannels = 0;
    return kStatusNotOffered;
}

int CAudioFile::PreAllocate(long)
{
    return 0;
}
bool CAudioFile::IsWritable() const
{
    return false;
}

// bDelete is ignored here; only the cache and both region lists are cleared.
int CAudioFile::Close(bool /*bDelete*/)
{
    ClearOverviewCache();
    m_regions.clear();
    m_ptRegions.clear();
    return 0;
}

bool CAudioFile::IsOpen() const
{
    return false;
}
int CAudioFile::OpenMode() const
{
    return 0;
}
int CAudioFile::GetSampleBits() const
{
    return 0;
}
int CAudioFile::GetSampleRate() const
{
    return 0;
}
int CAudioFile::GetNumberOfChannels() const
{
    return 0;
}
int CAudioFile::GetRangeBits() const
{
    return 0;
}

// For 16 range bits this gives 1 << 15 = 32768, for 24 it gives 8388608; capping at 63 keeps the
// shift below the width of a 64-bit long.
long CAudioFile::GetDataRange() const
{
    int nBits = GetRangeBits();
    if (nBits < 1)
        return 0;
    return 1L << (std::min(nBits, 63) - 1);
}

int CAudioFile::Read(int, long, int, short*, int* pNumRead, bool) const
{
    if (pNumRead)
        *pNumRead = 0;
    return kStatusNotOffered;
}

int CAudioFile::ReadWave(int, long, int, int, short*, int* pNumRead, bool) const
{
    if (pNumRead)
        *pNumRead = 0;
    return kStatusNotOffered;
}

// The base clears the overview cache before reporting that writing is not offered.
int CAudioFile::Write(int, long, int, const int*, int* pNumWritten)
{
    ClearOverviewCache();
    if (pNumWritten)
        *pNumWritten = 0;
    return kStatusNotOffered;
}

int CAudioFile::Write(int, long, int, const float*, int* pNumWritten, float)
{
    if (pNumWritten)
        *pNumWritten = 0;
    return kStatusNotOffered;
}

// The cache is allocated for every channel at the first request after a clear, and each block
// is computed the first time it is asked for. A block whose samples cannot be read stays
// uncomputed (so it is tried again next time) and reports (0, 0) meanwhile.
int CAudioFile::ReadOverview(int nChannel, long nStart, int nCount, int* pPairs, int* pNumPairs,
                             bool /*bBackwards*/)
{
    const long nBlock = m_nOverviewBlock;
    const long nTotal = GetSamples();
    if (m_pOverviews.empty()) {
        // Rounds up, so a partial last block still gets an entry: 250 samples in blocks of 100
        // give 3 blocks, the last holding 50.
        m_nOverviewBlockCount = nTotal > 0 ? (nTotal + nBlock - 1) / nBlock : 0;
        int nChannels = GetNumberOfChannels();
        // One vector per channel, each entry default-constructed and therefore uncomputed.
        m_pOverviews.assign(nChannels > 0 ? nChannels : 0,
                            std::vector<AudioOverview>(static_cast<size_t>(m_nOverviewBlockCount)));
    }
    // Still empty means the file reports no channels; the cache stays empty, so the next call
    // tries again.
    if (m_pOverviews.empty()) {
        if (pNumPairs)
            *pNumPairs = 0;
        return kStatusFileRead;
    }
    MIRRIN_ASSERT(nChannel >= 0 && nChannel < static_cast<int>(m_pOverviews.size()));

    // With nStart 250 and nCount 350 the pairs cover blocks 2, 3 and 4; a count below one block
    // but at least 1 still yields one pair.
    long nFirst = nStart / nBlock;
    int nBlocks = static_cast<int>(nCount / nBlock);
    if (nBlocks == 0 && nCount >= 1)
        nBlocks = 1;
    // Nothing is written to pPairs on this path.
    if (nBlocks <= 0) {
        if (pNumPairs)
            *pNumPairs = nBlocks;
        return 0;
    }

    std::vector<AudioOverview>& overviews = m_pOverviews[nChannel];
    // Allocated only when some block needs computing, then reused for every later block in this
    // call.
    std::vector<int> samples;
    for (int i = 0; i < nBlocks; ++i) {
        long b = nFirst + i;
        int64_t nMax = 0, nMin = 0;
        // Blocks before the file start or past its end report (0, 0).
        if (b >= 0 && b < m_nOverviewBlockCount) {
            AudioOverview& block = overviews[static_cast<size_t>(b)];
            if (!block.IsComputed()) {
                if (samples.empty())
                    samples.resize(static_cast<size_t>(nBlock));
                // Shortens the last block: with 250 samples, block 2 asks for 50.
                int nWant = static_cast<int>(std::min(nBlock, nTotal - b * nBlock));
                int nRead = 0;
                // The int overload is chosen because samples holds int; a failed or empty read
                // leaves the block uncomputed.
                if (Read(nChannel, b * nBlock, nWant, samples.data(), &nRead, false) == 0 &&
                    nRead > 0) {
                    // Starting both extremes at 0 is what makes every pair enclose 0: samples
                    // 10..40 give (40, 0).
                    int nHi = 0, nLo = 0;
                    for (int k = 0; k < nRead; ++k) {
                        nHi = std::max(nHi, samples[k]);
                        nLo = std::min(nLo, samples[k]);
                    }
                    // nLo is at most 0, so storing it always marks the block computed.
                    block.m_nMax = nHi;
                    block.m_nMin = nLo;
                }
            }
            if (block.IsComputed()) {
                nMax = block.m_nMax;
                nMin = block.m_nMin;
            }
        }
        // pPairs must hold 2 * nBlocks ints, laid out maximum then minimum.
        pPairs[2 * i] = static_cast<int>(nMax);
        pPairs[2 * i + 1] = static_cast<int>(nMin);
    }
    if (pNumPairs)
        *pNumPairs = nBlocks;
    return 0;
}

bool CAudioFile::OverviewOpen() const
{
    return IsOpen();
}
int CAudioFile::GetOverviewBlock() const
{
    return m_nOverviewBlock;
}

void CAudioFile::ClearOverviewCache()
{
    // An empty cache makes the next ReadOverview size it again from the current sample and channel
    // counts.
    m_pOverviews.clear();
    m_nOverviewBlockCount = 0;
}

int CAudioFile::GetRegionCount() const
{
    return static_cast<int>(m_regions.size());
}

const CAudioFile::Region& CAudioFile::GetRegion(int nIndex) const
{
    MIRRIN_ASSERT(nIndex >= 0 && nIndex < static_cast<int>(m_regions.size()));
    return m_regions[static_cast<size_t>(nIndex)];
}

CAudioFile::Region& CAudioFile::RegionAt(int nIndex)
{
    MIRRIN_ASSERT(nIndex >= 0 && nIndex < static_cast<int>(m_regions.size()));
    return m_regions[static_cast<size_t>(nIndex)];
}

// Returns the first region whose label matches exactly; pRegion may be null to test for presence
// only.
bool CAudioFile::GetRegion(const char* pLabel, Region* pRegion) const
{
    if (!pLabel)
        return false;
    for (const Region& region : m_regions) {
        if (region.m_strLabel == pLabel) {
            if (pRegion)
                *pRegion = region;
            return true;
        }
    }
    return false;
}

void CAudioFile::AddRegion(const Region& region)
{
    // No duplicate check: a label added twice is found only at its first position.
    m_regions.push_back(region);
}

int CAudioFile::GetPTRegionCount() const
{
    return static_cast<int>(m_ptRegions.size());
}

bool CAudioFile::GetPTRegion(int nIndex, PTRegion* pRegion) const
{
    // Unlike the cue-region index accessor, an index out of range reports false instead of
    // asserting.
    if (nIndex < 0 || nIndex >= static_cast<int>(m_ptRegions.size()))
        return false;
    if (pRegion)
        *pRegion = m_ptRegions[static_cast<size_t>(nIndex)];
    return true;
}

bool CAudioFile::GetPTRegion(const char* pName, PTRegion* pRegion) const
{
    if (!pName)
        return false;
    for (const PTRegion& region : m_ptRegions) {
        if (region.m_strName == pName) {
            if (pRegion)
                *pRegion = region;
            return true;
        }
    }
    return false;
}

void CAudioFile::AddPTRegion(const PTRegion& region)
{
    m_ptRegions.push_back(region);
}

void CAudioFile::SetiXML(CiXML*)
{}
CiXML* CAudioFile::GetiXML() const
{
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// CAudioChannel

CAudioChannel::~CAudioChannel()
{
    Detach();
}

int CAudioChannel::AttachBuffer(int nCapacity)
{
    // A negative capacity detaches the whole channel, including the source Attach has just set.
    if (nCapacity < 0) {
        Detach();
        return kStatusNoMemory;
    }
    // One int more than the capacity is allocated, so capacity 0 still gets a buffer.
    m_pBuffer.reset(new (std::nothrow) int[static_cast<size_t>(nCapacity) + 1]);
    if (!m_pBuffer) {
        Detach();
        return kStatusNoMemory;
    }
    m_nCapacity = nCapacity;
    return 0;
}

int CAudioChannel::Attach(const CAudioFile* pFile, int nChannel, int nCapacity, long nOffset)
{
    // Detaching first also clears the scale flag, so ScaleTo16 must be called after Attach, not
    // before.
    Detach();
    // No destination is set, so AppendWrite and Write assert on a channel attached this way.
    m_pSource = pFile;
    m_nChannel = nChannel;
    m_nOffset = nOffset;
    return AttachBuffer(nCapacity);
}

int CAudioChannel::Attach(CAudioFile* pFile, int nChannel, int nCapacity, long nOffset)
{
    Detach();
    m_pSource = pFile;
    m_pDestination = pFile;
    m_nChannel = nChannel;
    m_nOffset = nOffset;
    return AttachBuffer(nCapacity);
}

void CAudioChannel::Detach()
{
    m_pBuffer.reset();
    m_pSource = nullptr;
    m_pDestination = nullptr;
    m_nChannel = 0;
    m_nOffset = 0;
    m_nCapacity = 0;
    m_nPosition = 0;
    m_nBuffered = 0;
    m_bScaleTo16 = false;
}

int CAudioChannel::Read(long nPosition, int nCount)
{
    MIRRIN_ASSERT(m_pSource != nullptr);
    // nCount above the capacity returns 0 without touching the position or the buffered count.
    if (nCount > m_nCapacity || nCount < 0)
        return 0;
    int nRead = 0;
    int nStatus =
        m_pSource->Read(m_nChannel, m_nOffset + nPosition, nCount, m_pBuffer.get(), &nRead, false);
    // Position and buffered count are updated even when the read fails.
    m_nPosition = nPosition;
    m_nBuffered = nRead;
    if (nStatus != 0)
        return 0;
    if (m_bScaleTo16) {
        int nRange = m_pSource->GetRangeBits();
        int* p = m_pBuffer.get();
        // 24-bit samples lose their low 8 bits, so 0x7FFFFF becomes 0x7FFF.
        if (nRange == 24) {
            for (int i = 0; i < nRead; ++i)
                p[i] >>= 8;
        } else if (nRange == 8) {
            // The shift goes through unsigned so negative 8-bit values are moved without signed
            // overflow: 127 becomes 32512.
            for (int i = 0; i < nRead; ++i)
                p[i] = static_cast<int>(static_cast<unsigned int>(p[i]) << 8);
        }
    }
    return nRead;
}

int* CAudioChannel::Sample(long nPosition)
{
    // The window is capacity wide, not buffered wide: position 1000 with capacity 512 accepts
    // 1000..1511.
    if (!m_pBuffer || nPosition < m_nPosition || nPosition >= m_nPosition + m_nCapacity)
        return nullptr;
    return m_pBuffer.get() + (nPosition - m_nPosition);
}

bool CAudioChannel::IsValid(const int* p) const
{
    return m_pBuffer && p >= m_pBuffer.get() && p < m_pBuffer.get() + m_nCapacity;
}

int CAudioChannel::AppendWrite(const int* pSamples, int nCount, int* pWritten)
{
    MIRRIN_ASSERT(m_pDestination != nullptr);
    int nWritten = 0;
    // The position advances by the number actually written even when the status reports a failure.
    int nStatus =
        m_pDestination->Write(m_nChannel, m_nOffset + m_nPosition, nCount, pSamples, &nWritten);
    m_nPosition += nWritten;
    if (pWritten)
        *pWritten = nWritten;
    return nStatus;
}

int CAudioChannel::Write(const int* pSamples, long nPosition, int nCount, int* pWritten)
{
    MIRRIN_ASSERT(m_pDestination != nullptr);
    int nWritten = 0;
    int nStatus =
        m_pDestination->Write(m_nChannel, m_nOffset + nPosition, nCount, pSamples, &nWritten);
    // From position 100, a write of 30 at 50 leaves it at 100, while a write of 30 at 90 moves it
    // to 120.
    m_nPosition = std::max(m_nPosition, nPosition + nWritten);
    if (pWritten)
        *pWritten = nWritten;
    return nStatus;
}

unsigned int CAudioChannel::GetSamplingRate() const
{
    return m_pSource ? static_cast<unsigned int>(m_pSource->GetSampleRate()) : 0xFFFFFFFFu;
}

int CAudioChannel::GetRangeBits() const
{
    return m_pSource ? m_pSource->GetRangeBits() : 0;
}
