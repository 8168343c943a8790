// Index-limited numeric arrays.
//
// Numerical code here is written with caller-chosen index ranges (a vector 1..150, a matrix
// with rows 0..4 and columns 1..4). Each array owns one block of memory whose data may be
// addressed only while the array is locked; locking is counted so that nested users can
// lock the same array. Construction never fails: a failed allocation leaves the array
// without a block, and Lock() then returns false (callers report status 2031, not enough
// memory). Every block is zero-filled when it is made.
//
// Layout: vector element i lives at position i - low; matrix element (r, c) at
// (r - rowLow) * columnCount + (c - columnLow), rows following one another.
// An element count of 0 (high = low - 1) is allowed. A negative count (high < low - 1)
// behaves like a failed allocation.
//
// Index checks are assertions (programming errors), active in every build.
// Not thread-safe: an array belongs to one thread at a time.
#pragma once

#include "foundation/Assert.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Complex numbers of the filter-design code: a pair of doubles (real, imaginary) with the
// usual arithmetic.
typedef std::complex<double> Complex;

// One owned block of nCount elements with counted locking. Base of the handle-based
// arrays; not used on its own.
template <typename T>
class CLockedBlock {
public:
    bool Lock()
    {
        if (!m_hBlock)
            return false;
        if (m_nLockCount < 1) {
            T* pAddress = m_hBlock.get();
            if (pAddress == nullptr)
                return false;
            m_pData = pAddress;
        }
        ++m_nLockCount;
        return true;
    }

    // Every Unlock pairs with a successful Lock; the last one clears the data pointer.
    void Unlock()
    {
        MIRRIN_ASSERT(m_nLockCount > 0);
        if (m_nLockCount == 1)
            m_pData = nullptr;
        --m_nLockCount;
    }

    bool IsLocked() const { return m_pData != nullptr; }
    int GetLockCount() const { return m_nLockCount; }
    bool HasBlock() const { return m_hBlock != nullptr; }

    // The data pointer: element at position 0, null while not locked.
    T* GetPtr() { return m_pData; }
    const T* GetPtr() const { return m_pData; }

    // Number of elements in the block (0 when there is no block).
    std::size_t GetElementCount() const { return m_hBlock ? m_nElements : 0; }

    CLockedBlock(const CLockedBlock&) = delete;
    CLockedBlock& operator=(const CLockedBlock&) = delete;

protected:
    CLockedBlock() = default;

    explicit CLockedBlock(long long nCount) { Allocate(nCount); }

    void Allocate(long long nCount)
    {
        m_hBlock.reset();
        m_nElements = 0;
        if (nCount < 0 || static_cast<unsigned long long>(nCount) > kMaxElements)
            return;
        // One element at least, so that an empty array still has a block to pin.
        std::size_t nAlloc = nCount > 0 ? static_cast<std::size_t>(nCount) : 1;
        m_hBlock.reset(new (std::nothrow) T[nAlloc]());
        if (m_hBlock)
            m_nElements = static_cast<std::size_t>(nCount);
    }

    static constexpr unsigned long long kMaxElements =
        static_cast<unsigned long long>(PTRDIFF_MAX) / sizeof(T) / 2;

    std::unique_ptr<T[]> m_hBlock;
    std::size_t m_nElements = 0;
    int m_nLockCount = 0;
    T* m_pData = nullptr;
};

// A vector indexed low..high.
template <typename T>
class CLimitedVector : public CLockedBlock<T> {
public:
    CLimitedVector(int nLow, int nHigh)
        : CLockedBlock<T>(static_cast<long long>(nHigh) - nLow + 1), m_nLow(nLow), m_nHigh(nHigh)
    {}

    void GetIndexLimits(int* pLow, int* pHigh) const
    {
        *pLow = m_nLow;
        *pHigh = m_nHigh;
    }
    int GetLow() const { return m_nLow; }
    int GetHigh() const { return m_nHigh; }
    int GetCount() const { return m_nHigh >= m_nLow ? m_nHigh - m_nLow + 1 : 0; }

