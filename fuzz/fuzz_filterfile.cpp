// CFilterFile::OpenRead of any bytes, then every frame read band by band and whole, through an
// access window, and a copy. A header that lies must give a status; no read may leave the image,
// and the image may not outgrow what the file holds.
#include "datafiles/FiltFile.h"

#include "foundation/Vectors.h"

#include "FuzzInput.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string strFile = CFuzzFolder::Get().Write("input.filt", pData, nSize);
    CFilterFile file(48000);
    const CFileName name(strFile);
    if (file.OpenRead(&name) != 0)
        return 0;
    const int nBands = file.GetBands();
    const int nFrames = file.GetFrames();
    if (nBands < 1 || static_cast<uint64_t>(nBands) > nSize ||
        16 + static_cast<uint64_t>(nFrames) * nBands > nSize)
        __builtin_trap();

    int2Vector frame(0, nBands - 1);
    int2Vector samples(0, nFrames > 0 ? nFrames - 1 : 0);
    for (int f = 0; f < nFrames; ++f) {
        if (file.ReadFrames(f, 1, 0, 1, &frame) != 1)
            __builtin_trap();
    }
    for (int b = 0; b < nBands; ++b) {
        if (file.ReadSamples(0, b, nFrames, &samples) != nFrames)
            __builtin_trap();
    }
    // A window from the file's own bytes, as the process controller restricts a selection.
    const int nFirst = nSize > 16 ? pData[nSize - 1] % (nFrames + 2) : 0;
    file.SetAccessMask(nFirst, nFirst + nFrames / 2);
    const int nVisible = file.GetFrames();
    for (int f = 0; f < nVisible; ++f)
        file.ReadFrames(f, 1, 0, 1, &frame);
    file.ReadSamples(0, nBands - 1, nFrames, &samples);
    file.IsValidForReading();

    CFilterFile copy(file);
    copy.ReadSamples(0, 0, nFrames, &samples);
    return 0;
}
