/*
 * Holds a time-warping path as an in-memory array of 32-bit entries. OpenRead loads a whole file
 * into that array. OpenReadWrite starts an empty writable path; Write and Read then work only on
 * the array, and Close writes the count header and the array back for a file-backed, writable
 * path. The inversion, interpolation and mapping methods read the same array through
 * GetPathEntries, which drops a final -1 end marker. MakeImage expects no existing image, so every
 * open first releases through Close or ReleaseAndReset. Copies take the array and counts but never
 * the file.
 */
#include "datafiles/PathFile.h"

#include "foundation/Assert.h"
#include "foundation/FrameRate.h"
#include "foundation/Status.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace {

// Growth step of the image, in entries.
const int kGrowthEntries = 4096;

// The inverse and the interpolated values make one slot per Dub frame; a path naming a
// Dub frame beyond this (46 hours at 100 frames per second) is damaged, not long.
const int64_t kMaxDubFrames = 1 << 24;

// A path reaches its Dub frames step by step: after a lead of at most the longest selection
// the aligner takes (12000 frames), no aligner advances the Dub by more than a few frames per
// Guide frame. A path whose largest Dub frame lies beyond what its entries can reach so is
// damaged; refusing it keeps the slots of the inverse in proportion to the path, so that a
// file of a few bytes cannot cost hundreds of megabytes.
const int64_t kLeadDubFrames = 12000;
const int64_t kMaxDubStepPerEntry = 16;

// Upper bound for the largest Dub frame an n-entry path may name. For example, 1000 entries allow
// 12000 + 16 * 1000 = 28000. The 1 << 24 cap takes over from 1047826 entries upward.
int64_t MaxInvertibleDubFrame(int64_t nEntries)
{
    return std::min(kMaxDubFrames, kLeadDubFrames + kMaxDubStepPerEntry * nEntries);
}

int32_t FromLittleEndian(const unsigned char* p)
{
    // Bytes are combined as unsigned values so that shifting the top byte into bit 31 is well
    // defined; the final cast gives the signed value. For example, FF FF FF FF yields -1.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

void ToLittleEndian(int32_t nValue, unsigned char* p)
{
    // Writes the lowest byte first whatever the host byte order, matching FromLittleEndian.
    uint32_t u = static_cast<uint32_t>(nValue);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
    p[3] = static_cast<unsigned char>(u >> 24);
}

int64_t AbsEntry(int32_t nValue)
{
    // Widens to 64 bits before negating, so INT32_MIN gives 2147483648 instead of overflowing an
    // int32.
    return nValue < 0 ? -static_cast<int64_t>(nValue) : nValue;
}

// Held frames advance evenly: in a run of L equal values from i, value i + k gains k / L.
void SpreadRuns(std::vector<double>* pValues)
{
    std::vector<double>& v = *pValues;
    std::size_t n = v.size();
    std::size_t i = 0;
    // Example: 5, 5, 5, 7 becomes 5, 5.333, 5.667, 7. A run ends at the first value not exactly
    // equal to its first value. Each run is found before any of its values is changed.
    while (i < n) {
        std::size_t j = i + 1;
        while (j < n && v[j] == v[i])
            ++j;
        std::size_t nRun = j - i;
        for (std::size_t k = 1; k < nRun; ++k)
            v[i + k] += static_cast<double>(k) / static_cast<double>(nRun);
        i = j;
    }
}

// Ratio 1: as they are. Ratio 2: each value twice as 2v, odd positions the mean of their
// neighbours, the last one the value before it plus 1.
void UpSample(const std::vector<double>& values, int nRatio, std::vector<double>* pOut)
{
    if (nRatio == 1) {
        *pOut = values;
        return;
    }
    std::size_t n = values.size();
    pOut->resize(2 * n);
    std::vector<double>& out = *pOut;
    // Example with ratio 2: values 0, 1, 2 first become 0, 0, 2, 2, 4, 4. The odd slots then take
    // neighbour means (1 and 3), and the last becomes 4 + 1, giving 0..5. Callers pass at least
    // one value, since the last step indexes 2n - 2.
    for (std::size_t i = 0; i < n; ++i)
        out[2 * i] = out[2 * i + 1] = 2.0 * values[i];
    for (std::size_t j = 1; j + 1 < 2 * n; j += 2)
        out[j] = 0.5 * (out[j - 1] + out[j + 1]);
    out[2 * n - 1] = out[2 * n - 2] + 1.0;
}

} // namespace