    // Element nIndex; the array must be locked and nIndex within low..high.
    T& operator[](int nIndex)
    {
        MIRRIN_ASSERT(this->m_pData != nullptr);
        MIRRIN_ASSERT(nIndex >= m_nLow);
        MIRRIN_ASSERT(nIndex <= m_nHigh);
        return this->m_pData[nIndex - m_nLow];
    }
    const T& operator[](int nIndex) const
    {
        MIRRIN_ASSERT(this->m_pData != nullptr);
        MIRRIN_ASSERT(nIndex >= m_nLow);
        MIRRIN_ASSERT(nIndex <= m_nHigh);
        return this->m_pData[nIndex - m_nLow];
    }

protected:
    CLimitedVector() : m_nLow(0), m_nHigh(-1) {}

    int m_nLow;
    int m_nHigh;
};

// A matrix with rows rowLow..rowHigh and columns columnLow..columnHigh, rows stored one
// after another.
template <typename T>
class CLimitedMatrix : public CLockedBlock<T> {
public:
    CLimitedMatrix(int nRowLow, int nRowHigh, int nColumnLow, int nColumnHigh)
        : m_nRowLow(nRowLow), m_nRowHigh(nRowHigh), m_nColumnLow(nColumnLow),
          m_nColumnHigh(nColumnHigh), m_nColumns(nColumnHigh - nColumnLow + 1)
    {
        long long nRows = static_cast<long long>(nRowHigh) - nRowLow + 1;
        long long nColumns = static_cast<long long>(nColumnHigh) - nColumnLow + 1;
        if (nRows < 0 || nColumns < 0)
            return; // no block: Lock() fails
        if (nColumns > 0 && nRows > static_cast<long long>(PTRDIFF_MAX) / nColumns)
            return;
        this->Allocate(nRows * nColumns);
    }

    // Pointer to element (nIndex, columnLow), or null while not locked. The row must lie
    // within the row limits; columns are not checked.
    T* operator[](int nIndex)
    {
        MIRRIN_ASSERT(nIndex >= m_nRowLow);
        MIRRIN_ASSERT(nIndex <= m_nRowHigh);
        if (this->m_pData == nullptr)
            return nullptr;
        return this->m_pData + static_cast<std::ptrdiff_t>(nIndex - m_nRowLow) * m_nColumns;
    }
    const T* operator[](int nIndex) const
    {
        MIRRIN_ASSERT(nIndex >= m_nRowLow);
        MIRRIN_ASSERT(nIndex <= m_nRowHigh);
        if (this->m_pData == nullptr)
            return nullptr;
        return this->m_pData + static_cast<std::ptrdiff_t>(nIndex - m_nRowLow) * m_nColumns;
    }

    // Element (nRow, nColumn), both checked; the matrix must be locked.
    T& At(int nRow, int nColumn)
    {
        MIRRIN_ASSERT(this->m_pData != nullptr);
        MIRRIN_ASSERT(nRow >= m_nRowLow && nRow <= m_nRowHigh);
        MIRRIN_ASSERT(nColumn >= m_nColumnLow && nColumn <= m_nColumnHigh);
        return this->m_pData[static_cast<std::ptrdiff_t>(nRow - m_nRowLow) * m_nColumns +
                             (nColumn - m_nColumnLow)];
    }
    const T& At(int nRow, int nColumn) const
    {
        return const_cast<CLimitedMatrix*>(this)->At(nRow, nColumn);
    }

    void GetRowLimits(int* pLow, int* pHigh) const
    {
        *pLow = m_nRowLow;
        *pHigh = m_nRowHigh;
    }
    void GetColumnLimits(int* pLow, int* pHigh) const
    {
        *pLow = m_nColumnLow;
        *pHigh = m_nColumnHigh;
    }
    int GetColumnCount() const { return m_nColumns; }
    int GetRowCount() const { return m_nRowHigh - m_nRowLow + 1; }

protected:
    int m_nRowLow;
    int m_nRowHigh;
    int m_nColumnLow;
    int m_nColumnHigh;
    int m_nColumns;
};

// 32-bit signed elements despite the name; stored data of the filter and path files is
// read from and written to these elements.
class int2Vector : public CLimitedVector<int32_t> {
public:
    int2Vector(int nLow, int nHigh) : CLimitedVector<int32_t>(nLow, nHigh) {}
};

class int4Vector : public CLimitedVector<int32_t> {
public:
    int4Vector(int nLow, int nHigh) : CLimitedVector<int32_t>(nLow, nHigh) {}
};

