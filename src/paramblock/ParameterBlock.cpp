/*
 * Implements the parameter block, a parameter that owns an ordered list of parameters and can
 * include other blocks. A block's record is its name encoding, a 32-bit count, then each
 * parameter's 32-bit type tag followed by that parameter's record. LoadBlock rebuilds the list
 * through MakeParameter and passes progress, the input's start and the nesting depth down to each
 * child block while it loads. Sessions count every name in the tree, give the most used names the
 * smallest tokens and write the name table before the record. Loading reads that table back and
 * fills a separate block, which is swapped in only on success.
 */
#include "paramblock/ParameterBlock.h"

#include "foundation/Assert.h"
#include "foundation/FileIO.h"
#include "foundation/Status.h"
#include "platform/Progress.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// The smallest record a parameter can have inside a block: its tag and a one-byte token.
// A count that claims more parameters than the bytes left could hold this way is a lie.
constexpr unsigned long kMinParameterBytes = 5;

// Maps a stored type tag to a new default parameter of that type, or to null for a tag not listed
// here (for example 11). LoadBlock must stop on null, because nothing else marks where the unknown
// record ends.
std::unique_ptr<CParameter> MakeParameter(int32_t nType)
{
    switch (nType) {
    case PTString:
        return std::make_unique<CStringParameter>();
    case PTInt:
        return std::make_unique<CIntParameter>();
    case PTDouble:
        return std::make_unique<CDoubleParameter>();
    case PTUInt64:
        return std::make_unique<CUInt64Parameter>();
    case PTFileIdType:
        return std::make_unique<CFileIdTypeParameter>();
    case PTParameterBlock:
        return std::make_unique<CParameterBlock>();
    case PTBool:
        return std::make_unique<CBoolParameter>();
    case PTFloat:
        return std::make_unique<CFloatParameter>();
    case PTSInt64:
        return std::make_unique<CSInt64Parameter>();
    case PTBinary:
        return std::make_unique<CBinaryBlockParameter>();
    case PTDoubleArray:
        return std::make_unique<CDoubleArrayParameter>();
    default:
        return nullptr;
    }
}

// Deletes a file it names unless told to keep it.
class CTemporaryFile {
public:
    explicit CTemporaryFile(const CFileName& file) : m_File(file) {}
    // Every early return in SaveBinarySession passes through here, so a partly written temporary
    // file is removed unless Keep was called.
    ~CTemporaryFile()
    {
        if (!m_bKeep && !m_File.Empty())
            m_File.FileDelete();
    }
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    const CFileName& File() const { return m_File; }
    void Keep() { m_bKeep = true; }

private:
    CFileName m_File;
    bool m_bKeep = false;
};

} // namespace

// A block built this way has no progress and is not part of a load in progress; LoadBlock treats
// it as a root.
CParameterBlock::CParameterBlock()
    : CParameter(PTParameterBlock, nullptr), m_pProgress(nullptr), m_nTotal(0),
      m_pLoadBase(nullptr), m_nDepth(0), m_bLoadCancelled(false)
{}

// Progress is only consulted when m_nTotal is non-zero, so a zero total turns off both the cancel
// checks and cancellation.
CParameterBlock::CParameterBlock(CProgress* pProgress, unsigned long nTotal) : CParameterBlock()
{
    m_pProgress = pProgress;
    m_nTotal = nTotal;
}

// The source's parameters are cloned, so later changes to block do not reach this one. A null name
// gives an empty name.
CParameterBlock::CParameterBlock(const char* pName, const CParameterBlock& block)
    : CParameterBlock()
{
    m_strName = pName ? pName : "";
    CopyParameters(&block);
}

// Copies the name and clones the parameters through operator=, after the assertion has checked the
// type.
CParameterBlock::CParameterBlock(const CParameter* pOther) : CParameterBlock()
{
    MIRRIN_ASSERT(pOther->GetType() == PTParameterBlock);
    *this = *pOther;
}