// No image exists yet; the capacity only sizes the image that a later open makes. A negative
// capacity counts as 0.
CPathFile::CPathFile(int nInitialCapacity)
    : m_bWritable(false), m_bDirty(false), m_bFileBacked(false),
      m_nCapacity(nInitialCapacity > 0 ? nInitialCapacity : 0), m_nImageStart(0), m_nUsed(0),
      m_nEntries(0)
{}

// The file name and the file handle stay default. The whole capacity is copied, slots beyond E
// included. If the image cannot be made, the copy has no image and no entries.
CPathFile::CPathFile(const CPathFile& other)
    : m_bWritable(other.m_bWritable), m_bDirty(other.m_bDirty), m_bFileBacked(false),
      m_nCapacity(other.m_nCapacity), m_nImageStart(other.m_nImageStart), m_nUsed(other.m_nUsed),
      m_nEntries(other.m_nEntries)
{
    if (other.m_pBuffer) {
        if (MakeImage(m_nCapacity) == 0) {
            std::memcpy(m_pBuffer.get(), other.m_pBuffer.get(),
                        static_cast<std::size_t>(m_nCapacity) * sizeof(int32_t));
        } else {
            m_nUsed = m_nEntries = 0;
        }
    }
}

CPathFile& CPathFile::operator=(const CPathFile& other)
{
    if (this == &other)
        return *this;
    // A file-backed path is written back before it becomes a memory copy.
    Close();
    m_bWritable = other.m_bWritable;
    m_bDirty = other.m_bDirty;
    m_bFileBacked = false;
    m_nCapacity = other.m_nCapacity;
    m_nImageStart = other.m_nImageStart;
    m_nUsed = other.m_nUsed;
    m_nEntries = other.m_nEntries;
    if (other.m_pBuffer) {
        // MakeImage asserts that there is no image; the preceding Close has already released it
        // through ReleaseAndReset.
        if (MakeImage(m_nCapacity) == 0) {
            std::memcpy(m_pBuffer.get(), other.m_pBuffer.get(),
                        static_cast<std::size_t>(m_nCapacity) * sizeof(int32_t));
        } else {
            m_nUsed = m_nEntries = 0;
        }
    }
    return *this;
}

CPathFile::~CPathFile()
{
    Close();
}

int CPathFile::MakeImage(int nCapacity)
{
    MIRRIN_ASSERT(m_pBuffer == NULL);
    // A zero capacity still gets a one-entry image, so that Write, which needs an image, can grow
    // it. The entries start zeroed.
    std::size_t nAlloc = nCapacity > 0 ? static_cast<std::size_t>(nCapacity) : 1;
    m_pBuffer.reset(new (std::nothrow) int32_t[nAlloc]());
    return m_pBuffer ? 0 : kStatusNoMemory;
}

void CPathFile::ReleaseAndReset()
{
    // Closes the file without writing anything back; only Close writes first. m_nCapacity is kept,
    // so the next open sizes its image from it.
    m_File.Close();
    m_pBuffer.reset();
    m_FileName = CFileName();
    m_nEntries = 0;
    m_nImageStart = 0;
    m_nUsed = 0;
    m_bWritable = false;
    m_bDirty = false;
    m_bFileBacked = false;
}

int CPathFile::OpenReadWrite(CFileName* pName, short /*nBands*/)
{
    int nStatus = Close();
    if (nStatus != 0)
        return nStatus;
    if (pName != nullptr) {
        m_FileName = *pName;
        // Any old file is removed and the new one is created truncated. It is closed at once, so
        // it exists and is empty until Close reopens it to write the path.
        m_FileName.FileDelete();
        try {
            m_File.Open(&m_FileName, true, true);
            m_File.Close();
        } catch (const CFileIOException&) {
            ReleaseAndReset();
            return kStatusDataCannotOpen;
        }
        m_bFileBacked = true;
    }
    m_bWritable = true;
    m_nEntries = 0;
    m_nUsed = 0;
    // The image is sized from m_nCapacity, which may have been left by an earlier OpenRead or by
    // growth in Write. If it cannot be made, the file that was just created is deleted again.
    if ((nStatus = MakeImage(m_nCapacity)) != 0) {
        if (m_bFileBacked)
            m_FileName.FileDelete();
        ReleaseAndReset();
    }
    return nStatus;
}

