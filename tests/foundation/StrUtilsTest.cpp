/*
 * Checks the string helpers for paths, C strings and length-prefixed strings, where byte 0 holds
 * the length and the characters follow without a terminator. Two local helpers build such strings
 * from literals and read them back, so each expectation can be written as plain text.
 */
#include "foundation/StrUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {
// A length-prefixed string from a literal.
std::basic_string<unsigned char> P(const char* pText)
{
    // The length byte comes first, so a literal longer than 255 characters would wrap its length.
    std::basic_string<unsigned char> s(1, static_cast<unsigned char>(std::strlen(pText)));
    s.append(reinterpret_cast<const unsigned char*>(pText), std::strlen(pText));
    return s;
}
std::string C(const unsigned char* pP)
{
    // Reads exactly as many bytes after the length byte as it gives, with no terminator needed.
    return std::string(reinterpret_cast<const char*>(pP + 1), pP[0]);
}
} // namespace

TEST(PathStrings, JoinAndSplit)
{
    struct Case {
        const char* pA;
        const char* pB;
        const char* pPath;
        const char* pExt;
    } cases[] = {
        {"/a/b", "c", "/a/b/c", "/a/b.c"},
        {"/a/b/", "/c", "/a/b/c", "/a/b/./c"},
        {"", "c", "c", "c"},
        {"x.", ".wav", "x./.wav", "x.wav"},
    };
    for (const Case& c : cases) {
        // AddPath keeps one slash between the parts; AddExtension joins with one dot, dropping a
        // duplicate, and puts a dot even after a trailing slash.
        EXPECT_EQ(c.pPath, AddPath(c.pA, c.pB)) << c.pA << " + " << c.pB;
        EXPECT_EQ(c.pExt, AddExtension(c.pA, c.pB)) << c.pA << " + " << c.pB;
    }

    struct Split {
        const char* pText;
        const char* pExtension;
        const char* pName;
        const char* pFolder;
    } splits[] = {
        {"/a/b/c.wav", "wav", "c", "/a/b"},
        {"c.tar.gz", "gz", "c.tar", ""},
        {"/c", "", "c", ""},
        {"a.d/file", "d/file", "file", "a.d"},
        {"", "", "", ""},
    };
    // The extension is what follows the last dot even across a slash, so a.d/file gives d/file; a
    // single leading slash leaves an empty folder.
    for (const Split& s : splits) {
        std::string strText = s.pText;
        EXPECT_EQ(s.pExtension, GetExtension(&strText)) << s.pText;
        EXPECT_EQ(s.pName, GetExtractName(&strText)) << s.pText;
        EXPECT_EQ(s.pFolder, ExtractPath(&strText)) << s.pText;
    }
    EXPECT_EQ("a_b_c", FindAndReplaceCharacter("a:b:c", ':', '_'));
}

TEST(PathStrings, SubstituteTokenGrowsAndShrinks)
{
    struct Case {
        const char* pText;
        const char* pToken;
        const char* pWith;
        const char* pResult;
    } cases[] = {
        {"a$Xb$X", "$X", "longer", "alongerblonger"},
        {"a$Xb$X", "$X", "", "ab"},
        {"none", "$X", "y", "none"},
        {"$X$X", "$X", "$X$X", "$X$X$X$X"}, // the replacement is not searched again
        {"abc", "", "z", "abc"},
    };
    for (const Case& c : cases) {
        char* pBuffer = new char[std::strlen(c.pText) + 1];
        std::strcpy(pBuffer, c.pText);
        // The returned pointer takes the buffer's place and is what gets freed, since the result
        // can be longer than the original allocation.
        pBuffer = substituteToken(c.pToken, pBuffer, c.pWith);
        EXPECT_STREQ(c.pResult, pBuffer);
        delete[] pBuffer;
    }
}

