/*
 * Keeps every frame of band levels in one zeroed heap image, sized by MakeImage to whole frames
 * plus one spare frame. OpenRead opens the file, reads the header, checks it against the file
 * length, sizes the image, reads the levels with FillBuffer and closes the file again. Close
 * reopens a file-backed writable object, writes the header and then the data through FlushBuffer,
 * and closes it. Writes go through StoreFrames, which grows the image and sets the dirty flag.
 * Reads go through VisibleCount, which maps window frame numbers onto stored frames.
 */
#include "datafiles/FiltFile.h"

#include "foundation/Vectors.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Stores the value little-endian whatever the host's byte order, so 0x01020304 becomes bytes 04 03
// 02 01; going through uint32_t keeps the shifts defined for negative values.
void PutInt32(unsigned char* pBytes, int32_t nValue)
{
    uint32_t n = static_cast<uint32_t>(nValue);
    pBytes[0] = static_cast<unsigned char>(n & 0xFF);
    pBytes[1] = static_cast<unsigned char>((n >> 8) & 0xFF);
    pBytes[2] = static_cast<unsigned char>((n >> 16) & 0xFF);
    pBytes[3] = static_cast<unsigned char>((n >> 24) & 0xFF);
}

// Reassembles what PutInt32 wrote, lowest byte first.
int32_t GetInt32(const unsigned char* pBytes)
{
    uint32_t n = static_cast<uint32_t>(pBytes[0]) | (static_cast<uint32_t>(pBytes[1]) << 8) |
                 (static_cast<uint32_t>(pBytes[2]) << 16) |
                 (static_cast<uint32_t>(pBytes[3]) << 24);
    return static_cast<int32_t>(n);
}

} // namespace

// The header starts with zero frames and zero bands, and 100 for both dB fields. No image exists
// until an Open call, and a negative capacity becomes 0.
CFilterFile::CFilterFile(int nInitialCapacity)
    : m_bWritable(false), m_bDirty(false), m_bFileBacked(false),
      m_nCapacity(nInitialCapacity > 0 ? nInitialCapacity : 0), m_nImageStart(0), m_nUsedBytes(0),
      m_nAccessFirst(0), m_nAccessEnd(-1), m_Header{0, 0, 100, 100}
{}

CFilterFile::CFilterFile(const CFilterFile& other)
    : m_bWritable(other.m_bWritable), m_bDirty(other.m_bDirty), m_bFileBacked(false),
      m_nCapacity(other.m_nCapacity), m_nImageStart(other.m_nImageStart),
      m_nUsedBytes(other.m_nUsedBytes), m_nAccessFirst(0), m_nAccessEnd(-1)
{
    std::memcpy(m_Header, other.m_Header, sizeof(m_Header));
    if (other.m_pBuffer) {
        // The whole capacity is copied, not just the used bytes, so the copy keeps the spare frame
        // and its capacity.
        m_pBuffer.reset(new (std::nothrow) unsigned char[m_nCapacity]);
        if (m_pBuffer) {
            std::memcpy(m_pBuffer.get(), other.m_pBuffer.get(), m_nCapacity);
        } else {
            // Out of memory: an empty closed object rather than a copy that lies.
            m_Header[kFrames] = 0;
            m_nUsedBytes = 0;
            m_bWritable = m_bDirty = false;
        }
    }
}

CFilterFile::~CFilterFile()
{
    Close();
}

int CFilterFile::MakeImage(long long nWanted)
{
    const int nBands = m_Header[kBands];
    MIRRIN_ASSERT(nBands >= 1);
    if (nWanted < 0)
        nWanted = 0;
    // The result is whole frames plus one spare frame. With 4 bands, 10 wanted bytes give 10 - 2 +
    // 4 = 12 bytes, and 8 bytes also give 12 bytes. Even 0 bytes give one frame.
    long long nCapacity = nWanted - (nWanted % nBands) + nBands;
    // The old image is released before the new allocation, so a failed MakeImage leaves no image.
    // A capacity above INT_MAX is refused because m_nCapacity is an int.
    m_pBuffer.reset();
    if (nCapacity > INT_MAX)
        return kStatusNoMemory;
    m_pBuffer.reset(new (std::nothrow) unsigned char[nCapacity]());
    if (!m_pBuffer)
        return kStatusNoMemory;
    m_nCapacity = static_cast<int>(nCapacity);
    return 0;
}

