/*
 * Tests containers built with inclusive index bounds, whose storage can only be reached while they
 * are locked. Element i is stored at offset i minus the low bound. Locks nest through a counter,
 * and the data pointer is null whenever the count is zero. Matrices store rows one after another
 * with a row pointer per row. A space is a set of matrix planes that Lock and Unlock handle
 * together and that must all lock or none. ComplexVector is the exception: its pointer stays set
 * after Unlock.
 */
#include "foundation/Vectors.h"

#include <gtest/gtest.h>

#include <climits>

TEST(IndexLimitedVector, ElementsLiveAtIndexMinusLow)
{
    // Both bounds are inclusive, so 1..150 holds 150 elements and index 150 sits at offset 149.
    int2Vector v(1, 150);
    int nLow = 0, nHigh = 0;
    v.GetIndexLimits(&nLow, &nHigh);
    EXPECT_EQ(1, nLow);
    EXPECT_EQ(150, nHigh);
    // Indexing and GetPtr only give storage between Lock and the matching Unlock.
    ASSERT_TRUE(v.Lock());
    v[1] = 11;
    v[150] = 1500;
    EXPECT_EQ(11, v.GetPtr()[0]);
    EXPECT_EQ(1500, v.GetPtr()[149]);
    EXPECT_EQ(150u, v.GetElementCount());
    v.Unlock();
}

TEST(IndexLimitedVector, ElementsAre32BitAndZeroFilled)
{
    int2Vector v(-3, 3);
    static_assert(sizeof(v.GetPtr()[0]) == 4, "int2Vector holds 32-bit elements");
    ASSERT_TRUE(v.Lock());
    for (int i = -3; i <= 3; ++i)
        EXPECT_EQ(0, v[i]);
    // The two extremes show that every element keeps the full signed 32-bit range.
    v[-3] = INT32_MIN;
    v[3] = INT32_MAX;
    EXPECT_EQ(INT32_MIN, v.GetPtr()[0]);
    EXPECT_EQ(INT32_MAX, v.GetPtr()[6]);
    v.Unlock();
}

TEST(IndexLimitedVector, LockingIsCounted)
{
    int4Vector v(0, 9);
    // The pointer is null until the first Lock.
    EXPECT_EQ(nullptr, v.GetPtr());
    ASSERT_TRUE(v.Lock());
    ASSERT_TRUE(v.Lock());
    EXPECT_EQ(2, v.GetLockCount());
    int* pFirst = v.GetPtr();
    v.Unlock();
    EXPECT_EQ(pFirst, v.GetPtr()) << "one unlock of two keeps the data pointer";
    v.Unlock();
    EXPECT_EQ(nullptr, v.GetPtr());
    EXPECT_EQ(0, v.GetLockCount());
    // Data survives an unlock/lock cycle.
    ASSERT_TRUE(v.Lock());
    v[5] = 42;
    v.Unlock();
    ASSERT_TRUE(v.Lock());
    EXPECT_EQ(42, v[5]);
    v.Unlock();
}

TEST(IndexLimitedVector, DoubleVectorHoldsZeroToN)
{
    // The single-argument form covers 0..n inclusive, so 4 gives five elements.
    doubleVector v(4);
    int nLow = -1, nHigh = -1;
    v.GetIndexLimits(&nLow, &nHigh);
    EXPECT_EQ(0, nLow);
    EXPECT_EQ(4, nHigh);
    EXPECT_EQ(5u, v.GetElementCount());
    ASSERT_TRUE(v.Lock());
    v[4] = 2.5;
    EXPECT_DOUBLE_EQ(2.5, v.GetPtr()[4]);
    v.Unlock();
}

TEST(IndexLimitedVector, DefaultDoubleVectorFailsToLock)
{
    // A default-constructed vector has no range. Lock fails and leaves the count at zero.
    doubleVector v;
    EXPECT_FALSE(v.Lock());
    EXPECT_EQ(0, v.GetLockCount());
    EXPECT_EQ(nullptr, v.GetPtr());
}

TEST(IndexLimitedVector, EmptyRangeLocksAndBadRangeFails)
{
    // A low bound one above the high bound is an empty range that still locks. A lower high bound,
    // as in (5, 2) below, makes Lock fail.
    int2Vector empty(5, 4);
    EXPECT_TRUE(empty.Lock());
    EXPECT_EQ(0u, empty.GetElementCount());
    empty.Unlock();

    int2Vector reversed(5, 2);
    EXPECT_FALSE(reversed.Lock());

    // Larger than any allocation can be: silent at construction, a failed Lock.
    int2Matrix hugeMatrix(0, INT_MAX - 1, 0, INT_MAX - 1);
    EXPECT_FALSE(hugeMatrix.Lock());
    // The column range 2..0 is reversed, so the matrix cannot lock either.
    int2Matrix negativeColumns(0, 3, 2, 0);
    EXPECT_FALSE(negativeColumns.Lock());
}

TEST(IndexLimitedVector, OtherElementTypes)
{
    BoolVector b(1, 3);
    ASSERT_TRUE(b.Lock());
    EXPECT_FALSE(b[2]);
    b[2] = true;
    // Because the low bound is 1, index 2 is offset 1.
    EXPECT_TRUE(b.GetPtr()[1]);
    b.Unlock();

    int x = 7;
    int2PtrVector p(0, 1);
    static_assert(sizeof(p.GetPtr()[0]) == sizeof(void*), "pointer elements");
    ASSERT_TRUE(p.Lock());
    // Pointer elements start out null, just as numeric elements start at zero.
    EXPECT_EQ(nullptr, p[0]);
    p[1] = &x;
    EXPECT_EQ(&x, p.GetPtr()[1]);
    p.Unlock();
}

