/*
 * Reads and writes WAVE files through CRiffFile. Opening parses the "fmt " record into one of the
 * sample encodings, locates "data", and turns "cue ", "adtl" and "regn" chunks into regions;
 * OpenWrite writes a header and leaves the RIFF and "data" chunks open on the chunk stack. Samples
 * are addressed as byte offsets from m_nDataStart. Mono files are transferred directly. A channel
 * of a multi-channel file is gathered from cache windows by ReadRuns, or merged into existing
 * frames by WriteInterleaved, and the anonymous-namespace helpers convert between stored bytes and
 * integers. Writes may grow m_nDataBytes, and Close then settles the header sizes; every sample
 * transfer holds m_lock.
 */
#include "audiofile/WaveFile.h"

#include "foundation/Assert.h"
#include "foundation/Status.h"

#include <boost/thread/locks.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

namespace {

// The format tags of the "fmt " record. An extensible record is read as the tag named by its
// sub-format identifier, and any other tag is rejected.
constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;

// The window a file is read and written through: a multi-channel file's channel is gathered
// from it a run of frames at a time, and the edit's many small reads and writes of a mono file
// are served from it without a seek and a system call each.
constexpr long kFileCache = 65536;

// Texts longer than this are cut: a label is a line of text, and its length field must not be
// able to make us allocate what the file happens to hold.
constexpr uint64_t kMaxTextBytes = 65536;

// A "regn" record is 88 bytes: seven little-endian 64-bit fields at offsets 0 to 48, a name length
// byte at 56 and up to 31 name bytes from 57 (57 + 31 = 88).
constexpr size_t kRegionRecordBytes = 88;
constexpr size_t kRegionNameBytes = 31;

// The sub-format identifiers of WAVE_FORMAT_EXTENSIBLE, differing only in their first byte.
const unsigned char kSubFormatPCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Assembles the value least significant byte first, so the result is the same on any host byte
// order.
uint16_t Get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Get32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Shifts in from byte 7 down to byte 0, so p[0] ends as the lowest byte. The unsigned result is
// then reinterpreted as signed.
int64_t Get64(const unsigned char* p)
{
    uint64_t n = 0;
    for (int i = 7; i >= 0; --i)
        n = n << 8 | p[i];
    return static_cast<int64_t>(n);
}

// The inverse of Get64: least significant byte first, one byte per step as n is shifted down by 8.
void Put64(unsigned char* p, int64_t nValue)
{
    uint64_t n = static_cast<uint64_t>(nValue);
    for (int i = 0; i < 8; ++i, n >>= 8)
        p[i] = static_cast<unsigned char>(n & 0xFF);
}

// The magnitude of n. The one value whose negation overflows, the most negative 64-bit value, is
// held at the largest positive one instead.
int64_t Abs64(int64_t n)
{
    if (n == std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::max();
    return n < 0 ? -n : n;
}

// Float to 32-bit integer, truncating; values beyond the range saturate and NaN gives 0.
int SaturateToInt(double d)
{
    // The range tests come before the cast because converting an out-of-range double to int is
    // undefined. For example, 3e9 gives INT_MAX and -1.7 truncates to -1.
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return std::numeric_limits<int>::max();
    if (d <= -2147483648.0)
        return std::numeric_limits<int>::min();
    return static_cast<int>(d);
}

float GetFloat(const unsigned char* p)
{
    // The bit pattern is read little-endian and moved into the float with memcpy, which
    // reinterprets it without breaking aliasing rules.
    uint32_t n = Get32(p);
    float f;
    std::memcpy(&f, &n, 4);
    return f;
}

void PutFloat(unsigned char* p, float f)
{
    // Writes the float's bit pattern low byte first, matching GetFloat on any host.
    uint32_t n;
    std::memcpy(&n, &f, 4);
    p[0] = static_cast<unsigned char>(n);
    p[1] = static_cast<unsigned char>(n >> 8);
    p[2] = static_cast<unsigned char>(n >> 16);
    p[3] = static_cast<unsigned char>(n >> 24);
}

// One stored sample to a 32-bit integer, by encoding.
int DecodeSample(const unsigned char* p, int nEncoding)
{
    // Unsigned 8-bit samples are centred: 0 gives -128 and 255 gives 127. The 24-bit case puts the
    // three bytes in the top of a word, and the arithmetic shift right by 8 sign-extends: FF FF FF
    // becomes 0xFFFFFF00, then -1. Floats at full scale 1.0 become 8388608 (2^23), the 24-bit
    // scale. kEncodingFloat24Scale floats already hold values on that scale and are only
    // truncated. An unknown encoding gives 0.
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        return static_cast<int>(p[0]) - 128;
    case CWaveFile::kEncodingInt16:
        return static_cast<int16_t>(Get16(p));
    case CWaveFile::kEncodingInt24:
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 |
                                    static_cast<uint32_t>(p[1]) << 16 |
                                    static_cast<uint32_t>(p[2]) << 24) >>
               8;
    case CWaveFile::kEncodingInt32:
        return static_cast<int32_t>(Get32(p));
    case CWaveFile::kEncodingFloat:
        return SaturateToInt(static_cast<double>(GetFloat(p)) * 8388608.0);
    case CWaveFile::kEncodingFloat24Scale:
        return SaturateToInt(GetFloat(p));
    default:
        return 0;
    }
}

// One stored sample to the 16-bit scale, by encoding.
short DecodeSample16(const unsigned char* p, int nEncoding)
{
    // Each case keeps the top 16 bits of the sample's own scale. Unsigned 8-bit 255 gives 127 *
    // 256 = 32512. Floats are clamped to [-1, 1] and scaled to 32 bits: 1.0 gives 2^31, which
    // saturates to INT_MAX and shifts to 32767, and -1.0 gives -32768. Float24Scale values are
    // clamped to +-2^23 and multiplied by 256 to reach the same 32-bit scale.
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        return static_cast<short>((static_cast<int>(p[0]) - 128) * 256);
    case CWaveFile::kEncodingInt16:
        return static_cast<short>(Get16(p));
    case CWaveFile::kEncodingInt24:
        return static_cast<short>(DecodeSample(p, nEncoding) >> 8);
    case CWaveFile::kEncodingInt32:
        return static_cast<short>(static_cast<int32_t>(Get32(p)) >> 16);
    case CWaveFile::kEncodingFloat: {
        double d = std::max(-1.0, std::min(1.0, static_cast<double>(GetFloat(p))));
        return static_cast<short>(SaturateToInt(d * 2147483648.0) >> 16);
    }
    case CWaveFile::kEncodingFloat24Scale: {
        double d = std::max(-8388608.0, std::min(8388608.0, static_cast<double>(GetFloat(p))));
        return static_cast<short>(SaturateToInt(d * 256.0) >> 16);
    }
    default:
        return 0;
    }
}

// A 32-bit integer to one stored sample: the low bits of the value, or for float files the
// inverse of DecodeSample.
void EncodeSample(int nValue, unsigned char* p, int nEncoding)
{
    // Integer encodings keep only the low bytes, so the value must already be on the file's scale;
    // 40000 written as 16 bits would wrap to a negative sample. Unsigned 8-bit adds 128 and keeps
    // the low byte: -128 gives 0 and 127 gives 255.
    uint32_t n = static_cast<uint32_t>(nValue);
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        p[0] = static_cast<unsigned char>(nValue + 128);
        break;
    case CWaveFile::kEncodingInt16:
        p[0] = static_cast<unsigned char>(n);
        p[1] = static_cast<unsigned char>(n >> 8);
        break;
    case CWaveFile::kEncodingInt24:
        p[0] = static_cast<unsigned char>(n);
        p[1] = static_cast<unsigned char>(n >> 8);
        p[2] = static_cast<unsigned char>(n >> 16);
        break;
    case CWaveFile::kEncodingInt32:
        p[0] = static_cast<unsigned char>(n);
        p[1] = static_cast<unsigned char>(n >> 8);
        p[2] = static_cast<unsigned char>(n >> 16);
        p[3] = static_cast<unsigned char>(n >> 24);
        break;
    case CWaveFile::kEncodingFloat:
        // Dividing by 2^23 undoes DecodeSample's scaling, so 8388608 becomes 1.0f.
        PutFloat(p, static_cast<float>(nValue / 8388608.0));
        break;
    case CWaveFile::kEncodingFloat24Scale:
        PutFloat(p, static_cast<float>(nValue));
        break;
    default:
        break;
    }
}

// A 16-bit value into the upper bits of one stored sample.
void EncodeSample16(short nValue, unsigned char* p, int nEncoding)
{
    // The 16-bit value lands in the top bits of the container. For 8-bit, 32767 >> 8 = 127, plus
    // 128 gives 255; for 24 and 32 bits the value is shifted up by 8 or 16. Float output is value
    // / 32768, in [-1, 1).
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        p[0] = static_cast<unsigned char>((nValue >> 8) + 128);
        break;
    case CWaveFile::kEncodingInt16:
        EncodeSample(nValue, p, nEncoding);
        break;
    case CWaveFile::kEncodingInt24:
        EncodeSample(static_cast<int>(static_cast<uint32_t>(nValue) << 8), p, nEncoding);
        break;
    case CWaveFile::kEncodingInt32:
        EncodeSample(static_cast<int>(static_cast<uint32_t>(nValue) << 16), p, nEncoding);
        break;
    case CWaveFile::kEncodingFloat:
        PutFloat(p, static_cast<float>(nValue / 32768.0));
        break;
    case CWaveFile::kEncodingFloat24Scale:
        PutFloat(p, static_cast<float>(nValue * 256.0));
        break;
    default:
        break;
    }
}

