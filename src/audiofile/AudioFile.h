// The abstract audio file, its channels and the region records shared by the whole system.
//
// CAudioFile is how the rest of the system reads and writes sample data without knowing the
// file format. It holds what does not depend on the format: the waveform overview cache, the
// cue regions and the host regions, and the factory that opens a file as the right concrete
// class (CWaveFile is the only one). CAudioChannel binds one channel of a file to a sample
// buffer so that a caller can read and append in blocks while addressing single samples.
//
// Units: positions and counts are sample frames of one channel unless said otherwise.
// Every class here is used by one thread at a time; CWaveFile serialises its own raw reads and
// writes, but the overview cache is not locked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CFileName;
class CFileErrorLogBase;
class CiXML;

// A span of audio (unit: samples) or of a filter file (unit: frames).
struct MAudioRegion {
    double m_dStart = 0.0;          // first sample or frame
    double m_dLength = 0.0;         // number of samples or frames
    double m_dSelectionStart = 0.0; // measured from m_dStart
    double m_dSelectionEnd = 0.0;   // measured from m_dStart
    double m_dFifth = 0.0;          // set to 0 by the process controller
};

// The host's region record, carried through files unchanged. Two records are equal when their
// first five values are; the name and the last two values are not compared.
class PTRegion {
public:
    PTRegion() = default;
    PTRegion(int64_t nStart, int64_t nSecond, int64_t nThird, int64_t nEnd, int64_t nFifth,
             const char* pName, int64_t nSixth, int64_t nSeventh);

    bool operator==(const PTRegion& other) const;
    bool operator!=(const PTRegion& other) const { return !(*this == other); }

    int64_t m_nStart = 0; // start sample
    int64_t m_nSecond = 0;
    int64_t m_nThird = 0;
    int64_t m_nEnd = 0;   // end sample
    int64_t m_nFifth = 0; // a second end sample
    std::string m_strName;
    int64_t m_nSixth = 0;
    int64_t m_nSeventh = 0;
};

// One block of the waveform overview. m_nMin holds kNotComputed until the block is computed.
struct AudioOverview {
    static constexpr int64_t kNotComputed = INT64_C(0x7FFFFFFFFFFFFFFF);

    int64_t m_nMax = 0;
    int64_t m_nMin = kNotComputed;

    bool IsComputed() const { return m_nMin != kNotComputed; }

    AudioOverview operator-() const { return AudioOverview{-m_nMax, -m_nMin}; }
    AudioOverview operator*(int n) const { return AudioOverview{m_nMax * n, m_nMin * n}; }
    AudioOverview operator*(double d) const
    {
        return AudioOverview{static_cast<int64_t>(m_nMax * d), static_cast<int64_t>(m_nMin * d)};
    }
    AudioOverview& operator*=(int n)
    {
        m_nMax *= n;
        m_nMin *= n;
        return *this;
    }
};

// For each logical channel, the index of the interleaved channel in the file.
class CAudioChannelMap : public std::vector<int32_t> {
public:
    // 0, 1, ..., nChannels - 1; empty for nChannels < 1.
    void DefaultMap(int nChannels);
};

class CAudioFile {
public:
    // A cue region read from a file. An end of -1 at construction means "equal to start".
    class Region {
    public:
        Region() = default;
        Region(int64_t nUnused, uint32_t nStart, long nEnd, const char* pLabel, const char* pNote);

        uint32_t m_nStart = 0;
        uint32_t m_nEnd = 0;
        std::string m_strLabel;
        std::string m_strNote;
    };

    enum { kOverviewBlockSize = 100 };

    CAudioFile() = default;
    CAudioFile(const CAudioFile&) = delete;
    CAudioFile& operator=(const CAudioFile&) = delete;
    virtual ~CAudioFile();

    // Opens the file as the right concrete class; null when it is not a readable audio file.
    // Never throws.
    static std::unique_ptr<CAudioFile> CreateFromFile(const CFileName& file,
                                                      CFileErrorLogBase* pLog, bool bReadWrite);

    // A new closed file of the same kind, meant to be opened for writing next.
    virtual std::unique_ptr<CAudioFile> CreateSimilar() const;

    // Opening (status; 2032 where a file class does not offer the operation).
    virtual int OpenRead(const CFileName& file);
    virtual int OpenReadWrite(const CFileName& file);
    virtual int OpenWrite(const CFileName& file, int nBytesPerSample, int nSampleRate,
                          int nChannels, unsigned char nFlag);

    virtual void ApplyChannelMap(const CAudioChannelMap& map);
    virtual CAudioChannelMap GetChannelMap() const;
    virtual int GetInformation(int* pBytesPerSample, int* pSampleRate, int* pChannels) const;
    virtual int PreAllocate(long nBytes);
    virtual bool IsWritable() const;
    // Clears the overview cache and both region lists; a file class also closes its file and,
    // with bDelete set, removes it.
    virtual int Close(bool bDelete);
    virtual bool IsOpen() const;
    virtual int OpenMode() const;
    virtual int GetSampleBits() const;
    virtual int GetSampleRate() const;
    virtual int GetNumberOfChannels() const;
    virtual int GetRangeBits() const;
    // 2^(range bits - 1) for the base class.
    virtual long GetDataRange() const;

