/*
 * Designs IIR sections from a Butterworth prototype in one working record. The steps run in a
 * fixed order: place the analog poles, scale them by the pre-warped corner, map them to the
 * z-plane, multiply the roots out and take real b and a coefficients. Each step reads the counts
 * and tables the previous one filled. DesignButterworthLowPass chains them on a fresh record and
 * copies the result out.
 */
#include "analysis/Filtdes.h"

#include "foundation/Status.h"

#include <cmath>
#include <new>

namespace {

const double kPi = 3.14159265358979323846;

} // namespace

IIRDesignPtr AllocIIRDesign(int nOrder)
{
    if (nOrder < 1 || nOrder > kMaxIIROrder)
        return nullptr;
    // The nothrow form gives null instead of throwing. Returning null then drops the unique_ptr,
    // destroying any tables already made.
    IIRDesignPtr pDesign(new (std::nothrow) iir_design_block);
    if (!pDesign)
        return nullptr;
    pDesign->nOrder = nOrder;
    // Root tables are indexed 1..N and the polynomials 0..N, since N roots give N + 1
    // coefficients.
    pDesign->pAnalogZeros.reset(new (std::nothrow) ComplexVector(1, nOrder));
    pDesign->pAnalogPoles.reset(new (std::nothrow) ComplexVector(1, nOrder));
    pDesign->pDigitalZeros.reset(new (std::nothrow) ComplexVector(1, nOrder));
    pDesign->pDigitalPoles.reset(new (std::nothrow) ComplexVector(1, nOrder));
    pDesign->pZeroPoly.reset(new (std::nothrow) ComplexVector(0, nOrder));
    pDesign->pPolePoly.reset(new (std::nothrow) ComplexVector(0, nOrder));
    pDesign->pB.reset(new (std::nothrow) doubleVector(nOrder));
    pDesign->pA.reset(new (std::nothrow) doubleVector(nOrder));
    const ComplexVector* complexTables[] = {
        pDesign->pAnalogZeros.get(),  pDesign->pAnalogPoles.get(), pDesign->pDigitalZeros.get(),
        pDesign->pDigitalPoles.get(), pDesign->pZeroPoly.get(),    pDesign->pPolePoly.get()};
    for (const ComplexVector* pTable : complexTables) {
        if (pTable == nullptr || !pTable->Lock())
            return nullptr;
    }
    if (!pDesign->pB || !pDesign->pA)
        return nullptr;
    if (!pDesign->pB->Lock())
        return nullptr;
    // pB was locked just above, so it is unlocked before the record is dropped.
    if (!pDesign->pA->Lock()) {
        pDesign->pB->Unlock();
        return nullptr;
    }
    return pDesign;
}

void FreeIIRDesign(IIRDesignPtr& pDesign)
{
    if (!pDesign)
        return;
    // Only the real vectors are unlocked. reset then destroys every table and leaves pDesign null,
    // so a second call does nothing.
    if (pDesign->pB && pDesign->pB->IsLocked())
        pDesign->pB->Unlock();
    if (pDesign->pA && pDesign->pA->IsLocked())
        pDesign->pA->Unlock();
    pDesign.reset();
}

void butterworth(int nOrder, iir_design_block* pDesign)
{
    MIRRIN_ASSERT(pDesign != nullptr && nOrder >= 1 && nOrder <= pDesign->nOrder);
    ComplexVector& poles = *pDesign->pAnalogPoles;
    for (int k = 1; k <= nOrder; ++k) {
        // For N = 4, theta is 5pi/8, 7pi/8, 9pi/8 and 11pi/8. Each angle lies between pi/2 and
        // 3pi/2, so every pole has a negative real part.
        double dTheta = (nOrder + 2 * k - 1) * kPi / (2 * nOrder);
        poles[k] = Complex(std::cos(dTheta), std::sin(dTheta));
    }
    pDesign->nAnalogPoles = nOrder;
    pDesign->nAnalogZeros = 0;
}

void freqwarp(double dCornerHz, double dRateHz, iir_design_block* pDesign)
{
    MIRRIN_ASSERT(pDesign != nullptr);
    // At 4000 Hz and 44100 Hz, W = tan(0.285), about 0.293. The tangent grows without bound as the
    // corner nears half the rate.
    double dW = std::tan(kPi * dCornerHz / dRateHz);
    for (int k = 1; k <= pDesign->nAnalogPoles; ++k)
        (*pDesign->pAnalogPoles)[k] *= dW;
    for (int k = 1; k <= pDesign->nAnalogZeros; ++k)
        (*pDesign->pAnalogZeros)[k] *= dW;
}