int CPathFile::OpenRead(const CFileName* pName)
{
    // Any status from closing a previous path is dropped here.
    Close();
    if (pName == nullptr)
        return kStatusDataCannotOpen;
    m_FileName = *pName;
    m_bFileBacked = true;
    int nStatus = 0;
    try {
        m_File.Open(&m_FileName, false, false);
    } catch (const CFileIOException&) {
        ReleaseAndReset();
        return kStatusDataCannotOpen;
    }
    // A negative count in the header is refused as a header error.
    if ((nStatus = ReadHeader()) == 0 && m_nEntries < 0)
        nStatus = kStatusPathRead;
    // A header that promises more entries than the file holds is refused before the
    // image is sized from it.
    if (nStatus == 0) {
        try {
            // The size is computed in 64 bits so that 4 + 4E cannot overflow. For example, E =
            // 1000 needs at least 4004 bytes.
            if (m_File.GetLength() < 4 + 4 * static_cast<uint64_t>(m_nEntries))
                nStatus = kStatusDataReadFailed;
        } catch (const CFileIOException&) {
            nStatus = kStatusDataReadFailed;
        }
    }
    if (nStatus == 0) {
        // Capacity equals E, so one FillBuffer call reads every entry. For E = 0, MakeImage still
        // makes a one-entry image.
        m_nCapacity = m_nEntries;
        nStatus = MakeImage(m_nCapacity);
    }
    if (nStatus == 0 && (nStatus = FillBuffer(0)) == 0 && m_nUsed < m_nEntries)
        nStatus = kStatusDataReadFailed;
    // After loading, the file is closed and the path lives only in memory. It stays file-backed
    // but not writable, so Close will not write it back.
    m_File.Close();
    if (nStatus != 0)
        ReleaseAndReset();
    return nStatus;
}

int CPathFile::FillBuffer(int nStart)
{
    // Reads up to m_nCapacity entries starting at entry nStart into the image. It fails only when
    // there is no open file, no image or a negative start.
    if (!m_File.IsOpen() || !m_pBuffer || nStart < 0)
        return kStatusDataReadFailed;
    try {
        m_File.SetPosition(4 + 4 * static_cast<unsigned long>(nStart));
    } catch (const CFileIOException&) {
        return kStatusDataReadFailed;
    }
    unsigned char* pBytes = reinterpret_cast<unsigned char*>(m_pBuffer.get());
    unsigned long nRead = m_File.Read(4 * static_cast<unsigned long>(m_nCapacity), pBytes);
    m_nUsed = static_cast<int>(nRead / 4);
    for (int i = 0; i < m_nUsed; ++i)
        m_pBuffer[i] = FromLittleEndian(pBytes + 4 * i);
    m_nImageStart = nStart;
    return 0;
}

int CPathFile::FlushBuffer()
{
    if (!m_File.IsOpen() || !m_bWritable || !m_bDirty)
        return 0;
    // The dirty flag is cleared before writing, so a failed write is not retried by a later flush.
    m_bDirty = false;
    // Encodes the m_nUsed entries into a separate buffer and writes them at the file position of
    // entry m_nImageStart, just after the 4-byte header.
    std::vector<unsigned char> bytes(4 * static_cast<std::size_t>(m_nUsed));
    for (int i = 0; i < m_nUsed; ++i)
        ToLittleEndian(m_pBuffer[i], &bytes[4 * static_cast<std::size_t>(i)]);
    try {
        m_File.SetPosition(4 + 4 * static_cast<unsigned long>(m_nImageStart));
    } catch (const CFileIOException&) {
        return kStatusDataWriteFailed;
    }
    if (m_File.Write(bytes.size(), bytes.data()) != bytes.size())
        return kStatusDataWriteFailed;
    return 0;
}

