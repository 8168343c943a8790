// Byte-level builders for the WAVE fixtures the audio-file tests make: little-endian fields,
// chunks with their pad byte, and whole RIFF files, so a test can state exactly what lies on
// disk (including headers that lie about their sizes).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

// Appends little-endian fields, each method returning *this so calls chain, and converts to Bytes
// where a fixture list needs one.
class CBytes {
public:
    CBytes& U8(uint32_t n)
    {
        m_bytes.push_back(static_cast<uint8_t>(n));
        return *this;
    }
    // Low byte first: U32(0x01020304) appends 04 03 02 01.
    CBytes& U16(uint32_t n) { return U8(n).U8(n >> 8); }
    CBytes& U32(uint32_t n) { return U16(n).U16(n >> 16); }
    CBytes& U64(uint64_t n)
    {
        return U32(static_cast<uint32_t>(n)).U32(static_cast<uint32_t>(n >> 32));
    }
    CBytes& F32(float f)
    {
        uint32_t n;
        std::memcpy(&n, &f, 4);
        return U32(n);
    }
    // Copies exactly four characters, with no terminator.
    CBytes& Tag(const char* p) { return Raw(reinterpret_cast<const uint8_t*>(p), 4); }
    CBytes& Text(const std::string& s)
    {
        return Raw(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    CBytes& Raw(const uint8_t* p, size_t n)
    {
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }
    CBytes& Add(const Bytes& b)
    {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    const Bytes& Get() const { return m_bytes; }
    operator const Bytes&() const { return m_bytes; }

private:
    Bytes m_bytes;
};

// id, size (the payload's length unless nStatedSize is given), payload, pad byte when odd.
inline Bytes Chunk(const char* pId, const Bytes& payload, int64_t nStatedSize = -1)
{
    // The stated size never counts the pad byte, so a 3-byte payload gives 8 + 3 + 1 = 12 bytes
    // with size 3. A given nStatedSize is stored as it is, to build headers that claim more or
    // less than they hold.
    CBytes b;
    b.Tag(pId).U32(nStatedSize < 0 ? static_cast<uint32_t>(payload.size())
                                   : static_cast<uint32_t>(nStatedSize));
    b.Add(payload);
    if (payload.size() & 1)
        b.U8(0);
    return b.Get();
}

inline Bytes ListChunk(const char* pId, const char* pType, const std::vector<Bytes>& chunks)
{
    // The type comes first, so the list's stored size is 4 plus its children's full bytes.
    CBytes body;
    body.Tag(pType);
    for (const Bytes& c : chunks)
        body.Add(c);
    return Chunk(pId, body.Get());
}

inline Bytes Riff(const char* pType, const std::vector<Bytes>& chunks)
{
    return ListChunk("RIFF", pType, chunks);
}

// The 16-byte format record.
inline Bytes Fmt(uint16_t nTag, uint16_t nChannels, uint32_t nRate, uint16_t nBlockAlign,
                 uint16_t nBits)
{
    // The byte rate is rate × block align: 48000 × 4 = 192000.
    return CBytes()
        .U16(nTag)
        .U16(nChannels)
        .U32(nRate)
        .U32(nRate * nBlockAlign)
        .U16(nBlockAlign)
        .U16(nBits);
}

// A WAVE_FORMAT_EXTENSIBLE record with the given sub-format's first byte (1 PCM, 3 float).
inline Bytes FmtExtensible(uint8_t nSubFormat, uint16_t nChannels, uint32_t nRate, uint16_t nBits)
{
    const uint16_t nAlign = static_cast<uint16_t>(nChannels * (nBits / 8));
    CBytes b;
    // Follows the 16-byte record with the extension size 22, the valid bits, a channel-mask field
    // and then the 16-byte sub-format.
    b.Add(Fmt(0xFFFE, nChannels, nRate, nAlign, nBits)).U16(22).U16(nBits).U32(3);
    const uint8_t guid[16] = {nSubFormat, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80,       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    return b.Raw(guid, 16).Get();
}

inline Bytes Wave(const Bytes& fmt, const Bytes& data, const std::vector<Bytes>& extra = {})
{
    std::vector<Bytes> chunks{Chunk("fmt ", fmt)};
    chunks.insert(chunks.end(), extra.begin(), extra.end());
    chunks.push_back(Chunk("data", data));
    return Riff("WAVE", chunks);
}

inline Bytes Prefix(const Bytes& b, size_t n)
{
    // n is capped at the size, so asking past the end copies everything.
    return Bytes(b.begin(), b.begin() + static_cast<long>(std::min(n, b.size())));
}

inline void WriteBytes(const std::string& strPath, const Bytes& bytes)
{
    std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadBytes(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    // A file that cannot be opened gives an empty Bytes.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t LE32(const Bytes& b, size_t nOffset)
{
    // Four bytes from nOffset, least significant first.
    return static_cast<uint32_t>(b[nOffset]) | static_cast<uint32_t>(b[nOffset + 1]) << 8 |
           static_cast<uint32_t>(b[nOffset + 2]) << 16 |
           static_cast<uint32_t>(b[nOffset + 3]) << 24;
}
