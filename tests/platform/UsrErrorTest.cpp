/*
 * Tests how status codes, file names and caught exceptions become alerts. ReportTest installs a
 * CRecordingSink through CScopedAlertSink for the life of the fixture, so every alert raised by
 * ReportStatusError, DisplayMessageBox or ReportCCodeException is stored in m_shown as a title and
 * text pair. The table-driven tests clear m_shown before each case and expect either no alert or
 * exactly one. The remaining tests call the lower-level pieces directly: FormatStatusAlert,
 * GetErrorExplination, the AlertMessages table that ends with a zero code, and OSToStatus.
 */
#include "platform/UsrError.h"

#include "foundation/FileIO.h"
#include "platform/Alert.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Title used when no file is named; with a file, the title ends with " on the file " and the name.
const char* const kGenericTitle = "Mirrin failed to complete the last operation.";
const char* const kWarningTitle = "Warning: Mirrin may have had a problem.";
// Expected text for code 2916 in both report forms and in GetErrorExplination.
const char* const kBackgroundWarning =
    "The length of the background audio before the Guide is longer than the length of the "
    "background audio before the Dub. This may result in the Aligned Dub starting too early.\n\n"
    "For both the Guide and the Dub, move the start of each Process Control Block to about 0.25 "
    "seconds before the start of the audio that you are aligning.\n\n"
    "It is usually better to have slightly more background audio at the start of Dub than at the "
    "start of Guide.";

// Keeps each Show call in order so a test can check both how many alerts there were and what they
// contained.
class CRecordingSink : public CAlertSink {
public:
    void Show(const std::string& strTitle, const std::string& strText) override
    {
        m_shown.emplace_back(strTitle, strText);
    }
    std::vector<std::pair<std::string, std::string>> m_shown;
};

class ReportTest : public testing::Test {
protected:
    // m_sink is declared before m_scope, so it is built first and destroyed last; the scope never
    // points at a destroyed sink.
    ReportTest() : m_scope(&m_sink) {}
    CRecordingSink m_sink;
    CScopedAlertSink m_scope;
};

struct CodeCase {
    int nCode;
    // When pTitle is null, pText is not read.
    const char* pTitle; // null: no alert
    const char* pText;
};

TEST_F(ReportTest, CodeOnlyReportShowsTitleAndText)
{
    // Codes 2 and 2031 give the same text. A code with no message row falls back to "Unknown
    // Error: " and its number, and negative codes do too. Code 7520 has its own title instead of
    // the generic one.
    const CodeCase cases[] = {
        {0, nullptr, nullptr},
        {2033, nullptr, nullptr},
        {2036, nullptr, nullptr},
        {2042, nullptr, nullptr},
        {7520, "Spot Audio", "Failed to spot audio file into Pro Tools"},
        {2916, kWarningTitle, kBackgroundWarning},
        {2031, kGenericTitle, "There is insufficient memory available."},
        {2, kGenericTitle, "There is insufficient memory available."},
        {1, kGenericTitle, "Unknown Error: 1"},
        {2035, kGenericTitle, "Unknown Error: 2035"},
        {-43, kGenericTitle, "Unknown Error: -43"},
        {4001, kGenericTitle, "A transfer error occured while accessing a file."},
        {7504, kGenericTitle, "Output path does not exists."},
        {2616, kGenericTitle,
         "You have not selected an editing option. Choose at lease one of Time, Pitch or Level."},
        {2614, kGenericTitle, "The Guide audio file has not been loaded"},
        {2918, kGenericTitle, "The selected Dub signal must be longer than 0.25 seconds."},
        {7532, kGenericTitle, "Audio file format is not recognised."},
    };
    for (const CodeCase& c : cases) {
        m_sink.m_shown.clear();
        // m_sink is cleared before each call, so every count belongs to a single case; the ASSERT
        // stops the test before [0] is read on a wrong count.
        ReportStatusError(c.nCode);
        if (!c.pTitle) {
            EXPECT_TRUE(m_sink.m_shown.empty()) << c.nCode;
            continue;
        }
        ASSERT_EQ(m_sink.m_shown.size(), 1u) << c.nCode;
        EXPECT_EQ(m_sink.m_shown[0].first, c.pTitle) << c.nCode;
        EXPECT_EQ(m_sink.m_shown[0].second, c.pText) << c.nCode;
    }
}