int CPathFile::ReadHeader()
{
    if (!m_File.IsOpen())
        return kStatusPathRead;
    unsigned char header[4];
    try {
        m_File.SetPosition(0);
    } catch (const CFileIOException&) {
        return kStatusPathRead;
    }
    if (m_File.Read(4, header) != 4)
        return kStatusPathRead;
    // The count is stored without a range check; OpenRead checks it.
    m_nEntries = FromLittleEndian(header);
    return 0;
}

int CPathFile::WriteHeader()
{
    if (!m_bWritable || !m_bFileBacked || !m_File.IsOpen())
        return kStatusDataWriteFailed;
    unsigned char header[4];
    // The header holds E, which is also the count that OpenRead checks against the file length.
    ToLittleEndian(m_nEntries, header);
    try {
        m_File.SetPosition(0);
    } catch (const CFileIOException&) {
        return kStatusDataWriteFailed;
    }
    return m_File.Write(4, header) == 4 ? 0 : kStatusDataWriteFailed;
}

int CPathFile::Close()
{
    int nStatus = 0;
    if (m_bFileBacked && m_bWritable) {
        try {
            // The file was created by OpenReadWrite, so it is reopened without create. If it has
            // gone, Open throws and the close reports a write failure.
            m_File.Open(&m_FileName, true, false);
            int nHeader = WriteHeader();
            int nFlush = FlushBuffer();
            // A header failure takes precedence over a flush failure; both are tried.
            nStatus = nHeader != 0 ? nHeader : nFlush;
        } catch (const CFileIOException&) {
            nStatus = kStatusDataWriteFailed;
        }
        m_File.Close();
    }
    // The reset happens even when writing failed, so a failed Close still leaves the object
    // closed.
    ReleaseAndReset();
    return nStatus;
}

int CPathFile::Delete()
{
    int nStatus = 0;
    // Nothing is written back. The status only says whether the file still exists after the
    // unlink, since FileDelete itself always returns 0.
    if (m_bFileBacked) {
        m_File.Close();
        if (!m_FileName.Empty()) {
            m_FileName.FileDelete();
            if (m_FileName.Exists())
                nStatus = kStatusFileDelete;
        }
    }
    ReleaseAndReset();
    return nStatus;
}

int CPathFile::Write(int nFirst, int nCount, const int* pValues)
{
    if (!m_pBuffer)
        return kStatusDataWriteFailed;
    // First index -1 means append at E.
    if (nFirst == -1)
        nFirst = m_nEntries;
    if (nFirst < 0 || nCount < 0 || (nCount > 0 && pValues == nullptr))
        return kStatusDataWriteFailed;
    int64_t nEnd = static_cast<int64_t>(nFirst) + nCount;
    // Keeping nEnd + 4096 + 1 within int also keeps the new capacity, at most max(nEnd + 1,
    // capacity + 4096), within int.
    if (nEnd + kGrowthEntries + 1 > INT_MAX)
        return kStatusDataWriteFailed;
    // Growth also happens when nEnd equals the capacity, so a spare slot always remains past the
    // written end. Example: capacity 100, first 95, count 10 gives nEnd 105 and growth max(6,
    // 4096), so the new capacity is 4196.
    if (nEnd >= m_nCapacity) {
        int64_t nGrowth = std::max<int64_t>(nEnd + 1 - m_nCapacity, kGrowthEntries);
        int nNewCapacity = static_cast<int>(m_nCapacity + nGrowth);
        std::unique_ptr<int32_t[]> pNew(new (std::nothrow) int32_t[nNewCapacity]());
        if (!pNew)
            return kStatusNoMemory;
        // Only the first min(E, capacity) entries carry over. Slots between the old E and nFirst
        // stay zero.
        if (m_nEntries >= 1)
            std::memcpy(pNew.get(), m_pBuffer.get(),
                        static_cast<std::size_t>(std::min(m_nEntries, m_nCapacity)) *
                            sizeof(int32_t));
        m_pBuffer = std::move(pNew);
        m_nCapacity = nNewCapacity;
    }
    if (nCount > 0)
        std::memcpy(m_pBuffer.get() + nFirst, pValues,
                    static_cast<std::size_t>(nCount) * sizeof(int32_t));
    m_bDirty = true;
    // Writing inside the path never shrinks E; writing past it extends E to the end of the new
    // values.
    m_nEntries = std::max(m_nEntries, static_cast<int>(nEnd));
    m_nUsed = std::max(m_nUsed, static_cast<int>(nEnd));
    return 0;
}

