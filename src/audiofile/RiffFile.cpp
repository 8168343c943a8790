/*
 * Provides a byte file with an optional single-window cache over CFileIO and, on top of it,
 * reading and writing of RIFF chunks. CUniversalFile tracks the logical position and length
 * itself; with no cache every transfer seeks the handle and goes straight through, otherwise reads
 * and small writes go through one window of m_nCacheSize bytes starting at m_nCacheStart, with
 * m_nCacheFill valid bytes and m_bDirty marking bytes not yet written back. Flush writes the
 * window, and every move of the window, Close and SetCacheSize flush first. CRiffFile reads
 * headers with ReadNextChunk, which leaves the position after the padded chunk, and writes through
 * a stack of open chunks whose headers StopChunk rewrites with the final size.
 */
#include "audiofile/RiffFile.h"

#include "foundation/Assert.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------
// CUniversalFile

CUniversalFile::CUniversalFile() = default;

// The base destructor would close the handle without writing a dirty cache back.
CUniversalFile::~CUniversalFile()
{
    // Destructors must not throw, so a failed final write is lost here; call Close explicitly to
    // see it.
    try {
        CUniversalFile::Close();
    } catch (...) {
    }
}

void CUniversalFile::ResetState()
{
    // Dropping the cache and setting its size to 0 means every Open and Close turns caching off;
    // SetCacheSize must follow Open to use it.
    m_pCache.reset();
    m_bWritable = false;
    m_nByteOrder = kLittleEndian;
    m_nLength = 0;
    m_nPosition = 0;
    m_nCacheStart = 0;
    m_nCacheFill = 0;
    m_nCacheSize = 0;
    m_bDirty = false;
}

unsigned long CUniversalFile::Open(const CFileName* pFile, bool bWrite, bool bCreate)
{
    if (IsOpen())
        Close();
    ResetState();
    // The logical length is taken from the open's return value and later grows only through Write.
    unsigned long nLength = CFileIO::Open(pFile, bWrite, bCreate);
    m_bWritable = bWrite;
    m_nLength = nLength;
    return nLength;
}

int CUniversalFile::Close()
{
    bool bFlushFailed = false;
    // A placeholder that is overwritten only when the flush fails.
    CFileIOException failure("", 0, 0, "", 0);
    if (IsOpen()) {
        try {
            Flush();
        } catch (const CFileIOException& e) {
            bFlushFailed = true;
            failure = e;
        }
    }
    // The handle is closed and the state reset before rethrowing, so a failed flush does not leave
    // the file open.
    CFileIO::Close();
    ResetState();
    if (bFlushFailed)
        throw failure;
    return 0;
}

void CUniversalFile::SetPosition(unsigned long nOffset)
{
    m_nPosition = nOffset;
    // With a cache the handle seek is deferred until a transfer or a flush needs it.
    if (m_nCacheSize == 0)
        CFileIO::SetPosition(nOffset);
}

unsigned long CUniversalFile::GetPosition()
{
    if (m_nCacheSize == 0 || !IsOpen())
        return CFileIO::GetPosition();
    return m_nPosition;
}

unsigned long CUniversalFile::GetLength()
{
    return m_nLength;
}

// The handle's position can differ from the logical one only when a cache is set (no seek
// happens until a transfer needs one) or after a transfer that changed direction, which the C
// stream functions require a seek for. Seeking before every direct transfer covers both.
void CUniversalFile::SeekHandle()
{
    CFileIO::SetPosition(m_nPosition);
}

unsigned long CUniversalFile::Read(unsigned long n, unsigned char* pBuffer)
{
    if (!IsOpen() || n == 0)
        return 0;
    if (m_nCacheSize == 0 || n > m_nCacheSize) {
        // A dirty window is written back and emptied before a direct read so it cannot later serve
        // bytes out of order with the handle.
        if (m_nCacheSize != 0 && m_bDirty) {
            Flush();
            m_nCacheFill = 0;
        }
        SeekHandle();
        unsigned long nRead = CFileIO::Read(n, pBuffer);
        m_nPosition += nRead;
        return nRead;
    }
    // A request that reaches exactly the end of the valid bytes reloads the window: the file may
    // hold more bytes after it than the window saw when it was loaded.
    if (m_nCacheStart <= m_nPosition && m_nPosition + n < m_nCacheStart + m_nCacheFill) {
        std::memcpy(pBuffer, m_pCache.get() + (m_nPosition - m_nCacheStart), n);
        m_nPosition += n;
        return n;
    }
    Flush();
    SeekHandle();
    // The window is reloaded from the current position, so it always starts at the first byte
    // asked for.
    m_nCacheFill = static_cast<uint32_t>(CFileIO::Read(m_nCacheSize, m_pCache.get()));
    m_nCacheStart = m_nPosition;
    unsigned long nCopy = std::min<unsigned long>(n, m_nCacheFill);
    std::memcpy(pBuffer, m_pCache.get(), nCopy);
    // Past the file end the rest of the caller's buffer is zeroed and only the bytes present are
    // counted: 10 bytes asked with 4 left copies 4, zeroes 6 and returns 4.
    if (nCopy < n)
        std::memset(pBuffer + nCopy, 0, n - nCopy);
    m_nPosition += nCopy;
    return nCopy;
}