TEST_F(ReportTest, FileReportUsesTheFileTitle)
{
    const std::string strFile = "/tmp/Dub 1.wav";
    const std::string strFileTitle =
        "Mirrin failed to complete the last operation on the file " + strFile;
    // With a file, 2036 is reported as an unknown error although the code-only form shows nothing
    // for it, and the text for 7520 puts the file name in parentheses.
    const CodeCase cases[] = {
        {0, nullptr, nullptr},
        {2033, nullptr, nullptr},
        {2042, nullptr, nullptr},
        {2036, strFileTitle.c_str(), "Unknown Error: 2036"},
        {7520, "Spot Audio", "Failed to spot audio file (/tmp/Dub 1.wav) into Pro Tools."},
        {4003, strFileTitle.c_str(), "A file did not exist."},
        {2916, strFileTitle.c_str(), kBackgroundWarning},
        {9999, strFileTitle.c_str(), "Unknown Error: 9999"},
    };
    for (const CodeCase& c : cases) {
        m_sink.m_shown.clear();
        ReportStatusError(strFile, c.nCode);
        if (!c.pTitle) {
            EXPECT_TRUE(m_sink.m_shown.empty()) << c.nCode;
            continue;
        }
        ASSERT_EQ(m_sink.m_shown.size(), 1u) << c.nCode;
        EXPECT_EQ(m_sink.m_shown[0].first, c.pTitle) << c.nCode;
        EXPECT_EQ(m_sink.m_shown[0].second, c.pText) << c.nCode;
    }
}

TEST_F(ReportTest, FileNameIsNeverReadAsAFormat)
{
    // The specifiers appear unchanged in the title, so the file name is inserted as plain text and
    // never read as a printf format.
    ReportStatusError(std::string("%s%n%d.wav"), 4003);
    ASSERT_EQ(m_sink.m_shown.size(), 1u);
    EXPECT_EQ(m_sink.m_shown[0].first,
              "Mirrin failed to complete the last operation on the file %s%n%d.wav");
}

TEST_F(ReportTest, LongFileNameIsCutAt4096BytesOnACharacterBoundary)
{
    // Each "é" is two bytes; the cut must not keep the first byte of one.
    std::string strFile = "a"; // puts the 4096-byte cut inside a character
    for (int i = 0; i < 3000; ++i)
        strFile += "\xC3\xA9";
    ReportStatusError(strFile, 4003);
    ASSERT_EQ(m_sink.m_shown.size(), 1u);
    const std::string& strTitle = m_sink.m_shown[0].first;
    // The asserted even prefix places every character boundary at an even length, so a 4094-byte
    // title that ends with a whole "é" shows that the partial character at the cut was dropped.
    const size_t nPrefix =
        std::string("Mirrin failed to complete the last operation on the file a").size();
    ASSERT_EQ(nPrefix % 2, 0u);
    EXPECT_EQ(strTitle.size(), 4094u);
    EXPECT_EQ(strTitle.substr(strTitle.size() - 2), "\xC3\xA9");
}

TEST_F(ReportTest, MessageBoxShowsNullStringsAsEmpty)
{
    // Either argument may be null and is then shown as an empty string.
    DisplayMessageBox(nullptr, "text");
    DisplayMessageBox("title", nullptr);
    ASSERT_EQ(m_sink.m_shown.size(), 2u);
    EXPECT_EQ(m_sink.m_shown[0], std::make_pair(std::string(), std::string("text")));
    EXPECT_EQ(m_sink.m_shown[1], std::make_pair(std::string("title"), std::string()));
}