// The name, the band count, the dB fields and the capacity survive a reset; the next OpenReadWrite
// sizes its image from that capacity.
void CFilterFile::Reset()
{
    m_pBuffer.reset();
    m_Header[kFrames] = 0;
    m_nUsedBytes = 0;
    m_nImageStart = 0;
    // The whole window goes: a first frame left behind would hide frames of the next file.
    m_nAccessFirst = 0;
    m_nAccessEnd = -1;
    m_bWritable = false;
    m_bDirty = false;
    m_bFileBacked = false;
}

int CFilterFile::OpenReadWrite(const CFileName* pName, int nBands, int ndBOriginal, int ndBScaled)
{
    // Whatever was open before is finished first, so that nothing written is lost.
    Close();
    m_bFileBacked = false;
    if (nBands < 1)
        return kStatusDataCannotOpen;
    if (pName != nullptr) {
        m_FileName = *pName;
        try {
            if (m_FileName.Exists())
                m_FileName.FileDelete();
            // The file is created empty and closed again at once, so a failure to create it shows
            // here. Levels reach the file only when Close runs.
            m_File.Open(&m_FileName, true, true);
            m_File.Close();
        } catch (const CFileIOException&) {
            m_File.Close();
            return kStatusDataCannotOpen;
        }
        m_bFileBacked = true;
    }
    m_bWritable = true;
    m_Header[kFrames] = 0;
    m_Header[kBands] = nBands;
    m_Header[kdBScaled] = ndBScaled;
    m_Header[kdBOriginal] = ndBOriginal;
    // The previous capacity sets the size. With the initial 48000 bytes and 3 bands, the image is
    // 48000 - 0 + 3 = 48003 bytes.
    int nStatus = MakeImage(m_nCapacity);
    if (nStatus != 0)
        Reset();
    return nStatus;
}

int CFilterFile::OpenMemory(int /*nUnused*/, int nBands, int ndBOriginal, int ndBScaled)
{
    return OpenReadWrite(nullptr, nBands, ndBOriginal, ndBScaled);
}

int CFilterFile::OpenRead(const CFileName* pName)
{
    Close();
    // pName is dereferenced without a check, so it must not be null.
    m_FileName = *pName;
    m_bFileBacked = true;
    try {
        m_File.Open(&m_FileName, false, false);
    } catch (const CFileIOException&) {
        m_File.Close();
        Reset();
        return kStatusDataCannotOpen;
    }

    int nStatus = ReadHeader();
    if (nStatus == 0) {
        // A header that cannot describe the data that follows it is refused here, before it
        // sizes an image: no bands, a negative frame count, or fewer level bytes than it claims.
        // The image holds one spare frame beyond the data, so the band count alone could ask
        // for gigabytes from an empty file; a frame larger than the whole file is refused, which
        // keeps the image within twice the file's size.
        const long long nFrames = m_Header[kFrames];
        const long long nBands = m_Header[kBands];
        unsigned long nLength = 0;
        try {
            nLength = m_File.GetLength();
        } catch (const CFileIOException&) {
            nStatus = kStatusDataReadFailed;
        }
        // With 4 bands and 100 frames, the file must be at least 16 + 400 = 416 bytes long.
        if (nStatus == 0 &&
            (nBands < 1 || nFrames < 0 || static_cast<unsigned long long>(nBands) > nLength ||
             static_cast<unsigned long long>(nLength) <
                 static_cast<unsigned long long>(kHeaderBytes + nFrames * nBands)))
            nStatus = kStatusDataReadFailed;
        if (nStatus == 0)
            nStatus = MakeImage(nFrames * nBands);
    }
    if (nStatus == 0)
        nStatus = FillBuffer(0);
    // The handle is closed on both paths, since it may stay open only inside an operation.
    m_File.Close();
    if (nStatus != 0)
        Reset();
    return nStatus;
}

