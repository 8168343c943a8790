// The common shape of the marker lists laid over the graph's traces: a scale from
// positions to pixels, one span marker, and an ordered list of spans with limits.
//
// Positions are called samples; the owner chooses the unit (the alignment queries
// protected areas with filter frames). Pixels are a cache of the samples, recomputed by
// Rescale whenever the graph's scale changes.
//
// Header-only on purpose: the alignment library, which sits below the user interface,
// queries protected areas while it loads a path. Used by one thread.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

// C samples correspond to D pixels:
//   ToPixel(s) = origin + (s + A - B) / C * D, limited to -32768..32767, truncated;
//   ToSample(p) = (p - origin) * C / D + B - A, truncated and limited to TSample's range
//   (so a negative result becomes 0 for an unsigned sample type).
template <typename TSample>
class TMarkerScale {
public:
    TMarkerScale() = default;
    TMarkerScale(double dSampleOffset, double dViewStart, int nPixelOrigin, double dSampleSpan,
                 double dPixelSpan)
        : m_dSampleOffset(dSampleOffset), m_dViewStart(dViewStart), m_nPixelOrigin(nPixelOrigin),
          m_dSampleSpan(dSampleSpan), m_dPixelSpan(dPixelSpan)
    {}

    int ToPixel(TSample nSample) const
    {
        double dPixel =
            m_nPixelOrigin + (static_cast<double>(nSample) + m_dSampleOffset - m_dViewStart) /
                                 m_dSampleSpan * m_dPixelSpan;
        if (std::isnan(dPixel))
            return m_nPixelOrigin; // a span of zero samples and zero pixels
        if (dPixel < -32768.0)
            return -32768;
        if (dPixel > 32767.0)
            return 32767;
        return static_cast<int>(dPixel);
    }

    TSample ToSample(int nPixel) const
    {
        double dSample = static_cast<double>(nPixel - static_cast<int64_t>(m_nPixelOrigin)) *
                             m_dSampleSpan / m_dPixelSpan +
                         m_dViewStart - m_dSampleOffset;
        if (std::isnan(dSample))
            dSample = m_dViewStart - m_dSampleOffset;
        dSample = std::trunc(dSample);
        // Limit before converting: a double beyond the type's range has no conversion.
        const double dLow = static_cast<double>(std::numeric_limits<TSample>::lowest());
        const double dHigh = static_cast<double>(std::numeric_limits<TSample>::max());
        if (dSample <= dLow)
            return std::numeric_limits<TSample>::lowest();
        if (dSample >= dHigh)
            return std::numeric_limits<TSample>::max();
        return static_cast<TSample>(dSample);
    }

    double m_dSampleOffset = 0.0; // A
    double m_dViewStart = 0.0;    // B
    int m_nPixelOrigin = 0;
    double m_dSampleSpan = 1.0; // C
    double m_dPixelSpan = 1.0;  // D
};

// One span: start and end sample with their pixels.
template <typename TSample, typename TScale>
class TAreaMarker {
public:
    TAreaMarker() = default;

    // Sets the start (bStart) or end sample and its pixel (0 without a scale).
    void SetSample(bool bStart, TSample nSample, const TScale* pScale)
    {
        int nPixel = pScale ? pScale->ToPixel(nSample) : 0;
        if (bStart) {
            m_nStartSample = nSample;
            m_nStartPixel = nPixel;
        } else {
            m_nEndSample = nSample;
            m_nEndPixel = nPixel;
        }
    }

    // Sets the pixel and the sample converted back through the scale; without a scale
    // only the pixel changes.
    void SetPixel(bool bStart, int nPixel, const TScale* pScale)
    {
        if (bStart) {
            m_nStartPixel = nPixel;
            if (pScale)
                m_nStartSample = pScale->ToSample(nPixel);
        } else {
            m_nEndPixel = nPixel;
            if (pScale)
                m_nEndSample = pScale->ToSample(nPixel);
        }
    }

    // Markers differ when their samples differ; pixels are not compared.
    bool operator!=(const TAreaMarker& other) const
    {
        return m_nStartSample != other.m_nStartSample || m_nEndSample != other.m_nEndSample;
    }
    bool operator==(const TAreaMarker& other) const { return !(*this != other); }

    TSample m_nStartSample = 0;
    int m_nStartPixel = 0;
    TSample m_nEndSample = 0;
    int m_nEndPixel = 0;
};

// An ordered list of spans between a lowest and a highest allowed sample. Spans are not
// merged when they overlap. Indices count from 0. The limits start as the whole range of
// the sample type.
template <typename TSample, typename TScale, typename TMarker>
class TAreaMarkers {
public:
    void SetLimits(TSample nLow, TSample nHigh)
    {
        m_nLow = nLow;
        m_nHigh = nHigh;
    }
    TSample GetLow() const { return m_nLow; }
    TSample GetHigh() const { return m_nHigh; }

