// A parameter block: an ordered list of named, typed parameters that may hold further
// blocks, with two binary forms.
//
// Plain block (CreateBlock, LoadBlock): a 32-bit parameter count, then for each parameter
// its 32-bit type tag and its record (names stored in full). Binary session: the header
// identifier and its zero byte, a 32-bit version (100), the name table's byte count and
// name count (32-bit each), the zero-terminated names in token order (token 1 first), then
// the root block's record with its name as a token. Tokens go to names by descending
// frequency, so the most frequent 254 names take one byte each; token 0 is the empty name.
// All numbers are little-endian.
//
// Loading trusts no count or size it reads: nothing is read outside the given bytes and
// nothing is allocated beyond what those bytes could describe. A load fails (-1, or a
// status for a session) at an unknown type tag, a name that does not fit, a binary block
// larger than the bytes left, a parameter count larger than the bytes left could hold, or
// blocks nested deeper than kMaxBlockDepth; a failed session load leaves the block as it
// was. A value cut short is not loaded (the parameter keeps its default).
//
// Progress: a block constructed with a CProgress and a non-zero total asks IsCancel after
// each nested block it loads, with the position in bytes from the start of the input; the
// caller starts the job and sets its steps to the total. A cancel fails the load.
//
// Parameters are owned by their block. Used by one thread.
#pragma once

#include "paramblock/Parameter.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CFileName;
class CProgress;

// One accepted session header: its identifier, and the value reported to the loader when
// this is the header found.
struct CBinaryHeader {
    const char* m_pIdentifier;
    bool m_bFlag;
};

class CParameterBlock : public CParameter {
public:
    // Deepest nesting of blocks below the root that is saved and loaded. Each level costs
    // the loader a few frames of stack, so hostile input must not choose the depth.
    static constexpr int kMaxBlockDepth = 256;
    // The version written into a session header (not checked when reading).
    static constexpr uint32_t kSessionVersion = 100;

    // Where FindFirstParameter/FindNextParameter are in the list.
    struct Iterator {
        size_t m_nNext = 0;
    };

    CParameterBlock();
    // For loading with progress: nTotal is the number of bytes being loaded.
    CParameterBlock(CProgress* pProgress, unsigned long nTotal);
    // A deep copy of pBlock's parameters under the given name.
    CParameterBlock(const char* pName, const CParameterBlock& block);
    // A deep copy of a parameter of type PTParameterBlock.
    explicit CParameterBlock(const CParameter* pOther);
    ~CParameterBlock() override;
    CParameterBlock& operator=(const CParameterBlock& other)
    {
        return operator=(static_cast<const CParameter&>(other));
    }

    // "Block".
    std::string GetString() const override { return "Block"; }
    // Name, count and every parameter with its tag.
    unsigned long GetSize() const override;
    unsigned long Save(unsigned long nSize, unsigned char* pOut) const override;
    // The name, then LoadBlock.
    long Load(const std::vector<std::string>* pNames, unsigned long nSize,
              const unsigned char* pIn) override;
    // Copies name and parameters (deep).
    CParameterBlock& operator=(const CParameter& other) override;
    // Same name, same number of parameters, pairwise equal in order.
    bool operator==(const CParameter& other) const override;
    std::unique_ptr<CParameter> Clone() const override
    {
        return std::make_unique<CParameterBlock>(this);
    }

    void Clear();
    // Replaces the parameters by deep copies of the source's, in order.
    void CopyParameters(const CParameterBlock* pSource);

    void AddParameter(const char* pName, const char* pValue);
    void AddParameter(const char* pName, const std::string& strValue);
    void AddParameter(const char* pName, int32_t nValue);
    void AddParameter(const char* pName, double dValue);
    void AddParameter(const char* pName, uint64_t nValue);
    void AddParameter(const char* pName, int64_t nValue);
    void AddParameter(const char* pName, const KRL::FileIdType& value);
    // Adds a deep copy of block under the name.
    void AddParameter(const char* pName, const CParameterBlock& block);
    void AddParameter(const char* pName, bool bValue);
    void AddParameter(const char* pName, float fValue);
    // Takes a reference to pBlock.
    void AddParameter(const char* pName, CBinaryBlock* pBlock);
    // nCount doubles follow.
    void AddDoubleArray(const char* pName, int nCount, ...);
    // Takes the parameter over.
    void Add(std::unique_ptr<CParameter> pParameter);

