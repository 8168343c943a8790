// The RIFF WAVE file: the only concrete audio file.
//
// Reads 8, 16, 24 and 32-bit integer and 32-bit float sample data (WAVE_FORMAT_EXTENSIBLE
// included), cue points with their "labl", "note" and "ltxt" texts and the host's "regn"
// region list; writes 8, 16, 24 and 32-bit integer PCM with an optional "regn" chunk.
//
// Sample encodings (GetEncoding) and what Read into 32-bit integers delivers:
//   0  8-bit unsigned             byte - 128               range bits: the format's bits
//   1  16-bit signed              sign-extended            range bits: the format's bits
//   2  24-bit signed (3 bytes)    sign-extended            range bits 24
//   3  32-bit signed              as stored                range bits 32
//   4  32-bit float, +-1.0        trunc(x * 8388608)       range bits 24
//   6  32-bit float on the 24-bit integer scale: trunc(x)  range bits 24
// Float values beyond the 32-bit integer range saturate.
//
// Positions and counts are sample frames of one logical channel. Every file error inside an
// operation is returned as a status (a file-layer exception never leaves this class): 3004 not
// a WAVE file or no "fmt " chunk, 3012 unsupported format or no "data" chunk, 3005/3006 read or
// write failures, 3008 the file cannot be opened. Sizes stated by a file are checked against
// what the file holds: a data chunk running past the end of the file is read up to what exists.
//
// Threads: each raw read and write holds the file's mutex, so one file may be read and written
// from several threads; opening, closing and the overview cache are not locked.
#pragma once

#include "audiofile/AudioFile.h"
#include "audiofile/RiffFile.h"

#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class CWaveFile : public CAudioFile {
public:
    // Raised while reading the format; turned into a status before it leaves the class.
    class Exception : public CCodeException {
    public:
        enum {
            kNotWave = 0,     // status 3004
            kUnsupported = 1, // the format cannot be read; status 3012
            kNoFormat = 2,    // no "fmt " chunk; status 3004
            kNoData = 3       // no "data" chunk; status 3012
        };
        Exception(int32_t nCode, const char* pSourceFile, int nSourceLine)
            : CCodeException(pSourceFile, nSourceLine, std::string()), m_nCode(nCode)
        {}
        int32_t GetCode() const { return m_nCode; }
        // 3004, 3012, 3004, 3012 for codes 0..3; 0 above.
        int GetStatus() const;

    private:
        int32_t m_nCode;
    };

    // The 16-byte PCM format record of the "fmt " chunk.
    struct FormatRecord {
        uint16_t m_nFormatTag = 0;
        uint16_t m_nChannels = 0;
        uint32_t m_nSampleRate = 0;
        uint32_t m_nAvgBytesPerSec = 0;
        uint16_t m_nBlockAlign = 0;
        uint16_t m_nBitsPerSample = 0;
    };

    enum Encoding {
        kEncodingUnsigned8 = 0,
        kEncodingInt16 = 1,
        kEncodingInt24 = 2,
        kEncodingInt32 = 3,
        kEncodingFloat = 4,
        kEncodingFloat24Scale = 6
    };

    explicit CWaveFile(CFileErrorLogBase* pLog);
    // Copies the error log, the sample encoding and the format record; the copy is closed.
    CWaveFile(const CWaveFile& other);
    CWaveFile& operator=(const CWaveFile&) = delete;
    ~CWaveFile() override;

    // A new WAVE file opened for reading (or reading and writing), or null when the file is not
    // a readable WAVE file. Never throws.
    static std::unique_ptr<CWaveFile> CreateFromFile(const CFileName& file, CFileErrorLogBase* pLog,
                                                     bool bReadWrite);
    // True when the file opens, is a "RIFF" of type "WAVE" and holds "data" and "fmt " chunks.
    static bool IsCorrectFormat(const CFileName& file);

    std::unique_ptr<CAudioFile> CreateSimilar() const override;

    int OpenRead(const CFileName& file) override;
    // Appending beyond the end is possible only while the data chunk ends the file; Close then
    // writes the new sizes.
    int OpenReadWrite(const CFileName& file) override;
    // Creates or truncates the file and writes the header; host regions added before are written
    // as its "regn" chunk. nBytesPerSample 1..4 (else 3012). The last argument is not used.
    int OpenWrite(const CFileName& file, int nBytesPerSample, int nSampleRate, int nChannels,
                  unsigned char nFlag) override;
    // Writes the chunk sizes (taken at the end of the data), closes the file and, with bDelete
    // set, removes it.
    int Close(bool bDelete) override;

    bool IsOpen() const override;
    int OpenMode() const override;
    bool IsWritable() const override;
    int GetSampleBits() const override;
    int GetSampleRate() const override;
    int GetNumberOfChannels() const override;
    int GetRangeBits() const override;
    long GetDataRange() const override;
    long GetSamples() const override;
    int GetInformation(int* pBytesPerSample, int* pSampleRate, int* pChannels) const override;
    CAudioChannelMap GetChannelMap() const override;
    // A logical channel then reads the file channel the map gives for it.
    void ApplyChannelMap(const CAudioChannelMap& map) override;
    int PreAllocate(long nBytes) override;

    // Raw read: samples as stored, BytesPerSample() bytes each, packed.
    virtual int Read(int nChannel, long nStart, int nCount, void* pBuffer, int* pNumRead,
                     bool bBackwards) const;
    int Read(int nChannel, long nStart, int nCount, int* pBuffer, int* pNumRead,
             bool bBackwards) const override;
    int Read(int nChannel, long nStart, int nCount, short* pBuffer, int* pNumRead,
             bool bBackwards) const override;
    int ReadWave(int nChannel, long nStart, int nStride, int nCount, short* pBuffer, int* pNumRead,
                 bool bBackwards) const override;

    // Raw write of samples as stored, from sample frame nStart (at most GetSamples()). Frames
    // beyond the end are appended; their other channels hold silence.
    virtual int Write(int nChannel, long nStart, int nCount, const void* pBuffer, int* pNumWritten);
    int Write(int nChannel, long nStart, int nCount, const int* pBuffer, int* pNumWritten) override;
    virtual int Write(int nChannel, long nStart, int nCount, const short* pBuffer,
                      int* pNumWritten);
    using CAudioFile::Write;

    // Every logical channel in one pass over the data, for a caller that wants them all: the
    // samples of channel c go to ppBuffers[c] (skipped when null), as Read into 32-bit integers
    // delivers them. *pNumRead receives the frames delivered.
    int ReadChannels(long nStart, int nCount, int* const* ppBuffers, int* pNumRead) const;
    // Whole frames from every logical channel's buffer (none may be null), written without
    // reading what lies there first; otherwise as Write of 32-bit integers (nStart at most
    // GetSamples(), frames beyond the end appended).
    int WriteChannels(long nStart, int nCount, const int* const* ppBuffers, int* pNumWritten);

    virtual long GetNumberOfSamples() const { return GetSamples(); }
    virtual int BytesPerSample() const { return m_sampleSize / 8; }

    int GetEncoding() const { return m_nEncoding; }
    const FormatRecord& GetFormat() const { return m_format; }
    // Data bytes present (whole file-held bytes of the data chunk), the size the "data" chunk
    // states, and whether the file holds fewer bytes than stated.
    uint64_t GetDataBytes() const { return m_nDataBytes; }
    uint32_t GetStatedDataBytes() const { return m_nStatedDataBytes; }
    bool IsDataTruncated() const { return m_bDataTruncated; }

