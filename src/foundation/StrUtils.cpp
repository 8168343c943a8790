/*
 * Path, number and text helpers over three kinds of text: std::string, zero-terminated char
 * buffers, and length-prefixed byte strings whose first byte holds the count. The std::string
 * helpers build and return new strings. The char and length-prefixed helpers write into buffers
 * the caller supplies and return the destination; substituteToken is the one helper that may
 * return a different heap block. Every length-prefixed comparison goes through CompareRuns, which
 * orders by byte and then by length. Differences are reduced to -1, 0 or 1 through Sign.
 */
#include "foundation/StrUtils.h"

#include "foundation/Assert.h"

#include <cctype>
#include <cstring>

// Only one leading '/' of the name is dropped. AddPath("a/", "//b") gives "a//b", and with an
// empty path AddPath("", "/b") gives "b", so an absolute name comes out relative.
std::string AddPath(const std::string& strPath, const std::string& strName)
{
    std::string strOut = strPath;
    if (!strOut.empty() && strOut.back() != '/')
        strOut += '/';
    if (!strName.empty() && strName[0] == '/')
        strOut.append(strName, 1, std::string::npos);
    else
        strOut += strName;
    return strOut;
}

// Works the same way as AddPath with '.' in place of '/'. ("take", "wav") and ("take", ".wav")
// both give "take.wav", and ("", "wav") gives "wav".
std::string AddExtension(const std::string& strName, const std::string& strExtension)
{
    std::string strOut = strName;
    if (!strOut.empty() && strOut.back() != '.')
        strOut += '.';
    if (!strExtension.empty() && strExtension[0] == '.')
        strOut.append(strExtension, 1, std::string::npos);
    else
        strOut += strExtension;
    return strOut;
}

std::string GetExtension(const std::string* pText)
{
    MIRRIN_ASSERT(pText != nullptr);
    // The last '.' is searched for in the whole text, folders included. "a.b/c" gives "b/c", and
    // "take." gives an empty string.
    std::size_t nDot = pText->rfind('.');
    return nDot == std::string::npos ? std::string() : pText->substr(nDot + 1);
}

std::string GetExtractName(const std::string* pText)
{
    MIRRIN_ASSERT(pText != nullptr);
    // The '.' is searched for only after the last '/', so dots in folder names are ignored.
    // "/x/take.1.wav" gives "take.1", and ".cfg" gives an empty string.
    std::size_t nSlash = pText->rfind('/');
    std::string strName = nSlash == std::string::npos ? *pText : pText->substr(nSlash + 1);
    std::size_t nDot = strName.rfind('.');
    return nDot == std::string::npos ? strName : strName.substr(0, nDot);
}

std::string ExtractPath(const std::string* pText)
{
    MIRRIN_ASSERT(pText != nullptr);
    // A slash in first place yields an empty string, not "/". "a/b/c" gives "a/b", and "a/" gives
    // "a".
    std::size_t nSlash = pText->rfind('/');
    if (nSlash == std::string::npos || nSlash == 0)
        return std::string();
    return pText->substr(0, nSlash);
}

std::string FindAndReplaceCharacter(const std::string& strText, char cFrom, char cTo)
{
    std::string strOut = strText;
    for (char& c : strOut) {
        if (c == cFrom)
            c = cTo;
    }
    return strOut;
}

char* substituteToken(const char* pToken, char* pBuffer, const char* pReplacement)
{
    MIRRIN_ASSERT(pToken != nullptr);
    MIRRIN_ASSERT(pBuffer != nullptr);
    std::size_t nToken = std::strlen(pToken);
    if (nToken == 0)
        return pBuffer; // an empty token would match everywhere
    // A null replacement removes every occurrence of the token.
    const char* pWith = pReplacement ? pReplacement : "";
    std::string strOut;
    const char* p = pBuffer;
    bool bChanged = false;
    // The search resumes after each hit, so replacement text is never scanned again and hits never
    // overlap. Token "aa" in "aaa" is replaced once.
    while (const char* pHit = std::strstr(p, pToken)) {
        strOut.append(p, static_cast<std::size_t>(pHit - p));
        strOut += pWith;
        p = pHit + nToken;
        bChanged = true;
    }
    if (!bChanged)
        return pBuffer;
    strOut += p;
    // The old text's length is all that is known to fit in the buffer.
    if (strOut.size() > std::strlen(pBuffer)) {
        char* pNew = new char[strOut.size() + 1];
        std::memcpy(pNew, strOut.c_str(), strOut.size() + 1);
        delete[] pBuffer;
        return pNew;
    }
    std::memcpy(pBuffer, strOut.c_str(), strOut.size() + 1);
    return pBuffer;
}