    // The sample limited to low..high.
    TSample Clip(TSample nSample) const
    {
        if (nSample > m_nHigh)
            nSample = m_nHigh;
        if (nSample < m_nLow)
            nSample = m_nLow;
        return nSample;
    }

    // Adds the span min(a, b)..max(a, b), both ends limited, after all markers that start
    // at or before its start, so the list stays ordered by start also when spans touch or
    // overlap. Returns the index where it went.
    int AddMarker(TSample a, TSample b, const TScale* pScale)
    {
        TMarker marker;
        marker.SetSample(true, Clip(a < b ? a : b), pScale);
        marker.SetSample(false, Clip(a < b ? b : a), pScale);
        std::size_t nIndex = 0;
        while (nIndex < m_vMarkers.size() &&
               m_vMarkers[nIndex].m_nStartSample <= marker.m_nStartSample)
            ++nIndex;
        m_vMarkers.insert(m_vMarkers.begin() + static_cast<std::ptrdiff_t>(nIndex), marker);
        return static_cast<int>(nIndex);
    }

    // Removes the marker at nIndex; an index outside the list changes nothing.
    void DeleteMarker(int nIndex)
    {
        if (nIndex >= 0 && static_cast<std::size_t>(nIndex) < m_vMarkers.size())
            m_vMarkers.erase(m_vMarkers.begin() + nIndex);
    }

    void Clear() { m_vMarkers.clear(); }

    // Recomputes every marker's pixels (0 without a scale).
    void Rescale(const TScale* pScale)
    {
        for (TMarker& marker : m_vMarkers) {
            marker.SetSample(true, marker.m_nStartSample, pScale);
            marker.SetSample(false, marker.m_nEndSample, pScale);
        }
    }

    // The last marker with start pixel <= nPixel < end pixel; -1 when none.
    int InMarker(int nPixel) const
    {
        for (int i = GetCount() - 1; i >= 0; --i) {
            const TMarker& m = m_vMarkers[static_cast<std::size_t>(i)];
            if (m.m_nStartPixel <= nPixel && nPixel < m.m_nEndPixel)
                return i;
        }
        return -1;
    }

    // The first marker with start <= nSample < end (the end is exclusive); -1 when none.
    int InMarkerSample(TSample nSample) const
    {
        for (std::size_t i = 0; i < m_vMarkers.size(); ++i) {
            if (m_vMarkers[i].m_nStartSample <= nSample && nSample < m_vMarkers[i].m_nEndSample)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The first marker that does not lie wholly before nPixel; -1 when none.
    int FirstMarker(int nPixel) const
    {
        for (std::size_t i = 0; i < m_vMarkers.size(); ++i) {
            if (m_vMarkers[i].m_nStartPixel >= nPixel || m_vMarkers[i].m_nEndPixel > nPixel)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The free stretch around nPixel: *pLow = end pixel of the last marker ending at or
    // before it (0 when none), *pHigh = start pixel of the first marker starting at or
    // after it (0x7FFFFFFF when none). The scan stops at that first marker.
    void GetWaypointLimits(int nPixel, int* pLow, int* pHigh) const
    {
        *pLow = 0;
        *pHigh = 0x7FFFFFFF;
        for (const TMarker& m : m_vMarkers) {
            if (m.m_nStartPixel >= nPixel) {
                *pHigh = m.m_nStartPixel;
                break;
            }
            if (m.m_nEndPixel <= nPixel)
                *pLow = m.m_nEndPixel;
        }
    }

    int GetCount() const { return static_cast<int>(m_vMarkers.size()); }
    const TMarker& GetMarker(int nIndex) const
    {
        return m_vMarkers.at(static_cast<std::size_t>(nIndex));
    }
    TMarker& GetMarker(int nIndex) { return m_vMarkers.at(static_cast<std::size_t>(nIndex)); }

    // Different count, limits, or start and end samples of any marker in order.
    bool operator!=(const TAreaMarkers& other) const
    {
        if (m_vMarkers.size() != other.m_vMarkers.size() || m_nLow != other.m_nLow ||
            m_nHigh != other.m_nHigh)
            return true;
        for (std::size_t i = 0; i < m_vMarkers.size(); ++i) {
            if (m_vMarkers[i] != other.m_vMarkers[i])
                return true;
        }
        return false;
    }
    bool operator==(const TAreaMarkers& other) const { return !(*this != other); }

protected:
    TSample m_nLow = std::numeric_limits<TSample>::lowest();
    TSample m_nHigh = std::numeric_limits<TSample>::max();
    std::vector<TMarker> m_vMarkers;
};