// The returned pointer points into the cache and stays valid only until the next reload, write or
// SetCacheSize; null means the caller must use Read instead, and fewer than n bytes can be
// delivered near the file end.
const unsigned char* CUniversalFile::ReadInPlace(unsigned long n, unsigned long* pGot)
{
    *pGot = 0;
    if (!IsOpen() || n == 0 || m_nCacheSize == 0 || n > m_nCacheSize)
        return nullptr;
    // The same window rule as Read, so that both see the same bytes.
    if (!(m_nCacheStart <= m_nPosition && m_nPosition + n < m_nCacheStart + m_nCacheFill)) {
        Flush();
        SeekHandle();
        m_nCacheFill = static_cast<uint32_t>(CFileIO::Read(m_nCacheSize, m_pCache.get()));
        m_nCacheStart = m_nPosition;
    }
    const uint64_t nHeld = m_nCacheStart + m_nCacheFill - m_nPosition;
    const unsigned long nGot = static_cast<unsigned long>(std::min<uint64_t>(n, nHeld));
    const unsigned char* p = m_pCache.get() + (m_nPosition - m_nCacheStart);
    m_nPosition += nGot;
    *pGot = nGot;
    return p;
}

unsigned long CUniversalFile::Write(unsigned long n, const unsigned char* pBuffer)
{
    if (!IsOpen() || n == 0)
        return 0;
    unsigned long nWritten = 0;
    if (m_nCacheSize == 0 || n > m_nCacheSize) {
        // A direct write leaves no window behind: a clean window over the same bytes would
        // otherwise serve the old contents to the next read.
        if (m_nCacheSize != 0) {
            if (m_bDirty)
                Flush();
            m_nCacheFill = 0;
        }
        SeekHandle();
        nWritten = CFileIO::Write(n, pBuffer);
    } else if (m_nCacheStart <= m_nPosition && m_nPosition <= m_nCacheStart + m_nCacheFill &&
               m_nPosition - m_nCacheStart + n <= m_nCacheSize) {
        // Inside the window or continuing it: a run of small writes (the edit appends a frame
        // at a time) reaches the file a window at a time.
        const uint64_t nAt = m_nPosition - m_nCacheStart;
        std::memcpy(m_pCache.get() + nAt, pBuffer, n);
        m_nCacheFill = static_cast<uint32_t>(std::max<uint64_t>(m_nCacheFill, nAt + n));
        m_bDirty = true;
        nWritten = n;
    } else {
        Flush();
        std::memcpy(m_pCache.get(), pBuffer, n);
        m_nCacheStart = m_nPosition;
        m_nCacheFill = static_cast<uint32_t>(n);
        m_bDirty = true;
        nWritten = n;
    }
    m_nPosition += nWritten;
    // Writing past the old end extends the tracked length.
    m_nLength = std::max<uint64_t>(m_nLength, m_nPosition);
    return nWritten;
}

void CUniversalFile::Flush()
{
    if (!m_bDirty)
        return;
    // Cleared before writing, so a failed write-back is not retried by a later Flush.
    m_bDirty = false;
    if (m_nLength > m_nCacheStart && m_nCacheFill > 0) {
        // This moves the handle away from the logical position, which is harmless because every
        // direct transfer seeks first.
        CFileIO::SetPosition(m_nCacheStart);
        if (CFileIO::Write(m_nCacheFill, m_pCache.get()) != m_nCacheFill)
            THROW_FILE_EXCEPTION(GetOpenPath(), kFileWrite, 1);
    }
}