void bilinear(int nType, iir_design_block* pDesign)
{
    MIRRIN_ASSERT(pDesign != nullptr);
    const Complex one(1.0, 0.0);
    for (int k = 1; k <= pDesign->nAnalogPoles; ++k) {
        // A pole with negative real part maps inside the unit circle, so stability carries over.
        Complex p = (*pDesign->pAnalogPoles)[k];
        (*pDesign->pDigitalPoles)[k] = (one + p) / (one - p);
    }
    for (int k = 1; k <= pDesign->nAnalogZeros; ++k) {
        Complex z = (*pDesign->pAnalogZeros)[k];
        (*pDesign->pDigitalZeros)[k] = (one + z) / (one - z);
    }
    // The zeros at infinity of the analog section land on the unit circle.
    Complex extra(nType == 0 ? -1.0 : 1.0, 0.0);
    // After butterworth there are no analog zeros, so all N digital zeros get this value.
    for (int k = pDesign->nAnalogZeros + 1; k <= pDesign->nAnalogPoles; ++k)
        (*pDesign->pDigitalZeros)[k] = extra;
    pDesign->nDigitalPoles = pDesign->nAnalogPoles;
    pDesign->nDigitalZeros = pDesign->nAnalogPoles > pDesign->nAnalogZeros ? pDesign->nAnalogPoles
                                                                           : pDesign->nAnalogZeros;
}

void polynomial(ComplexVector* pRoots, ComplexVector* pCoefficients, int n)
{
    MIRRIN_ASSERT(pRoots != nullptr && pCoefficients != nullptr && n >= 1);
    ComplexVector& r = *pRoots;
    ComplexVector& c = *pCoefficients;
    // Starts from (z - r1) and multiplies in (z - r_m) one factor at a time. Two roots at -1 give
    // [1, 1], then [1, 2, 1].
    c[0] = -r[1];
    c[1] = Complex(1.0, 0.0);
    for (int m = 2; m <= n; ++m) {
        Complex negRoot = -r[m];
        c[m] = c[m - 1];
        for (int j = m - 1; j >= 1; --j)
            c[j] = c[j] * negRoot + c[j - 1];
        c[0] = c[0] * negRoot;
    }
}

void invert_poly(ComplexVector* pZeroPoly, ComplexVector* pPolePoly, doubleVector* pB,
                 doubleVector* pA, int n)
{
    MIRRIN_ASSERT(pZeroPoly != nullptr && pPolePoly != nullptr && pB != nullptr && pA != nullptr);
    // Reversing divides by z^n to give z^-i coefficients, and conjugate pole pairs make the
    // dropped imaginary parts vanish. a is negated for the 1 - sum form, and a[0] is restored to
    // +1 from the monic top coefficient.
    for (int i = 0; i <= n; ++i) {
        (*pB)[i] = (*pZeroPoly)[n - i].real();
        (*pA)[i] = -(*pPolePoly)[n - i].real();
    }
    (*pA)[0] = -(*pA)[0];
}

Complex ev_complex_resp(const double* pB, const double* pA, int n, double dFreq, double dRate)
{
    double dOmega = 2.0 * kPi * dFreq / dRate;
    double dNumRe = 0.0, dNumIm = 0.0;
    // At f = 0 a fourth-order binomial numerator sums to 16, so the result is 16 / (1 - sum a[k]).
    double dDenRe = pA[0], dDenIm = 0.0;
    for (int k = 0; k <= n; ++k) {
        // z^-k = cos(k w) - j sin(k w)
        double dCos = std::cos(k * dOmega);
        double dSin = -std::sin(k * dOmega);
        dNumRe += pB[k] * dCos;
        dNumIm += pB[k] * dSin;
        if (k > 0) {
            dDenRe -= pA[k] * dCos;
            dDenIm -= pA[k] * dSin;
        }
    }
    return Complex(dNumRe, dNumIm) / Complex(dDenRe, dDenIm);
}

double evfiltresp(const double* pB, const double* pA, int n, double dFreq, double dRate)
{
    return std::abs(ev_complex_resp(pB, pA, n, dFreq, dRate));
}

int DesignButterworthLowPass(int nOrder, double dCornerHz, double dRateHz, double* pB, double* pA)
{
    // Beyond half the rate the pre-warping tangent changes sign and the poles leave the unit
    // circle: such a section would grow without bound, so it is refused here.
    if (nOrder < 1 || nOrder > kMaxIIROrder)
        return kStatusFilterBadOrder;
    // The negated comparisons also refuse NaN, since any comparison with NaN is false.
    if (!(dCornerHz >= 1.0))
        return kStatusFilterBadLowEdge;
    if (!(dCornerHz < dRateHz / 2.0))
        return kStatusFilterBadHighEdge;
    IIRDesignPtr pDesign = AllocIIRDesign(nOrder);
    if (!pDesign)
        return kStatusNoMemory;
    // Pre-warping must scale the prototype before the bilinear map. Type 0 puts every zero at -1.
    butterworth(nOrder, pDesign.get());
    freqwarp(dCornerHz, dRateHz, pDesign.get());
    bilinear(0, pDesign.get());
    polynomial(pDesign->pDigitalZeros.get(), pDesign->pZeroPoly.get(), nOrder);
    polynomial(pDesign->pDigitalPoles.get(), pDesign->pPolePoly.get(), nOrder);
    invert_poly(pDesign->pZeroPoly.get(), pDesign->pPolePoly.get(), pDesign->pB.get(),
                pDesign->pA.get(), nOrder);
    // pB and pA must hold nOrder + 1 entries.
    for (int i = 0; i <= nOrder; ++i) {
        pB[i] = (*pDesign->pB)[i];
        pA[i] = (*pDesign->pA)[i];
    }
    FreeIIRDesign(pDesign);
    return 0;
}
