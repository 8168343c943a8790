// The filter design library: prototype, pre-warping, bilinear transform, expansion, response.
#include "analysis/Filtdes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

struct Design {
    std::vector<double> b, a;
};

Design LowPass(int nOrder, double dCorner, double dRate)
{
    // The numerator and recursion each have order + 1 coefficients.
    Design d{std::vector<double>(nOrder + 1), std::vector<double>(nOrder + 1)};
    EXPECT_EQ(0, DesignButterworthLowPass(nOrder, dCorner, dRate, d.b.data(), d.a.data()));
    return d;
}

// Butterworth poles sit at angles (N + 2k - 1)·pi / 2N; for N = 4 and k = 1 that is 5pi/8, whose
// cosine is negative.
TEST(FiltdesTest, PrototypePolesLieOnTheLeftHalfOfTheUnitCircle)
{
    IIRDesignPtr pDesign = AllocIIRDesign(4);
    ASSERT_TRUE(pDesign);
    butterworth(4, pDesign.get());
    EXPECT_EQ(4, pDesign->nAnalogPoles);
    EXPECT_EQ(0, pDesign->nAnalogZeros);
    for (int k = 1; k <= 4; ++k) {
        Complex p = (*pDesign->pAnalogPoles)[k];
        EXPECT_NEAR(1.0, std::abs(p), 1e-15);
        EXPECT_LT(p.real(), 0.0);
        double dTheta = (4 + 2 * k - 1) * kPi / 8;
        EXPECT_NEAR(std::cos(dTheta), p.real(), 1e-15);
        EXPECT_NEAR(std::sin(dTheta), p.imag(), 1e-15);
    }
    // Freeing also nulls the pointer.
    FreeIIRDesign(pDesign);
    EXPECT_FALSE(pDesign);
}

// Valid orders are 1..kMaxIIROrder inclusive.
TEST(FiltdesTest, AllocRefusesOrdersOutsideItsRange)
{
    EXPECT_FALSE(AllocIIRDesign(0));
    EXPECT_FALSE(AllocIIRDesign(kMaxIIROrder + 1));
    EXPECT_TRUE(AllocIIRDesign(kMaxIIROrder));
}

TEST(FiltdesTest, BilinearPutsZerosOnTheUnitCircleByType)
{
    for (int nType : {0, 1}) {
        IIRDesignPtr pDesign = AllocIIRDesign(3);
        butterworth(3, pDesign.get());
        freqwarp(1000.0, 8000.0, pDesign.get());
        bilinear(nType, pDesign.get());
        EXPECT_EQ(3, pDesign->nDigitalZeros);
        for (int k = 1; k <= 3; ++k) {
            // Type 0 puts every zero at -1 and type 1 at +1; the poles must land inside the unit
            // circle.
            EXPECT_EQ(Complex(nType == 0 ? -1.0 : 1.0, 0.0), (*pDesign->pDigitalZeros)[k]);
            EXPECT_LT(std::abs((*pDesign->pDigitalPoles)[k]), 1.0);
        }
    }
}

TEST(FiltdesTest, PolynomialMatchesTheProductOfItsRoots)
{
    const int n = 5;
    // Roots are indexed 1..n and coefficients 0..n in ascending powers.
    ComplexVector roots(1, n), coeffs(0, n);
    const Complex given[] = {{0.5, 0.25}, {-0.3, 0.0}, {0.1, -0.7}, {2.0, 1.0}, {-1.0, 0.0}};
    for (int k = 1; k <= n; ++k)
        roots[k] = given[k - 1];
    polynomial(&roots, &coeffs, n);
    // The product of (z - root) is monic, so the top coefficient is exactly 1.
    EXPECT_EQ(Complex(1.0, 0.0), coeffs[n]);
    for (Complex z : {Complex(0.3, 0.4), Complex(-1.2, 0.1), Complex(2.0, -0.5)}) {
        Complex product(1.0, 0.0), value(0.0, 0.0), power(1.0, 0.0);
        for (int k = 1; k <= n; ++k)
            product *= z - roots[k];
        for (int k = 0; k <= n; ++k, power *= z)
            value += coeffs[k] * power;
        EXPECT_NEAR(product.real(), value.real(), 1e-12);
        EXPECT_NEAR(product.imag(), value.imag(), 1e-12);
    }
}

TEST(FiltdesTest, NumeratorIsBinomialAndUnnormalised)
{
    // With all four zeros at -1 the numerator is (1 + z⁻¹)⁴, whose coefficients are the binomial
    // row.
    Design d = LowPass(4, 1000.0, 44100.0);
    const double binomial[] = {1, 4, 6, 4, 1};
    for (int k = 0; k <= 4; ++k)
        EXPECT_NEAR(binomial[k], d.b[k], 1e-12);
    EXPECT_DOUBLE_EQ(1.0, d.a[0]);
    // Unnormalised: the DC gain is 16 / (1 - sum a[k]), far above 1.
    EXPECT_GT(evfiltresp(d.b.data(), d.a.data(), 4, 0.0, 44100.0), 100.0);
}

struct CornerCase {
    int nOrder;
    double dCorner, dRate;
};

class CornerTest : public ::testing::TestWithParam<CornerCase> {};