CParameterBlock::~CParameterBlock() = default;

// Sums the name encoding, the 4-byte count and, for each child, a 4-byte tag plus its record.
// Example: a block with token 1 that holds one text "hi" with token 2 has 1 + 4 + (4 + 1 + 4 + 2)
// = 16 bytes.
unsigned long CParameterBlock::GetSize() const
{
    unsigned long nSize = GetSizeOfName() + 4;
    for (const auto& pParameter : m_Parameters)
        nSize += 4 + pParameter->GetSize();
    return nSize;
}

unsigned long CParameterBlock::Save(unsigned long nSize, unsigned char* pOut) const
{
    const unsigned long nUsed = GetSize();
    MIRRIN_ASSERT(nSize >= nUsed);
    unsigned long nAt = SaveName(nSize, pOut);
    PutLE32(static_cast<uint32_t>(m_Parameters.size()), pOut + nAt);
    nAt += 4;
    for (const auto& pParameter : m_Parameters) {
        PutLE32(static_cast<uint32_t>(pParameter->GetType()), pOut + nAt);
        nAt += 4;
        nAt += pParameter->Save(nSize - nAt, pOut + nAt);
    }
    // Holds only if each child's Save wrote exactly its GetSize, which the session and plain
    // layouts depend on when they size their buffers.
    MIRRIN_ASSERT(nAt == nUsed);
    return nUsed;
}

// Either part returning -1 fails the whole record. Otherwise the bytes consumed are the name's
// bytes plus the body's bytes.
long CParameterBlock::Load(const std::vector<std::string>* pNames, unsigned long nSize,
                           const unsigned char* pIn)
{
    const long nName = LoadName(pNames, nSize, pIn);
    if (nName < 0)
        return -1;
    const long nBlock = LoadBlock(pNames, nSize - static_cast<unsigned long>(nName), pIn + nName);
    return nBlock < 0 ? -1 : nName + nBlock;
}

long CParameterBlock::LoadBlock(const std::vector<std::string>* pNames, unsigned long nSize,
                                const unsigned char* pIn)
{
    // Clearing first means that every failure path leaves this block empty, never half filled.
    Clear();
    m_bLoadCancelled = false;
    // Fewer than 4 bytes cannot hold a count, so the result is an empty block that consumed
    // nothing, not a failure.
    if (nSize < 4)
        return 0;
    // Progress offsets are measured from the start of the whole input: a root uses its own input,
    // unless a session loader set m_pLoadBase.
    const unsigned char* pBase = m_pLoadBase ? m_pLoadBase : pIn;
    const uint32_t nCount = GetLE32(pIn);
    unsigned long nAt = 4;
    // Example: with 24 bytes, 20 remain after the count and 20 / 5 = 4, so a count of 5 fails
    // before any record is read.
    if (nCount > (nSize - nAt) / kMinParameterBytes)
        return -1;
    for (uint32_t i = 0; i < nCount; ++i) {
        // Each record needs at least its 4-byte tag.
        if (nSize - nAt < 4) {
            Clear();
            return -1;
        }
        std::unique_ptr<CParameter> pParameter =
            MakeParameter(static_cast<int32_t>(GetLE32(pIn + nAt)));
        nAt += 4;
        // Records carry no length, so a tag we do not know cannot be skipped.
        if (!pParameter) {
            Clear();
            return -1;
        }
        CParameterBlock* pChild = nullptr;
        if (pParameter->GetType() == PTParameterBlock) {
            // A root has depth 0 and each child is one deeper, so no block deeper than
            // kMaxBlockDepth is ever created. This matches the limit that CreateBlock and the
            // session save check.
            if (m_nDepth >= kMaxBlockDepth) {
                Clear();
                return -1;
            }
            pChild = static_cast<CParameterBlock*>(pParameter.get());
            pChild->m_pProgress = m_pProgress;
            pChild->m_nTotal = m_nTotal;
            pChild->m_pLoadBase = pBase;
            pChild->m_nDepth = m_nDepth + 1;
        }
        const long nUsed = pParameter->Load(pNames, nSize - nAt, pIn + nAt);
        // The cancel flag is copied before the failure check, so a cancel deep in the tree reaches
        // the root one parent at a time.
        if (pChild) {
            // The load state points into the caller's input and progress, which a loaded
            // block outlives; a later LoadBlock on it starts afresh as a root.
            m_bLoadCancelled = pChild->m_bLoadCancelled;
            pChild->m_pProgress = nullptr;
            pChild->m_nTotal = 0;
            pChild->m_pLoadBase = nullptr;
            pChild->m_nDepth = 0;
        }
        if (nUsed < 0) {
            Clear();
            return -1;
        }
        nAt += static_cast<unsigned long>(nUsed);
        // Progress is checked only after a whole child block has loaded, using the offset reached
        // in the full input. A cancel sets the flag that lets the session loader report
        // cancellation instead of bad structure.
        if (pChild && m_pProgress && m_nTotal != 0 &&
            m_pProgress->IsCancel(static_cast<long>((pIn + nAt) - pBase))) {
            m_bLoadCancelled = true;
            Clear();
            return -1;
        }
        // Only fully read parameters are added. The value returned counts the 4-byte count and
        // every record.
        m_Parameters.push_back(std::move(pParameter));
    }
    return static_cast<long>(nAt);
}