int CFilterFile::FillBuffer(int nStart)
{
    // The read starts nStart bytes past the header. A short read is not an error: m_nUsedBytes
    // just records how many bytes arrived.
    m_nUsedBytes = 0;
    if (!m_File.IsOpen() || !m_pBuffer || nStart < 0)
        return kStatusDataReadFailed;
    try {
        m_File.SetPosition(kHeaderBytes + static_cast<unsigned long>(nStart));
    } catch (const CFileIOException&) {
        return kStatusDataReadFailed;
    }
    unsigned long nRead = m_File.Read(static_cast<unsigned long>(m_nCapacity), m_pBuffer.get());
    m_nUsedBytes = static_cast<int>(nRead);
    m_nImageStart = nStart;
    return 0;
}

int CFilterFile::FlushBuffer()
{
    if (!m_File.IsOpen() || !m_bWritable || !m_bDirty)
        return 0;
    // The dirty flag is cleared before anything can fail, so a failed flush is not tried again by
    // a later Close.
    m_bDirty = false;
    if (!m_pBuffer)
        return kStatusDataWriteFailed;
    // Exactly the frames the header counts: the spare frame of the image is not file data.
    long long nFrameBytes = static_cast<long long>(m_Header[kFrames]) * m_Header[kBands];
    // Used bytes are clipped to the counted frames. With B=4 and F=100, 404 used bytes (spare
    // frame included) give a write of 400 bytes.
    unsigned long nBytes =
        static_cast<unsigned long>(std::min<long long>(m_nUsedBytes, nFrameBytes));
    try {
        m_File.SetPosition(kHeaderBytes);
    } catch (const CFileIOException&) {
        return kStatusDataWriteFailed;
    }
    if (m_File.Write(nBytes, m_pBuffer.get()) != nBytes)
        return kStatusDataWriteFailed;
    return 0;
}

int CFilterFile::ReadHeader()
{
    if (!m_File.IsOpen())
        return kStatusDataReadFailed;
    unsigned char bytes[kHeaderBytes];
    try {
        m_File.SetPosition(0);
    } catch (const CFileIOException&) {
        return kStatusDataReadFailed;
    }
    if (m_File.Read(kHeaderBytes, bytes) != kHeaderBytes)
        return kStatusDataReadFailed;
    // The four fields are read in file order: frame count, bands, dB scaled, dB original.
    for (int i = 0; i < 4; ++i)
        m_Header[i] = GetInt32(bytes + 4 * i);
    return 0;
}

int CFilterFile::WriteHeader()
{
    // A read-only or memory-only object cannot write its header (2713); a closed file gives 2712
    // instead.
    if (!m_bWritable || !m_bFileBacked)
        return kStatusDataWriteFailed;
    if (!m_File.IsOpen())
        return kStatusDataReadFailed;
    unsigned char bytes[kHeaderBytes];
    for (int i = 0; i < 4; ++i)
        PutInt32(bytes + 4 * i, m_Header[i]);
    try {
        m_File.SetPosition(0);
    } catch (const CFileIOException&) {
        return kStatusDataWriteFailed;
    }
    if (m_File.Write(kHeaderBytes, bytes) != kHeaderBytes)
        return kStatusDataWriteFailed;
    return 0;
}

int CFilterFile::Close()
{
    int nStatus = 0;
    // Only a file-backed, writable object touches the disk; every other object is simply reset.
    if (m_bFileBacked && m_bWritable) {
        try {
            m_File.Open(&m_FileName, true, false);
            int nHeader = WriteHeader();
            int nFlush = FlushBuffer();
            // The header is written before the data. When both steps fail, the header's status is
            // the one returned.
            nStatus = nHeader != 0 ? nHeader : nFlush;
        } catch (const CFileIOException&) {
            nStatus = kStatusDataWriteFailed;
        }
        // A write error may only show when the stream's buffer is emptied.
        m_File.Close();
    }
    Reset();
    return nStatus;
}

int CFilterFile::Delete()
{
    int nStatus = 0;
    if (m_bFileBacked) {
        m_File.Close();
        // Whether the delete worked is judged by checking afterwards that the file is gone.
        // Unflushed frames are dropped by the Reset that follows.
        m_FileName.FileDelete();
        if (m_FileName.Exists())
            nStatus = kStatusFileDelete;
    }
    Reset();
    return nStatus;
}

