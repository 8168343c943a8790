/*
 * Checks that alerts go to whichever sink is installed. A scoped installer routes ShowAlert to its
 * sink and puts the previous sink back when the scope ends, and nested scopes restore the outer
 * sink. With a null sink, the title and the text each go to standard error followed by a newline.
 */
#include "platform/Alert.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Records every title and text pair it is shown, in order, so that a test can count the alerts and
// inspect each one.
class CRecordingSink : public CAlertSink {
public:
    void Show(const std::string& strTitle, const std::string& strText) override
    {
        m_shown.emplace_back(strTitle, strText);
    }
    std::vector<std::pair<std::string, std::string>> m_shown;
};

TEST(Alert, InstalledSinkReceivesAlertsUntilItsScopeEnds)
{
    CRecordingSink sink;
    {
        CScopedAlertSink scope(&sink);
        ShowAlert("Title", "Text");
        EXPECT_EQ(&GetAlertSink(), &sink);
    }
    ASSERT_EQ(sink.m_shown.size(), 1u);
    EXPECT_EQ(sink.m_shown[0].first, "Title");
    EXPECT_EQ(sink.m_shown[0].second, "Text");
    EXPECT_NE(&GetAlertSink(), &sink);
}

TEST(Alert, NestedScopesRestoreTheOuterSink)
{
    CRecordingSink outer, inner;
    CScopedAlertSink outerScope(&outer);
    {
        CScopedAlertSink innerScope(&inner);
        ShowAlert("a", "1");
    }
    ShowAlert("b", "2");
    ASSERT_EQ(inner.m_shown.size(), 1u);
    ASSERT_EQ(outer.m_shown.size(), 1u);
    EXPECT_EQ(outer.m_shown[0].first, "b");
}

TEST(Alert, StandInWritesTitleAndTextToStderr)
{
    SetAlertSink(nullptr);
    testing::internal::CaptureStderr();
    ShowAlert("Spot Audio", "Failed to spot audio file into Pro Tools");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Spot Audio\nFailed to spot audio file into Pro Tools\n");
}

} // namespace