CParameterBlock& CParameterBlock::operator=(const CParameter& other)
{
    // The base assignment requires the same type, which makes the cast below valid.
    // Self-assignment keeps the list as it is.
    CParameter::operator=(other);
    if (&other != this)
        CopyParameters(static_cast<const CParameterBlock*>(&other));
    return *this;
}

// Parameters are compared in order, so the same parameters in another order are unequal. A block
// that holds a binary block is unequal to everything, itself included.
bool CParameterBlock::operator==(const CParameter& other) const
{
    if (!SameTypeAndName(other))
        return false;
    const CParameterBlock& block = static_cast<const CParameterBlock&>(other);
    if (block.m_Parameters.size() != m_Parameters.size())
        return false;
    for (size_t i = 0; i < m_Parameters.size(); ++i)
        if (*m_Parameters[i] != *block.m_Parameters[i])
            return false;
    return true;
}

void CParameterBlock::Clear()
{
    m_Parameters.clear();
}

// The clones are built in a local vector and then swapped in, so if a Clone throws this block
// keeps its old list.
void CParameterBlock::CopyParameters(const CParameterBlock* pSource)
{
    if (pSource == this)
        return;
    std::vector<std::unique_ptr<CParameter>> copies;
    copies.reserve(pSource->m_Parameters.size());
    for (const auto& pParameter : pSource->m_Parameters)
        copies.push_back(pParameter->Clone());
    m_Parameters.swap(copies);
}

// ---------------------------------------------------------------------------------------
// Adding

void CParameterBlock::Add(std::unique_ptr<CParameter> pParameter)
{
    // A null parameter is ignored.
    if (pParameter)
        m_Parameters.push_back(std::move(pParameter));
}

void CParameterBlock::AddParameter(const char* pName, const char* pValue)
{
    // A null value is stored as empty text.
    Add(std::make_unique<CStringParameter>(pName, pValue ? pValue : ""));
}

void CParameterBlock::AddParameter(const char* pName, const std::string& strValue)
{
    Add(std::make_unique<CStringParameter>(pName, strValue));
}

void CParameterBlock::AddParameter(const char* pName, int32_t nValue)
{
    Add(std::make_unique<CIntParameter>(pName, nValue));
}

void CParameterBlock::AddParameter(const char* pName, double dValue)
{
    Add(std::make_unique<CDoubleParameter>(pName, dValue));
}

void CParameterBlock::AddParameter(const char* pName, uint64_t nValue)
{
    Add(std::make_unique<CUInt64Parameter>(pName, nValue));
}

