// Table selection and set-up of the decimated pitch analysis.
#include "timemod/lpf_proc2.h"

#include "timemod/TM_PROCS.h"

const FilterCoef* FindLowPassTable(int nRate)
{
    switch (nRate / 100) {
    case 220:
    case 240:
        return &Coef22050;
    case 320:
        return &Coef32000;
    case 440:
    case 441:
        return &Coef44100;
    case 480:
        return &Coef48000;
    case 882:
        return &Coef88200;
    case 960:
        return &Coef96000;
    case 1764:
        return &Coef176400;
    case 1920:
        return &Coef192000;
    default:
        return nullptr;
    }
}

int InitLPFVars(int nRate, int* pA, int* pB, int* pC, const FilterCoef** ppTable)
{
    const FilterCoef* pTable = FindLowPassTable(nRate);
    if (pTable == nullptr)
        return kStatusUnsupportedEditRate;
    const int nDecimation = pTable->nDecimation;
    *pC = nRate / 50;
    *pA = 2 * *pC;
    *pB = (nDecimation + *pA - 1) / nDecimation;
    *ppTable = pTable;
    set_AMDF(nRate, nDecimation);
    return 0;
}

int EnqLPFLength(const FilterCoef* pTable)
{
    return pTable->nOrder + 1;
}

void LowPass(const int* pIn, int* pOut, int nCount, const FilterCoef* pTable)
{
    pTable->fnFilter(pIn, pOut, nCount, pTable);
}