int CPathFile::Read(int nFirst, int nCount, int* pOut) const
{
    // Bad arguments and a start at or past E give 0 entries read rather than an error.
    if (nFirst < 0 || nCount <= 0 || nFirst >= m_nEntries || !m_pBuffer || pOut == nullptr)
        return 0;
    int n = std::min(nCount, m_nEntries - nFirst);
    std::memcpy(pOut, m_pBuffer.get() + nFirst, static_cast<std::size_t>(n) * sizeof(int32_t));
    return n;
}

int CPathFile::Read(int nFirst, int nCount, int2Vector* pOut) const
{
    // Element 0 must lie within the vector's index range; at most high + 1 entries fit from there.
    if (pOut == nullptr || pOut->GetLow() > 0 || pOut->GetHigh() < 0)
        return 0;
    if (!pOut->Lock())
        return 0;
    // GetPtr() - GetLow() is taken as the address of element 0. The lock is held only for the
    // copy.
    int n = Read(nFirst, std::min(nCount, pOut->GetHigh() + 1), pOut->GetPtr() - pOut->GetLow());
    pOut->Unlock();
    return n;
}

int CPathFile::GetLengthOfAlignedAudio(int nSampleRate) const
{
    // Example: E = 1000 at 44100 Hz gives n = 441000 and a length of 441000 + 44100 = 485100. The
    // result is clamped to int.
    int64_t n =
        static_cast<int64_t>(m_nEntries * (nSampleRate / static_cast<double>(kFramesPerSecond)));
    int64_t nLength = n + n / 10;
    return static_cast<int>(std::min<int64_t>(std::max<int64_t>(nLength, INT_MIN), INT_MAX));
}

bool CPathFile::IsValidForReading()
{
    if (!m_File.IsOpen())
        return false;
    try {
        // A negative E counts as 0, and a failure to get the length counts as invalid.
        return m_File.GetLength() >= 4 + 4 * static_cast<uint64_t>(m_nEntries < 0 ? 0 : m_nEntries);
    } catch (const CFileIOException&) {
        return false;
    }
}

int CPathFile::GetPathEntries() const
{
    if (!m_pBuffer || m_nEntries <= 0)
        return 0;
    // Example: entries 3, 4, -1 give 2. A -1 anywhere else is kept.
    return m_pBuffer[m_nEntries - 1] == -1 ? m_nEntries - 1 : m_nEntries;
}

std::unique_ptr<CPathFile> CPathFile::GetInversePathFile(const CPathFile* pPath)
{
    // The result is memory-only, with the capacity of the longest selection.
    std::unique_ptr<CPathFile> pInverse(new (std::nothrow) CPathFile(kInverseCapacity));
    if (!pInverse || pInverse->OpenReadWrite(nullptr, 0) != 0)
        return nullptr;
    if (GetInversePathFile(pPath, pInverse.get()) != 0)
        return nullptr;
    return pInverse;
}