void CUniversalFile::SetCacheSize(long nBytes)
{
    if (IsOpen())
        Flush();
    m_pCache.reset();
    // A size of 0 or less turns the cache off.
    m_nCacheSize = nBytes > 0 ? static_cast<uint32_t>(nBytes) : 0;
    m_nCacheFill = 0;
    m_nCacheStart = 0;
    m_bDirty = false;
    if (m_nCacheSize == 0) {
        if (IsOpen())
            SeekHandle();
        return;
    }
    m_pCache.reset(new unsigned char[m_nCacheSize]);
    if (!IsOpen())
        return;
    // The window is placed to cover the file end where possible without starting after the
    // position: length 10000 and size 4096 start it at 2000 for position 2000 and at 5904 for
    // position 8000.
    uint64_t nFrom = m_nLength > m_nCacheSize ? m_nLength - m_nCacheSize : 0;
    nFrom = std::min(m_nPosition, nFrom);
    CFileIO::SetPosition(nFrom);
    m_nCacheFill = static_cast<uint32_t>(CFileIO::Read(m_nCacheSize, m_pCache.get()));
    m_nCacheStart = nFrom;
}

// ---------------------------------------------------------------------------------------------
// CRiffFile::Chunk

void CRiffFile::Chunk::FindFirstSubChunk()
{
    // The data of a list starts after its type, so seeking there puts the position at its first
    // sub-chunk.
    if (!IsList())
        throw CRiffFile::Exception(CRiffFile::Exception::kNotList, __FILE__, __LINE__);
    SeekData();
}

bool CRiffFile::Chunk::GetNextSubChunk(Chunk& sub, CFileErrorLogBase* pLog)
{
    MIRRIN_ASSERT(m_pFile != nullptr);
    // The walk relies on the file's current position, so nothing else may move it between calls.
    uint64_t nPosition = m_pFile->GetPosition();
    if (nPosition >= DataEnd())
        return false;
    // A chunk that claimed more bytes than the file has leaves the position beyond the end.
    if (nPosition + 8 > m_pFile->GetLength())
        return false;
    return m_pFile->ReadNextChunk(sub, pLog) == 0;
}

bool CRiffFile::Chunk::FindSubChunk(Chunk& sub, const char* pId, CFileErrorLogBase* pLog)
{
    const uint32_t nId = RiffId(pId);
    FindFirstSubChunk();
    while (GetNextSubChunk(sub, pLog)) {
        // A list matches either by its own identifier or by its type, so asking for a list type
        // finds the LIST chunk of that type.
        if (sub.m_nId == nId || (sub.IsList() && sub.m_nType == nId))
            return true;
    }
    return false;
}

void CRiffFile::Chunk::SeekData()
{
    MIRRIN_ASSERT(m_pFile != nullptr);
    m_pFile->SetPosition(m_nDataPosition);
}

void CRiffFile::Chunk::SeekHeader()
{
    MIRRIN_ASSERT(m_pFile != nullptr);
    m_pFile->SetPosition(m_nDataPosition - HeaderLength());
}

void CRiffFile::Chunk::Write()
{
    MIRRIN_ASSERT(m_pFile != nullptr);
    unsigned char id[4];
    std::memcpy(id, &m_nId, 4);
    // The identifier is written in its stored byte order and the size through WriteInteger; the
    // position must be at the header start.
    m_pFile->CUniversalFile::Write(4, id);
    m_pFile->WriteInteger(m_nSize);
    if (IsList()) {
        std::memcpy(id, &m_nType, 4);
        m_pFile->CUniversalFile::Write(4, id);
    }
}

uint64_t CRiffFile::Chunk::AvailableSize() const
{
    if (!m_pFile)
        return 0;
    uint64_t nLength = m_pFile->GetLength();
    if (m_nDataPosition >= nLength)
        return 0;
    // Clamps the declared size to what the file holds: size 1000 with data at 500 in a 1200-byte
    // file gives 700.
    return std::min<uint64_t>(m_nSize, nLength - m_nDataPosition);
}

// ---------------------------------------------------------------------------------------------
// CRiffFile

CRiffFile::~CRiffFile()
{
    try {
        CRiffFile::Close();
    } catch (...) {
    }
}