int CFilterFile::WriteFrames(int nFirst, int nCount, int2Vector* pLevels)
{
    MIRRIN_ASSERT(pLevels != nullptr);
    // A failed Lock is reported as 2031 and nothing is stored.
    if (!pLevels->Lock())
        return kStatusNoMemory;
    int nStatus = 0;
    if (nCount > 0) {
        // All values come from element 0 on; the vector must hold B * nCount of them.
        int nLow, nHigh;
        pLevels->GetIndexLimits(&nLow, &nHigh);
        MIRRIN_ASSERT(0 >= nLow);
        MIRRIN_ASSERT(static_cast<long long>(nCount) * GetBands() - 1 <= nHigh);
        nStatus = StoreFrames(nFirst, nCount, &(*pLevels)[0]);
    } else {
        // With no values, StoreFrames decides the result: a count of 0 returns 0 and a negative
        // count returns 2713.
        nStatus = StoreFrames(nFirst, nCount, nullptr);
    }
    pLevels->Unlock();
    return nStatus;
}

int CFilterFile::WriteFrames(int nFirst, int nCount, const int* pLevels)
{
    return StoreFrames(nFirst, nCount, pLevels);
}

int CFilterFile::StoreFrames(int nFirst, int nCount, const int32_t* pValues)
{
    const int nBands = m_Header[kBands];
    // Nothing to write into: a closed object, or frame numbers before the start.
    if (!m_pBuffer || nBands < 1 || nFirst < -1 || nCount < 0)
        return kStatusDataWriteFailed;
    // -1 appends, so two calls with nFirst -1 and 5 frames each fill frames 0-4 and then 5-9.
    if (nFirst == -1)
        nFirst = m_Header[kFrames];
    if (nCount == 0)
        return 0;
    MIRRIN_ASSERT(pValues != nullptr);

    const long long nEnd = static_cast<long long>(nFirst) + nCount;
    const long long nEndBytes = nEnd * nBands;
    // This bound keeps the growth arithmetic below, including the 4096-byte minimum and the spare
    // frame, inside an int.
    if (nEnd > INT_MAX || nEndBytes > INT_MAX - 2LL * nBands - 4096)
        return kStatusNoMemory;
    if (nEndBytes >= m_nCapacity) {
        // Growth reserves room for nEnd + 1 frames, and rounding down to whole frames cannot go
        // below that multiple of B. With B=3, capacity 48003 and nEnd 16001, the growth is
        // max(4096, 3) = 4096. That gives 52099 bytes, rounded down to 52098.
        long long nGrowth = std::max<long long>(4096, (nEnd + 1) * nBands - m_nCapacity);
        long long nNewCapacity = m_nCapacity + nGrowth;
        nNewCapacity -= nNewCapacity % nBands;
        std::unique_ptr<unsigned char[]> pNew(new (std::nothrow) unsigned char[nNewCapacity]());
        if (!pNew)
            return kStatusNoMemory;
        std::memcpy(pNew.get(), m_pBuffer.get(), static_cast<size_t>(m_nCapacity));
        m_pBuffer = std::move(pNew);
        m_nCapacity = static_cast<int>(nNewCapacity);
    }

    unsigned char* pOut = m_pBuffer.get() + static_cast<long long>(nFirst) * nBands;
    const long long nValues = static_cast<long long>(nCount) * nBands;
    for (long long i = 0; i < nValues; ++i)
        pOut[i] = static_cast<unsigned char>(static_cast<uint32_t>(pValues[i]) & 0xFF);

    m_bDirty = true;
    // The frame count and used bytes only grow; overwriting earlier frames never shrinks them.
    m_Header[kFrames] = std::max<int>(m_Header[kFrames], static_cast<int>(nEnd));
    m_nUsedBytes = std::max<int>(m_nUsedBytes, static_cast<int>(nEndBytes));
    return 0;
}