void CParameterBlock::AddParameter(const char* pName, int64_t nValue)
{
    Add(std::make_unique<CSInt64Parameter>(pName, nValue));
}

void CParameterBlock::AddParameter(const char* pName, const KRL::FileIdType& value)
{
    Add(std::make_unique<CFileIdTypeParameter>(pName, value));
}

void CParameterBlock::AddParameter(const char* pName, const CParameterBlock& block)
{
    Add(std::make_unique<CParameterBlock>(pName, block));
}

void CParameterBlock::AddParameter(const char* pName, bool bValue)
{
    Add(std::make_unique<CBoolParameter>(pName, bValue));
}

void CParameterBlock::AddParameter(const char* pName, float fValue)
{
    Add(std::make_unique<CFloatParameter>(pName, fValue));
}

void CParameterBlock::AddParameter(const char* pName, CBinaryBlock* pBlock)
{
    Add(std::make_unique<CBinaryBlockParameter>(pName, pBlock));
}

void CParameterBlock::AddDoubleArray(const char* pName, int nCount, ...)
{
    // Reads exactly nCount doubles from the arguments, in order.
    std::vector<double> values;
    va_list args;
    va_start(args, nCount);
    for (int i = 0; i < nCount; ++i)
        values.push_back(va_arg(args, double));
    va_end(args);
    Add(std::make_unique<CDoubleArrayParameter>(pName, std::move(values)));
}

// ---------------------------------------------------------------------------------------
// Finding

const CParameter* CParameterBlock::FindTyped(const char* pName, int32_t nType) const
{
    // Returns the first parameter with this type and this exact name, so a duplicate behind it is
    // never found. A parameter with the same name but another type does not match, and a null name
    // matches the empty name.
    const char* pWanted = pName ? pName : "";
    for (const auto& pParameter : m_Parameters)
        if (pParameter->GetType() == nType && pParameter->GetName() == pWanted)
            return pParameter.get();
    return nullptr;
}

// Writes the found value or def into *pOut, and returns whether the parameter was found.
template <typename TParameter, typename TValue>
bool CParameterBlock::FindValue(const char* pName, int32_t nType, TValue* pOut,
                                const TValue& def) const
{
    const CParameter* pFound = FindTyped(pName, nType);
    *pOut = pFound ? static_cast<const TParameter*>(pFound)->GetValue() : def;
    return pFound != nullptr;
}

bool CParameterBlock::FindParameter(const char* pName, std::string* pOut,
                                    const char* pDefault) const
{
    // Unlike the other finds, this one leaves *pOut untouched when nothing is found and pDefault
    // is null.
    const CParameter* pFound = FindTyped(pName, PTString);
    if (pFound)
        *pOut = static_cast<const CStringParameter*>(pFound)->GetValue();
    else if (pDefault)
        *pOut = pDefault;
    return pFound != nullptr;
}

bool CParameterBlock::FindParameter(const char* pName, int32_t* pOut, int32_t nDefault) const
{
    return FindValue<CIntParameter>(pName, PTInt, pOut, nDefault);
}

bool CParameterBlock::FindParameter(const char* pName, double* pOut, double dDefault) const
{
    return FindValue<CDoubleParameter>(pName, PTDouble, pOut, dDefault);
}

bool CParameterBlock::FindParameter(const char* pName, uint64_t* pOut, uint64_t nDefault) const
{
    return FindValue<CUInt64Parameter>(pName, PTUInt64, pOut, nDefault);
}

bool CParameterBlock::FindParameter(const char* pName, int64_t* pOut, int64_t nDefault) const
{
    return FindValue<CSInt64Parameter>(pName, PTSInt64, pOut, nDefault);
}

bool CParameterBlock::FindParameter(const char* pName, KRL::FileIdType* pOut,
                                    const KRL::FileIdType& defaultValue) const
{
    return FindValue<CFileIdTypeParameter>(pName, PTFileIdType, pOut, defaultValue);
}