protected:
    virtual void ParseExtraChunks(CRiffFile::Chunk& root);
    virtual void ReadAssociatedData(CRiffFile::Chunk& list);
    virtual void ReadCuePoints(CRiffFile::Chunk& cue);
    virtual void ReadFormat(CRiffFile::Chunk& root);
    virtual void WriteHeaderChunks();
    void ReadProToolsRegions(CRiffFile::Chunk& regn);
    void WriteProToolsRegions();

private:
    int Open(const CFileName& file, bool bWrite);
    void ResetFormat();
    // Reads exactly n bytes or throws kFileRead.
    void ReadExactly(unsigned long n, unsigned char* pBuffer);
    // Rewrites the "data" and "RIFF" sizes of a file opened for reading and writing whose data
    // grew.
    void WriteGrownSizes();
    long ReadableCount(long nStart, int nCount) const;
    // Reads a multi-channel file's samples of one channel in runs, calling
    // fnRun(pFirst, nStride, nSamples, nIndex) for each: nSamples stored samples nStride bytes
    // apart, the first being sample nIndex of the read. Holds no lock of its own.
    template <typename FnRun>
    int ReadRuns(int nChannel, long nStart, long nCount, int* pNumRead, FnRun&& fnRun) const;
    // Writes through fnEncode(nFirst, nSamples, pTo, nStride), which stores samples nFirst ..
    // nFirst + nSamples - 1 of the caller's buffer nStride bytes apart; pRaw, when not null, is
    // the caller's buffer already in the stored format.
    template <typename FnEncode>
    int WriteEncoded(int nChannel, long nStart, int nCount, const unsigned char* pRaw,
                     FnEncode&& fnEncode, int* pNumWritten);
    template <typename FnEncode>
    int WriteMono(long nStart, int nCount, const unsigned char* pRaw, FnEncode& fnEncode,
                  int* pNumWritten);
    template <typename FnEncode>
    int WriteInterleaved(int nChannel, long nStart, int nCount, FnEncode& fnEncode,
                         int* pNumWritten);
    // The write buffer, at least nAtLeast bytes.
    unsigned char* Scratch(size_t nAtLeast);

    static constexpr size_t kScratchBytes = 65536;

    mutable boost::mutex m_lock;
    CFileErrorLogBase* m_pErrorLog = nullptr;
    mutable CRiffFile m_file;
    std::vector<unsigned char> m_scratch; // blocks of a write on their way to the file
    int m_sampleSize = 0;                 // bits per stored sample
    int m_nRangeBits = 0;
    int m_nSampleRate = 0;
    int m_nChannels = 0;
    CAudioChannelMap m_channelMap;
    std::vector<uint32_t> m_cueIds; // one per cue region, in region order
    uint64_t m_nDataBytes = 0;
    uint64_t m_nDataStart = 0;
    int m_nEncoding = 0;
    FormatRecord m_format;
    CFileName m_fileName; // the open file, removed by Close(true)
    uint32_t m_nStatedDataBytes = 0;
    bool m_bDataTruncated = false;
    bool m_bDataLast = false;  // nothing follows the data chunk: appending is safe
    bool m_bDataGrown = false; // data appended to a file opened for reading and writing
};
