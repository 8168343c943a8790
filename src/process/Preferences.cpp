/*
 * Reads and writes integer preferences as decimal text under string keys in the platform
 * preference store. GetInt parses the stored text, keeps the default when nothing is stored or the
 * text is not a number, and then clamps the result into range. SaveInt writes the value with %d.
 * The preset and graph zoom accessors wrap these two with their own keys and bounds.
 */
#include "process/Preferences.h"

#include "foundation/Assert.h"
#include "platform/PreferenceStore.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

CPreference AppPreference;

const char* const kPresetKey = "Preset";
const char* const kZoomKey = "Zoom";

// Reads an optionally signed decimal integer with optional surrounding blanks; anything
// else is not a number. Values beyond the int range saturate, so that the clamp that
// follows still gives the nearer bound.
static bool ParseDecimal(const std::string& strText, int* pValue)
{
    size_t i = 0;
    const size_t n = strText.size();
    while (i < n && std::isspace(static_cast<unsigned char>(strText[i])))
        ++i;
    bool bNegative = false;
    if (i < n && (strText[i] == '+' || strText[i] == '-'))
        bNegative = strText[i++] == '-';
    const size_t nDigitsStart = i;
    long long nValue = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(strText[i]))) {
        // Digits stop being added once the value passes INT_MAX + 1, so the long long cannot
        // overflow; later digits are still consumed, and the clamp below saturates the result.
        if (nValue <= static_cast<long long>(INT_MAX) + 1)
            nValue = nValue * 10 + (strText[i] - '0');
        ++i;
    }
    if (i == nDigitsStart)
        return false;
    while (i < n && std::isspace(static_cast<unsigned char>(strText[i])))
        ++i;
    if (i != n)
        return false;
    if (bNegative)
        nValue = -nValue;
    if (nValue < INT_MIN)
        nValue = INT_MIN;
    if (nValue > INT_MAX)
        nValue = INT_MAX;
    *pValue = static_cast<int>(nValue);
    return true;
}

int CPreference::GetInt(const char* pKey, int nDefault, int nMin, int nMax) const
{
    MIRRIN_ASSERT(pKey != nullptr);
    int nValue = nDefault;
    std::string strText;
    // The default is also clamped, so a default outside nMin..nMax still comes back inside the
    // range.
    if (ReadPreferenceValue(pKey, &strText) && !ParseDecimal(strText, &nValue))
        nValue = nDefault;
    if (nValue < nMin)
        nValue = nMin;
    if (nValue > nMax)
        nValue = nMax;
    return nValue;
}

int CPreference::SaveInt(const char* pKey, int nValue)
{
    MIRRIN_ASSERT(pKey != nullptr);
    // Sixteen bytes hold the longest int, "-2147483648", which is eleven characters plus the
    // terminator.
    char szText[16];
    std::snprintf(szText, sizeof szText, "%d", nValue);
    return WritePreferenceValue(pKey, szText);
}

TASPreset CPreference::GetSettingsPreset() const
{
    return GetInt(kPresetKey, kPresetDefault, kPresetMin, kPresetMax);
}

int CPreference::SaveSettingsPreset(TASPreset nPreset)
{
    return SaveInt(kPresetKey, nPreset);
}

int CPreference::GetGraphZoom() const
{
    return GetInt(kZoomKey, kZoomDefault, kZoomMin, kZoomMax);
}

int CPreference::SaveGraphZoom(int nZoom)
{
    return SaveInt(kZoomKey, nZoom);
}