bool CParameterBlock::FindParameter(const char* pName, bool* pOut, bool bDefault) const
{
    return FindValue<CBoolParameter>(pName, PTBool, pOut, bDefault);
}

bool CParameterBlock::FindParameter(const char* pName, float* pOut, float fDefault) const
{
    return FindValue<CFloatParameter>(pName, PTFloat, pOut, fDefault);
}

bool CParameterBlock::FindParameter(const char* pName, CBinaryBlock** pOut) const
{
    // Gives the held block without taking a reference. A found parameter that holds no block
    // returns true with a null pointer.
    const CParameter* pFound = FindTyped(pName, PTBinary);
    *pOut = pFound ? static_cast<const CBinaryBlockParameter*>(pFound)->GetValue() : nullptr;
    return pFound != nullptr;
}

bool CParameterBlock::FindParameter(const char* pName, CParameterBlock** pOut) const
{
    // The pointer is mutable and stays valid only while this block keeps that child. Clear, Load
    // and assignment all drop it.
    const CParameter* pFound = FindTyped(pName, PTParameterBlock);
    *pOut = pFound ? const_cast<CParameterBlock*>(static_cast<const CParameterBlock*>(pFound))
                   : nullptr;
    return pFound != nullptr;
}

bool CParameterBlock::FindDoubleArray(const char* pName, int nCount, ...) const
{
    const CParameter* pFound = FindTyped(pName, PTDoubleArray);
    if (!pFound)
        return false;
    const CDoubleArrayParameter* pValue = static_cast<const CDoubleArrayParameter*>(pFound);
    const int nLength = nCount;
    // The caller must pass exactly as many double pointers as the array holds. The assertion
    // checks nCount against the stored length.
    MIRRIN_ASSERT(nLength == pValue->GetLength());
    va_list args;
    va_start(args, nCount);
    for (int i = 0; i < nCount; ++i)
        *va_arg(args, double*) = pValue->GetValues()[static_cast<size_t>(i)];
    va_end(args);
    return true;
}

bool CParameterBlock::CheckBoolParameter(const char* pName) const
{
    return FindTyped(pName, PTBool) != nullptr;
}

bool CParameterBlock::CheckIntParameter(const char* pName) const
{
    return FindTyped(pName, PTInt) != nullptr;
}

bool CParameterBlock::FindFirstParameter(const char* pName, CParameterBlock** pOut,
                                         Iterator* pIt) const
{
    // m_nNext is the index of the next parameter to examine, so FindFirstParameter restarts the
    // scan at the front.
    pIt->m_nNext = 0;
    return FindNextParameter(pName, pOut, pIt);
}

bool CParameterBlock::FindNextParameter(const char* pName, CParameterBlock** pOut,
                                        Iterator* pIt) const
{
    const char* pWanted = pName ? pName : "";
    for (size_t i = pIt->m_nNext; i < m_Parameters.size(); ++i) {
        const CParameter* pParameter = m_Parameters[i].get();
        if (pParameter->GetType() == PTParameterBlock && pParameter->GetName() == pWanted) {
            *pOut = const_cast<CParameterBlock*>(static_cast<const CParameterBlock*>(pParameter));
            pIt->m_nNext = i + 1;
            return true;
        }
    }
    // After a miss the iterator stays at the end, so further calls keep returning false.
    pIt->m_nNext = m_Parameters.size();
    *pOut = nullptr;
    return false;
}

// Returns 0 for a block with no child blocks and one more than the deepest child otherwise.
// Example: root, holding A, holding B gives 2.
int CParameterBlock::GetDepth() const
{
    int nDepth = 0;
    for (const auto& pParameter : m_Parameters)
        if (pParameter->GetType() == PTParameterBlock)
            nDepth = std::max(
                nDepth, 1 + static_cast<const CParameterBlock*>(pParameter.get())->GetDepth());
    return nDepth;
}