// Runs of stored samples nStride bytes apart, converted with the encoding chosen once per run
// rather than once per sample.
template <int nEncoding>
void DecodeRunAs(const unsigned char* p, size_t nStride, int nCount, int* pOut)
{
    // The sample pointer advances by the stride, so one loop serves packed mono data (stride =
    // sample size) and one channel of interleaved frames (stride = frame size).
    for (int i = 0; i < nCount; ++i, p += nStride)
        pOut[i] = DecodeSample(p, nEncoding);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// 24-bit samples are the commonest and the slowest to assemble byte by byte: on a little-endian
// machine every sample but the last is one 4-byte load (its top byte belongs to the next sample).
template <>
void DecodeRunAs<CWaveFile::kEncodingInt24>(const unsigned char* p, size_t nStride, int nCount,
                                            int* pOut)
{
    int i = 0;
    // Only i + 1 < nCount takes the 4-byte load, because the last sample's fourth byte may lie
    // past the run.
    for (; i + 1 < nCount; ++i, p += nStride) {
        uint32_t n;
        std::memcpy(&n, p, 4);
        // The left shift drops the byte belonging to the next sample, and the arithmetic right
        // shift sign-extends the 24-bit value.
        pOut[i] = static_cast<int32_t>(n << 8) >> 8;
    }
    if (i < nCount)
        pOut[i] = DecodeSample(p, CWaveFile::kEncodingInt24);
}
#endif

// Dispatches once per run to the encoding's specialised loop. An unknown encoding fills the output
// with zeros, so callers never see stale buffer contents.
void DecodeRun(const unsigned char* p, size_t nStride, int nCount, int* pOut, int nEncoding)
{
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        return DecodeRunAs<CWaveFile::kEncodingUnsigned8>(p, nStride, nCount, pOut);
    case CWaveFile::kEncodingInt16:
        return DecodeRunAs<CWaveFile::kEncodingInt16>(p, nStride, nCount, pOut);
    case CWaveFile::kEncodingInt24:
        return DecodeRunAs<CWaveFile::kEncodingInt24>(p, nStride, nCount, pOut);
    case CWaveFile::kEncodingInt32:
        return DecodeRunAs<CWaveFile::kEncodingInt32>(p, nStride, nCount, pOut);
    case CWaveFile::kEncodingFloat:
        return DecodeRunAs<CWaveFile::kEncodingFloat>(p, nStride, nCount, pOut);
    case CWaveFile::kEncodingFloat24Scale:
        return DecodeRunAs<CWaveFile::kEncodingFloat24Scale>(p, nStride, nCount, pOut);
    default:
        std::fill(pOut, pOut + nCount, 0);
        return;
    }
}

// Widens samples stored packed at the start of the integer buffer, from the last one backwards
// so that no sample is overwritten before it is converted.
template <int nEncoding>
void WidenInPlaceAs(int* pBuffer, int nCount, size_t nBytes)
{
    // Safe because each stored sample has at most 4 bytes. Sample j's stored bytes end by (j + 1)
    // * nBytes - 1 <= 4i - 1 for every j < i, so writing the int at 4i touches no sample not yet
    // converted. The copy into sample[] is needed because slot i overlaps sample i's own bytes.
    // Example with nBytes 2 and i 3: stored at bytes 6..7, written to 12..15.
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pBuffer);
    for (int i = nCount - 1; i >= 0; --i) {
        unsigned char sample[4];
        std::memcpy(sample, pBytes + static_cast<size_t>(i) * nBytes, nBytes);
        pBuffer[i] = DecodeSample(sample, nEncoding);
    }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// One 4-byte load per sample: the load's top byte, at 3i + 3, lies below the integers already
// widened (from 4i + 4 up) and inside the buffer, so it is a stored byte and is shifted out.
template <>
void WidenInPlaceAs<CWaveFile::kEncodingInt24>(int* pBuffer, int nCount, size_t /*nBytes*/)
{
    const unsigned char* pBytes = reinterpret_cast<const unsigned char*>(pBuffer);
    for (int i = nCount - 1; i >= 0; --i) {
        uint32_t n;
        std::memcpy(&n, pBytes + static_cast<size_t>(i) * 3, 4);
        // Shifting left by 8 discards the neighbour byte, and the arithmetic right shift restores
        // the sign.
        pBuffer[i] = static_cast<int32_t>(n << 8) >> 8;
    }
}
#endif

// Each case passes the container size of its encoding, ignoring nBytes. Int32 needs no step
// because the read already put the four stored bytes in each int, which on a little-endian host is
// the sample's value.
void WidenInPlace(int* pBuffer, int nCount, size_t nBytes, int nEncoding)
{
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        return WidenInPlaceAs<CWaveFile::kEncodingUnsigned8>(pBuffer, nCount, 1);
    case CWaveFile::kEncodingInt16:
        return WidenInPlaceAs<CWaveFile::kEncodingInt16>(pBuffer, nCount, 2);
    case CWaveFile::kEncodingInt24:
        return WidenInPlaceAs<CWaveFile::kEncodingInt24>(pBuffer, nCount, 3);
    case CWaveFile::kEncodingInt32:
        return; // stored as delivered
    case CWaveFile::kEncodingFloat:
        return WidenInPlaceAs<CWaveFile::kEncodingFloat>(pBuffer, nCount, 4);
    case CWaveFile::kEncodingFloat24Scale:
        return WidenInPlaceAs<CWaveFile::kEncodingFloat24Scale>(pBuffer, nCount, 4);
    default:
        // An unknown encoding still walks backwards and decodes, which yields zeros through
        // DecodeSample's default case.
        for (int i = nCount - 1; i >= 0; --i) {
            unsigned char sample[4];
            std::memcpy(sample, reinterpret_cast<const unsigned char*>(pBuffer) + i * nBytes,
                        nBytes);
            pBuffer[i] = DecodeSample(sample, nEncoding);
        }
        return;
    }
}

