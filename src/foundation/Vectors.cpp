/*
 * Implements int2Space3 and ComplexVector. An int2Space3 builds one int2Matrix per plane index in
 * its constructor. Only the outermost Lock locks the planes and only the last Unlock releases
 * them, so plane data is usable only while the space is locked. ComplexVector just allocates a
 * zero-filled array.
 */
#include "foundation/Vectors.h"

int2Space3::int2Space3(int nRowLow, int nRowHigh, int nColumnLow, int nColumnHigh, int nPlaneLow,
                       int nPlaneHigh)
    : m_nPlaneLow(nPlaneLow), m_nPlaneHigh(nPlaneHigh)
{
    // The difference is taken in long long so it cannot overflow int: planes 3..2 give 0 planes,
    // while 3..1 give -1 and leave no plane array.
    long long nPlanes = static_cast<long long>(nPlaneHigh) - nPlaneLow + 1;
    if (nPlanes < 0)
        return; // no plane array: Lock() fails
    // A failed allocation is silent here and shows up as a failed Lock().
    std::unique_ptr<std::vector<std::unique_ptr<int2Matrix>>> pPlanes(
        new (std::nothrow) std::vector<std::unique_ptr<int2Matrix>>());
    if (!pPlanes)
        return;
    try {
        pPlanes->reserve(static_cast<std::size_t>(nPlanes));
        for (long long p = 0; p < nPlanes; ++p)
            pPlanes->emplace_back(new int2Matrix(nRowLow, nRowHigh, nColumnLow, nColumnHigh));
    } catch (const std::bad_alloc&) {
        return;
    }
    // The array is stored only after every plane exists, so a partial build leaves m_pPlanes null
    // and Lock false.
    m_pPlanes = std::move(pPlanes);
}

int2Space3::~int2Space3()
{
    // Planes release their own blocks; nothing else to undo.
}

bool int2Space3::Lock()
{
    if (!m_pPlanes)
        return false;
    if (m_nLockCount < 1) {
        // Undo a partial lock, so that a failed Lock leaves no plane counted twice.
        std::size_t nLocked = 0;
        for (; nLocked < m_pPlanes->size(); ++nLocked) {
            if (!(*m_pPlanes)[nLocked]->Lock())
                break;
        }
        if (nLocked < m_pPlanes->size()) {
            for (std::size_t p = 0; p < nLocked; ++p)
                (*m_pPlanes)[p]->Unlock();
            return false;
        }
    }
    ++m_nLockCount;
    return true;
}

void int2Space3::Unlock()
{
    MIRRIN_ASSERT(m_nLockCount > 0);
    // The planes are released only when the outermost lock is released.
    if (m_nLockCount == 1) {
        for (auto& pPlane : *m_pPlanes)
            pPlane->Unlock();
    }
    --m_nLockCount;
}

int2Matrix* int2Space3::GetPlane(int nPlane)
{
    MIRRIN_ASSERT(m_pPlanes != nullptr);
    MIRRIN_ASSERT(nPlane >= m_nPlaneLow);
    MIRRIN_ASSERT(nPlane <= m_nPlaneHigh);
    return (*m_pPlanes)[static_cast<std::size_t>(nPlane - m_nPlaneLow)].get();
}

const int2Matrix* int2Space3::GetPlane(int nPlane) const
{
    return const_cast<int2Space3*>(this)->GetPlane(nPlane);
}

ComplexVector::ComplexVector(int nLow, int nHigh) : m_nLow(nLow), m_nHigh(nHigh)
{
    long long nCount = static_cast<long long>(nHigh) - nLow + 1;
    if (nCount < 0)
        return;
    // A zero count (high = low - 1) still allocates one element, so Lock reports true.
    m_pArray.reset(new (std::nothrow) Complex[nCount > 0 ? static_cast<std::size_t>(nCount) : 1]());
}