// ---------------------------------------------------------------------------------------
// Plain blocks

std::unique_ptr<unsigned char[]> CParameterBlock::CreateBlock(unsigned long* pSize) const
{
    *pSize = 0;
    // A depth of kMaxBlockDepth is the deepest that LoadBlock accepts, so anything deeper is
    // refused rather than written.
    if (GetDepth() > kMaxBlockDepth)
        return nullptr;
    // The plain layout is a block's record without its name.
    const unsigned long nSize = GetSize() - GetSizeOfName();
    // The name's bytes are taken off, so each child is saved with whatever token or full name it
    // currently holds.
    std::unique_ptr<unsigned char[]> pBytes(new unsigned char[nSize]);
    unsigned long nAt = 0;
    PutLE32(static_cast<uint32_t>(m_Parameters.size()), pBytes.get());
    nAt += 4;
    for (const auto& pParameter : m_Parameters) {
        PutLE32(static_cast<uint32_t>(pParameter->GetType()), pBytes.get() + nAt);
        nAt += 4;
        nAt += pParameter->Save(nSize - nAt, pBytes.get() + nAt);
    }
    // On success *pSize is set here. A refused block returns null with *pSize left at 0.
    MIRRIN_ASSERT(nAt == nSize);
    *pSize = nSize;
    return pBytes;
}

// ---------------------------------------------------------------------------------------
// Sessions

void CParameterBlock::CountNames(std::unordered_map<std::string, size_t>* pCounts,
                                 std::vector<std::string>* pFirstSeen) const
{
    // Empty names are not counted. pFirstSeen gets each name once, in the order of a walk that
    // visits a block's name before its children.
    auto count = [&](const std::string& strName) {
        if (strName.empty())
            return;
        if ((*pCounts)[strName]++ == 0)
            pFirstSeen->push_back(strName);
    };
    count(m_strName);
    for (const auto& pParameter : m_Parameters) {
        if (pParameter->GetType() == PTParameterBlock)
            static_cast<const CParameterBlock*>(pParameter.get())->CountNames(pCounts, pFirstSeen);
        else
            count(pParameter->GetName());
    }
}

// A null map sets every token in the tree back to kNoToken. Otherwise an empty name gets 0 and any
// other name must be in the map, because at throws, so the tree must not change between CountNames
// and this call.
void CParameterBlock::SetTokens(const std::unordered_map<std::string, uint32_t>* pTokens)
{
    auto tokenOf = [&](const std::string& strName) -> uint32_t {
        if (!pTokens)
            return kNoToken;
        return strName.empty() ? 0 : pTokens->at(strName);
    };
    m_nToken = tokenOf(m_strName);
    for (auto& pParameter : m_Parameters) {
        if (pParameter->GetType() == PTParameterBlock)
            static_cast<CParameterBlock*>(pParameter.get())->SetTokens(pTokens);
        else
            pParameter->SetToken(tokenOf(pParameter->GetName()));
    }
}

