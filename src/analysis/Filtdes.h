// IIR filter design: Butterworth prototype, frequency pre-warping, bilinear transform,
// polynomial expansion and response evaluation.
//
// A design goes through one working record (iir_design_block):
//   AllocIIRDesign(N) -> butterworth(N, rec) -> freqwarp(fc, fs, rec) -> bilinear(0, rec)
//   -> polynomial(zeros) / polynomial(poles) -> invert_poly(...) -> b[0..N], a[0..N]
// The resulting section is
//   H(z) = sum_{k=0..N} b[k] z^-k / (1 - sum_{k=1..N} a[k] z^-k),   a[0] = 1.
// The numerator is not normalised: with all zeros at z = -1, b[k] is the binomial
// coefficient C(N, k). Frequencies are in Hz; the corner must lie strictly between 0 and
// half the sample rate for the design to be stable (DesignButterworthLowPass checks this).
//
// Plain functions on caller-owned data; no state of their own, safe on any thread.
#pragma once

#include "foundation/Vectors.h"

#include <memory>

// The working record of one filter design.
struct iir_design_block {
    int nOrder = 0;
    int nAnalogPoles = 0;
    int nAnalogZeros = 0;
    int nDigitalPoles = 0;
    int nDigitalZeros = 0;
    std::unique_ptr<ComplexVector> pAnalogZeros;  // 1..N
    std::unique_ptr<ComplexVector> pAnalogPoles;  // 1..N
    std::unique_ptr<ComplexVector> pDigitalZeros; // 1..N
    std::unique_ptr<ComplexVector> pDigitalPoles; // 1..N
    std::unique_ptr<ComplexVector> pZeroPoly;     // 0..N, index k holds the coefficient of z^k
    std::unique_ptr<ComplexVector> pPolePoly;     // 0..N
    std::unique_ptr<doubleVector> pB;             // 0..N, numerator
    std::unique_ptr<doubleVector> pA;             // 0..N, recursion coefficients, a[0] = 1
};

typedef std::unique_ptr<iir_design_block> IIRDesignPtr;

// Largest order a design record accepts.
enum { kMaxIIROrder = 16 };

// A record for a design of the given order (1..kMaxIIROrder) with every table made, zeroed
// and (for the real vectors) locked; null when the order is out of range or memory is short.
IIRDesignPtr AllocIIRDesign(int nOrder);
// Releases the record (safe on null).
void FreeIIRDesign(IIRDesignPtr& pDesign);

// Analog Butterworth prototype of the given order (at most the record's): poles on the unit
// circle, p_k = exp(j (N + 2k - 1) pi / 2N), k = 1..N; no zeros.
void butterworth(int nOrder, iir_design_block* pDesign);

// Scales every analog pole and zero by W = tan(pi * corner / rate), so that the bilinear
// transform below puts the corner at dCornerHz.
void freqwarp(double dCornerHz, double dRateHz, iir_design_block* pDesign);

// Bilinear transform q = (1 + p) / (1 - p) of every analog pole and zero. The zeros missing
// at infinity are placed at z = -1 for type 0 (low-pass) and at z = +1 for any other type
// (high-pass).
void bilinear(int nType, iir_design_block* pDesign);

// Multiplies out the roots r_1..r_n (indices 1..n of pRoots) into pCoefficients[0..n], the
// coefficient of z^k at index k (pCoefficients[n] = 1). n >= 1.
void polynomial(ComplexVector* pRoots, ComplexVector* pCoefficients, int n);

// Real coefficients from the expanded polynomials: b[i] = Re zeroPoly[n - i],
// a[i] = -Re polePoly[n - i] for i >= 1, a[0] = 1. pB and pA must be locked.
void invert_poly(ComplexVector* pZeroPoly, ComplexVector* pPolePoly, doubleVector* pB,
                 doubleVector* pA, int n);

// Complex response of the section (b, a of order n) at frequency f for the given rate.
Complex ev_complex_resp(const double* pB, const double* pA, int n, double dFreq, double dRate);
// Its magnitude.
double evfiltresp(const double* pB, const double* pA, int n, double dFreq, double dRate);

// The whole design of one low-pass Butterworth section of order nOrder at dCornerHz for
// dRateHz into pB[0..N] and pA[0..N]. Status: 0; 2730 for an order outside 1..16; 2031 when
// the design record cannot be made; 2732 when the corner is below 1 Hz, 2733 when it is not below
// half the rate (an unstable or meaningless design is never returned).
int DesignButterworthLowPass(int nOrder, double dCornerHz, double dRateHz, double* pB, double* pA);