char* lstrcpyn(char* pDest, const char* pSrc, int n)
{
    MIRRIN_ASSERT(pDest != nullptr && pSrc != nullptr);
    if (n <= 0)
        return pDest;
    int i = 0;
    // With n of 5, "abcdefg" becomes "abcd". With n of 1, only the terminator is written.
    for (; i < n - 1 && pSrc[i] != '\0'; ++i)
        pDest[i] = pSrc[i];
    pDest[i] = '\0';
    return pDest;
}

namespace {
// Digits are gathered least significant first and then copied out reversed. The negation is done
// in unsigned arithmetic, so the most negative value still gets its magnitude. -305 is gathered as
// "503" and written as "-305"; the do-while writes "0" for zero.
char* FormatDecimal(long long nValue, char* pBuffer)
{
    char digits[24];
    int n = 0;
    unsigned long long u = nValue < 0 ? 0ULL - static_cast<unsigned long long>(nValue)
                                      : static_cast<unsigned long long>(nValue);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    char* p = pBuffer;
    if (nValue < 0)
        *p++ = '-';
    while (n > 0)
        *p++ = digits[--n];
    *p = '\0';
    return pBuffer;
}
} // namespace

char* itoa(int nValue, char* pBuffer)
{
    MIRRIN_ASSERT(pBuffer != nullptr);
    return FormatDecimal(nValue, pBuffer);
}

char* ltoa(long nValue, char* pBuffer)
{
    MIRRIN_ASSERT(pBuffer != nullptr);
    return FormatDecimal(nValue, pBuffer);
}

namespace {
int Sign(int n)
{
    return n < 0 ? -1 : (n > 0 ? 1 : 0);
}
int Lower(unsigned char c)
{
    return std::tolower(c);
}
} // namespace

int strcmpi(const char* pA, const char* pB)
{
    MIRRIN_ASSERT(pA != nullptr && pB != nullptr);
    const unsigned char* a = reinterpret_cast<const unsigned char*>(pA);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pB);
    // The loop stops at the end of pA or at the first difference. A shorter pB meets its
    // terminator, and that comparison ends the loop. "abc" against "ABD" ends on 'c' against 'd'
    // and gives -1.
    while (*a != '\0' && Lower(*a) == Lower(*b)) {
        ++a;
        ++b;
    }
    return Sign(Lower(*a) - Lower(*b));
}

int StringTruncate(char* pText, int n)
{
    MIRRIN_ASSERT(pText != nullptr);
    MIRRIN_ASSERT(n > 0);
    std::size_t nLength = std::strlen(pText);
    // "hello" with n of 3 becomes "he" and the function returns 3, which is n and not the new
    // length. With n of 5 the text is left unchanged and 5 is returned.
    if (nLength > static_cast<std::size_t>(n)) {
        pText[n - 1] = '\0';
        return n;
    }
    return static_cast<int>(nLength);
}

char* PtoCcpy(const unsigned char* pSrc, char* pDest)
{
    MIRRIN_ASSERT(pSrc != nullptr && pDest != nullptr);
    // memmove allows overlap, so pDest may equal pSrc: the characters shift one byte left over the
    // count, and then the terminator is written.
    std::memmove(pDest, pSrc + 1, pSrc[0]);
    pDest[pSrc[0]] = '\0';
    return pDest;
}

unsigned char* CtoPcpy(const char* pSrc, unsigned char* pDest)
{
    MIRRIN_ASSERT(pSrc != nullptr && pDest != nullptr);
    std::size_t n = std::strlen(pSrc);
    if (n > 254)
        n = 254;
    // The characters are moved before the count byte is written, so converting in place with pDest
    // equal to pSrc does not overwrite the first character before it is copied. No terminator is
    // written.
    std::memmove(pDest + 1, pSrc, n);
    pDest[0] = static_cast<unsigned char>(n);
    return pDest;
}

namespace {
// Compares two byte runs, shorter first on a common prefix.
int CompareRuns(const unsigned char* pA, std::size_t nA, const unsigned char* pB, std::size_t nB,
                bool bNoCase)
{
    std::size_t n = nA < nB ? nA : nB;
    for (std::size_t i = 0; i < n; ++i) {
        int a = bNoCase ? Lower(pA[i]) : pA[i];
        int b = bNoCase ? Lower(pB[i]) : pB[i];
        if (a != b)
            return Sign(a - b);
    }
    // On a common prefix, the shorter run sorts first. "ab" against "abc" gives -1.
    return nA < nB ? -1 : (nA > nB ? 1 : 0);
}
} // namespace

