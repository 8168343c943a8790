// Table selection and set-up of the decimated pitch analysis.
#include "timemod/lpf_proc2.h"

#include "timemod/TM_PROCS.h"

#include <string>
#include <vector>

namespace {

// Rates are matched in steps of 100 Hz. Each row names the common rate users are told
// about, or 0 for a step that is accepted but not advertised.
struct MLowPassRate {
    // Rate divided by 100 with integer division: 44100 and 44199 both give 441.
    int nHundreds;
    int nNamedRate;
    const FilterCoef* pTable;
};

// 24000 shares the 22050 table; 44000 (row 440) is accepted but left out of the named list.
const MLowPassRate kLowPassRates[] = {
    {220, 22050, &Coef22050},    {240, 24000, &Coef22050}, {320, 32000, &Coef32000},
    {440, 0, &Coef44100},        {441, 44100, &Coef44100}, {480, 48000, &Coef48000},
    {882, 88200, &Coef88200},    {960, 96000, &Coef96000}, {1764, 176400, &Coef176400},
    {1920, 192000, &Coef192000},
};

} // namespace

// Returns the first row whose step matches, or null; 47999 gives 479, so null.
const FilterCoef* FindLowPassTable(int nRate)
{
    for (const MLowPassRate& row : kLowPassRates) {
        if (row.nHundreds == nRate / 100)
            return row.pTable;
    }
    return nullptr;
}

std::vector<int> SupportedEditRates()
{
    std::vector<int> rates;
    for (const MLowPassRate& row : kLowPassRates) {
        if (row.nNamedRate > 0)
            rates.push_back(row.nNamedRate);
    }
    return rates;
}

// Gives "22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400 and 192000".
std::string SupportedEditRatesText()
{
    const std::vector<int> rates = SupportedEditRates();
    std::string strText;
    for (size_t i = 0; i < rates.size(); ++i) {
        if (i > 0)
            strText += i + 1 == rates.size() ? " and " : ", ";
        strText += std::to_string(rates[i]);
    }
    return strText;
}

// At 48000 Hz: C = 960, A = 1920, B = A divided by the table's decimation, rounded up. An unlisted
// rate returns 117 and touches no output.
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
    // set_AMDF runs only after the table is found, so the AMDF state is left unchanged on failure.
    set_AMDF(nRate, nDecimation);
    return 0;
}

int EnqLPFLength(const FilterCoef* pTable)
{
    return pTable->nOrder + 1;
}

void LowPass(const int* pIn, int* pOut, int nCount, const FilterCoef* pTable)
{
    // The table carries its own filter function; nCount samples go from pIn to pOut.
    pTable->fnFilter(pIn, pOut, nCount, pTable);
}