class int2PtrVector : public CLimitedVector<void*> {
public:
    int2PtrVector(int nLow, int nHigh) : CLimitedVector<void*>(nLow, nHigh) {}
};

class BoolVector : public CLimitedVector<bool> {
public:
    BoolVector(int nLow, int nHigh) : CLimitedVector<bool>(nLow, nHigh) {}
};

// Indexed 0..n (n + 1 elements). The default constructor makes an empty array with no
// block, which fails to lock.
class doubleVector : public CLimitedVector<double> {
public:
    doubleVector() = default;
    explicit doubleVector(int n) : CLimitedVector<double>(0, n) {}
};

class int2Matrix : public CLimitedMatrix<int32_t> {
public:
    int2Matrix(int nRowLow, int nRowHigh, int nColumnLow, int nColumnHigh)
        : CLimitedMatrix<int32_t>(nRowLow, nRowHigh, nColumnLow, nColumnHigh)
    {}
};

class doubleMatrix : public CLimitedMatrix<double> {
public:
    doubleMatrix(int nRowLow, int nRowHigh, int nColumnLow, int nColumnHigh)
        : CLimitedMatrix<double>(nRowLow, nRowHigh, nColumnLow, nColumnHigh)
    {}
};

// A stack of int2Matrix planes, plane p being the matrix at position p - planeLow. Locking
// locks every plane.
class int2Space3 {
public:
    int2Space3(int nRowLow, int nRowHigh, int nColumnLow, int nColumnHigh, int nPlaneLow,
               int nPlaneHigh);
    ~int2Space3();

    int2Space3(const int2Space3&) = delete;
    int2Space3& operator=(const int2Space3&) = delete;

    // Locks every plane in plane order; false when there is no plane array or a plane
    // fails to lock (the planes locked by this call are unlocked again).
    bool Lock();
    void Unlock();
    bool IsLocked() const { return m_nLockCount > 0; }
    int GetLockCount() const { return m_nLockCount; }

    // The plane nPlane (checked against the plane limits).
    int2Matrix* GetPlane(int nPlane);
    const int2Matrix* GetPlane(int nPlane) const;

    // Element (plane, row, column), all checked; the space must be locked.
    int32_t& At(int nPlane, int nRow, int nColumn) { return GetPlane(nPlane)->At(nRow, nColumn); }

    void GetPlaneLimits(int* pLow, int* pHigh) const
    {
        *pLow = m_nPlaneLow;
        *pHigh = m_nPlaneHigh;
    }

private:
    std::unique_ptr<std::vector<std::unique_ptr<int2Matrix>>> m_pPlanes;
    int m_nPlaneLow;
    int m_nPlaneHigh;
    int m_nLockCount = 0;
};

// A plain owned, zero-filled array of complex values indexed low..high. It has no lock
// count: Lock() only reports whether the array exists.
class ComplexVector {
public:
    ComplexVector(int nLow, int nHigh);

    ComplexVector(const ComplexVector&) = delete;
    ComplexVector& operator=(const ComplexVector&) = delete;

    bool Lock() const { return m_pArray != nullptr; }
    void Unlock() const {}

    void GetIndexLimits(int* pLow, int* pHigh) const
    {
        *pLow = m_nLow;
        *pHigh = m_nHigh;
    }
    int GetLow() const { return m_nLow; }
    int GetHigh() const { return m_nHigh; }

    // Element at position 0 (index low), null when allocation failed.
    Complex* GetPtr() { return m_pArray.get(); }
    const Complex* GetPtr() const { return m_pArray.get(); }

    Complex& operator[](int nIndex)
    {
        MIRRIN_ASSERT(m_pArray != nullptr);
        MIRRIN_ASSERT(nIndex >= m_nLow);
        MIRRIN_ASSERT(nIndex <= m_nHigh);
        return m_pArray[nIndex - m_nLow];
    }
    const Complex& operator[](int nIndex) const
    {
        MIRRIN_ASSERT(m_pArray != nullptr);
        MIRRIN_ASSERT(nIndex >= m_nLow);
        MIRRIN_ASSERT(nIndex <= m_nHigh);
        return m_pArray[nIndex - m_nLow];
    }

private:
    int m_nLow;
    int m_nHigh;
    std::unique_ptr<Complex[]> m_pArray;
};