int PtoCcmp(const unsigned char* pP, const char* pC)
{
    MIRRIN_ASSERT(pP != nullptr && pC != nullptr);
    return CompareRuns(pP + 1, pP[0], reinterpret_cast<const unsigned char*>(pC), std::strlen(pC),
                       false);
}

int pstrcmp(const unsigned char* pA, const unsigned char* pB)
{
    MIRRIN_ASSERT(pA != nullptr && pB != nullptr);
    return CompareRuns(pA + 1, pA[0], pB + 1, pB[0], false);
}

int pstrcmpi(const unsigned char* pA, const unsigned char* pB)
{
    MIRRIN_ASSERT(pA != nullptr && pB != nullptr);
    return CompareRuns(pA + 1, pA[0], pB + 1, pB[0], true);
}

bool PStringEndCompare(const unsigned char* pText, const unsigned char* pSuffix)
{
    MIRRIN_ASSERT(pText != nullptr && pSuffix != nullptr);
    if (pSuffix[0] > pText[0])
        return false;
    // The start is offset by the difference in lengths, which lines the suffix up with the end of
    // the text. "Take.WAV" (8 bytes) against ".wav" (4 bytes) is compared from character 5 and
    // matches. An empty suffix always matches.
    return CompareRuns(pText + 1 + (pText[0] - pSuffix[0]), pSuffix[0], pSuffix + 1, pSuffix[0],
                       true) == 0;
}

int PStringContains(const unsigned char* pText, const unsigned char* pPart)
{
    MIRRIN_ASSERT(pText != nullptr && pPart != nullptr);
    int nText = pText[0];
    int nPart = pPart[0];
    for (int i = 0; i + nPart <= nText; ++i) {
        // Unlike PStringEndCompare, this comparison is case-sensitive. Searching "abcabc" for "ca"
        // matches at index 2 and returns 3.
        if (std::memcmp(pText + 1 + i, pPart + 1, static_cast<std::size_t>(nPart)) == 0)
            return i + 1;
    }
    return 0;
}

unsigned char* pstrcpy(unsigned char* pDest, const unsigned char* pSrc)
{
    MIRRIN_ASSERT(pDest != nullptr && pSrc != nullptr);
    // Copies the count byte plus that many characters, so pDest needs pSrc[0] + 1 bytes.
    std::memmove(pDest, pSrc, static_cast<std::size_t>(pSrc[0]) + 1);
    return pDest;
}

unsigned char* pstrcpyn(unsigned char* pDest, const unsigned char* pSrc, int n)
{
    MIRRIN_ASSERT(pDest != nullptr && pSrc != nullptr);
    int nCopy = pSrc[0];
    // A negative n copies nothing and leaves pDest empty.
    if (n < nCopy)
        nCopy = n < 0 ? 0 : n;
    std::memmove(pDest + 1, pSrc + 1, static_cast<std::size_t>(nCopy));
    pDest[0] = static_cast<unsigned char>(nCopy);
    return pDest;
}

unsigned char* pstrcat(unsigned char* pDest, const unsigned char* pSrc)
{
    MIRRIN_ASSERT(pDest != nullptr && pSrc != nullptr);
    int nAdd = pSrc[0];
    // The total is capped at 255 characters. Appending 10 characters to a string of 250 adds only
    // 5.
    if (pDest[0] + nAdd > 255)
        nAdd = 255 - pDest[0];
    std::memmove(pDest + 1 + pDest[0], pSrc + 1, static_cast<std::size_t>(nAdd));
    pDest[0] = static_cast<unsigned char>(pDest[0] + nAdd);
    return pDest;
}

unsigned char* PStringTruncate(unsigned char* pText, int n)
{
    MIRRIN_ASSERT(pText != nullptr);
    if (n < 0)
        n = 0;
    // Only shortens. An n above the current length leaves the text unchanged.
    if (pText[0] > n)
        pText[0] = static_cast<unsigned char>(n);
    return pText;
}

std::unique_ptr<char[]> CFStringToCString(const std::string& strText)
{
    std::unique_ptr<char[]> pOut(new char[strText.size() + 1]);
    // The copy includes the terminator. A NUL inside the string is copied too, but a reader of the
    // result stops at it.
    std::memcpy(pOut.get(), strText.c_str(), strText.size() + 1);
    return pOut;
}
