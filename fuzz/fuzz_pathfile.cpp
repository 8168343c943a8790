// CPathFile::OpenRead of any bytes, then the path read as the Aligned plot reads it
// (LoadWarpPath against a filter file), inverted, interpolated and searched. A damaged path must
// give a status or an empty result; nothing may crash or cost more memory than the file explains.
#include "align/Tas.h"
#include "datafiles/FiltFile.h"
#include "datafiles/PathFile.h"
#include "foundation/Vectors.h"

#include "FuzzInput.h"

#include <cstdint>
#include <vector>

namespace {

// The Dub's filter file that the path points into: 300 frames of four bands.
const CFilterFile& DubFrames()
{
    static CFilterFile s_dub(0);
    static bool s_bMade = false;
    if (!s_bMade) {
        s_dub.OpenMemory(0, 4, 144, 144);
        std::vector<int> levels(300 * 4);
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = 1 + static_cast<int>((i * 37) % 144);
        s_dub.WriteFrames(0, 300, levels.data());
        s_bMade = true;
    }
    return s_dub;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strFile = CFuzzFolder::Get().Write("input.path", pData, nSize);
    CPathFile path(12000);
    const CFileName name(strFile);
    if (path.OpenRead(&name) != 0)
        return 0;
    const int nEntries = path.GetEntries();
    if (nEntries < 0 || 4 + 4 * static_cast<uint64_t>(nEntries) > nSize)
        __builtin_trap();

    if (nEntries > 0) {
        int2Vector levels(0, nEntries - 1);
        int nRead = 0;
        for (int nBand = 0; nBand < 4; ++nBand)
            LoadWarpPath(&path, &DubFrames(), nBand, nullptr, 0, 0, nEntries, &levels, nullptr,
                         &nRead);
        LoadWarpPath(&path, &DubFrames(), 0, nullptr, 0, nEntries / 2, nEntries, &levels, nullptr,
                     &nRead);
    }

    std::unique_ptr<CPathFile> pInverse = CPathFile::GetInversePathFile(&path);
    std::vector<double> values;
    for (int nRatio = 1; nRatio <= 2; ++nRatio) {
        path.GetInterpolatedPathValues(nRatio, &values);
        path.GetInterpolatedInversePathValues(nRatio, &values);
    }
    for (int nSample : {0, 479, 48000, 1 << 30})
        path.MapGuideToDub(nSample, 48000);
    for (int nFrame : {0, 1, nEntries, 1 << 30}) {
        path.GetInverseFrame(nFrame, true);
        path.GetInverseFrame(nFrame, false);
    }
    int nFirst = 0, nLast = 0;
    if (pInverse)
        CPathFile::GetLimitsOfChange(path, *pInverse, nFirst, nLast);
    CPathFile copy(path);
    copy.GetLengthOfAlignedAudio(48000);
    return 0;
}