int CPathFile::GetInversePathFile(const CPathFile* pPath, CPathFile* pOut)
{
    MIRRIN_ASSERT(pPath != nullptr && pOut != nullptr);
    int nStatus = 0;
    // An output that already has an image is reused as it is, file-backed or not.
    if (!pOut->m_pBuffer && (nStatus = pOut->OpenReadWrite(nullptr, 0)) != 0)
        return nStatus;
    // The inverse replaces whatever the output held.
    pOut->m_nEntries = 0;
    // The capacity and buffer stay; Write then overwrites from entry 0.
    pOut->m_nUsed = 0;

    int n = pPath->GetPathEntries();
    const int32_t* pEntries = pPath->m_pBuffer.get();
    int64_t nMax = 0;
    for (int g = 0; g < n; ++g) {
        int64_t v = AbsEntry(pEntries[g]);
        // kNoDubFrame entries are not Dub frames, so they do not count toward the largest frame.
        if (v < kNoDubFrame && v > nMax)
            nMax = v;
    }
    // A path naming no Dub frame of 1 or more gives an empty inverse with status 0.
    if (nMax < 1)
        return 0;
    if (nMax > MaxInvertibleDubFrame(n))
        return kStatusNoMemory;
    std::vector<int> table;
    try {
        table.assign(static_cast<std::size_t>(nMax), -1);
    } catch (const std::bad_alloc&) {
        return kStatusNoMemory;
    }
    // The last Guide frame that plays a Dub frame wins.
    for (int g = 0; g < n; ++g) {
        int64_t v = AbsEntry(pEntries[g]);
        // Entries of 0 and kNoDubFrame fall outside 1..nMax and are skipped.
        if (v >= 1 && v <= nMax)
            table[static_cast<std::size_t>(v - 1)] = g + 1;
    }
    // Example: the path 1, 1, 2, 4 gives a table of 2, 3, -1, 4. The hole takes the previous
    // value, giving 2, 3, 3, 4. A hole at the start takes 1.
    int nPrevious = 1;
    for (int& t : table) {
        if (t == -1)
            t = nPrevious;
        nPrevious = t;
    }
    return pOut->Write(0, static_cast<int>(nMax), table.data());
}

void CPathFile::GetZeroBasedValues(std::vector<double>* pValues) const
{
    int n = GetPathEntries();
    pValues->resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        (*pValues)[static_cast<std::size_t>(i)] = static_cast<double>(AbsEntry(m_pBuffer[i]) - 1);
}

void CPathFile::GetInterpolatedPathValues(int nUpSamplingRatio, std::vector<double>* pOut) const
{
    // The assertion's text is the condition exactly as written here.
    // clang-format off
    MIRRIN_ASSERT(nUpSamplingRatio>0 && nUpSamplingRatio<=2);
    // clang-format on
    pOut->clear();
    std::vector<double> values;
    GetZeroBasedValues(&values);
    // An empty path leaves the output empty, which also keeps UpSample from indexing an empty
    // vector.
    if (values.empty())
        return;
    SpreadRuns(&values);
    UpSample(values, nUpSamplingRatio, pOut);
}

void CPathFile::GetInterpolatedInversePathValues(int nUpSamplingRatio,
                                                 std::vector<double>* pOut) const
{
    // The assertion's text is the condition exactly as written here.
    // clang-format off
    MIRRIN_ASSERT(nUpSamplingRatio>0 && nUpSamplingRatio<=2);
    // clang-format on
    pOut->clear();
    std::vector<double> values;
    GetZeroBasedValues(&values);
    // Entries without a Dub frame name no frame to invert.
    const double dNoFrame = static_cast<double>(kNoDubFrame) - 1.0;
    double dMax = -1.0;
    for (double v : values) {
        if (v < dNoFrame && v > dMax)
            dMax = v;
    }
    // dMax is zero-based, so Dub frame dMax + 1 above the limit is the same test as dMax >= limit.
    // Example: 10 values allow dMax up to 12159.
    if (dMax < 0.0 ||
        dMax >= static_cast<double>(MaxInvertibleDubFrame(static_cast<int64_t>(values.size()))))
        return;
    // One value per Dub frame 0..max: the first Guide index that plays it.
    std::vector<double> inverse;
    try {
        inverse.assign(static_cast<std::size_t>(dMax) + 1, -1.0);
    } catch (const std::bad_alloc&) {
        return;
    }
    // Unlike GetInversePathFile, the first Guide index (0-based) that plays a frame wins. Values
    // of -1, from entries of 0, are skipped.
    for (std::size_t g = 0; g < values.size(); ++g) {
        double v = values[g];
        if (v >= 0.0 && v <= dMax && inverse[static_cast<std::size_t>(v)] < 0.0)
            inverse[static_cast<std::size_t>(v)] = static_cast<double>(g);
    }
    // Example: values 0, 0, 2 give an inverse of 0, -1, 2. Filling gives 0, 0, 2, and spreading
    // gives 0, 0.5, 2. A hole at the start takes 0.
    double dPrevious = 0.0;
    for (double& d : inverse) {
        if (d < 0.0)
            d = dPrevious;
        dPrevious = d;
    }
    SpreadRuns(&inverse);
    UpSample(inverse, nUpSamplingRatio, pOut);
}