    // Reads nCount samples of a logical channel from sample frame nStart into 32-bit integers;
    // *pNumRead receives the number delivered.
    virtual int Read(int nChannel, long nStart, int nCount, int* pBuffer, int* pNumRead,
                     bool bBackwards) const = 0;
    virtual int Read(int nChannel, long nStart, int nCount, short* pBuffer, int* pNumRead,
                     bool bBackwards) const;
    // 16-bit values written at every nStride-th element of pBuffer.
    virtual int ReadWave(int nChannel, long nStart, int nStride, int nCount, short* pBuffer,
                         int* pNumRead, bool bBackwards) const;
    virtual int Write(int nChannel, long nStart, int nCount, const int* pBuffer, int* pNumWritten);
    virtual int Write(int nChannel, long nStart, int nCount, const float* pBuffer, int* pNumWritten,
                      float fScale);
    // Whole sample frames in the file.
    virtual long GetSamples() const = 0;

    // Overview: one (maximum, minimum) pair per block of kOverviewBlockSize samples, computed
    // lazily and kept until the next write or Close. The extremes always enclose 0.
    virtual int ReadOverview(int nChannel, long nStart, int nCount, int* pPairs, int* pNumPairs,
                             bool bBackwards);
    virtual bool OverviewOpen() const;
    virtual int GetOverviewBlock() const;
    virtual void ClearOverviewCache();

    // Cue regions.
    virtual int GetRegionCount() const;
    virtual const Region& GetRegion(int nIndex) const;
    virtual bool GetRegion(const char* pLabel, Region* pRegion) const;
    virtual void AddRegion(const Region& region);

    // Host regions; those present when a file is opened for writing are written with it.
    virtual int GetPTRegionCount() const;
    virtual bool GetPTRegion(int nIndex, PTRegion* pRegion) const;
    virtual bool GetPTRegion(const char* pName, PTRegion* pRegion) const;
    virtual void AddPTRegion(const PTRegion& region);

    // Metadata hook that no file class implements.
    virtual void SetiXML(CiXML* pXML);
    virtual CiXML* GetiXML() const;

protected:
    // Cue regions are filled while a file is opened; a reader needs to reach the label.
    Region& RegionAt(int nIndex);

private:
    int m_nOverviewBlock = kOverviewBlockSize;
    long m_nOverviewBlockCount = 0;
    std::vector<std::vector<AudioOverview>> m_pOverviews;
    std::vector<Region> m_regions;
    std::vector<PTRegion> m_ptRegions;
};

// One channel of an audio file bound to a buffer of 32-bit samples. Not copyable.
class CAudioChannel {
public:
    CAudioChannel() = default;
    CAudioChannel(const CAudioChannel&) = delete;
    CAudioChannel& operator=(const CAudioChannel&) = delete;
    ~CAudioChannel();

    // Read-only attachment. Status 0, or 2031 when the buffer cannot be allocated (the channel
    // is then left detached). Channel position 0 is file frame nOffset.
    int Attach(const CAudioFile* pFile, int nChannel, int nCapacity, long nOffset);
    // The same file is source and destination.
    int Attach(CAudioFile* pFile, int nChannel, int nCapacity, long nOffset);
    void Detach();

    // Reads nCount samples from channel position nPosition; returns the number buffered, 0 when
    // nCount exceeds the capacity or the read fails.
    int Read(long nPosition, int nCount);
    // Address of the buffered sample for nPosition, or null outside the last read window
    // (nPosition .. nPosition + capacity - 1). Only the first buffered samples are valid.
    int* Sample(long nPosition);
    bool IsValid(const int* p) const;

    // Writes at the current end position and advances it by the number written.
    int AppendWrite(const int* pSamples, int nCount, int* pWritten);
    // Writes at nPosition; the end position becomes the larger of itself and the write's end.
    int Write(const int* pSamples, long nPosition, int nCount, int* pWritten);

    // Delivers 24-bit and 8-bit sources on the 16-bit scale.
    void ScaleTo16() { m_bScaleTo16 = true; }
    // The source's sample rate, or 0xFFFFFFFF without a source.
    unsigned int GetSamplingRate() const;
    int GetRangeBits() const;

    long GetPosition() const { return m_nPosition; }
    int GetBuffered() const { return m_nBuffered; }
    int GetCapacity() const { return m_nCapacity; }

private:
    int AttachBuffer(int nCapacity);

    const CAudioFile* m_pSource = nullptr;
    CAudioFile* m_pDestination = nullptr;
    int m_nChannel = 0;
    long m_nOffset = 0;
    std::unique_ptr<int[]> m_pBuffer;
    int m_nCapacity = 0;
    long m_nPosition = 0;
    int m_nBuffered = 0;
    bool m_bScaleTo16 = false;
};