int CRiffFile::ReadNextChunk(Chunk& chunk, CFileErrorLogBase* pLog)
{
    try {
        unsigned char header[8];
        if (Read(8, header) != 8)
            THROW_FILE_EXCEPTION(GetOpenPath(), kFileRead, 1);
        uint32_t nId = 0, nSize = 0, nType = 0;
        std::memcpy(&nId, header, 4);
        std::memcpy(&nSize, header + 4, 4);
        if (ByteOrder() == kBigEndian)
            nSize = __builtin_bswap32(nSize);
        if (nId == RiffId("RIFF") || nId == RiffId("LIST")) {
            unsigned char type[4];
            if (Read(4, type) != 4)
                THROW_FILE_EXCEPTION(GetOpenPath(), kFileRead, 1);
            std::memcpy(&nType, type, 4);
            // For RIFF and LIST chunks m_nSize counts only the data after the type, so the 4 type
            // bytes are subtracted; a declared size under 4 becomes 0.
            nSize = nSize >= 4 ? nSize - 4 : 0;
        }
        chunk.m_nId = nId;
        chunk.m_nSize = nSize;
        chunk.m_nType = nType;
        chunk.m_nDataPosition = GetPosition();
        chunk.m_pFile = this;
        // Skips the data and its pad byte: a size of 7 moves the position 8 bytes on.
        SetPosition(chunk.m_nDataPosition + nSize + (nSize & 1));
    } catch (const CFileIOException& e) {
        if (pLog)
            pLog->LogException(e);
        // Read failures are logged and turned into a status; the chunk is not filled in on that
        // path.
        return e.GetStatus();
    }
    return 0;
}

void CRiffFile::StartListChunk(const char* pType)
{
    // Only a list may hold another list; the outermost chunk becomes RIFF and every nested one
    // LIST.
    if (!m_chunks.empty() && !m_chunks.back().IsList())
        throw Exception(Exception::kListOutsideList, __FILE__, __LINE__);
    Chunk chunk;
    chunk.m_nId = m_chunks.empty() ? RiffId("RIFF") : RiffId("LIST");
    chunk.m_nType = RiffId(pType);
    chunk.m_nDataPosition = GetPosition() + 12;
    chunk.m_pFile = this;
    // Pushed before the header is written; StopChunk rewrites the header with the final size.
    m_chunks.push_back(chunk);
    chunk.Write();
}

void CRiffFile::StartChunk(const char* pId)
{
    const uint32_t nId = RiffId(pId);
    if (nId == RiffId("RIFF") || nId == RiffId("LIST"))
        throw Exception(Exception::kListId, __FILE__, __LINE__);
    if (m_chunks.empty() || !m_chunks.back().IsList())
        throw Exception(Exception::kChunkOutsideList, __FILE__, __LINE__);
    Chunk chunk;
    chunk.m_nId = nId;
    chunk.m_nDataPosition = GetPosition() + 8;
    chunk.m_pFile = this;
    m_chunks.push_back(chunk);
    chunk.Write();
}

void CRiffFile::StopChunk()
{
    MIRRIN_ASSERT(!m_chunks.empty());
    uint64_t nEnd = GetPosition();
    // The size is taken before padding, so the pad byte is not counted.
    if (nEnd & 1) {
        const unsigned char zero = 0;
        Write(1, &zero);
    }
    Chunk chunk = m_chunks.back();
    uint64_t nHeaderStart = chunk.m_nDataPosition - chunk.HeaderLength();
    SetPosition(nHeaderStart);
    // Sizes beyond what the format can state are written as its largest value.
    uint64_t nSize = nEnd - nHeaderStart - 8;
    chunk.m_nSize = static_cast<uint32_t>(std::min<uint64_t>(nSize, 0xFFFFFFFFu));
    chunk.Write();
    SetPosition(nEnd + (nEnd & 1));
    m_chunks.pop_back();
}

CRiffFile::Chunk CRiffFile::RootChunk(CFileErrorLogBase* pLog)
{
    SetPosition(0);
    Chunk chunk;
    // The status is ignored; the identifier check decides.
    ReadNextChunk(chunk, pLog);
    if (chunk.m_nId != RiffId("RIFF"))
        throw Exception(Exception::kNotRiff, __FILE__, __LINE__);
    return chunk;
}

int CRiffFile::Close()
{
    // The chunk stack is emptied even when a write fails, so a later Close cannot retry it.
    std::deque<Chunk> chunks;
    chunks.swap(m_chunks);
    bool bFailed = false;
    CFileIOException failure("", 0, 0, "", 0);
    if (IsOpen()) {
        // The chunks are stopped only when the file is open; otherwise they are discarded
        // unwritten.
        m_chunks.swap(chunks);
        try {
            while (!m_chunks.empty())
                StopChunk();
        } catch (const CFileIOException& e) {
            bFailed = true;
            failure = e;
            m_chunks.clear();
        }
    }
    // The file is closed even after a failed chunk, and the first failure is the one rethrown.
    try {
        CUniversalFile::Close();
    } catch (const CFileIOException& e) {
        if (!bFailed) {
            bFailed = true;
            failure = e;
        }
    }
    if (bFailed)
        throw failure;
    return 0;
}
