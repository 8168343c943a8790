// Plot reading: turns a stretch of a trace's data into per-pixel plot coordinates at the
// current zoom and vertical scale.
//
// The x unit is the source's own: filter frames (100 per second) for filter and Aligned
// traces. The zoom is data units per pixel. The y unit is pixels above the trace's
// baseline: a value v maps to y offset + v * H / R (H the scaled height, R the data
// range), limited to H + 2 (or -H - 2) so that a value beyond the range shows as clipped.
// Envelope mode gives each pixel column the pair (0, top), points mode one value per data
// unit with its pixel x. The reader does not own its sources. Used by one thread.
#pragma once

#include <cstdint>

class CAudioFile;
class CFilterFile;
class CPathFile;
class CProtectedAreaMarkers;
class int2Vector;

enum PlotDataMode { pdmEnvelope = 0, pdmPoints = 1 };

class CPlotRead {
public:
    enum SourceType { stDetached = 0, stTest = 1, stAudio = 2, stFilter = 3, stAligned = 4 };
    // Zooms of at most this many units per pixel show audio and test traces as points.
    static constexpr double kPointsZoom = 15.0;

    CPlotRead();
    virtual ~CPlotRead() = default;
    CPlotRead(const CPlotRead&) = delete;
    CPlotRead& operator=(const CPlotRead&) = delete;

    // nChannel is the filter band (0 = lowest) or the audio channel.
    void Attach(const CFilterFile* pFilter, int nChannel);
    // The Aligned trace: the path read against the Dub filter file, whose frames
    // nWindowStart..nWindowEnd-1 the path's Dub frames count from; protected frames flagged.
    void Attach(const CPathFile* pPath, const CFilterFile* pFilter, int nChannel,
                const CProtectedAreaMarkers* pMarkers, long nWindowStart, long nWindowEnd);
    void Attach(const CAudioFile* pAudio, int nChannel);
    void Test();
    void Detach();
    bool IsAttached() const { return m_nSourceType > stTest; }
    SourceType GetSourceType() const { return m_nSourceType; }

    void SetChannel(int nChannel) { m_nChannel = nChannel; }
    void SetZoom(double dZoom);
    double GetZoom() const { return m_dZoom; }
    // False (nothing changes) when the scaled height, the range and the offset
    // (plot height - scaled height) are those already set.
    bool SetYScale(short nPlotHeight, short nScaledHeight, long nRange);
    short GetScaledHeight() const { return m_nScaledHeight; }
    short GetYOffset() const { return m_nYOffset; }
    double GetYFactor() const { return m_dYFactor; }

    long GetDataRange() const;
    long GetOriginalDataRange() const;
    PlotDataMode GetDataMode() const { return m_nDataMode; }

    // Reads from x over width units. The arrays are new, locked and owned by the caller
    // (flags only for the Aligned trace, xs only in points mode). Returns the size in bytes
    // to account for the result, 0 when nothing was produced.
    long Read(double dX, double dWidth, int2Vector** ppValues, int2Vector** ppXs,
              int2Vector** ppFlags, double* pExtent, int* pCount);

protected:
    long ReadFilter(double dX, double dWidth, int2Vector** ppValues, int2Vector** ppFlags,
                    double* pExtent, int* pCount, bool bAligned);
    long GenerateTest(double dX, double dWidth, int2Vector** ppValues, int2Vector** ppXs,
                      double* pExtent, int* pCount);
    // A value mapped to plot pixels and limited to +-(H + 2).
    double ScaleValue(double dValue) const;

    SourceType m_nSourceType;
    const CAudioFile* m_pAudio;
    const CFilterFile* m_pFilter;
    const CPathFile* m_pPath;
    const CProtectedAreaMarkers* m_pMarkers;
    int m_nChannel;
    double m_dZoom;
    short m_nScaledHeight;
    short m_nYOffset;
    int64_t m_nDataRange;
    double m_dYFactor;
    int64_t m_nWindowStart;
    int64_t m_nWindowEnd;
    PlotDataMode m_nDataMode;
};
