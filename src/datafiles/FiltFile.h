// CFilterFile: the frames of band levels of one analysed signal (100 frames per second, one
// byte per band and frame, band 0 the lowest), held in one memory image, with an optional
// file on disk that is read completely when opened and written completely when closed.
//
// File form (little-endian int32 header, then the levels):
//   0: frame count F   4: bands per frame B   8: dB scaled   12: dB original
//   16 + f*B + b: level of frame f, band b (unsigned byte)
// No magic number; the frame rate is not stored (always 100, GetFrameRate()).
//
// Reading goes through an access window (first frame, end frame or -1): frame numbers given
// to ReadFrames/ReadSamples count from the window's first frame, and GetFrames() is the
// number of frames inside the window.
//
// Every operation returns a status; file-layer exceptions never leave the class:
//   2710 the file cannot be opened or created; 2712 reading failed, the header is short or
//   inconsistent (band count below 1, negative frame count, file shorter than the header
//   claims), or the file is not open; 2713 writing failed, or the object is not writable and
//   file-backed (or has no image to write into); 3009 the file cannot be deleted;
//   2031 the image cannot be allocated.
// The file handle is open only inside an operation. Used by one thread at a time.
#pragma once

#include "foundation/FileIO.h"
#include "foundation/FrameRate.h"
#include "foundation/Status.h"

#include <cstdint>
#include <memory>

class int2Vector;

class CFilterFile {
public:
    enum {
        kHeaderBytes = 16,
        kFrameRate = kFramesPerSecond,
    };

    // nInitialCapacity: size in bytes of the first image (the process controller uses 48000).
    explicit CFilterFile(int nInitialCapacity);
    // A memory-only copy: header, image, used bytes and flags; no name, not file-backed,
    // access window reset to (0, -1).
    CFilterFile(const CFilterFile& other);
    CFilterFile& operator=(const CFilterFile&) = delete;
    // Calls Close(): a file-backed, writable object is written to disk.
    virtual ~CFilterFile();

    // Opens an empty, writable image for nBands bands per frame. With a name, any file of that
    // name is replaced by a new empty one and the object becomes file-backed (written by
    // Close); with null it lives in memory only. 2710 when the file cannot be created or
    // nBands is below 1.
    int OpenReadWrite(const CFileName* pName, int nBands, int ndBOriginal, int ndBScaled);
    // OpenReadWrite without a name; the first argument is not used.
    int OpenMemory(int nUnused, int nBands, int ndBOriginal, int ndBScaled);
    // Reads the whole file into a read-only image and closes the file again.
    int OpenRead(const CFileName* pName);
    // Writes a file-backed, writable object back to disk, then releases the image and resets
    // the object (also after a failure).
    int Close();
    // Removes the disk file of a file-backed object and resets the object without writing.
    int Delete();

    // Stores nCount frames from pLevels (B values per frame, each stored as its low byte) at
    // frame nFirst, or appended at the frame count when nFirst is -1. The image grows as needed.
    int WriteFrames(int nFirst, int nCount, int2Vector* pLevels);
    int WriteFrames(int nFirst, int nCount, const int* pLevels);

    // Restricts reading to stored frames nFirstFrame..nEndFrame-1; (0, -1) removes the window.
    void SetAccessMask(int nFirstFrame, int nEndFrame);
    // Frames visible through the window.
    int GetFrames() const;
    // Reads up to nCount frames from window frame nFirst, all bands, frame-major, into
    // elements nStart + k*nStride of pOut; returns the number of frames read.
    int ReadFrames(int nFirst, int nCount, int nStart, int nStride, int2Vector* pOut) const;
    // Reads band nBand of up to nCount frames from window frame nFirst into elements
    // 0..n-1 of pOut; returns n.
    int ReadSamples(int nFirst, int nBand, int nCount, int2Vector* pOut) const;

    int GetBands() const { return m_Header[kBands]; }
    int GetdBScaled() const { return m_Header[kdBScaled]; }
    int GetdBOriginal() const { return m_Header[kdBOriginal]; }
    int GetFrameRate() const { return kFrameRate; }
    // Frames stored (the header's frame count, ignoring the access window).
    int GetFrameCount() const { return m_Header[kFrames]; }
    // True while the object holds an image (opened and not closed or deleted since).
    bool IsOpen() const { return m_pBuffer != nullptr; }
    bool IsWritable() const { return m_bWritable; }
    bool IsFileBacked() const { return m_bFileBacked; }
    const CFileName& GetFileName() const { return m_FileName; }
    int GetCapacity() const { return m_nCapacity; }
    int GetUsedBytes() const { return m_nUsedBytes; }

    // The image without a copy: *pSize = F*B bytes.
    void GetBuffer(long* pSize, void** ppData);
    int ReleaseBuffer() { return 0; }
    // Replaces the image by nSize bytes of levels (B from the header, F = nSize / B).
    // 2712 when the header has no bands or nSize is negative; 2031 when memory is short.
    int LoadBuffer(long nSize, const void* pData);

    // True when the file is open and at least 16 + GetFrames()*B bytes long.
    bool IsValidForReading();

    // Low-level steps, public for the owner's use; the file must be open (only inside an
    // operation).
    int FillBuffer(int nStart);
    int FlushBuffer();
    int ReadHeader();
    int WriteHeader();

private:
    enum { kFrames = 0, kBands = 1, kdBScaled = 2, kdBOriginal = 3 };

    // Makes a zeroed image for nWanted bytes by the capacity rule: whole frames plus one spare.
    int MakeImage(long long nWanted);
    // Releases the image and returns to the closed state.
    void Reset();
    int StoreFrames(int nFirst, int nCount, const int32_t* pValues);
    // How many frames can be read from window frame nFirst when nCount are asked for.
    int VisibleCount(int nFirst, int nCount) const;

    CFileName m_FileName;
    CFileIO m_File;
    bool m_bWritable;
    bool m_bDirty;
    bool m_bFileBacked;
    int m_nCapacity;
    int m_nImageStart;
    int m_nUsedBytes;
    int m_nAccessFirst;
    int m_nAccessEnd;
    std::unique_ptr<unsigned char[]> m_pBuffer;
    int32_t m_Header[4];
};