int64_t CPathFile::MapGuideToDub(int nSample, int nSampleRate) const
{
    int nFrameLength = FrameSamples(nSampleRate);
    // A negative sample, or a rate for which FrameSamples gives no positive length, is returned
    // unchanged.
    if (nSample < 0 || nFrameLength <= 0)
        return nSample;
    int nFrame = nSample / nFrameLength;
    int nRest = nSample - nFrame * nFrameLength;
    int n = GetPathEntries();
    int64_t nDubFrame;
    // Frames at or after the last entry use the last entry. With fewer than 2 entries the frame
    // maps to itself. Example with a frame length of 480: sample 1000 is frame 2, rest 40. An
    // entry of 7 then gives 7 * 480 + 40 = 3400.
    if (nFrame >= n - 1)
        nDubFrame = n < 2 ? nFrame : AbsEntry(m_pBuffer[n - 1]);
    else
        nDubFrame = AbsEntry(m_pBuffer[nFrame]);
    return nDubFrame * nFrameLength + nRest;
}

unsigned int CPathFile::GetInverseFrame(int nFrame, bool bFirst) const
{
    int n = GetPathEntries();
    if (n == 0)
        return static_cast<unsigned int>(-1);
    const int32_t* pEntries = m_pBuffer.get();
    // Both searches compare absolute entries with a 64-bit target, so they rely on absolute
    // entries that do not decrease.
    auto Below = [](int32_t nEntry, int64_t nValue) { return AbsEntry(nEntry) < nValue; };
    auto Above = [](int64_t nValue, int32_t nEntry) { return nValue < AbsEntry(nEntry); };
    if (bFirst) {
        const int32_t* p =
            std::lower_bound(pEntries, pEntries + n, static_cast<int64_t>(nFrame), Below);
        int nIndex = static_cast<int>(p - pEntries);
        // Example: entries 1, 2, 2, 3 with nFrame 2 give 1 here and 2 from the last-of-run search.
        // A frame above every entry gives n - 1 from both searches.
        return static_cast<unsigned int>(nIndex < n ? nIndex : n - 1);
    }
    const int32_t* p =
        std::upper_bound(pEntries, pEntries + n, static_cast<int64_t>(nFrame), Above);
    int nIndex = static_cast<int>(p - pEntries) - 1;
    // A frame below every entry gives 0.
    return static_cast<unsigned int>(nIndex > 0 ? nIndex : 0);
}

void CPathFile::GetLimitsOfChange(const CPathFile& a, const CPathFile& b, int& nFirst, int& nLast)
{
    int nA = a.m_pBuffer ? a.m_nEntries : 0;
    int nB = b.m_pBuffer ? b.m_nEntries : 0;
    // Lengths treat a path without an image as empty. A difference of 3 or more entries reports
    // the widest range, without comparing any entries.
    if (nA - nB >= 3 || nB - nA >= 3) {
        nFirst = 1;
        nLast = kNoDubFrame;
        return;
    }
    int nFirstIndex = -1, nLastIndex = -1;
    int n = std::min(nA, nB);
    // Indices 0 to 2 are never compared. Raw entries are compared, so a sign change counts as a
    // difference, while the reported frames are absolute values.
    for (int i = 3; i < n; ++i) {
        if (a.m_pBuffer[i] != b.m_pBuffer[i]) {
            if (nFirstIndex < 0)
                nFirstIndex = i;
            nLastIndex = i;
        }
    }
    if (nFirstIndex < 0) {
        nFirst = nLast = -1;
        return;
    }
    nFirst = static_cast<int>(
        std::min(AbsEntry(a.m_pBuffer[nFirstIndex]), AbsEntry(b.m_pBuffer[nFirstIndex])));
    nLast = static_cast<int>(std::min<int64_t>(
        std::max(AbsEntry(a.m_pBuffer[nLastIndex]), AbsEntry(b.m_pBuffer[nLastIndex])), INT_MAX));
}
