// The JSON report and the record a child hands its parent.
#include "host/AlignReport.h"
#include "host/JsonWriter.h"

#include <gtest/gtest.h>

using namespace mirrin_host;

namespace {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& s)
{
    // The lead byte gives the sequence length. C0, C1 and F5 to FF are refused as leads, and each
    // continuation byte must be 10xxxxxx. The second byte is then checked against limits that
    // refuse overlong three- and four-byte forms (E0 below A0, F0 below 90), surrogates (ED above
    // 9F) and code points past U+10FFFF (F4 above 8F).
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        size_t n = c < 0x80                 ? 1
                   : c >= 0xC2 && c <= 0xDF ? 2
                   : c >= 0xE0 && c <= 0xEF ? 3
                   : c >= 0xF0 && c <= 0xF4 ? 4
                                            : 0;
        // A sequence cut off by the end of the string counts as invalid.
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        const unsigned char c1 = n > 1 ? s[i + 1] : 0;
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
            (c == 0xF4 && c1 > 0x8F))
            return false;
        i += n;
    }
    return true;
}

struct EscapeCase {
    const char* pName;
    std::string strIn;
    std::string strOut;
};

class JsonEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapeTest, GivesValidUtf8JsonText)
{
    // The escaped text must match the expected bytes exactly and must also be valid UTF-8 on its
    // own.
    const std::string strOut = JsonEscape(GetParam().strIn);
    EXPECT_EQ(GetParam().strOut, strOut);
    EXPECT_TRUE(IsUtf8(strOut));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonEscapeTest,
    ::testing::Values(EscapeCase{"Plain", "take 3.wav", "take 3.wav"},
                      EscapeCase{"QuotesAndControls", "a\"b\\c\n\x01", "a\\\"b\\\\c\\n\\u0001"},
                      EscapeCase{"Utf8Kept", "pr\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x8E\xA4",
                                 "pr\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x8E\xA4"},
                      EscapeCase{"Latin1Byte", "pr\xE9.wav", "pr\xEF\xBF\xBD.wav"},
                      EscapeCase{"CutSequence", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"Overlong", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"Surrogate", "\xED\xA0\x80",
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      EscapeCase{"PastTheLastCodePoint", "\xF4\x90\x80\x80",
                                 "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.pName); });

TEST(AlignResultJson, AFileNameThatIsNotUtf8StillGivesValidJson)
{
    AlignRequest request;
    // The Guide path ends in a cut sequence and the Dub path holds a lone FF, which the message
    // repeats. The whole report must still be UTF-8, with the Dub name showing a replacement
    // character.
    request.strGuide = "/takes/gu\xEF\xBF";
    request.strDub = "/takes/d\xFF.wav";
    AlignResult result;
    result.nStatus = 3008;
    result.strMessage = "cannot open /takes/d\xFF.wav";
    const std::string strJson = AlignResultJson(request, result);
    EXPECT_TRUE(IsUtf8(strJson)) << strJson;
    EXPECT_NE(std::string::npos, strJson.find("\"status\": 3008"));
    EXPECT_NE(std::string::npos, strJson.find("\"dub\": \"/takes/d\xEF\xBF\xBD.wav\""));
}

TEST(AlignRecord, RoundTripsAnyBytes)
{
    AlignRecord record;
    record.nStatus = 2916;
    // The explicit length of 6 keeps the embedded NUL. Together with the colon and newline, this
    // shows the encoding depends on no delimiter byte.
    record.strMessage = std::string("a:b\n\0c", 6);
    record.strWarning = "12:34";
    record.strReportJson = "{\"status\": 2916}";
    AlignRecord back;
    ASSERT_TRUE(DecodeAlignRecord(EncodeAlignRecord(record), &back));
    EXPECT_EQ(record.nStatus, back.nStatus);
    EXPECT_EQ(record.strMessage, back.strMessage);
    EXPECT_EQ(record.strWarning, back.strWarning);
    EXPECT_EQ(record.strReportJson, back.strReportJson);
}

TEST(AlignRecord, RefusesWhatIsNotOneWholeRecord)
{
    // A well-formed encoding of a default record, used as the base for the damaged inputs below.
    const std::string strGood = EncodeAlignRecord(AlignRecord());
    const std::string bad[] = {
        "",                                    // nothing: a child that died early
        strGood.substr(0, strGood.size() - 1), // cut short
        strGood + "x",                         // something after it
        "1:05:a",                              // a count larger than the bytes left
        "99999999999999999999:0",              // a count that does not fit
        "1:x0:0:0:",                           // a status that is not a number
        "-:0:0:0:",                            // a length that is not a number
    };
    // Every damaged input must be refused and must leave the output untouched, shown by nStatus
    // staying 77. The decoder therefore writes nothing until the whole input is accepted.
    for (const std::string& strBytes : bad) {
        AlignRecord record;
        record.nStatus = 77;
        EXPECT_FALSE(DecodeAlignRecord(strBytes, &record)) << strBytes;
        EXPECT_EQ(77, record.nStatus);
    }
}

} // namespace
