// String and path helpers, including the length-prefixed strings (one length byte, at
// most 255 characters) that older file formats and names still use.
//
// Functions returning std::string leave their inputs alone. Pointer arguments must not be
// null (assertion); buffers are the caller's and must be large enough as stated.
#pragma once

#include <memory>
#include <string>

// path, then '/' unless the path is empty or already ends in '/', then the name without a
// leading '/'.
std::string AddPath(const std::string& strPath, const std::string& strName);
// name, then '.' unless the name is empty or already ends in '.', then the extension
// without a leading '.'.
std::string AddExtension(const std::string& strName, const std::string& strExtension);
// The text after the last '.'; empty when there is none.
std::string GetExtension(const std::string* pText);
// The name without its folder and extension: the text after the last '/' up to the last '.'.
std::string GetExtractName(const std::string* pText);
// The text before the last '/'; empty when there is no '/' or it is the first character.
std::string ExtractPath(const std::string* pText);
// A copy with every byte cFrom replaced by cTo.
std::string FindAndReplaceCharacter(const std::string& strText, char cFrom, char cTo);

// Replaces every occurrence of pToken in the heap buffer pBuffer (allocated with new[])
// by pReplacement, reallocating (new[]/delete[]) when the text grows. Returns the buffer,
// which may have moved: the caller owns the result and no longer the old pointer. An
// empty token changes nothing.
char* substituteToken(const char* pToken, char* pBuffer, const char* pReplacement);

// Copies at most n - 1 bytes and always terminates (n > 0). Returns pDest.
char* lstrcpyn(char* pDest, const char* pSrc, int n);
// Decimal text with a leading '-' for negatives. Returns pBuffer (12 / 21 bytes suffice).
char* itoa(int nValue, char* pBuffer);
char* ltoa(long nValue, char* pBuffer);
// Case-insensitive comparison: -1, 0 or 1.
int strcmpi(const char* pA, const char* pB);
// A text longer than n characters is cut to n - 1 characters and n is returned; a shorter
// text is left alone and its length returned.
int StringTruncate(char* pText, int n);

// Length-prefixed strings.
// To a zero-terminated string (pDest needs 256 bytes). Returns pDest.
char* PtoCcpy(const unsigned char* pSrc, char* pDest);
// From a zero-terminated string, at most 254 characters (pDest needs 255 bytes).
unsigned char* CtoPcpy(const char* pSrc, unsigned char* pDest);
// Byte comparisons with strcmp's sign: -1, 0 or 1.
int PtoCcmp(const unsigned char* pP, const char* pC);
int pstrcmp(const unsigned char* pA, const unsigned char* pB);
int pstrcmpi(const unsigned char* pA, const unsigned char* pB);
// True when pText ends with pSuffix, compared case-insensitively.
bool PStringEndCompare(const unsigned char* pText, const unsigned char* pSuffix);
// 1-based position of pPart in pText, 0 when absent (an empty part is found at 1).
int PStringContains(const unsigned char* pText, const unsigned char* pPart);
unsigned char* pstrcpy(unsigned char* pDest, const unsigned char* pSrc);
// Copies at most n characters (and at most 255).
unsigned char* pstrcpyn(unsigned char* pDest, const unsigned char* pSrc, int n);
// Appends, the result capped at 255 characters.
unsigned char* pstrcat(unsigned char* pDest, const unsigned char* pSrc);
// Cuts the string to at most n characters (0..255).
unsigned char* PStringTruncate(unsigned char* pText, int n);

// Platform strings are UTF-8 std::string here; the copy is a new zero-terminated array.
std::unique_ptr<char[]> CFStringToCString(const std::string& strText);