void CFilterFile::SetAccessMask(int nFirstFrame, int nEndFrame)
{
    // Frames before the first stored one do not exist; a window cannot start there.
    m_nAccessFirst = nFirstFrame > 0 ? nFirstFrame : 0;
    m_nAccessEnd = nEndFrame;
}

int CFilterFile::GetFrames() const
{
    int nEnd = m_Header[kFrames];
    if (m_nAccessEnd != -1 && m_nAccessEnd < nEnd)
        nEnd = m_nAccessEnd;
    // With 500 stored frames, the window (100, 300) gives 200 and (100, -1) gives 400. A window
    // starting past the end gives 0.
    return std::max(nEnd - m_nAccessFirst, 0);
}

int CFilterFile::VisibleCount(int nFirst, int nCount) const
{
    const int nVisible = GetFrames();
    if (!m_pBuffer || nFirst < 0 || nCount <= 0 || nFirst >= nVisible)
        return 0;
    return std::min(nCount, nVisible - nFirst);
}

int CFilterFile::ReadFrames(int nFirst, int nCount, int nStart, int nStride, int2Vector* pOut) const
{
    const int n = VisibleCount(nFirst, nCount);
    if (n == 0)
        return 0;
    MIRRIN_ASSERT(pOut != nullptr);
    // A failed Lock returns 0, which looks the same as reading no frames.
    if (!pOut->Lock())
        return 0;
    const int nBands = m_Header[kBands];
    const unsigned char* pIn =
        m_pBuffer.get() + static_cast<long long>(m_nAccessFirst + nFirst) * nBands;
    long long nIndex = nStart;
    for (long long k = 0; k < static_cast<long long>(n) * nBands; ++k, nIndex += nStride)
        (*pOut)[static_cast<int>(nIndex)] = pIn[k];
    pOut->Unlock();
    return n;
}

int CFilterFile::ReadSamples(int nFirst, int nBand, int nCount, int2Vector* pOut) const
{
    const int nBands = m_Header[kBands];
    if (nBand < 0 || nBand >= nBands)
        return 0;
    const int n = VisibleCount(nFirst, nCount);
    if (n == 0)
        return 0;
    MIRRIN_ASSERT(pOut != nullptr);
    if (!pOut->Lock())
        return 0;
    const unsigned char* pIn =
        m_pBuffer.get() + static_cast<long long>(m_nAccessFirst + nFirst) * nBands + nBand;
    for (int i = 0; i < n; ++i)
        (*pOut)[i] = pIn[static_cast<long long>(i) * nBands];
    pOut->Unlock();
    return n;
}

void CFilterFile::GetBuffer(long* pSize, void** ppData)
{
    *pSize = static_cast<long>(m_Header[kFrames]) * m_Header[kBands];
    *ppData = m_pBuffer.get();
}

int CFilterFile::LoadBuffer(long nSize, const void* pData)
{
    m_pBuffer.reset();
    m_Header[kFrames] = 0;
    m_nUsedBytes = 0;
    m_nImageStart = 0;
    m_nAccessEnd = -1;
    const int nBands = m_Header[kBands];
    if (nBands < 1 || nSize < 0)
        return kStatusDataReadFailed;
    int nStatus = MakeImage(nSize);
    if (nStatus != 0)
        return nStatus;
    if (nSize / nBands > INT_MAX)
        return kStatusNoMemory;
    // With nSize 10 and 4 bands, the image is 12 bytes and F is 2. The 2 bytes past frame 1 sit in
    // frame 2 and do not count as a frame.
    m_Header[kFrames] = static_cast<int>(nSize / nBands);
    if (nSize > 0)
        std::memcpy(m_pBuffer.get(), pData, static_cast<size_t>(nSize));
    // Used bytes cover the whole image, so a later FlushBuffer is bounded only by F*B.
    m_nUsedBytes = m_nCapacity;
    return 0;
}

bool CFilterFile::IsValidForReading()
{
    if (!m_File.IsOpen())
        return false;
    try {
        unsigned long long nNeeded =
            kHeaderBytes + static_cast<unsigned long long>(GetFrames()) * m_Header[kBands];
        return m_File.GetLength() >= nNeeded;
    } catch (const CFileIOException&) {
        return false;
    }
}
