// An opaque, shareable block of bytes held by binary-block parameters.
//
// Reference counted by hand: a new block has count 0 and belongs to whoever made it until a
// parameter takes a reference (AddReference). The block deletes itself when its last
// reference is released, calling its deleter on the data when both are set. A block that
// cannot save (it wraps something other than plain bytes) stops at an assertion when a
// parameter holding it is saved. Used by one thread.
#pragma once

#include <cstdint>

class CBinaryBlock {
public:
    typedef void (*Deleter)(void* pData);
    // Returns a new copy of nSize bytes (or of whatever pData holds) that the deleter frees.
    typedef void* (*Copier)(const void* pData, uint64_t nSize);

    CBinaryBlock(void* pData, uint64_t nSize, Deleter fnDeleter, Copier fnCopier, bool bCanSave);
    ~CBinaryBlock();
    CBinaryBlock(const CBinaryBlock&) = delete;
    CBinaryBlock& operator=(const CBinaryBlock&) = delete;

    // An owned, savable copy of nSize bytes (array storage, DeleteBlock and CopyBytes).
    static CBinaryBlock* FromBytes(const void* pBytes, uint64_t nSize);
    // The deleter and copier of array storage.
    static void DeleteBlock(void* pData);
    static void* CopyBytes(const void* pData, uint64_t nSize);

    // A new block (count 0) with a copy of the data, the same size, deleter, copier and
    // savability. Requires data and a copier.
    CBinaryBlock* Copy() const;

    void AddReference();
    // Drops one reference; the last one deletes the block. Releasing more references than
    // were taken stops at an assertion.
    void ReleaseReference();

    bool CanSave() const { return m_bCanSave; }
    uint64_t GetSize() const { return m_nSize; }
    const void* GetData() const { return m_pData; }
    void* GetData() { return m_pData; }
    int32_t GetReferenceCount() const { return m_nReferenceCount; }

private:
    bool m_bCanSave;
    uint64_t m_nSize;
    void* m_pData;
    int32_t m_nReferenceCount;
    Deleter m_fnDeleter;
    Copier m_fnCopier;
};