TEST(IndexLimitedMatrix, RowsFollowOneAnother)
{
    doubleMatrix m(0, 4, 0, 4);
    // A matrix's operator[] returns a row pointer, which is null while unlocked.
    EXPECT_EQ(nullptr, m[2]) << "no row pointer while unlocked";
    ASSERT_TRUE(m.Lock());
    // With five columns, row 2 starts at offset 10, so element (2, 3) is at offset 13.
    EXPECT_EQ(m.GetPtr() + 10, m[2]);
    m[2][3] = 1.25;
    EXPECT_DOUBLE_EQ(1.25, m.At(2, 3));
    EXPECT_DOUBLE_EQ(1.25, m.GetPtr()[13]);
    m.Unlock();
}

TEST(IndexLimitedMatrix, OffsetLimits)
{
    // Columns 1..4 give four per row. (3, 1) is at 3*4 + 0 = 12 and (4, 4) is at 4*4 + 3 = 19.
    int2Matrix m(0, 4, 1, 4);
    EXPECT_EQ(4, m.GetColumnCount());
    ASSERT_TRUE(m.Lock());
    m.At(3, 1) = 31;
    m.At(4, 4) = 44;
    EXPECT_EQ(31, m.GetPtr()[12]);
    EXPECT_EQ(44, m.GetPtr()[19]);
    EXPECT_EQ(m.GetPtr() + 12, m[3]);
    m.Unlock();
}

using IndexLimitedMatrixDeathTest = ::testing::Test;

TEST_F(IndexLimitedMatrixDeathTest, RowOutsideLimitsStops)
{
    // The threadsafe style re-runs the test binary in a child process for each expected death.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    doubleMatrix m(1, 3, 0, 2);
    ASSERT_TRUE(m.Lock());
    // The expected output must contain the text of the failing bound condition.
    EXPECT_DEATH(m[0], "nIndex >= m_nRowLow");
    EXPECT_DEATH(m[4], "nIndex <= m_nRowHigh");
    m.Unlock();
}

TEST_F(IndexLimitedMatrixDeathTest, VectorIndexOutsideLimitsStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int2Vector v(1, 3);
    ASSERT_TRUE(v.Lock());
    EXPECT_DEATH(v[0], "nIndex >= m_nLow");
    EXPECT_DEATH(v[4], "nIndex <= m_nHigh");
    v.Unlock();
    // Unlocking more often than locking stops the program.
    EXPECT_DEATH(v.Unlock(), "m_nLockCount > 0");
}

TEST(IndexLimitedSpace, LockingLocksEveryPlane)
{
    // Planes 0..9 each have rows 1..3 and columns 1..4. At(p, 3, 4) is the last element of a
    // plane, at (3-1)*4 + (4-1) = 11.
    int2Space3 s(1, 3, 1, 4, 0, 9);
    EXPECT_EQ(nullptr, s.GetPlane(0)->GetPtr());
    ASSERT_TRUE(s.Lock());
    for (int p = 0; p <= 9; ++p) {
        int2Matrix* pPlane = s.GetPlane(p);
        ASSERT_NE(nullptr, pPlane->GetPtr());
        EXPECT_EQ(4, pPlane->GetColumnCount());
        EXPECT_EQ(3, pPlane->GetRowCount());
        s.At(p, 3, 4) = p;
    }
    EXPECT_EQ(7, s.GetPlane(7)->GetPtr()[11]);
    // Locking the space a second time nests, so one Unlock still leaves every plane addressable.
    ASSERT_TRUE(s.Lock());
    s.Unlock();
    EXPECT_NE(nullptr, s.GetPlane(9)->GetPtr());
    s.Unlock();
    for (int p = 0; p <= 9; ++p)
        EXPECT_EQ(nullptr, s.GetPlane(p)->GetPtr());
}

TEST(IndexLimitedSpace, FailedPlaneLeavesNothingLocked)
{
    // Planes with a reversed row range have no block; the space must fail and leave no
    // plane locked.
    int2Space3 s(3, 1, 1, 4, 0, 2);
    EXPECT_FALSE(s.Lock());
    EXPECT_EQ(0, s.GetLockCount());

    // The plane range 5..3 is reversed, so there are no planes to lock.
    int2Space3 noPlanes(1, 3, 1, 4, 5, 3);
    EXPECT_FALSE(noPlanes.Lock());
}

TEST(ComplexVectorTest, ZeroFilledAndIndexed)
{
    ComplexVector v(1, 8);
    ASSERT_TRUE(v.Lock());
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(Complex(0.0, 0.0), v[i]);
    v[8] = Complex(1.0, -2.0);
    EXPECT_EQ(Complex(1.0, -2.0), v.GetPtr()[7]);
    // (1 - 2i) * i = 2 + i.
    Complex c = v[8] * Complex(0.0, 1.0);
    EXPECT_DOUBLE_EQ(2.0, c.real());
    EXPECT_DOUBLE_EQ(1.0, c.imag());
    v.Unlock();
    EXPECT_NE(nullptr, v.GetPtr()) << "a plain array stays addressable";

    ComplexVector bad(3, 1);
    EXPECT_FALSE(bad.Lock());
}
