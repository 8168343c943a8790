// A byte-ordered file with one cache window, and the RIFF chunk layer above it.
//
// CUniversalFile adds to the raw handle a logical position and length, a single read/write
// cache window and integer transfer in a chosen byte order. CRiffFile adds RIFF chunks:
// reading a header and skipping to the next one, searching the sub-chunks of a "RIFF" or
// "LIST" chunk, and writing nested chunks whose sizes are filled in when each is closed.
//
// Positions and lengths are byte offsets (64-bit, so files beyond 4 GiB are addressed). Chunk
// sizes are the unsigned 32-bit values of the file format.
//
// Errors: seek and open failures throw CFileIOException; short reads and writes return the
// count. Chunk reading never throws a CFileIOException: it returns its status, so a truncated
// file ends a chunk walk instead of failing it. Misuse of the chunk stack and a missing "RIFF"
// root throw CRiffFile::Exception. Used by one thread at a time.
#pragma once

#include "foundation/FileIO.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>

// A sink for the file exceptions that chunk reading catches. Callers may pass null.
class CFileErrorLogBase {
public:
    virtual ~CFileErrorLogBase() = default;
    virtual void LogException(const CFileIOException& exception) = 0;
};

// The 32-bit value of a four-character code as it lies in the file ("RIFF", "fmt ", ...).
constexpr uint32_t RiffId(const char* pId)
{
    return static_cast<uint32_t>(static_cast<unsigned char>(pId[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(pId[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(pId[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(pId[3])) << 24;
}

class CUniversalFile : public CFileIO {
public:
    enum ByteOrderType { kBigEndian = 0, kLittleEndian = 1 };

    CUniversalFile();
    ~CUniversalFile() override;

    // Opens as CFileIO::Open (same modes and exceptions) and returns the length. Position 0,
    // no cache.
    unsigned long Open(const CFileName* pFile, bool bWrite, bool bCreate) override;
    // Flushes the cache, closes the handle and resets every field. The handle is closed and the
    // state reset even when the flush throws.
    int Close() override;
    // With a cache no seek happens until a transfer needs one.
    void SetPosition(unsigned long nOffset) override;
    unsigned long GetPosition() override;
    // The logical length: the length at open time, raised by every write that ends beyond it.
    unsigned long GetLength() override;
    // Both return the bytes transferred and advance the position by it. A short cached read
    // zero-fills the rest of the caller's buffer.
    unsigned long Read(unsigned long n, unsigned char* pBuffer) override;
    unsigned long Write(unsigned long n, const unsigned char* pBuffer) override;

    virtual void SetByteOrder(ByteOrderType order) { m_nByteOrder = order; }
    virtual ByteOrderType ByteOrder() const { return m_nByteOrder; }
    virtual bool IsWritable() const { return m_bWritable; }
    // Flushes and frees any cache, then sets up a window of nBytes (0: no cache) loaded from
    // min(position, max(0, length - nBytes)).
    virtual void SetCacheSize(long nBytes);
    // Read without the copy: loads the cache window as Read does and returns where the n bytes
    // at the position lie inside it, valid until the next transfer, setting *pGot to how many
    // are there (fewer than n only at the end of the file) and advancing the position by that.
    // Null with *pGot 0 without a cache, for n above the cache size or n 0.
    const unsigned char* ReadInPlace(unsigned long n, unsigned long* pGot);

    // Writes a dirty cache window back. Throws kFileWrite when the file takes fewer bytes.
    void Flush();

    uint32_t GetCacheSize() const { return m_nCacheSize; }

    template <typename T>
    unsigned long ReadInteger(T& value)
    {
        unsigned char bytes[sizeof(T)] = {};
        unsigned long n = Read(sizeof(T), bytes);
        if (m_nByteOrder == kBigEndian)
            Reverse(bytes, sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
        return n;
    }

    template <typename T>
    unsigned long WriteInteger(const T& value)
    {
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (m_nByteOrder == kBigEndian)
            Reverse(bytes, sizeof(T));
        return Write(sizeof(T), bytes);
    }

private:
    static void Reverse(unsigned char* p, size_t n)
    {
        for (size_t i = 0; i < n / 2; ++i)
            std::swap(p[i], p[n - 1 - i]);
    }
    // Seeks the handle to the logical position before a direct transfer.
    void SeekHandle();
    void ResetState();

    uint64_t m_nPosition = 0;
    uint64_t m_nCacheStart = 0;
    uint32_t m_nCacheFill = 0;
    uint32_t m_nCacheSize = 0;
    bool m_bDirty = false;
    std::unique_ptr<unsigned char[]> m_pCache;
    bool m_bWritable = false;
    ByteOrderType m_nByteOrder = kLittleEndian;
    uint64_t m_nLength = 0;
};

class CRiffFile : public CUniversalFile {
public:
    // Raised for misuse of the chunk stack (codes 1 to 4) and a missing "RIFF" root (code 0).
    // The description is empty.
    class Exception : public CCodeException {
    public:
        enum {
            kNotRiff = 0,         // RootChunk: the first chunk is not "RIFF"
            kNotList = 1,         // FindFirstSubChunk on a chunk that is not "RIFF" or "LIST"
            kListId = 2,          // StartChunk with the id "RIFF" or "LIST"
            kListOutsideList = 3, // StartListChunk inside an ordinary chunk
            kChunkOutsideList = 4 // StartChunk with no open list chunk
        };
        Exception(int32_t nCode, const char* pSourceFile, int nSourceLine)
            : CCodeException(pSourceFile, nSourceLine, std::string()), m_nCode(nCode)
        {}
        int32_t GetCode() const { return m_nCode; }

    private:
        int32_t m_nCode;
    };

    // A chunk descriptor. For "RIFF" and "LIST" the size excludes the four-byte type and the
    // data position is the first byte after the type.
    class Chunk {
    public:
        Chunk() = default;
        Chunk(const Chunk&) = default;
        Chunk& operator=(const Chunk&) = default;
        virtual ~Chunk() = default;

        // Throws kNotList unless this is a "RIFF" or "LIST" chunk; otherwise SeekData().
        virtual void FindFirstSubChunk();
        // False once the file position reaches the end of this chunk or no whole header is
        // left in the file; otherwise reads the next header into sub.
        virtual bool GetNextSubChunk(Chunk& sub, CFileErrorLogBase* pLog);
        // One level deep: the first sub-chunk whose id is pId, or a list whose type is pId.
        // On success the file is at the next sub-chunk: call sub.SeekData() before reading.
        virtual bool FindSubChunk(Chunk& sub, const char* pId, CFileErrorLogBase* pLog);
        virtual void SeekData();
        virtual void SeekHeader();
        // Writes the header (id, size, and the type of a list) at the current position.
        virtual void Write();

        bool IsList() const { return m_nId == RiffId("RIFF") || m_nId == RiffId("LIST"); }
        unsigned HeaderLength() const { return IsList() ? 12u : 8u; }
        // The part of the data that the file really holds: min(size, length - data position).
        uint64_t AvailableSize() const;
        uint64_t DataEnd() const { return m_nDataPosition + m_nSize; }

        uint32_t m_nId = 0;
        uint32_t m_nSize = 0;
        uint32_t m_nType = 0;
        uint64_t m_nDataPosition = 0;
        CRiffFile* m_pFile = nullptr;
    };

    CRiffFile() = default;
    ~CRiffFile() override;

    // Reads the header at the current position into chunk and moves to the next chunk.
    // Returns 0 or the status of a caught CFileIOException (also for a header cut short).
    virtual int ReadNextChunk(Chunk& chunk, CFileErrorLogBase* pLog);
    // Opens "RIFF" (no chunk open) or "LIST" (inside a list) of the given type.
    virtual void StartListChunk(const char* pType);
    // Opens an ordinary chunk inside an open list.
    virtual void StartChunk(const char* pId);
    // Closes the innermost chunk: pad byte, size written into its header, position after.
    virtual void StopChunk();
    // The first chunk of the file; throws kNotRiff unless it is "RIFF".
    virtual Chunk RootChunk(CFileErrorLogBase* pLog);
    // Stops every open chunk, innermost first, then closes the file.
    int Close() override;

    size_t OpenChunkCount() const { return m_chunks.size(); }

private:
    std::deque<Chunk> m_chunks;
};