unsigned long CParameterBlock::SaveBinarySessionToMemory(const char* pHeader,
                                                         std::vector<unsigned char>* pData)
{
    pData->clear();
    std::unordered_map<std::string, size_t> counts;
    std::vector<std::string> names;
    CountNames(&counts, &names);
    // Tokens run from 1 to the number of names, so at most 2^24 - 1 names fit the 24-bit form. A
    // return of 0 means failure.
    if (names.empty() || names.size() >= kTokenLimit || GetDepth() > kMaxBlockDepth)
        return 0;
    // The name table ends each name at a zero byte; a name holding one could not be read back.
    for (const std::string& strName : names)
        if (strName.find('\0') != std::string::npos)
            return 0;
    // Most frequent first; names used equally often keep the order they first appear in,
    // so that the same block always gives the same bytes.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return counts[a] > counts[b];
    });
    std::unordered_map<std::string, uint32_t> tokens;
    unsigned long nTableBytes = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // Token 0 is left for the empty name, matching the loader's empty entry at index 0.
        // Example: "x" used 3 times and "y" once gives x = 1 and y = 2. Frequent names thus get
        // tokens below 255, which take one byte each.
        tokens[names[i]] = static_cast<uint32_t>(i + 1);
        nTableBytes += names[i].size() + 1;
    }
    SetTokens(&tokens);

    const unsigned long nHeader = std::strlen(pHeader);
    // The 13 bytes are the header's terminator plus the version, the table length and the name
    // count. Example: header "ABC" with the names "x" and "y" gives 3 + 13 + 4 + GetSize().
    const unsigned long nSize = nHeader + 13 + nTableBytes + GetSize();
    pData->assign(nSize, 0);
    unsigned char* p = pData->data();
    // The header is copied with its terminator, which the loader needs in order to match it.
    std::memcpy(p, pHeader, nHeader + 1);
    p += nHeader + 1;
    PutLE32(kSessionVersion, p);
    PutLE32(static_cast<uint32_t>(nTableBytes), p + 4);
    PutLE32(static_cast<uint32_t>(names.size()), p + 8);
    p += 12;
    for (const std::string& strName : names) {
        std::memcpy(p, strName.c_str(), strName.size() + 1);
        p += strName.size() + 1;
    }
    const unsigned long nAt = static_cast<unsigned long>(p - pData->data());
    // The remaining space equals GetSize by construction, so Save's size assertion holds.
    Save(nSize - nAt, p);
    // Tokens belong to this one session; left in place they would make a later plain
    // block store tokens where its reader expects names.
    SetTokens(nullptr);
    return nSize;
}

int CParameterBlock::SaveBinarySession(const char* pHeader, const CFileName* pFile)
{
    std::vector<unsigned char> data;
    const unsigned long nSize = SaveBinarySessionToMemory(pHeader, &data);
    if (nSize == 0)
        return kStatusSystemError;
    // The temporary file is made in the target's own folder so that the rename below stays within
    // one file system. An empty path means the current folder.
    const CDiskPath folder(pFile->GetPath().Empty() ? std::string(".")
                                                    : pFile->GetPath().GetFullPathString());
    CTemporaryFile temporary(
        CFileName::MakeTemporaryFileName(&folder, (pFile->GetName() + ".").c_str(), "part"));
    if (temporary.File().Empty())
        return kStatusSystemError;
    try {
        CFileIO file;
        file.Open(&temporary.File(), true, true);
        // A short write counts as failure, and the partial file is deleted on the way out.
        if (file.Write(nSize, data.data()) != nSize)
            return kStatusSystemError;
        if (file.Close() != 0)
            return kStatusSystemError;
    } catch (const CFileIOException&) {
        return kStatusSystemError;
    }
    // The temporary file was made private; the session gets the mode of the file it
    // replaces, or the one a newly created file would have.
    struct stat old;
    mode_t nMode;
    if (::stat(pFile->GetFullPath().c_str(), &old) == 0) {
        nMode = old.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is restored at once. Example: a mask of
        // 022 gives mode 0644.
        const mode_t nMask = ::umask(0);
        ::umask(nMask);
        nMode = 0666 & ~nMask;
    }
    ::chmod(temporary.File().GetFullPath().c_str(), nMode);
    // Renaming within the folder replaces an old file in one step, so a reader sees the old
    // session or the new one, never a part of either.
    if (std::rename(temporary.File().GetFullPath().c_str(), pFile->GetFullPath().c_str()) != 0)
        return kStatusSystemError;
    // After the rename the temporary name no longer exists, so the destructor must not try to
    // delete it.
    temporary.Keep();
    return 0;
}