TEST_P(CornerTest, ResponseIsThreeDecibelsDownAtTheCornerAndZeroAtNyquist)
{
    const CornerCase& c = GetParam();
    Design d = LowPass(c.nOrder, c.dCorner, c.dRate);
    // Every check is relative to the DC gain, because the design is unnormalised.
    double dDc = evfiltresp(d.b.data(), d.a.data(), c.nOrder, 0.0, c.dRate);
    double dCorner = evfiltresp(d.b.data(), d.a.data(), c.nOrder, c.dCorner, c.dRate);
    EXPECT_NEAR(1.0 / std::sqrt(2.0), dCorner / dDc, 1e-9);
    // The zeros at -1 make the response vanish at half the rate.
    EXPECT_NEAR(0.0, evfiltresp(d.b.data(), d.a.data(), c.nOrder, c.dRate / 2, c.dRate) / dDc,
                1e-9);
    // Monotonic fall-off of a Butterworth section.
    double dPrevious = dDc;
    for (int i = 1; i < 20; ++i) {
        double dMag = evfiltresp(d.b.data(), d.a.data(), c.nOrder, c.dRate / 2 * i / 20, c.dRate);
        EXPECT_LT(dMag, dPrevious * (1 + 1e-12));
        dPrevious = dMag;
    }
    // The recursion's poles are inside the unit circle: the impulse response decays.
    std::vector<double> w(c.nOrder + 1, 0.0);
    // Only the recursion is simulated, since the poles alone decide whether the response decays; w
    // holds the past outputs, newest first.
    double dLate = 0.0;
    for (int n = 0; n < 20000; ++n) {
        double v = n == 0 ? 1.0 : 0.0;
        for (int k = 1; k <= c.nOrder; ++k)
            v += d.a[k] * w[k - 1];
        for (int k = c.nOrder; k >= 1; --k)
            w[k] = w[k - 1];
        w[0] = v;
        if (n > 19000)
            dLate = std::max(dLate, std::fabs(v));
    }
    EXPECT_LT(dLate, 1e-6);
}

// The first case is stage 0 at 44100 (1378 Hz) with the 250 Hz low edge.
INSTANTIATE_TEST_SUITE_P(
    Designs, CornerTest,
    ::testing::Values(CornerCase{4, 250.0, 1378.0}, CornerCase{4, 4000.0, 44100.0},
                      CornerCase{4, 2000.0, 12000.0}, CornerCase{2, 100.0, 8000.0},
                      CornerCase{6, 1000.0, 48000.0}, CornerCase{1, 3000.0, 8000.0}),
    [](const ::testing::TestParamInfo<CornerCase>& info) {
        return "Order" + std::to_string(info.param.nOrder) + "Corner" +
               std::to_string(static_cast<int>(info.param.dCorner)) + "Rate" +
               std::to_string(static_cast<int>(info.param.dRate));
    });

TEST(FiltdesTest, MirroredNumeratorIsTheHighPassOfTheSamePoles)
{
    Design d = LowPass(4, 1000.0, 6000.0);
    std::vector<double> h = d.b;
    // Negating the odd-power coefficients evaluates the numerator at -z, which moves its zeros
    // from -1 to +1 and so blocks DC.
    for (int k = 1; k <= 4; k += 2)
        h[k] = -h[k];
    double dPass = evfiltresp(h.data(), d.a.data(), 4, 3000.0, 6000.0);
    EXPECT_NEAR(0.0, evfiltresp(h.data(), d.a.data(), 4, 0.0, 6000.0), 1e-9 * dPass);
    EXPECT_NEAR(1.0 / std::sqrt(2.0), evfiltresp(h.data(), d.a.data(), 4, 1000.0, 6000.0) / dPass,
                1e-9);
    // Fourth order: 24 dB per octave below the corner.
    double dOctaveDown = evfiltresp(h.data(), d.a.data(), 4, 500.0, 6000.0) / dPass;
    EXPECT_LT(dOctaveDown, 0.1);
}

TEST(FiltdesTest, ComplexResponseHasTheMagnitude)
{
    Design d = LowPass(4, 500.0, 3000.0);
    // The complex response's magnitude must equal the magnitude response exactly.
    Complex r = ev_complex_resp(d.b.data(), d.a.data(), 4, 700.0, 3000.0);
    EXPECT_DOUBLE_EQ(std::abs(r), evfiltresp(d.b.data(), d.a.data(), 4, 700.0, 3000.0));
}

TEST(FiltdesTest, DesignRefusesCornersThatWouldBeUnstable)
{
    double b[5], a[5];
    // A corner at or above half the rate gets the high-edge code. A zero or NaN corner gets the
    // low-edge code, and order 0 the order code.
    EXPECT_EQ(2733, DesignButterworthLowPass(4, 250.0, 500.0, b, a)); // exactly at Nyquist
    EXPECT_EQ(2733, DesignButterworthLowPass(4, 300.0, 500.0, b, a)); // beyond it
    EXPECT_EQ(2732, DesignButterworthLowPass(4, 0.0, 500.0, b, a));
    EXPECT_EQ(2732, DesignButterworthLowPass(4, std::nan(""), 500.0, b, a));
    EXPECT_EQ(2730, DesignButterworthLowPass(0, 100.0, 500.0, b, a));
}

} // namespace
