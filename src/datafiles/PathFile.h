// The time-warping path: one 32-bit entry per Guide frame (100 frames per second) naming
// the Dub frame that plays at that Guide frame.
//
// The whole path lives in a memory image; the disk is touched only when a file-backed
// path is opened and closed. File form (little-endian): the entry count E (int32), then
// E int32 entries. No magic number or frame rate is stored.
//
// Entry values: a Dub frame number (readers take the absolute value); kNoDubFrame for a
// Guide frame without a Dub frame; -1 as the last entry is the end marker that the
// aligner appends. The inversion, interpolation and mapping operations treat a final -1
// as the end marker and leave it out (it is not a Dub frame).
//
// Status codes: 2710 cannot open or create, 120 the header cannot be read, 2712 reading
// data failed (also a file shorter than its header says), 2713 writing failed or the
// object is not writable and file-backed, 3009 the file cannot be deleted, 2031 no memory
// for the image. File-layer exceptions never leave this class.
//
// Used by one thread.
#pragma once

#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"
#include "foundation/Vectors.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPathFile {
public:
    enum { kNoDubFrame = 0x7FFFFFFF };
    enum { kInverseCapacity = kMaxSelectedFrames };

    // A closed, memory-only path whose image will hold nInitialCapacity entries.
    explicit CPathFile(int nInitialCapacity);
    // Copies hold the image, E, the used entries and the writable and dirty flags; they
    // have no name and are not file-backed.
    CPathFile(const CPathFile& other);
    CPathFile& operator=(const CPathFile& other);
    // Closes (writing a file-backed, writable path back to disk).
    ~CPathFile();

    // Opens an empty, writable path. With a name the file is (re)created empty at once and
    // the path is written to it on Close; with null the path stays in memory. A path
    // already open is closed first (and written back if it was file-backed). The band
    // count is not used.
    int OpenReadWrite(CFileName* pName, short nBands);
    // Reads a whole path file into memory, read-only. On failure the object is left closed.
    int OpenRead(const CFileName* pName);
    // Writes a file-backed, writable path to disk, then releases the image and resets the
    // object (also when writing failed). Memory-only paths are just released.
    int Close();
    // Removes the file of a file-backed path, then releases and resets as Close().
    int Delete();

    int FillBuffer(int nStart);
    int FlushBuffer();
    int ReadHeader();
    int WriteHeader();

    // Stores nCount values from entry nFirst (-1: append at E), growing the image when
    // needed (to capacity + max(first + count + 1 - capacity, 4096) entries). 0, or 2713
    // when there is no image or the arguments are invalid.
    int Write(int nFirst, int nCount, const int* pValues);
    // Entries read: min(nCount, E - nFirst), 0 when nFirst >= E.
    int Read(int nFirst, int nCount, int* pOut) const;
    // The same into elements 0.. of pOut (as many as its index limits allow).
    int Read(int nFirst, int nCount, int2Vector* pOut) const;

    int GetEntries() const { return m_nEntries; }
    int GetFramesOfAlignedAudio() const { return m_nEntries; }
    int GetFrameRate() const { return kFramesPerSecond; }
    // Samples covered by the entries plus a tenth: n + n / 10, n = E * (rate / 100.0).
    int GetLengthOfAlignedAudio(int nSampleRate) const;
    int GetLengthOfPreAlignedAudio(int nSampleRate) const
    {
        return GetLengthOfAlignedAudio(nSampleRate);
    }
    // True when the file is open and holds at least 4 + 4 * E bytes.
    bool IsValidForReading();

    const CFileName& GetFileName() const { return m_FileName; }
    bool IsWritable() const { return m_bWritable; }
    bool IsDirty() const { return m_bDirty; }
    bool IsFileBacked() const { return m_bFileBacked; }
    int GetCapacity() const { return m_nCapacity; }

    // The inverse path: Dub frame (from 1) to the last Guide frame (from 1) that plays it,
    // holes taking the previous value (1 at the start). The first form returns a new
    // memory-only, writable path, or null when its image cannot be made. The second
    // fills pOut from entry 0 (opening it in memory when it has no image); status. A path
    // whose largest Dub frame exceeds 12000 + 16 per entry cannot come from an alignment and
    // is refused with 2031 (null from the first form) before anything is sized from it.
    static std::unique_ptr<CPathFile> GetInversePathFile(const CPathFile* pPath);
    static int GetInversePathFile(const CPathFile* pPath, CPathFile* pOut);

    // A smooth, fractional, 0-based version of the path (or of its inverse) at 1 or 2
    // values per frame: held frames advance evenly across their run. pOut is emptied
    // first. nUpSamplingRatio must be 1 or 2. The inverse values stay empty for a path that
    // the inverse path refuses.
    void GetInterpolatedPathValues(int nUpSamplingRatio, std::vector<double>* pOut) const;
    void GetInterpolatedInversePathValues(int nUpSamplingRatio, std::vector<double>* pOut) const;

    // The Dub sample that plays at a Guide sample (negative samples unchanged).
    int64_t MapGuideToDub(int nSample, int nSampleRate) const;
    // The Guide index (from 0) whose absolute entry equals nFrame, the first or the last
    // of a run; by binary search, so the entries must not decrease. When no entry equals
    // it: the first entry above it (bFirst) or the last below it. An empty path gives
    // 0xFFFFFFFF.
    unsigned int GetInverseFrame(int nFrame, bool bFirst) const;
    // Where two paths start and stop differing (from index 3 on), as Dub frames: first is
    // the smaller and last the larger absolute entry at the first and last differing
    // index. Lengths differing by 3 or more: 1 and kNoDubFrame. Nothing differs: -1, -1.
    static void GetLimitsOfChange(const CPathFile& a, const CPathFile& b, int& nFirst, int& nLast);

private:
    int MakeImage(int nCapacity);
    void ReleaseAndReset();
    // Entries before a final end marker.
    int GetPathEntries() const;
    // |entry| - 1 for each path entry.
    void GetZeroBasedValues(std::vector<double>* pValues) const;

    CFileName m_FileName;
    CFileIO m_File;
    bool m_bWritable;
    bool m_bDirty;
    bool m_bFileBacked;
    int m_nCapacity;
    int m_nImageStart;
    int m_nUsed;
    std::unique_ptr<int32_t[]> m_pBuffer;
    int m_nEntries;
};