int CParameterBlock::LoadBinarySessionFromMemory(const std::vector<CBinaryHeader>* pAccepted,
                                                 const unsigned char* pIn, unsigned long nSize,
                                                 bool* pFlag)
{
    // An empty input counts as success and leaves this block as it was.
    if (nSize == 0)
        return 0;
    const CBinaryHeader* pMatch = nullptr;
    unsigned long nHeader = 0;
    // The accepted headers are tried in list order and the first match wins. nHeader < nSize makes
    // sure the terminator byte exists.
    for (const CBinaryHeader& header : *pAccepted) {
        nHeader = std::strlen(header.m_pIdentifier);
        // The identifier's own terminator must follow it, so that one identifier is
        // never taken for the beginning of a longer one.
        if (nHeader < nSize && std::memcmp(pIn, header.m_pIdentifier, nHeader) == 0 &&
            pIn[nHeader] == 0) {
            pMatch = &header;
            break;
        }
    }
    if (!pMatch)
        return kStatusUnknownBlockHeader;
    if (pFlag)
        *pFlag = pMatch->m_bFlag;
    unsigned long nAt = nHeader + 1;
    // Needs 12 bytes for the version, the table length and the name count. The version is skipped
    // without being checked.
    if (nSize - nAt < 12)
        return kStatusUnknownBlockHeader;
    nAt += 4; // the version
    const uint32_t nTableBytes = GetLE32(pIn + nAt);
    const uint32_t nNames = GetLE32(pIn + nAt + 4);
    nAt += 8;
    // The table must fit in what is left.
    if (nTableBytes > nSize - nAt)
        return kStatusUnknownBlockHeader;

    // Names are only taken from bytes that exist, so an announced count costs nothing.
    std::vector<std::string> names(1);
    const unsigned char* p = pIn + nAt;
    const unsigned char* const pTableEnd = p + nTableBytes;
    // Stops at the table's end or after nNames names. Example: nNames 2 and the table "x\0y\0"
    // give "", "x" and "y". Bytes left in the table after the last name are skipped by the step
    // that moves past the table.
    while (p < pTableEnd && names.size() - 1 < nNames) {
        const void* pZero = std::memchr(p, 0, static_cast<size_t>(pTableEnd - p));
        if (!pZero)
            return kStatusUnknownBlockHeader;
        const unsigned char* pEnd = static_cast<const unsigned char*>(pZero);
        names.emplace_back(reinterpret_cast<const char*>(p), static_cast<size_t>(pEnd - p));
        p = pEnd + 1;
    }
    if (names.size() - 1 != nNames)
        return kStatusUnknownBlockHeader;
    nAt += nTableBytes;

    // Loading into a separate block leaves this one unchanged on failure. With the load base set
    // to the buffer's start, progress counts the header and table too.
    CParameterBlock loaded(m_pProgress, m_nTotal);
    loaded.m_pLoadBase = pIn;
    if (loaded.Load(&names, nSize - nAt, pIn + nAt) < 0)
        return loaded.m_bLoadCancelled ? kStatusCancelled : kStatusUnsupportedStructure;
    m_strName = loaded.m_strName;
    // Only a full success replaces this block's name and parameters.
    m_Parameters.swap(loaded.m_Parameters);
    return 0;
}

int CParameterBlock::LoadBinarySession(const std::vector<CBinaryHeader>* pAccepted,
                                       const CFileName* pFile, bool* pFlag)
{
    std::vector<unsigned char> data;
    try {
        CFileIO file;
        // The length returned by Open sizes the buffer, and a short read is a failure. An
        // allocation failure on a huge length is caught below.
        const unsigned long nLength = file.Open(pFile, false, false);
        data.resize(nLength);
        if (nLength && file.Read(nLength, data.data()) != nLength)
            return kStatusSystemError;
    } catch (const CFileIOException&) {
        return kStatusSystemError;
    } catch (const std::bad_alloc&) {
        return kStatusSystemError;
    }
    // An empty file reaches the in-memory loader as size 0 and counts as success.
    return LoadBinarySessionFromMemory(pAccepted, data.data(), data.size(), pFlag);
}
