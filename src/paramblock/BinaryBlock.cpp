/*
 * Implements the hand-counted byte block. The FromBytes factory and Copy build blocks whose
 * storage, deleter and copier travel together, and ReleaseReference frees a block once its count
 * falls back to zero.
 */
#include "paramblock/BinaryBlock.h"

#include "foundation/Assert.h"

#include <cstring>

CBinaryBlock::CBinaryBlock(void* pData, uint64_t nSize, Deleter fnDeleter, Copier fnCopier,
                           bool bCanSave)
    : m_bCanSave(bCanSave), m_nSize(nSize), m_pData(pData), m_nReferenceCount(0),
      m_fnDeleter(fnDeleter), m_fnCopier(fnCopier)
{}

CBinaryBlock::~CBinaryBlock()
{
    if (m_fnDeleter && m_pData)
        m_fnDeleter(m_pData);
}

void CBinaryBlock::DeleteBlock(void* pData)
{
    delete[] static_cast<unsigned char*>(pData);
}

void* CBinaryBlock::CopyBytes(const void* pData, uint64_t nSize)
{
    // Allocates at least one byte, so an empty block still holds non-null data that Copy's
    // assertion accepts and DeleteBlock frees.
    unsigned char* pCopy = new unsigned char[nSize ? nSize : 1];
    if (nSize)
        std::memcpy(pCopy, pData, nSize);
    return pCopy;
}

CBinaryBlock* CBinaryBlock::FromBytes(const void* pBytes, uint64_t nSize)
{
    return new CBinaryBlock(CopyBytes(pBytes, nSize), nSize, DeleteBlock, CopyBytes, true);
}

CBinaryBlock* CBinaryBlock::Copy() const
{
    MIRRIN_ASSERT(m_pData != nullptr && m_fnCopier != nullptr);
    return new CBinaryBlock(m_fnCopier(m_pData, m_nSize), m_nSize, m_fnDeleter, m_fnCopier,
                            m_bCanSave);
}

void CBinaryBlock::AddReference()
{
    ++m_nReferenceCount;
}

void CBinaryBlock::ReleaseReference()
{
    --m_nReferenceCount;
    MIRRIN_ASSERT(m_nReferenceCount >= 0);
    // The block no longer exists after this line, so the caller must not touch it again.
    if (m_nReferenceCount == 0)
        delete this;
}