    // The first parameter with that name and type sets *pOut and gives true; otherwise
    // *pOut becomes the default and the result is false. For text a null default leaves
    // *pOut unchanged.
    bool FindParameter(const char* pName, std::string* pOut, const char* pDefault) const;
    bool FindParameter(const char* pName, int32_t* pOut, int32_t nDefault) const;
    bool FindParameter(const char* pName, double* pOut, double dDefault) const;
    bool FindParameter(const char* pName, uint64_t* pOut, uint64_t nDefault) const;
    bool FindParameter(const char* pName, int64_t* pOut, int64_t nDefault) const;
    bool FindParameter(const char* pName, KRL::FileIdType* pOut,
                       const KRL::FileIdType& defaultValue) const;
    bool FindParameter(const char* pName, bool* pOut, bool bDefault) const;
    bool FindParameter(const char* pName, float* pOut, float fDefault) const;
    // The block held by the parameter (owned by it), or null when not found.
    bool FindParameter(const char* pName, CBinaryBlock** pOut) const;
    bool FindParameter(const char* pName, CParameterBlock** pOut) const;
    // The first double array of that name must have nCount values; they are written
    // through the nCount double pointers that follow. False when not found.
    bool FindDoubleArray(const char* pName, int nCount, ...) const;
    bool CheckBoolParameter(const char* pName) const;
    bool CheckIntParameter(const char* pName) const;

    // The nested blocks of a name, in list order; null and false when there are no more.
    bool FindFirstParameter(const char* pName, CParameterBlock** pOut, Iterator* pIt) const;
    bool FindNextParameter(const char* pName, CParameterBlock** pOut, Iterator* pIt) const;

    size_t GetCount() const { return m_Parameters.size(); }
    const CParameter* GetParameter(size_t nIndex) const { return m_Parameters[nIndex].get(); }
    // Levels of blocks below this one (0 when it holds none).
    int GetDepth() const;

    // The plain block layout of the parameters (not the name) and its size; null when the
    // nesting is deeper than kMaxBlockDepth.
    std::unique_ptr<unsigned char[]> CreateBlock(unsigned long* pSize) const;
    // Replaces the parameters by those read from a plain block (or from a block's list
    // within a session, with pNames). Bytes consumed, or -1 on failure or cancel, in which
    // case the block is left empty.
    long LoadBlock(const std::vector<std::string>* pNames, unsigned long nSize,
                   const unsigned char* pIn);

    // Writes a session into *pData (resized to fit) and returns its length; 0 when no
    // name at all (the root's included) is non-empty, there are more names than tokens, a
    // name holds a zero byte, or the nesting is too deep.
    unsigned long SaveBinarySessionToMemory(const char* pHeader, std::vector<unsigned char>* pData);
    // Writes the session to the file, complete or not at all (it is written beside it
    // and renamed): 0, or 2035 when nothing could be produced or writing failed.
    int SaveBinarySession(const char* pHeader, const CFileName* pFile);
    // 0 (also for empty input, which loads nothing); 7534 when no accepted header begins
    // the data or the header or name table is malformed; 7516 when the block after it is
    // malformed; 2033 when the load was cancelled. On failure the block is unchanged.
    // *pFlag gets the matching header's flag.
    int LoadBinarySessionFromMemory(const std::vector<CBinaryHeader>* pAccepted,
                                    const unsigned char* pIn, unsigned long nSize, bool* pFlag);
    // Reads the whole file and loads it as above; 2035 when it cannot be read.
    int LoadBinarySession(const std::vector<CBinaryHeader>* pAccepted, const CFileName* pFile,
                          bool* pFlag);

    // Paths are stored as they are on this platform.
    static void PathNeutralToPlatform(std::string&) {}
    static void PathPlatformToNeutral(std::string&) {}

private:
    template <typename TParameter, typename TValue>
    bool FindValue(const char* pName, int32_t nType, TValue* pOut, const TValue& def) const;
    const CParameter* FindTyped(const char* pName, int32_t nType) const;
    // Every non-empty name at every depth, counted, in order of first appearance.
    void CountNames(std::unordered_map<std::string, size_t>* pCounts,
                    std::vector<std::string>* pFirstSeen) const;
    // Tokens from the table (0 for the empty name), or kNoToken for every parameter.
    void SetTokens(const std::unordered_map<std::string, uint32_t>* pTokens);

    std::vector<std::unique_ptr<CParameter>> m_Parameters;
    // Load state, handed down to nested blocks made while loading.
    CProgress* m_pProgress;
    unsigned long m_nTotal;
    const unsigned char* m_pLoadBase;
    int m_nDepth;
    bool m_bLoadCancelled;
};