TEST(CStrings, CopyFormatCompareTruncate)
{
    char buffer[32];
    // The count includes the terminator: 4 copies three characters and 1 copies none.
    EXPECT_STREQ("abc", lstrcpyn(buffer, "abcdef", 4));
    EXPECT_STREQ("ab", lstrcpyn(buffer, "ab", 10));
    EXPECT_STREQ("", lstrcpyn(buffer, "ab", 1));

    struct Number {
        long nValue;
        const char* pText;
    } numbers[] = {{0, "0"},
                   {-7, "-7"},
                   {123456, "123456"},
                   {INT_MIN, "-2147483648"},
                   {INT_MAX, "2147483647"}};
    for (const Number& n : numbers) {
        EXPECT_STREQ(n.pText, itoa(static_cast<int>(n.nValue), buffer));
        EXPECT_STREQ(n.pText, ltoa(n.nValue, buffer));
    }
    // The full range converts, including the most negative values, whose magnitude has no positive
    // counterpart.
    EXPECT_STREQ("-9223372036854775808", ltoa(LONG_MIN, buffer));

    EXPECT_EQ(0, strcmpi("Hello", "hELLO"));
    EXPECT_EQ(-1, strcmpi("abc", "abd"));
    EXPECT_EQ(1, strcmpi("abcd", "ABC"));
    // Case is ignored and the result is only -1, 0 or 1; a string that is a prefix of the other
    // orders first.
    EXPECT_EQ(-1, strcmpi("", "a"));

    std::strcpy(buffer, "abcdef");
    // Truncating abcdef to 4 leaves abc and returns 4; a string of three with n 3 stays as it is.
    EXPECT_EQ(4, StringTruncate(buffer, 4));
    EXPECT_STREQ("abc", buffer);
    EXPECT_EQ(3, StringTruncate(buffer, 3)) << "not longer than n: left alone";
    EXPECT_STREQ("abc", buffer);
}

TEST(LengthPrefixedStrings, ConvertAndCompare)
{
    unsigned char p[256];
    char c[256];
    CtoPcpy("hello", p);
    EXPECT_EQ(5, p[0]);
    EXPECT_STREQ("hello", PtoCcpy(p, c));
    std::string strLong(300, 'x');
    CtoPcpy(strLong.c_str(), p);
    // A 300-character C string is cut to 254 characters.
    EXPECT_EQ(254, p[0]);

    EXPECT_EQ(0, PtoCcmp(P("abc").c_str(), "abc"));
    EXPECT_EQ(-1, PtoCcmp(P("ab").c_str(), "abc"));
    EXPECT_EQ(1, pstrcmp(P("abd").c_str(), P("abc").c_str()));
    // The plain comparison is case-sensitive, so b after B gives 1.
    EXPECT_EQ(1, pstrcmp(P("Abc").c_str(), P("ABC").c_str()));
    EXPECT_EQ(0, pstrcmpi(P("Abc").c_str(), P("aBC").c_str()));
    EXPECT_TRUE(PStringEndCompare(P("Take1.WAV").c_str(), P(".wav").c_str()));
    // The suffix test ignores case, and fails when the text is shorter than the suffix.
    EXPECT_FALSE(PStringEndCompare(P("wav").c_str(), P(".wav").c_str()));
    // The match position is 1-based, so cd in abcdc gives 3; no match, or a needle longer than the
    // text, gives 0.
    EXPECT_EQ(3, PStringContains(P("abcdc").c_str(), P("cd").c_str()));
    EXPECT_EQ(0, PStringContains(P("abc").c_str(), P("x").c_str()));
    EXPECT_EQ(0, PStringContains(P("ab").c_str(), P("abc").c_str()));
}

TEST(LengthPrefixedStrings, CopyConcatenateTruncate)
{
    unsigned char p[256];
    pstrcpy(p, P("abc").c_str());
    EXPECT_EQ("abc", C(p));
    pstrcpyn(p, P("abcdef").c_str(), 2);
    EXPECT_EQ("ab", C(p));
    pstrcat(p, P("xyz").c_str());
    EXPECT_EQ("abxyz", C(p));
    PStringTruncate(p, 3);
    EXPECT_EQ("abx", C(p));
    PStringTruncate(p, 10);
    EXPECT_EQ("abx", C(p));

    std::string strMany(200, 'm');
    unsigned char big[256];
    CtoPcpy(strMany.c_str(), big);
    pstrcat(big, big);
    // Appending a string to itself, 200 + 200 characters, stops at 255.
    EXPECT_EQ(255, big[0]) << "capped at 255 characters";
    EXPECT_EQ(std::string(255, 'm'), C(big));
}

TEST(PlatformStrings, CopyIsTerminated)
{
    auto p = CFStringToCString("caf\xc3\xa9");
    ASSERT_NE(nullptr, p);
    // The UTF-8 bytes of the accented letter come through unchanged, and the copy is terminated.
    EXPECT_STREQ("caf\xc3\xa9", p.get());
}
