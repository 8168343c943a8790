#include "host/HostAnalysis.h"

#include "foundation/FrameRate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirrin_host {

namespace {

double Percentile(std::vector<double> values, double dFraction)
{
    if (values.empty())
        return 0.0;
    size_t k = static_cast<size_t>(dFraction * (values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    return values[k];
}

} // namespace

namespace {

// Energy in dB of every 10 ms frame after a fourth-order high-pass at 120 Hz (two
// Butterworth sections), which takes mains hum and rumble 30 dB down, so a hum never
// counts as speech; voices keep nearly all their energy above it.
std::vector<double> FrameEnergiesDb(const float* pSamples, size_t nSamples, int nSampleRate,
                                    size_t* pFrameSamples)
{
    const size_t nFrame =
        nSampleRate >= kFramesPerSecond ? static_cast<size_t>(FrameSamples(nSampleRate)) : 1;
    *pFrameSamples = nFrame;
    const size_t nFrames = nSamples / nFrame;
    const double w = std::tan(M_PI * 120.0 / nSampleRate);
    const double q[2] = {1.8477591, 0.7653669}; // 1 / Q of the two pole pairs
    double b0[2], a1[2], a2[2];
    for (int s = 0; s < 2; ++s) {
        double n = 1.0 / (1.0 + w * q[s] + w * w);
        b0[s] = n;
        a1[s] = 2.0 * (w * w - 1.0) * n;
        a2[s] = (1.0 - w * q[s] + w * w) * n;
    }
    double z1[2] = {0.0, 0.0}, z2[2] = {0.0, 0.0};
    std::vector<double> energyDb(nFrames);
    for (size_t f = 0; f < nFrames; ++f) {
        double sum = 0.0;
        const float* p = pSamples + f * nFrame;
        for (size_t i = 0; i < nFrame; ++i) {
            double y = p[i];
            for (int s = 0; s < 2; ++s) {
                // Transposed direct form II of b0 (1 - 2z^-1 + z^-2) / (1 + a1 z^-1 + a2 z^-2).
                double out = b0[s] * y + z1[s];
                z1[s] = -2.0 * b0[s] * y - a1[s] * out + z2[s];
                z2[s] = b0[s] * y - a2[s] * out;
                y = out;
            }
            sum += y * y;
        }
        energyDb[f] = 10.0 * std::log10(sum / nFrame + 1e-20);
    }
    return energyDb;
}

// The noise floor is what most quiet frames show; sound must rise well above it and above
// the loudest frames less 40 dB, so steady room noise never counts. False when nothing
// stands out.
bool SoundThreshold(const std::vector<double>& energyDb, double* pThreshold)
{
    const double dFloor = Percentile(energyDb, 0.10);
    const double dPeak = Percentile(energyDb, 0.99);
    if (dPeak - dFloor < 12.0)
        return false;
    *pThreshold = std::max(dFloor + 12.0, dPeak - 40.0);
    return true;
}

} // namespace

double FindFirstSound(const float* pSamples, size_t nSamples, int nSampleRate)
{
    size_t nFrame = 1;
    const std::vector<double> energyDb = FrameEnergiesDb(pSamples, nSamples, nSampleRate, &nFrame);
    const size_t nFrames = energyDb.size();
    double dThreshold = 0.0;
    if (nFrames < 3 || !SoundThreshold(energyDb, &dThreshold))
        return -1.0;

    const size_t kLook = 5;
    for (size_t f = 0; f < nFrames; ++f) {
        if (energyDb[f] < dThreshold)
            continue;
        size_t nAbove = 0, nSeen = 0;
        for (size_t g = f; g < std::min(nFrames, f + kLook); ++g, ++nSeen)
            nAbove += energyDb[g] >= dThreshold;
        // A lone click is not the start of a line.
        if (nAbove * 2 > nSeen)
            return static_cast<double>(f * nFrame) / nSampleRate;
    }
    return -1.0;
}

TailPlan PlanTail(const float* pSamples, size_t nSamples, int nSampleRate, long nLineEnd,
                  double dMaxDecaySeconds, double dFadeSeconds)
{
    TailPlan plan;
    const long nTotal = static_cast<long>(nSamples);
    nLineEnd = std::max(0L, std::min(nLineEnd, nTotal));
    plan.nKeep = nLineEnd;
    size_t nFrame = 1;
    const std::vector<double> energyDb = FrameEnergiesDb(pSamples, nSamples, nSampleRate, &nFrame);
    const long nFrames = static_cast<long>(energyDb.size());
    double dThreshold = 0.0;
    const bool bSound = nFrames >= 3 && SoundThreshold(energyDb, &dThreshold);
    const long nFrameLength = static_cast<long>(nFrame);

    // The decay: sound frames on from the line's end, until three quiet frames in a row.
    if (bSound) {
        const long nMaxFrames = static_cast<long>(dMaxDecaySeconds * kFramesPerSecond);
        long f = nLineEnd / nFrameLength;
        long nLastSound = -1, nQuiet = 0;
        for (long k = 0; f < nFrames && k < nMaxFrames; ++f, ++k) {
            if (energyDb[f] >= dThreshold) {
                nLastSound = f;
                nQuiet = 0;
            } else if (++nQuiet >= 3) {
                break;
            }
        }
        if (nLastSound >= 0)
            plan.nKeep = std::min(nTotal, std::max(nLineEnd, (nLastSound + 1) * nFrameLength));
    }
    if (plan.nKeep < nTotal)
        plan.nFadeOut =
            std::min(plan.nKeep, static_cast<long>(std::lround(dFadeSeconds * nSampleRate)));

    // What is left out, in whole frames of sound.
    if (bSound) {
        for (long f = (plan.nKeep + nFrameLength - 1) / nFrameLength; f < nFrames; ++f) {
            if (energyDb[f] < dThreshold)
                continue;
            if (plan.nFirstSoundAfter < 0)
                plan.nFirstSoundAfter = f * nFrameLength;
            plan.nSoundAfter += nFrameLength;
        }
    }
    return plan;
}

PathDistance MeasurePathDistance(const LevelSequence& guide, const LevelSequence& dub,
                                 const std::vector<int>& path)
{
    PathDistance result;
    const int nBands = guide.nBands;
    if (nBands <= 0 || dub.nBands != nBands || guide.Frames() == 0 || dub.Frames() == 0)
        return result;

    // Pairs of (Guide frame, Dub frame) that the path names and both signals hold.
    std::vector<std::pair<int, int>> pairs;
    for (size_t k = 0; k < path.size(); ++k) {
        int e = path[k];
        if (e == -1 || e == 0x7FFFFFFF)
            continue;
        int g = static_cast<int>(k) + 1;
        int d = std::abs(e);
        if (g < guide.Frames() && d < dub.Frames())
            pairs.emplace_back(g, d);
    }
    if (pairs.empty())
        return result;

    // Speaking Guide frames: the mean band level well above the Guide's own floor.
    std::vector<double> meanLevel(guide.Frames());
    for (int f = 0; f < guide.Frames(); ++f) {
        double s = 0.0;
        for (int b = 0; b < nBands; ++b)
            s += guide.At(f, b);
        meanLevel[f] = s / nBands;
    }
    const double dFloor = Percentile(meanLevel, 0.10);
    const double dPeak = Percentile(meanLevel, 0.95);
    const double dSpeaking = dFloor + std::max(6.0, 0.3 * (dPeak - dFloor));

    // A take recorded louder or with another EQ must not look misaligned: offset each
    // Dub band by the difference of the bands' medians.
    std::vector<double> offset(nBands);
    for (int b = 0; b < nBands; ++b) {
        std::vector<double> g(guide.Frames()), d(dub.Frames());
        for (int f = 0; f < guide.Frames(); ++f)
            g[f] = guide.At(f, b);
        for (int f = 0; f < dub.Frames(); ++f)
            d[f] = dub.At(f, b);
        offset[b] = Percentile(g, 0.5) - Percentile(d, 0.5);
    }

    // Mean over the speaking Guide frames of the band difference to Dub frame d + nShift.
    auto mean = [&](int nShift, int* pCount) {
        double dSum = 0.0;
        int nCount = 0;
        for (const auto& pr : pairs) {
            if (meanLevel[pr.first] < dSpeaking)
                continue;
            const int d = std::min(dub.Frames() - 1, std::max(0, pr.second + nShift));
            double s = 0.0;
            for (int b = 0; b < nBands; ++b)
                s += std::fabs(guide.At(pr.first, b) - (dub.At(d, b) + offset[b]));
            dSum += s / nBands;
            ++nCount;
        }
        if (pCount)
            *pCount = nCount;
        return nCount > 0 ? dSum / nCount : -1.0;
    };
    result.dDistance = mean(0, &result.nFramesCompared);
    if (result.nFramesCompared > 0) {
        const int kShift = 30;
        result.dMisplaced = 0.5 * (mean(-kShift, nullptr) + mean(kShift, nullptr));
    }
    return result;
}

} // namespace mirrin_host