TEST_F(ReportTest, CaughtExceptionShowsItsDescription)
{
    // Each exception is shown under the title "Error" as "Exception: " plus its description; a
    // default-constructed exception leaves only that prefix.
    CCodeException plain(__FILE__, __LINE__, "bad chunk");
    ReportCCodeException(plain);
    CFileIOException fileError("/tmp/missing.wav", kFileOpenFailed, 1, __FILE__, __LINE__);
    ReportCCodeException(fileError);
    CCodeException empty;
    ReportCCodeException(empty);
    ASSERT_EQ(m_sink.m_shown.size(), 3u);
    EXPECT_EQ(m_sink.m_shown[0],
              std::make_pair(std::string("Error"), std::string("Exception: bad chunk")));
    EXPECT_EQ(m_sink.m_shown[1].first, "Error");
    EXPECT_EQ(m_sink.m_shown[1].second, "Exception: " + fileError.GetDescription());
    EXPECT_EQ(m_sink.m_shown[2].second, "Exception: ");
}

TEST(FormatStatusAlert, SilentCodesLeaveTheStringsAlone)
{
    std::string strTitle = "t", strText = "x";
    // A false return means the code is silent, and both outputs keep their previous contents; a
    // true return fills them in.
    EXPECT_FALSE(FormatStatusAlert(2033, &strTitle, &strText));
    EXPECT_EQ(strTitle, "t");
    EXPECT_EQ(strText, "x");
    EXPECT_TRUE(FormatStatusAlert(2808, &strTitle, &strText));
    EXPECT_EQ(strText, "No signal was detected in the guide audio.");
}

TEST(GetErrorExplination, GivesTheMessageOrLeavesTheTextForCancelAndQuiet)
{
    const struct {
        int nCode;
        const char* pExpected;
    } cases[] = {
        {2033, "before"},
        {2036, "before"},
        {2042, "Unknown Error: 2042"},
        {7520, "Unknown Error: 7520"},
        {2804, "Cannot find start of dub signal."},
        {2916, kBackgroundWarning},
        {12345, "Unknown Error: 12345"},
    };
    // Only the text is written. Codes 2033 and 2036 leave it unchanged, while 2042 and 7520 get
    // the fallback text, even though ReportStatusError gives them no alert or a title of their
    // own.
    for (const auto& c : cases) {
        std::string strText = "before";
        GetErrorExplination(c.nCode, &strText);
        EXPECT_EQ(strText, c.pExpected) << c.nCode;
    }
}

TEST(AlertMessages, TableKeepsItsOrderAndEndsWithZero)
{
    std::vector<int> codes;
    std::set<int> unique;
    // The scan stops at the first row whose code is 0, so that row is the terminator and is never
    // counted.
    for (const AlertMessage* pRow = AlertMessages; pRow->nCode != 0; ++pRow) {
        codes.push_back(pRow->nCode);
        unique.insert(pRow->nCode);
        ASSERT_NE(pRow->pMessage, nullptr);
    }
    // The plug-in's 56 rows in their stored order, then the host's own.
    ASSERT_EQ(codes.size(), 63u);
    EXPECT_EQ(unique.size(), codes.size());
    EXPECT_EQ(codes.front(), 2031);
    EXPECT_EQ(codes[1], 2);
    EXPECT_EQ(codes[19], 2806);
    EXPECT_EQ(codes[48], 2916);
    EXPECT_EQ(codes[55], 7532);
    EXPECT_EQ(codes.back(), 7534);
    // Looking up 0 does not find the terminator, and an absent code also gives null.
    EXPECT_EQ(FindAlertMessage(0), nullptr);
    EXPECT_EQ(FindAlertMessage(2035), nullptr);
}

TEST(OSToStatus, MapsClassicFileErrors)
{
    const struct {
        short nErr;
        int nStatus;
    } cases[] = {
        {0, 0},        {-33, 4014},  {-34, 4015}, {-35, 4000},    {-36, 4001}, {-37, 4002},
        {-38, 4010},   {-39, 2035},  {-40, 2035}, {-41, 2035},    {-42, 4012}, {-43, 4003},
        {-44, 4004},   {-45, 4005},  {-46, 4006}, {-47, 4007},    {-48, 2035}, {-49, 4013},
        {-50, 4002},   {-51, 4011},  {-52, 2035}, {-53, 2035},    {-54, 4004}, {-5000, 4009},
        {-5025, 4016}, {-999, 2035}, {1, 2035},   {-32768, 2035},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OSToStatus(c.nErr), c.nStatus) << c.nErr;
}

} // namespace