// The generic encoder: one EncodeSample per sample, advancing the destination by the stride.
template <int nEncoding>
void EncodeRunAs(const int* pIn, int nCount, unsigned char* p, size_t nStride)
{
    for (int i = 0; i < nCount; ++i, p += nStride)
        EncodeSample(pIn[i], p, nEncoding);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// Packed 24-bit samples (a mono block) are stored with one 4-byte store each but the last: its
// top byte is the next sample's first, which that sample's store then sets. Interleaved samples
// keep the 3-byte store, since there the next byte belongs to another channel.
template <>
void EncodeRunAs<CWaveFile::kEncodingInt24>(const int* pIn, int nCount, unsigned char* p,
                                            size_t nStride)
{
    int i = 0;
    // Only a packed run (stride 3) may use the 4-byte store. For an interleaved run, the extra
    // byte would overwrite another channel.
    if (nStride == 3) {
        for (; i + 1 < nCount; ++i, p += 3) {
            const uint32_t n = static_cast<uint32_t>(pIn[i]);
            // Copies the value's low four bytes on this little-endian host; the fourth is
            // rewritten by the next iteration or by the final 3-byte store.
            std::memcpy(p, &n, 4);
        }
    }
    // Finishes the last packed sample, or every interleaved sample, with a 3-byte store so nothing
    // past the run is written.
    for (; i < nCount; ++i, p += nStride)
        EncodeSample(pIn[i], p, CWaveFile::kEncodingInt24);
}
#endif

// An unknown encoding writes nothing, leaving whatever bytes the destination held.
void EncodeRun(const int* pIn, int nCount, unsigned char* p, size_t nStride, int nEncoding)
{
    switch (nEncoding) {
    case CWaveFile::kEncodingUnsigned8:
        return EncodeRunAs<CWaveFile::kEncodingUnsigned8>(pIn, nCount, p, nStride);
    case CWaveFile::kEncodingInt16:
        return EncodeRunAs<CWaveFile::kEncodingInt16>(pIn, nCount, p, nStride);
    case CWaveFile::kEncodingInt24:
        return EncodeRunAs<CWaveFile::kEncodingInt24>(pIn, nCount, p, nStride);
    case CWaveFile::kEncodingInt32:
        return EncodeRunAs<CWaveFile::kEncodingInt32>(pIn, nCount, p, nStride);
    case CWaveFile::kEncodingFloat:
        return EncodeRunAs<CWaveFile::kEncodingFloat>(pIn, nCount, p, nStride);
    case CWaveFile::kEncodingFloat24Scale:
        return EncodeRunAs<CWaveFile::kEncodingFloat24Scale>(pIn, nCount, p, nStride);
    default:
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Exceptions and construction

int CWaveFile::Exception::GetStatus() const
{
    // Maps a wave exception code to a status. A file that is not WAVE, or has no "fmt ", reports
    // not-wave. An unusable format or a missing "data" reports unsupported. Any other code gives
    // 0.
    switch (m_nCode) {
    case kNotWave:
    case kNoFormat:
        return kStatusNotWave;
    case kUnsupported:
    case kNoData:
        return kStatusUnsupportedWave;
    default:
        return 0;
    }
}

// The log may be null; it receives the file exceptions that chunk reading catches.
CWaveFile::CWaveFile(CFileErrorLogBase* pLog) : m_pErrorLog(pLog)
{}

// Copies only the log, the encoding and the format record. The copy has no file, name, data
// position or channel map, so it starts closed.
CWaveFile::CWaveFile(const CWaveFile& other)
    : CAudioFile(), m_pErrorLog(other.m_pErrorLog), m_nEncoding(other.m_nEncoding),
      m_format(other.m_format)
{}

// Closing here never deletes the file on disk.
CWaveFile::~CWaveFile()
{
    Close(false);
}

// Returns a closed file sharing this one's log and format fields, through the copy constructor.
std::unique_ptr<CAudioFile> CWaveFile::CreateSimilar() const
{
    return std::unique_ptr<CAudioFile>(new CWaveFile(*this));
}

// Returns null when the file is not a WAVE, when opening returns a non-zero status, or when
// anything throws. Otherwise it returns an open file.
std::unique_ptr<CWaveFile> CWaveFile::CreateFromFile(const CFileName& file, CFileErrorLogBase* pLog,
                                                     bool bReadWrite)
{
    try {
        // The format check opens the file through its own CRiffFile before the real open.
        if (!IsCorrectFormat(file))
            return nullptr;
        std::unique_ptr<CWaveFile> pWave(new CWaveFile(pLog));
        int nStatus = bReadWrite ? pWave->OpenReadWrite(file) : pWave->OpenRead(file);
        if (nStatus != 0)
            return nullptr;
        return pWave;
    } catch (...) {
        return nullptr;
    }
}

// True only for a "RIFF" root of type "WAVE" holding both a "data" and a "fmt " sub-chunk. Any
// exception, including a missing "RIFF" root, gives false.
bool CWaveFile::IsCorrectFormat(const CFileName& file)
{
    try {
        CRiffFile riff;
        riff.Open(&file, false, false);
        CRiffFile::Chunk root = riff.RootChunk(nullptr);
        if (root.m_nType != RiffId("WAVE"))
            return false;
        CRiffFile::Chunk sub;
        if (!root.FindSubChunk(sub, "data", nullptr))
            return false;
        return root.FindSubChunk(sub, "fmt ", nullptr);
    } catch (...) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void CWaveFile::ResetFormat()
{
    // Returns the format and data fields to their closed-file values. m_format, m_nEncoding, the
    // file and its name are left as they are.
    m_sampleSize = 0;
    m_nRangeBits = 0;
    m_nSampleRate = 0;
    m_nChannels = 0;
    m_nDataBytes = 0;
    m_nDataStart = 0;
    m_channelMap.clear();
    m_cueIds.clear();
    m_nStatedDataBytes = 0;
    m_bDataTruncated = false;
    m_bDataLast = false;
    m_bDataGrown = false;
}

int CWaveFile::OpenRead(const CFileName& file)
{
    return Open(file, false);
}

int CWaveFile::OpenReadWrite(const CFileName& file)
{
    return Open(file, true);
}

// Returns 0 or a status, never throws for bad input; on failure the object is left closed and
// reset.
int CWaveFile::Open(const CFileName& file, bool bWrite)
{
    // An open file is closed first, without deletion, so one object can be reused for a sequence
    // of files.
    if (IsOpen())
        Close(false);
    // Clears the previous file's fields before parsing, so none survive if this parse stops early.
    ResetFormat();
    int nStatus = 0;
    try {
        m_file.Open(&file, bWrite, false);
        m_fileName = file;
        // RootChunk throws CRiffFile::Exception when the first chunk is not "RIFF"; that is caught
        // below and reported as not-wave.
        CRiffFile::Chunk root = m_file.RootChunk(m_pErrorLog);
        if (root.m_nType != RiffId("WAVE"))
            nStatus = kStatusNotWave;
        else
            ParseExtraChunks(root);
    } catch (const CFileIOException& e) {
        // Open and read failures, including short reads raised by ReadExactly while parsing, end
        // here as their status.
        nStatus = e.GetStatus();
    } catch (const CWaveFile::Exception& e) {
        nStatus = e.GetStatus();
    } catch (const CRiffFile::Exception&) {
        // A file that is not RIFF at all is bad input like any other, not a program error.
        nStatus = kStatusNotWave;
    } catch (const std::bad_alloc&) {
        nStatus = kStatusNoMemory;
    }
    // On failure the base part, the handle and every field are reset. A second failure while
    // closing is ignored, so the object always ends closed.
    if (nStatus != 0) {
        CAudioFile::Close(false);
        try {
            m_file.Close();
        } catch (...) {
        }
        ResetFormat();
        m_fileName = CFileName();
    }
    return nStatus;
}

// Creates a new PCM file of 1 to 4 bytes per sample and returns 0 or a status. The derived fields
// follow from the arguments: 2 bytes, 44100 Hz and 2 channels give block align 4 and 176400 bytes
// per second.
int CWaveFile::OpenWrite(const CFileName& file, int nBytesPerSample, int nSampleRate, int nChannels,
                         unsigned char /*nFlag*/)
{
    MIRRIN_ASSERT(!IsOpen());
    MIRRIN_ASSERT(nChannels > 0);
    // Rejected before anything is touched, so an existing file is neither created nor truncated.
    if (nBytesPerSample < 1 || nBytesPerSample > 4 || nSampleRate <= 0 || nChannels > 0xFFFF)
        return kStatusUnsupportedWave;
    ResetFormat();
    m_sampleSize = nBytesPerSample * 8;
    m_nRangeBits = nBytesPerSample * 8;
    m_nSampleRate = nSampleRate;
    m_nChannels = nChannels;
    m_format.m_nFormatTag = kTagPCM;
    m_format.m_nChannels = static_cast<uint16_t>(nChannels);
    m_format.m_nSampleRate = static_cast<uint32_t>(nSampleRate);
    m_format.m_nAvgBytesPerSec = static_cast<uint32_t>(nSampleRate) * nBytesPerSample * nChannels;
    m_format.m_nBlockAlign = static_cast<uint16_t>(nBytesPerSample * nChannels);
    m_format.m_nBitsPerSample = static_cast<uint16_t>(nBytesPerSample * 8);
    m_nEncoding = nBytesPerSample - 1;
    int nStatus = 0;
    try {
        m_file.Open(&file, true, true);
        m_fileName = file;
        m_channelMap.DefaultMap(nChannels);
        // The RIFF list stays open on the chunk stack, and "data" is opened inside it. Their sizes
        // are filled in by StopChunk when Close closes the RIFF file.
        WriteHeaderChunks();
        m_file.StartChunk("data");
        // The cache is set after the header is written, so the samples' many small writes go
        // through one window.
        m_file.SetCacheSize(kFileCache);
        // The data begins right after the "data" header just written.
        m_nDataStart = m_file.GetPosition();
        m_nDataBytes = 0;
        // The new data chunk ends the file, so writes may append to it.
        m_bDataLast = true;
        file.SetCreatorType(0x5054756C, 0x57415645);
    } catch (const CFileIOException& e) {
        nStatus = e.GetStatus();
    }
    // On failure the handle is closed and the fields reset, as in Open.
    if (nStatus != 0) {
        try {
            m_file.Close();
        } catch (...) {
        }
        ResetFormat();
        m_fileName = CFileName();
    }
    return nStatus;
}

// The base close runs first, and its status takes precedence over a later file error. A file made
// by OpenWrite still has chunks open: the position is set to the data end, and closing the RIFF
// file writes their sizes there. A file opened by Open has no open chunks, so its header sizes are
// patched only when writes grew the data.
int CWaveFile::Close(bool bDelete)
{
    int nStatus = CAudioFile::Close(bDelete);
    if (m_file.IsOpen()) {
        try {
            // The sizes are taken at the file position, so a last write in the middle of the
            // data must not shorten them.
            if (m_file.OpenChunkCount() > 0)
                m_file.SetPosition(m_nDataStart + m_nDataBytes);
            else if (m_bDataGrown)
                WriteGrownSizes();
            m_file.Close();
        } catch (const CFileIOException& e) {
            // The first error is kept; later ones are dropped.
            if (nStatus == 0)
                nStatus = e.GetStatus();
            // Retried so the handle is released even after a failed size update; a second failure
            // is ignored.
            try {
                m_file.Close();
            } catch (...) {
            }
        }
    }
    ResetFormat();
    // The segment writer discards its outputs this way.
    if (bDelete && !m_fileName.Empty())
        m_fileName.FileDelete();
    m_fileName = CFileName();
    return nStatus;
}

// Used only when writes grew the data, which WriteEncoded and WriteChannels allow only when the
// data chunk ends the file; the data end is therefore the file end. Example: data at 44 with 1001
// bytes ends at 1045, so a pad byte is written there. The data size written is 1001, and the RIFF
// size is 1046 - 8 = 1038.
void CWaveFile::WriteGrownSizes()
{
    uint64_t nEnd = m_nDataStart + m_nDataBytes;
    if (nEnd & 1) {
        const unsigned char zero = 0;
        m_file.SetPosition(nEnd);
        m_file.Write(1, &zero);
    }
    // Sizes beyond 32 bits are stored as 0xFFFFFFFF, which ReadFormat reads back as data running
    // to the end of the file.
    uint32_t nDataSize = static_cast<uint32_t>(std::min<uint64_t>(m_nDataBytes, 0xFFFFFFFFu));
    // Eight bytes are subtracted for the "RIFF" id and the size field itself, which the RIFF size
    // does not count.
    uint64_t nRiffSize = nEnd + (nEnd & 1) - 8;
    // The "data" size field is the four bytes just before m_nDataStart.
    m_file.SetPosition(m_nDataStart - 4);
    m_file.WriteInteger(nDataSize);
    m_file.SetPosition(4);
    m_file.WriteInteger(static_cast<uint32_t>(std::min<uint64_t>(nRiffSize, 0xFFFFFFFFu)));
}

// ---------------------------------------------------------------------------------------------
// Reading the chunks

void CWaveFile::ReadExactly(unsigned long n, unsigned char* pBuffer)
{
    // Turns a short read into a kFileRead exception, so parsing a chunk cut off by the end of the
    // file ends with a status rather than with uninitialised bytes.
    if (m_file.Read(n, pBuffer) != n)
        THROW_FILE_EXCEPTION(m_file.GetOpenPath(), kFileRead, 1);
}

// The format is read first and throws when unusable. Associated data is read only after cue
// points, because its texts attach to the regions the cue points create. "regn" regions are
// independent of both.
void CWaveFile::ParseExtraChunks(CRiffFile::Chunk& root)
{
    ReadFormat(root);
    CRiffFile::Chunk sub;
    if (root.FindSubChunk(sub, "cue ", m_pErrorLog)) {
        ReadCuePoints(sub);
        if (root.FindSubChunk(sub, "adtl", m_pErrorLog))
            ReadAssociatedData(sub);
    }
    if (root.FindSubChunk(sub, "regn", m_pErrorLog))
        ReadProToolsRegions(sub);
}

void CWaveFile::ReadFormat(CRiffFile::Chunk& root)
{
    CRiffFile::Chunk fmt;
    if (!root.FindSubChunk(fmt, "fmt ", m_pErrorLog))
        throw Exception(Exception::kNoFormat, __FILE__, __LINE__);
    // AvailableSize clips the stated size to what the file holds; fewer than 16 bytes cannot hold
    // the basic record.
    const uint64_t nFmtBytes = fmt.AvailableSize();
    if (nFmtBytes < 16)
        throw Exception(Exception::kUnsupported, __FILE__, __LINE__);
    fmt.SeekData();
    unsigned char record[16];
    ReadExactly(16, record);
    FormatRecord format;
    format.m_nFormatTag = Get16(record);
    format.m_nChannels = Get16(record + 2);
    format.m_nSampleRate = Get32(record + 4);
    format.m_nAvgBytesPerSec = Get32(record + 8);
    format.m_nBlockAlign = Get16(record + 12);
    format.m_nBitsPerSample = Get16(record + 14);

    uint16_t nTag = format.m_nFormatTag;
    // The extensible form needs 40 bytes: the 16 already read plus 24 more. Its sub-format
    // identifier starts 8 bytes into those 24. When the identifier does not match, or the read
    // comes up short, the tag stays extensible and is rejected below.
    if (nTag == kTagExtensible && nFmtBytes >= 40) {
        // Extension size, valid bits and channel mask are not used; the sub-format decides.
        unsigned char extension[24];
        if (m_file.Read(24, extension) == 24) {
            const unsigned char* pGuid = extension + 8;
            if (std::memcmp(pGuid + 1, kSubFormatPCM + 1, 15) == 0) {
                // The identifier's first byte selects integer PCM (1) or float (3), the same
                // numbers as the plain tags.
                if (pGuid[0] == 0x01)
                    nTag = kTagPCM;
                else if (pGuid[0] == 0x03)
                    nTag = kTagFloat;
            }
        }
    }
    if (nTag != kTagPCM && nTag != kTagFloat)
        throw Exception(Exception::kUnsupported, __FILE__, __LINE__);

    // Formats that would divide by zero, read outside a frame or misread floats are rejected
    // like any other format that cannot be read.
    const int nChannels = format.m_nChannels;
    // A block align of at least one byte per channel keeps the bytes per sample at 1 or more.
    // Requiring the rate to fit an int keeps m_nSampleRate positive.
    if (nChannels == 0 || format.m_nBlockAlign < nChannels || format.m_nSampleRate == 0 ||
        format.m_nSampleRate > static_cast<uint32_t>(std::numeric_limits<int>::max()))
        throw Exception(Exception::kUnsupported, __FILE__, __LINE__);
    // The container size comes from the block align, not the bit count. Block align 6 with 2
    // channels gives 3 bytes, whatever bits the record declares.
    const int nBytesPerSample = format.m_nBlockAlign / nChannels;
    if (nBytesPerSample < 1 || nBytesPerSample > 4 || (nTag == kTagFloat && nBytesPerSample != 4))
        throw Exception(Exception::kUnsupported, __FILE__, __LINE__);
    format.m_nFormatTag = nTag;

    CRiffFile::Chunk data;
    if (!root.FindSubChunk(data, "data", m_pErrorLog))
        throw Exception(Exception::kNoData, __FILE__, __LINE__);
    m_nDataStart = data.m_nDataPosition;
    const uint64_t nLength = m_file.GetLength();
    // The bytes from the data start to the end of the file; 0 when the data start lies at or past
    // the end.
    const uint64_t nAvailable = m_nDataStart < nLength ? nLength - m_nDataStart : 0;
    // A stated size of 0xFFFFFFFF is the mark of a recording whose length was not known when its
    // header was written (and of files beyond 4 GiB): the data runs to the end of the file.
    if (data.m_nSize == 0xFFFFFFFFu)
        m_nDataBytes = nAvailable;
    else
        m_nDataBytes = std::min<uint64_t>(data.m_nSize, nAvailable);
    m_nStatedDataBytes = data.m_nSize;
    // Set when the stated size exceeds what the file holds. The unknown-length mark is not counted
    // as truncation.
    m_bDataTruncated = data.m_nSize != 0xFFFFFFFFu && data.m_nSize > nAvailable;
    // True when the data plus its pad byte reaches the end of the file, so nothing follows it and
    // writes may grow it. Example: data at 44 with 1001 bytes in a 1046-byte file gives 44 + 1001
    // + 1 = 1046, which is true.
    m_bDataLast = m_nDataStart + m_nDataBytes + (m_nDataBytes & 1) >= nLength;

    m_format = format;
    m_nSampleRate = static_cast<int>(format.m_nSampleRate);
    m_sampleSize = nBytesPerSample * 8;
    m_nRangeBits = format.m_nBitsPerSample;
    m_nChannels = nChannels;
    m_channelMap.DefaultMap(nChannels);
    // 1- and 2-byte files keep their declared bits as the range, so 12 bits in 16 stays 12. 3-byte
    // files are always 24. A 4-byte integer PCM file declaring 24 bits is decoded as floats
    // holding 24-bit-scale values. Other 4-byte integers are plain 32-bit. Float files report 24
    // because they are delivered on the 24-bit scale.
    switch (nBytesPerSample) {
    case 1:
    case 2:
        m_nEncoding = nBytesPerSample == 1 ? kEncodingUnsigned8 : kEncodingInt16;
        // The significant bits cannot exceed the container; a zero would leave no range at all.
        if (m_nRangeBits < 1 || m_nRangeBits > m_sampleSize)
            m_nRangeBits = m_sampleSize;
        break;
    case 3:
        m_nEncoding = kEncodingInt24;
        m_nRangeBits = 24;
        break;
    default:
        if (nTag == kTagFloat) {
            m_nEncoding = kEncodingFloat;
            m_nRangeBits = 24;
        } else if (format.m_nBitsPerSample == 24) {
            m_nEncoding = kEncodingFloat24Scale;
            m_nRangeBits = 24;
        } else {
            m_nEncoding = kEncodingInt32;
            m_nRangeBits = 32;
        }
        break;
    }
    // All sample access from here on goes through this window; ReadRuns and ReadChannels size
    // their runs from it.
    m_file.SetCacheSize(kFileCache);
}

// Cue points become regions. Only points whose chunk field (offset 8) names "data" are kept, each
// starting at its position with end -1. m_cueIds[i] holds the identifier of the i-th region added
// here, which ReadAssociatedData uses as the region index.
void CWaveFile::ReadCuePoints(CRiffFile::Chunk& cue)
{
    const uint64_t nBytes = cue.AvailableSize();
    if (nBytes < 4)
        return;
    cue.SeekData();
    unsigned char field[24];
    ReadExactly(4, field);
    int32_t nCount = static_cast<int32_t>(Get32(field));
    if (nCount < 1)
        return;
    // The count is bounded by the records the chunk holds: 100 available bytes fit (100 - 4) / 24
    // = 4 points, even when the count says 1000. A negative count is rejected above.
    const uint64_t nFits = (nBytes - 4) / 24;
    const uint64_t nPoints = std::min<uint64_t>(static_cast<uint64_t>(nCount), nFits);
    for (uint64_t i = 0; i < nPoints; ++i) {
        ReadExactly(24, field);
        uint32_t nId = Get32(field);
        uint32_t nPosition = Get32(field + 4);
        if (Get32(field + 8) == RiffId("data")) {
            AddRegion(Region(0, nPosition, -1, nullptr, nullptr));
            m_cueIds.push_back(nId);
        }
    }
}

void CWaveFile::ReadAssociatedData(CRiffFile::Chunk& list)
{
    // Each text finds its cue through a table made once, not by a search of every cue: a file
    // with tens of thousands of cues and labels would otherwise take quadratic time. Where
    // cues share an identifier, the first one takes the text.
    std::unordered_map<uint32_t, size_t> cueIndex;
    cueIndex.reserve(m_cueIds.size());
    for (size_t i = 0; i < m_cueIds.size(); ++i)
        cueIndex.emplace(m_cueIds[i], i);
    list.FindFirstSubChunk();
    CRiffFile::Chunk sub;
    std::vector<unsigned char> text;
    while (list.GetNextSubChunk(sub, m_pErrorLog)) {
        // GetNextSubChunk leaves the file at the following sub-chunk. Its position is saved and
        // restored at the end, so the walk continues however much of the text was read.
        const uint64_t nNext = m_file.GetPosition();
        const bool bLabel = sub.m_nId == RiffId("labl");
        const bool bNote = sub.m_nId == RiffId("note");
        const bool bLongText = sub.m_nId == RiffId("ltxt");
        // "labl" and "note" begin with a 4-byte cue identifier. "ltxt" has 20 fixed bytes, of
        // which only the identifier and the sample length at offset 4 are used.
        const uint64_t nFixed = bLongText ? 20 : 4;
        if ((bLabel || bNote || bLongText) && sub.AvailableSize() >= nFixed) {
            // The text fills the rest of the chunk, its pad byte included where the file has it.
            const uint64_t nLength = m_file.GetLength();
            // Stated size plus pad byte, clipped to the file. This is never below AvailableSize,
            // which was checked to be at least nFixed, so the subtraction below cannot wrap.
            // Example: a "labl" of size 9 gives 10 bytes, and 6 of them are text.
            uint64_t nBytes = std::min<uint64_t>(uint64_t(sub.m_nSize) + (sub.m_nSize & 1),
                                                 nLength - sub.m_nDataPosition);
            nBytes = std::min(nBytes - nFixed, kMaxTextBytes);
            unsigned char fixed[20];
            sub.SeekData();
            ReadExactly(static_cast<unsigned long>(nFixed), fixed);
            // One extra zero ensures the string ends even when the text has no terminator. The
            // string stops at the first zero, so pad bytes are dropped.
            text.assign(static_cast<size_t>(nBytes) + 1, 0);
            if (nBytes > 0)
                ReadExactly(static_cast<unsigned long>(nBytes), text.data());
            std::string strText(reinterpret_cast<const char*>(text.data()));
            const uint32_t nId = Get32(fixed);
            auto it = cueIndex.find(nId);
            if (it != cueIndex.end()) {
                // The index into m_cueIds is the region's index, as ReadCuePoints added them in
                // the same order.
                Region& region = RegionAt(static_cast<int>(it->second));
                if (bLabel) {
                    region.m_strLabel = strText;
                } else if (bNote) {
                    region.m_strNote = strText;
                } else {
                    region.m_strLabel = strText;
                    // A long text gives the region a length: its end is its start plus the sample
                    // length.
                    region.m_nEnd = region.m_nStart + Get32(fixed + 4);
                }
            }
        }
        m_file.SetPosition(nNext);
    }
}

// Each record becomes a PTRegion, the count being bounded by the records the chunk holds, as for
// cue points. The fields at 40 and 48 are taken as magnitudes. The name length byte is capped at
// 31, so a stored length of 40 reads 31 bytes.
void CWaveFile::ReadProToolsRegions(CRiffFile::Chunk& regn)
{
    const uint64_t nBytes = regn.AvailableSize();
    if (nBytes < 4)
        return;
    regn.SeekData();
    unsigned char record[kRegionRecordBytes];
    ReadExactly(4, record);
    int32_t nCount = static_cast<int32_t>(Get32(record));
    if (nCount < 1)
        return;
    const uint64_t nRecords =
        std::min<uint64_t>(static_cast<uint64_t>(nCount), (nBytes - 4) / kRegionRecordBytes);
    for (uint64_t i = 0; i < nRecords; ++i) {
        ReadExactly(kRegionRecordBytes, record);
        size_t nName = std::min<size_t>(record[56], kRegionNameBytes);
        std::string strName(reinterpret_cast<const char*>(record + 57), nName);
        PTRegion region(Get64(record + 16), Get64(record + 24), Get64(record + 32),
                        Abs64(Get64(record + 40)), Abs64(Get64(record + 48)), nullptr,
                        Get64(record), Get64(record + 8));
        region.m_strName = strName;
        AddPTRegion(region);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing the header

void CWaveFile::WriteHeaderChunks()
{
    // The RIFF list of type WAVE stays open for the caller to add "data". "fmt " is closed here,
    // so its size is written before any sample arrives.
    m_file.StartListChunk("WAVE");
    m_file.StartChunk("fmt ");
    // Each field is written in the file's byte order, giving the 16-byte basic record ReadFormat
    // expects.
    m_file.WriteInteger(m_format.m_nFormatTag);
    m_file.WriteInteger(m_format.m_nChannels);
    m_file.WriteInteger(m_format.m_nSampleRate);
    m_file.WriteInteger(m_format.m_nAvgBytesPerSec);
    m_file.WriteInteger(m_format.m_nBlockAlign);
    m_file.WriteInteger(m_format.m_nBitsPerSample);
    m_file.StopChunk();
    WriteProToolsRegions();
}

void CWaveFile::WriteProToolsRegions()
{
    // With no PT regions, no "regn" chunk is written at all.
    const int nCount = GetPTRegionCount();
    if (nCount < 1)
        return;
    m_file.StartChunk("regn");
    m_file.WriteInteger(static_cast<int32_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        PTRegion region;
        GetPTRegion(i, &region);
        // Zero-initialised, so unused name bytes are stored as zeros.
        unsigned char record[kRegionRecordBytes] = {};
        Put64(record, region.m_nSixth);
        Put64(record + 8, region.m_nSeventh);
        Put64(record + 16, region.m_nStart);
        Put64(record + 24, region.m_nSecond);
        Put64(record + 32, region.m_nThird);
        Put64(record + 40, region.m_nEnd);
        Put64(record + 48, region.m_nFifth);
        // The length byte holds the name's full size modulo 256, while at most 31 bytes are
        // copied. A 40-character name stores 40 with 31 bytes, and ReadProToolsRegions reads back
        // 31.
        record[56] = static_cast<unsigned char>(region.m_strName.size() & 0xFF);
        std::memcpy(record + 57, region.m_strName.data(),
                    std::min(region.m_strName.size(), kRegionNameBytes));
        m_file.Write(kRegionRecordBytes, record);
    }
    m_file.StopChunk();
}

// ---------------------------------------------------------------------------------------------
// Format and state

bool CWaveFile::IsOpen() const
{
    return m_file.IsOpen();
}
int CWaveFile::OpenMode() const
{
    // 1 while a file is open, 0 otherwise; the mode does not distinguish reading from writing.
    return m_file.IsOpen() ? 1 : 0;
}
bool CWaveFile::IsWritable() const
{
    return m_file.IsWritable();
}
int CWaveFile::GetSampleBits() const
{
    return m_sampleSize;
}
int CWaveFile::GetSampleRate() const
{
    return m_nSampleRate;
}
int CWaveFile::GetNumberOfChannels() const
{
    // The logical channel count is the size of the channel map, which ApplyChannelMap may make
    // differ from the file's m_nChannels.
    return static_cast<int>(m_channelMap.size());
}
int CWaveFile::GetRangeBits() const
{
    return m_nRangeBits;
}

// The largest positive sample value on the range scale: 16 bits give 32767 and 24 give 8388607. A
// range below 2 gives 1, and the shift is capped at 63 bits.
long CWaveFile::GetDataRange() const
{
    if (m_nRangeBits < 2)
        return 1;
    return (1L << (std::min(m_nRangeBits, 63) - 1)) - 1;
}

// Whole frames only; a trailing partial frame is dropped. 1001 bytes of 16-bit stereo give 1001 /
// 2 / 2 = 250.
long CWaveFile::GetSamples() const
{
    const int nBytes = BytesPerSample();
    if (nBytes < 1 || m_nChannels < 1)
        return 0;
    return static_cast<long>(m_nDataBytes / static_cast<uint64_t>(nBytes) /
                             static_cast<uint64_t>(m_nChannels));
}

// Null pointers are skipped; the result is always 0.
int CWaveFile::GetInformation(int* pBytesPerSample, int* pSampleRate, int* pChannels) const
{
    if (pBytesPerSample)
        *pBytesPerSample = BytesPerSample();
    if (pSampleRate)
        *pSampleRate = m_nSampleRate;
    if (pChannels)
        *pChannels = GetNumberOfChannels();
    return 0;
}

CAudioChannelMap CWaveFile::GetChannelMap() const
{
    return m_channelMap;
}

// Each entry must name a file channel. Duplicates are not checked, so two logical channels may
// read the same file channel.
void CWaveFile::ApplyChannelMap(const CAudioChannelMap& map)
{
    for (int32_t nIndex : map)
        MIRRIN_ASSERT(nIndex >= 0 && nIndex < m_nChannels);
    m_channelMap = map;
}

// Nothing is reserved; the file grows as writes reach past its end.
int CWaveFile::PreAllocate(long)
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reading samples

// The channel's samples lie one frame apart; each run is as many frames as one cache window
// holds, handed over where they lie in the window so that nothing is copied twice.
template <typename FnRun>
int CWaveFile::ReadRuns(int nChannel, long nStart, long nCount, int* pNumRead, FnRun&& fnRun) const
{
    // A run holds the channel's first sample plus as many further frames as the window fits. With
    // a 65536-byte window and 24-bit stereo (6-byte frames): (65536 - 3) / 6 + 1 = 10923 frames,
    // spanning 10922 * 6 + 3 = 65535 bytes.
    const unsigned long nBytes = static_cast<unsigned long>(BytesPerSample());
    const unsigned long nFrameBytes = nBytes * static_cast<unsigned long>(m_nChannels);
    const unsigned long nWindow = std::max<unsigned long>(m_file.GetCacheSize(), nBytes);
    const long nPerRun = static_cast<long>((nWindow - nBytes) / nFrameBytes + 1);
    // The first sample's offset: the data start plus (frame * channels + mapped channel) * bytes
    // per sample.
    unsigned long nOffset = (static_cast<unsigned long>(m_channelMap[nChannel]) +
                             static_cast<unsigned long>(nStart) * m_nChannels) *
                                nBytes +
                            m_nDataStart;
    long nDone = 0;
    while (nDone < nCount) {
        const long nFrames = std::min(nPerRun, nCount - nDone);
        const unsigned long nSpan = static_cast<unsigned long>(nFrames - 1) * nFrameBytes + nBytes;
        m_file.SetPosition(nOffset);
        unsigned long nGot = 0;
        const unsigned char* p = m_file.ReadInPlace(nSpan, &nGot);
        if (!p) {
            // No window (a channel count too large for one): a sample at a time.
            unsigned char sample[4];
            nGot = m_file.Read(nBytes, sample);
            if (nGot != nBytes)
                break;
            fnRun(sample, static_cast<size_t>(nFrameBytes), 1, nDone);
            ++nDone;
            nOffset += nFrameBytes;
            continue;
        }
        // Counts the samples that lie whole in the bytes received. 100 bytes with 3-byte samples
        // and 6-byte frames hold (97) / 6 + 1 = 17, the last at 96..98. Fewer than requested means
        // the end of the file, so the loop stops.
        const long nWhole =
            nGot < nBytes ? 0 : static_cast<long>((nGot - nBytes) / nFrameBytes + 1);
        if (nWhole > 0)
            fnRun(p, static_cast<size_t>(nFrameBytes), static_cast<int>(nWhole), nDone);
        nDone += nWhole;
        nOffset += static_cast<unsigned long>(nWhole) * nFrameBytes;
        if (nWhole < nFrames)
            break;
    }
    if (pNumRead)
        *pNumRead = static_cast<int>(nDone);
    // Returns 0 itself; file errors propagate as CFileIOException to the callers, which turn them
    // into a status.
    return 0;
}

// The frames of a read that exist: 0 outside the data or for a count below 1.
long CWaveFile::ReadableCount(long nStart, int nCount) const
{
    // Example: 1000 frames, start 990 and count 50 give 10.
    const long nSamples = GetSamples();
    if (nStart < 0 || nCount < 1 || nStart >= nSamples)
        return 0;
    return std::min<long>(nSamples - nStart, nCount);
}

// Copies the stored bytes unconverted, nBytes per sample, packed into the caller's buffer.
int CWaveFile::Read(int nChannel, long nStart, int nCount, void* pBuffer, int* pNumRead,
                    bool bBackwards) const
{
    MIRRIN_ASSERT(!bBackwards);
    MIRRIN_ASSERT(nChannel >= 0 && nChannel < GetNumberOfChannels());
    if (pNumRead)
        *pNumRead = 0;
    const long nAvailable = ReadableCount(nStart, nCount);
    if (nAvailable == 0)
        return 0;
    const unsigned long nBytes = static_cast<unsigned long>(BytesPerSample());
    unsigned char* pOut = static_cast<unsigned char*>(pBuffer);
    try {
        // The lock serialises this const read against other transfers, because each read moves the
        // shared file position and cache window.
        boost::unique_lock<boost::mutex> lock(m_lock);
        if (m_nChannels == 1) {
            // A mono file's samples are contiguous, so one read fills the buffer. A trailing
            // partial sample is not counted.
            m_file.SetPosition(static_cast<unsigned long>(nStart) * nBytes + m_nDataStart);
            const unsigned long nRead =
                m_file.Read(static_cast<unsigned long>(nAvailable) * nBytes, pOut);
            if (pNumRead)
                *pNumRead = static_cast<int>(nRead / nBytes);
            return 0;
        }
        return ReadRuns(nChannel, nStart, nAvailable, pNumRead,
                        [&](const unsigned char* p, size_t nStride, int n, long nAt) {
                            unsigned char* pTo = pOut + static_cast<size_t>(nAt) * nBytes;
                            for (int i = 0; i < n; ++i, p += nStride, pTo += nBytes)
                                std::memcpy(pTo, p, nBytes);
                        });
    } catch (const CFileIOException& e) {
        return e.GetStatus();
    }
}

int CWaveFile::Read(int nChannel, long nStart, int nCount, int* pBuffer, int* pNumRead,
                    bool bBackwards) const
{
    // Mono reads go through the raw read into the int buffer, whose nCount ints hold nCount stored
    // samples of up to 4 bytes each. Multi-channel reads decode straight from the cache window.
    if (m_nChannels == 1) {
        // The stored samples (at most 4 bytes each) are read packed into the integer buffer and
        // widened where they lie.
        int nRead = 0;
        int nStatus =
            Read(nChannel, nStart, nCount, static_cast<void*>(pBuffer), &nRead, bBackwards);
        // Widens only what was read, so a failed read (nRead 0) touches nothing.
        WidenInPlace(pBuffer, nRead, static_cast<size_t>(BytesPerSample()), m_nEncoding);
        if (pNumRead)
            *pNumRead = nRead;
        return nStatus;
    }
    MIRRIN_ASSERT(!bBackwards);
    MIRRIN_ASSERT(nChannel >= 0 && nChannel < GetNumberOfChannels());
    if (pNumRead)
        *pNumRead = 0;
    const long nAvailable = ReadableCount(nStart, nCount);
    if (nAvailable == 0)
        return 0;
    try {
        boost::unique_lock<boost::mutex> lock(m_lock);
        return ReadRuns(nChannel, nStart, nAvailable, pNumRead,
                        [&](const unsigned char* p, size_t nStride, int n, long nAt) {
                            DecodeRun(p, nStride, n, pBuffer + nAt, m_nEncoding);
                        });
    } catch (const CFileIOException& e) {
        return e.GetStatus();
    }
}

// Writes every nStride-th short, converting each sample to the 16-bit scale.
int CWaveFile::ReadWave(int nChannel, long nStart, int nStride, int nCount, short* pBuffer,
                        int* pNumRead, bool bBackwards) const
{
    MIRRIN_ASSERT(nStride >= 1);
    if (pNumRead)
        *pNumRead = 0;
    if (nCount < 1)
        return 0;
    MIRRIN_ASSERT(!bBackwards);
    MIRRIN_ASSERT(nChannel >= 0 && nChannel < GetNumberOfChannels());
    const long nAvailable = ReadableCount(nStart, nCount);
    if (nAvailable == 0)
        return 0;
    const size_t nBytes = static_cast<size_t>(BytesPerSample());
    auto fnRun = [&](const unsigned char* p, size_t nFrom, int n, long nAt) {
        short* pTo = pBuffer + static_cast<size_t>(nAt) * static_cast<size_t>(nStride);
        for (int i = 0; i < n; ++i, p += nFrom, pTo += nStride)
            *pTo = DecodeSample16(p, m_nEncoding);
    };
    try {
        boost::unique_lock<boost::mutex> lock(m_lock);
        if (m_nChannels != 1)
            return ReadRuns(nChannel, nStart, nAvailable, pNumRead, fnRun);
        // A mono file's samples are contiguous: blocks through a buffer of our own.
        unsigned char block[4096];
        // Samples per 4096-byte block: 3-byte samples give 1365.
        const long nPerBlock = static_cast<long>(sizeof(block) / nBytes);
        m_file.SetPosition(static_cast<unsigned long>(nStart) * nBytes + m_nDataStart);
        long nDone = 0;
        while (nDone < nAvailable) {
            const long n = std::min(nPerBlock, nAvailable - nDone);
            const unsigned long nGot = m_file.Read(static_cast<unsigned long>(n * nBytes), block);
            const long nWhole = static_cast<long>(nGot / nBytes);
            fnRun(block, nBytes, static_cast<int>(nWhole), nDone);
            nDone += nWhole;
            // A short read means the end of the file; the samples it did hold have already been
            // delivered.
            if (nWhole < n)
                break;
        }
        if (pNumRead)
            *pNumRead = static_cast<int>(nDone);
    } catch (const CFileIOException& e) {
        return e.GetStatus();
    }
    return 0;
}

int CWaveFile::Read(int nChannel, long nStart, int nCount, short* pBuffer, int* pNumRead,
                    bool bBackwards) const
{
    // Contiguous output is the stride-1 case of ReadWave.
    return ReadWave(nChannel, nStart, 1, nCount, pBuffer, pNumRead, bBackwards);
}

// ---------------------------------------------------------------------------------------------
// Writing samples

template <typename FnEncode>
int CWaveFile::WriteEncoded(int nChannel, long nStart, int nCount, const unsigned char* pRaw,
                            FnEncode&& fnEncode, int* pNumWritten)
{
    // The common path of every sample write. pRaw, when set, holds bytes already in the stored
    // format. Otherwise fnEncode(first, n, dest, stride) stores n samples from the caller's index
    // first at dest, stride bytes apart.
    ClearOverviewCache();
    MIRRIN_ASSERT(nChannel >= 0 && nChannel < GetNumberOfChannels());
    MIRRIN_ASSERT(nStart >= 0 && nStart <= GetSamples());
    if (pNumWritten)
        *pNumWritten = 0;
    if (nCount < 1)
        return 0;
    if (!m_file.IsOpen() || !m_file.IsWritable())
        return kStatusFileWrite;
    // A file opened for reading and writing grows only when its data chunk ends the file: data
    // appended anywhere else would overwrite the chunks that follow.
    int nStatus = 0;
    // Example: 1000 samples, start 990 and count 50 in a file whose data does not end it. Only 10
    // are written, and kStatusFileWrite is returned even when those succeed.
    if (!m_bDataLast && nStart + nCount > GetSamples()) {
        nCount = static_cast<int>(GetSamples() - nStart);
        nStatus = kStatusFileWrite;
        if (nCount < 1)
            return nStatus;
    }
    int nWriteStatus = 0;
    try {
        boost::unique_lock<boost::mutex> lock(m_lock);
        if (m_nChannels == 1)
            nWriteStatus = WriteMono(nStart, nCount, pRaw, fnEncode, pNumWritten);
        else
            nWriteStatus = WriteInterleaved(nChannel, nStart, nCount, fnEncode, pNumWritten);
    } catch (const CFileIOException& e) {
        nWriteStatus = e.GetStatus();
    } catch (const std::bad_alloc&) {
        nWriteStatus = kStatusNoMemory;
    }
    // A write error takes precedence over the trimming status.
    return nWriteStatus != 0 ? nWriteStatus : nStatus;
}

unsigned char* CWaveFile::Scratch(size_t nAtLeast)
{
    // Kept with the file, so that a write allocates only the first time.
    if (m_scratch.size() < nAtLeast)
        m_scratch.resize(std::max(nAtLeast, kScratchBytes));
    // The buffer may be reallocated by a later larger request, so callers take their block size
    // from m_scratch.size() after the call.
    return m_scratch.data();
}

template <typename FnEncode>
int CWaveFile::WriteMono(long nStart, int nCount, const unsigned char* pRaw, FnEncode& fnEncode,
                         int* pNumWritten)
{
    // A raw buffer goes out in one write. Encoded samples are staged in the scratch buffer a block
    // at a time, stopping at the first short write.
    const unsigned long nBytes = static_cast<unsigned long>(BytesPerSample());
    const long nSamples = GetSamples();
    m_file.SetPosition(static_cast<unsigned long>(nStart) * nBytes + m_nDataStart);
    unsigned long nWritten = 0;
    const unsigned long nWanted = static_cast<unsigned long>(nCount) * nBytes;
    if (pRaw) {
        nWritten = m_file.Write(nWanted, pRaw);
    } else {
        unsigned char* pBlock = Scratch(nBytes);
        const int nPerBlock = static_cast<int>(m_scratch.size() / nBytes);
        for (int nDone = 0; nDone < nCount;) {
            const int n = std::min(nPerBlock, nCount - nDone);
            fnEncode(nDone, n, pBlock, static_cast<size_t>(nBytes));
            const unsigned long nSpan = static_cast<unsigned long>(n) * nBytes;
            const unsigned long nGot = m_file.Write(nSpan, pBlock);
            nWritten += nGot;
            if (nGot < nSpan)
                break;
            nDone += n;
        }
    }
    // Whole samples only. The data length grows to the write's end, but never shrinks below an
    // earlier length: with 1000 samples, writing 50 at 990 raises it to 1040 samples.
    const long nSamplesWritten = static_cast<long>(nWritten / nBytes);
    // The data grows by the part of the write beyond the previous end (a stray partial sample
    // at the end counts as overwritten).
    if (nStart + nSamplesWritten > nSamples) {
        m_nDataBytes = std::max<uint64_t>(m_nDataBytes,
                                          static_cast<uint64_t>(nStart + nSamplesWritten) * nBytes);
        m_bDataGrown = true;
    }
    if (pNumWritten)
        *pNumWritten = static_cast<int>(nSamplesWritten);
    // A short write is reported even though the samples that were written are counted.
    return nWritten < nWanted ? kStatusFileWrite : 0;
}

template <typename FnEncode>
int CWaveFile::WriteInterleaved(int nChannel, long nStart, int nCount, FnEncode& fnEncode,
                                int* pNumWritten)
{
    // Each block is read, merged and written back: existing frames are read in, and frames past
    // the end are filled with silence. Only the channel's slot, nSlot bytes into each frame, is
    // then encoded. nFrames never crosses the end of the data, so a block is either all existing
    // frames or all new ones.
    const size_t nBytes = static_cast<size_t>(BytesPerSample());
    const size_t nFrameBytes = nBytes * static_cast<size_t>(m_nChannels);
    const size_t nSlot = static_cast<size_t>(m_channelMap[nChannel]) * nBytes;
    // The frames are merged a block at a time: read what exists, set the channel's samples,
    // write the block back.
    unsigned char* pFrames = Scratch(nFrameBytes);
    const int nPerBlock = static_cast<int>(m_scratch.size() / nFrameBytes);
    // New frames carry silence in the other channels: 128 for unsigned 8-bit samples.
    const unsigned char nSilence = m_nEncoding == kEncodingUnsigned8 ? 128 : 0;

    long nPosition = nStart;
    int nRemaining = nCount;
    int nTotal = 0;
    int nStatus = 0;
    while (nRemaining > 0) {
        const long nSamples = GetSamples();
        const unsigned long nOffset =
            static_cast<unsigned long>(nPosition) * nFrameBytes + m_nDataStart;
        int nFrames;
        if (nPosition < nSamples) {
            nFrames = static_cast<int>(
                std::min<long>(nSamples - nPosition, std::min(nRemaining, nPerBlock)));
            const unsigned long nSpan = static_cast<unsigned long>(nFrames) * nFrameBytes;
            m_file.SetPosition(nOffset);
            unsigned long nGot = m_file.Read(nSpan, pFrames);
            if (nGot < nSpan)
                std::memset(pFrames + nGot, 0, nSpan - nGot);
        } else {
            nFrames = std::min(nRemaining, nPerBlock);
            // The byte value 0 also serves 16- to 32-bit integers and floats, whose silence is all
            // zero bytes.
            std::memset(pFrames, nSilence, static_cast<size_t>(nFrames) * nFrameBytes);
        }
        fnEncode(nTotal, nFrames, pFrames + nSlot, nFrameBytes);
        m_file.SetPosition(nOffset);
        const unsigned long nSpan = static_cast<unsigned long>(nFrames) * nFrameBytes;
        const unsigned long nWritten = m_file.Write(nSpan, pFrames);
        const int nFramesWritten = static_cast<int>(nWritten / nFrameBytes);
        // The data length is set only when this block reached past the previous end.
        if (nPosition + nFramesWritten > nSamples) {
            // Appended frames replace any partial frame left at the end of the data.
            m_nDataBytes = static_cast<uint64_t>(nPosition + nFramesWritten) * nFrameBytes;
            m_bDataGrown = true;
        }
        if (nWritten < nSpan)
            nStatus = kStatusFileWrite;
        // Stops when no frame was written, so the loop cannot spin.
        if (nFramesWritten == 0)
            break;
        nTotal += nFramesWritten;
        nPosition += nFramesWritten;
        nRemaining -= nFramesWritten;
        if (nStatus != 0)
            break;
    }
    if (pNumWritten)
        *pNumWritten = nTotal;
    return nStatus;
}

int CWaveFile::Write(int nChannel, long nStart, int nCount, const void* pBuffer, int* pNumWritten)
{
    const unsigned char* pBytes = static_cast<const unsigned char*>(pBuffer);
    const size_t nBytes = static_cast<size_t>(BytesPerSample());
    // Used only for interleaved files; mono files take pRaw directly in WriteMono.
    auto fnCopy = [&](int nFirst, int n, unsigned char* p, size_t nStride) {
        const unsigned char* pFrom = pBytes + static_cast<size_t>(nFirst) * nBytes;
        for (int i = 0; i < n; ++i, p += nStride, pFrom += nBytes)
            std::memcpy(p, pFrom, nBytes);
    };
    return WriteEncoded(nChannel, nStart, nCount, pBytes, fnCopy, pNumWritten);
}

int CWaveFile::Write(int nChannel, long nStart, int nCount, const int* pBuffer, int* pNumWritten)
{
    // A count below 1 writes nothing but still clears the overview cache, as every write does.
    if (nCount < 1) {
        ClearOverviewCache();
        if (pNumWritten)
            *pNumWritten = 0;
        return 0;
    }
    // On a little-endian host the ints' own bytes are what EncodeSample would store for a 32-bit
    // file, so they are copied raw.
    if (m_nEncoding == kEncodingInt32)
        return Write(nChannel, nStart, nCount, static_cast<const void*>(pBuffer), pNumWritten);
    auto fnEncode = [&](int nFirst, int n, unsigned char* p, size_t nStride) {
        EncodeRun(pBuffer + nFirst, n, p, nStride, m_nEncoding);
    };
    return WriteEncoded(nChannel, nStart, nCount, nullptr, fnEncode, pNumWritten);
}

int CWaveFile::Write(int nChannel, long nStart, int nCount, const short* pBuffer, int* pNumWritten)
{
    // A count below 1 writes nothing but still clears the overview cache, as every write does.
    if (nCount < 1) {
        ClearOverviewCache();
        if (pNumWritten)
            *pNumWritten = 0;
        return 0;
    }
    // The shorts' bytes match the 16-bit stored form on a little-endian host, so they are copied
    // raw.
    if (m_nEncoding == kEncodingInt16)
        return Write(nChannel, nStart, nCount, static_cast<const void*>(pBuffer), pNumWritten);
    auto fnEncode = [&](int nFirst, int n, unsigned char* p, size_t nStride) {
        for (int i = 0; i < n; ++i, p += nStride)
            EncodeSample16(pBuffer[nFirst + i], p, m_nEncoding);
    };
    return WriteEncoded(nChannel, nStart, nCount, nullptr, fnEncode, pNumWritten);
}

// ---------------------------------------------------------------------------------------------
// All channels at once

int CWaveFile::ReadChannels(long nStart, int nCount, int* const* ppBuffers, int* pNumRead) const
{
    // ppBuffers is indexed by logical channel, and a null entry skips that channel.
    if (pNumRead)
        *pNumRead = 0;
    const long nAvailable = ReadableCount(nStart, nCount);
    if (nAvailable == 0)
        return 0;
    const int nChannels = GetNumberOfChannels();
    const size_t nBytes = static_cast<size_t>(BytesPerSample());
    const size_t nFrameBytes = nBytes * static_cast<size_t>(m_nChannels);
    if (nFrameBytes > m_file.GetCacheSize()) {
        // No window holds a frame: the channels one by one.
        int nLeast = static_cast<int>(nAvailable);
        for (int c = 0; c < nChannels; ++c) {
            if (!ppBuffers[c])
                continue;
            int nRead = 0;
            const int nStatus = Read(c, nStart, nCount, ppBuffers[c], &nRead, false);
            nLeast = std::min(nLeast, nRead);
            if (nStatus != 0)
                return nStatus;
        }
        if (pNumRead)
            *pNumRead = nLeast;
        return 0;
    }
    // Whole frames per window: 65536 bytes with 6-channel 32-bit frames (24 bytes) give 2730.
    const long nPerRun = static_cast<long>(m_file.GetCacheSize() / nFrameBytes);
    long nDone = 0;
    int nStatus = 0;
    try {
        boost::unique_lock<boost::mutex> lock(m_lock);
        while (nDone < nAvailable) {
            const long nFrames = std::min(nPerRun, nAvailable - nDone);
            m_file.SetPosition(static_cast<unsigned long>(nStart + nDone) * nFrameBytes +
                               m_nDataStart);
            unsigned long nGot = 0;
            const unsigned char* p =
                m_file.ReadInPlace(static_cast<unsigned long>(nFrames * nFrameBytes), &nGot);
            // Without a window (null), nothing is decoded and the loop stops.
            const long nWhole = p ? static_cast<long>(nGot / nFrameBytes) : 0;
            for (int c = 0; c < nChannels; ++c)
                if (ppBuffers[c] && nWhole > 0)
                    DecodeRun(p + static_cast<size_t>(m_channelMap[c]) * nBytes, nFrameBytes,
                              static_cast<int>(nWhole), ppBuffers[c] + nDone, m_nEncoding);
            nDone += nWhole;
            if (nWhole < nFrames)
                break;
        }
    } catch (const CFileIOException& e) {
        nStatus = e.GetStatus();
    }
    if (pNumRead)
        *pNumRead = static_cast<int>(nDone);
    return nStatus;
}

// Falls back to per-channel writes when some file channel has no logical channel, or when the file
// has one channel. That fallback reports the fewest samples any channel wrote and the first
// non-zero status. Otherwise whole frames are built from the buffers and written without reading,
// so every logical channel's buffer is read and none may be null.
int CWaveFile::WriteChannels(long nStart, int nCount, const int* const* ppBuffers, int* pNumWritten)
{
    const int nChannels = GetNumberOfChannels();
    // Whole frames replace what lies there only when every file channel has a logical channel;
    // otherwise the unmapped channels' samples must be kept, channel by channel.
    std::vector<bool> mapped(static_cast<size_t>(m_nChannels), false);
    for (int c = 0; c < nChannels; ++c)
        mapped[static_cast<size_t>(m_channelMap[c])] = true;
    // A file channel still false in mapped has no logical channel, so its stored samples must be
    // kept.
    if (std::find(mapped.begin(), mapped.end(), false) != mapped.end() || nChannels == 1) {
        int nLeast = nCount < 1 ? 0 : nCount;
        int nFirst = 0;
        for (int c = 0; c < nChannels; ++c) {
            int nWritten = 0;
            const int nStatus = Write(c, nStart, nCount, ppBuffers[c], &nWritten);
            nLeast = std::min(nLeast, nWritten);
            if (nFirst == 0)
                nFirst = nStatus;
        }
        if (pNumWritten)
            *pNumWritten = nLeast;
        return nFirst;
    }
    ClearOverviewCache();
    if (pNumWritten)
        *pNumWritten = 0;
    if (nCount < 1)
        return 0;
    MIRRIN_ASSERT(nStart >= 0 && nStart <= GetSamples());
    if (!m_file.IsOpen() || !m_file.IsWritable())
        return kStatusFileWrite;
    int nStatus = 0;
    // As in WriteEncoded, data that does not end the file cannot grow: the count is cut to the
    // frames that exist, and the cut is reported.
    if (!m_bDataLast && nStart + nCount > GetSamples()) {
        nCount = static_cast<int>(GetSamples() - nStart);
        nStatus = kStatusFileWrite;
        if (nCount < 1)
            return nStatus;
    }
    const size_t nBytes = static_cast<size_t>(BytesPerSample());
    const size_t nFrameBytes = nBytes * static_cast<size_t>(m_nChannels);
    int nTotal = 0;
    try {
        boost::unique_lock<boost::mutex> lock(m_lock);
        unsigned char* pFrames = Scratch(nFrameBytes);
        const int nPerBlock = static_cast<int>(m_scratch.size() / nFrameBytes);
        while (nTotal < nCount) {
            const int nFrames = std::min(nPerBlock, nCount - nTotal);
            const size_t nSpan = static_cast<size_t>(nFrames) * nFrameBytes;
            // Each logical channel fills its mapped slot in every frame of the block. Because
            // every file channel is mapped, the whole frame is set.
            for (int c = 0; c < nChannels; ++c)
                EncodeRun(ppBuffers[c] + nTotal, nFrames,
                          pFrames + static_cast<size_t>(m_channelMap[c]) * nBytes, nFrameBytes,
                          m_nEncoding);
            const long nPosition = nStart + nTotal;
            const long nSamples = GetSamples();
            m_file.SetPosition(static_cast<unsigned long>(nPosition) * nFrameBytes + m_nDataStart);
            const unsigned long nWritten = m_file.Write(nSpan, pFrames);
            const int nFramesWritten = static_cast<int>(nWritten / nFrameBytes);
            // The data length grows to the frames now written when the block reached past the
            // previous end.
            if (nPosition + nFramesWritten > nSamples) {
                // Appended frames replace any partial frame left at the end of the data.
                m_nDataBytes = static_cast<uint64_t>(nPosition + nFramesWritten) * nFrameBytes;
                m_bDataGrown = true;
            }
            nTotal += nFramesWritten;
            if (nWritten < nSpan) {
                nStatus = kStatusFileWrite;
                break;
            }
        }
    } catch (const CFileIOException& e) {
        nStatus = e.GetStatus();
    } catch (const std::bad_alloc&) {
        nStatus = kStatusNoMemory;
    }
    if (pNumWritten)
        *pNumWritten = nTotal;
    return nStatus;
}
