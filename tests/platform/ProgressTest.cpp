/*
 * Checks CProgress through a fake progress window that the fixture installs as the window factory,
 * so every window made is counted in one shared WindowLog. The cases cover when a window appears
 * and how its percent, title and pumping follow IsCancel polls. They also cover how nested Start
 * and Stop calls share one window and one start count, and how a cancel latches until the next
 * outermost Start or a Reset.
 */
#include "platform/Progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the fake windows saw, shared by every window the factory makes in one test.
struct WindowLog {
    // nMade counts the windows constructed, and nOpen counts those not yet closed.
    int nMade = 0;
    int nOpen = 0;
    int nUpdates = 0;
    // Holds the parent passed to the most recently made window.
    void* pParent = nullptr;
    std::vector<double> percents;
    std::vector<std::string> titles;
    bool bPressCancel = false; // the next Update sees a Cancel press
};

class CFakeWindow : public CProgressWindow {
public:
    CFakeWindow(WindowLog* pLog, void* pParent) : m_pLog(pLog)
    {
        ++m_pLog->nMade;
        ++m_pLog->nOpen;
        m_pLog->pParent = pParent;
    }
    // Destruction closes the window, so nOpen also drops when CProgress releases a window without
    // calling Close first.
    ~CFakeWindow() override { Close(); }
    void Update() override
    {
        ++m_pLog->nUpdates;
        // Every Update made while bPressCancel is set acts as a Cancel press. The flag is never
        // cleared here, so the press repeats until the test clears it.
        if (m_pLog->bPressCancel)
            m_bCancelled = true;
    }
    void Cancel() override { m_bCancelled = true; }
    void Close() override
    {
        // m_bOpen keeps nOpen from dropping twice when Close is followed by the destructor.
        if (m_bOpen)
            --m_pLog->nOpen;
        m_bOpen = false;
    }
    void SetStepsPercent(double dPercent) override { m_pLog->percents.push_back(dPercent); }
    void SetTitle(const std::string& strTitle) override { m_pLog->titles.push_back(strTitle); }
    bool Cancelled() const override { return m_bCancelled; }
    void SetCancelled(bool bCancelled) override { m_bCancelled = bCancelled; }

private:
    WindowLog* m_pLog;
    bool m_bOpen = true;
    bool m_bCancelled = false;
};

class ProgressTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Keeps the previous factory so TearDown can restore it. The lambda captures this, so
        // every window logs into this fixture's m_log.
        m_fnPrevious = SetProgressWindowFactory([this](void* pParent) {
            return std::unique_ptr<CProgressWindow>(new CFakeWindow(&m_log, pParent));
        });
    }
    void TearDown() override
    {
        m_pProgress.reset(); // windows close before the log goes
        SetProgressWindowFactory(m_fnPrevious);
    }
    CProgress& Progress() { return *m_pProgress; }

    WindowLog m_log;
    ProgressWindowFactory m_fnPrevious;
    std::unique_ptr<CProgress> m_pProgress{new CProgress()};
};

TEST_F(ProgressTest, WindowAppearsOnlyBelowEightyPercentWithKnownStepsAndShowProgress)
{
    const struct {
        bool bShow;
        long nSteps; // not set when 0
        long nPosition;
        bool bWindow;
        double dPercent;
    } cases[] = {
        {true, 100, 50, true, 50.0}, {true, 100, 90, false, 0}, {true, 100, 80, false, 0},
        {true, 100, 79, true, 79.0}, {true, 100, -1, false, 0}, {true, 100, 0, false, 0},
        {false, 100, 50, false, 0},  {true, 0, 50, false, 0},   {true, 200, 1, true, 0.0},
        {true, 100, -7, true, 0.0},  {true, 10, 500, false, 0},
    };
    for (const auto& c : cases) {
        // Resets the log so that each case's counts start from zero.
        m_log = WindowLog();
        CProgress progress;
        // bShow goes in as Start's second argument; with false no window appears for any position.
        progress.Start(true, c.bShow, false);
        if (c.nSteps)
            progress.SetSteps(c.nSteps);
        EXPECT_FALSE(progress.IsCancel(c.nPosition));
        EXPECT_EQ(progress.IsShowing(), c.bWindow) << c.nSteps << " " << c.nPosition;
        EXPECT_EQ(m_log.nMade, c.bWindow ? 1 : 0) << c.nSteps << " " << c.nPosition;
        if (c.bWindow) {
            ASSERT_FALSE(m_log.percents.empty());
            EXPECT_DOUBLE_EQ(m_log.percents.back(), c.dPercent);
            EXPECT_EQ(m_log.nUpdates, 1);
        }
    }
}

TEST_F(ProgressTest, ShownWindowFollowsPercentChangesAndIsPumpedOnEveryPoll)
{
    Progress().Start(true, true, false);
    Progress().SetTitle("Editing Audio");
    Progress().SetSteps(1000);
    Progress().IsCancel(100); // shows at 10 %
    Progress().IsCancel(105); // still 10 %: no new value
    Progress().IsCancel(950); // above 80 % once shown: the window stays and follows
    Progress().IsCancel(-1);  // no position: pumped only
    ASSERT_EQ(m_log.nMade, 1);
    // The percents are 0.0 when the window opens, 10.0 at 100 of 1000, and 95.0 at 950. 105 of
    // 1000 logs nothing because it still counts as 10. All four polls pump the window, including
    // the one with no position.
    EXPECT_EQ(m_log.percents, (std::vector<double>{0.0, 10.0, 95.0}));
    EXPECT_EQ(m_log.titles, std::vector<std::string>{"Editing Audio"});
    EXPECT_EQ(m_log.nUpdates, 4);
    Progress().SetTitle("Analyzing Audio");
    EXPECT_EQ(m_log.titles.back(), "Analyzing Audio");
}

TEST_F(ProgressTest, NestedStartKeepsTheOuterWindowAndOnlyTheOutermostStopClosesIt)
{
    int nParent = 0;
    Progress().SetParentWindow(&nParent);
    // Start returns the new nesting depth.
    EXPECT_EQ(Progress().Start(true, true, false), 1);
    Progress().SetSteps(100);
    Progress().IsCancel(10);
    ASSERT_EQ(m_log.nOpen, 1);
    EXPECT_EQ(m_log.pParent, &nParent);

    EXPECT_EQ(Progress().Start(false, false, false), 2);
    EXPECT_EQ(Progress().GetSteps(), 100) << "an inner start keeps the outer job's state";
    Progress().SetSteps(10);
    Progress().IsCancel(5);
    EXPECT_EQ(m_log.nMade, 1);
    Progress().Stop();
    EXPECT_EQ(m_log.nOpen, 1);
    EXPECT_EQ(Progress().GetStartCount(), 1);
    // After the inner Stop, the step count reads -1 even though the outer job had set 100, while
    // the outer window stays open.
    EXPECT_EQ(Progress().GetSteps(), -1);

    Progress().Stop();
    EXPECT_EQ(m_log.nOpen, 0);
    EXPECT_FALSE(Progress().IsShowing());
    EXPECT_EQ(Progress().GetStartCount(), 0);
    Progress().Stop(); // an extra Stop never makes the count negative
    EXPECT_EQ(Progress().GetStartCount(), 0);
    EXPECT_EQ(Progress().Start(true, true, false), 1);
}

TEST_F(ProgressTest, CancelLatchesUntilTheNextOutermostStartOrReset)
{
    Progress().Start(true, true, false);
    Progress().SetSteps(100);
    EXPECT_FALSE(Progress().IsCancel(10));
    m_log.bPressCancel = true;
    // The fake's Update sets the cancel, and this same IsCancel call already reports it.
    EXPECT_TRUE(Progress().IsCancel(20));
    const int nUpdates = m_log.nUpdates;
    EXPECT_TRUE(Progress().IsCancel(30));
    EXPECT_EQ(m_log.nUpdates, nUpdates) << "a cancelled job no longer pumps the window";

    EXPECT_EQ(Progress().Start(true, true, false), 2);
    EXPECT_TRUE(Progress().IsCancel(-1)) << "a nested start keeps the cancel";
    Progress().Stop();
    Progress().Stop();
    EXPECT_TRUE(Progress().IsCancel(-1)) << "the cancel outlives the job";

    m_log.bPressCancel = false;
    // A new outermost Start clears the latched cancel, since the fake no longer presses Cancel.
    Progress().Start(true, true, false);
    EXPECT_FALSE(Progress().IsCancel(-1));
    Progress().Stop();

    Progress().Start(true, true, false);
    Progress().SetSteps(100);
    m_log.bPressCancel = true;
    EXPECT_TRUE(Progress().IsCancel(10));
    // Reset clears the cancel, closes the window and zeroes the start count in one call.
    Progress().Reset();
    EXPECT_FALSE(Progress().IsCancel(-1));
    EXPECT_EQ(m_log.nOpen, 0);
    EXPECT_EQ(Progress().GetStartCount(), 0);
}

TEST_F(ProgressTest, UpdateTakesOverACancelPressedBetweenPolls)
{
    Progress().Start(true, true, false);
    Progress().Update(); // no window: nothing to pump
    EXPECT_EQ(m_log.nUpdates, 0);
    Progress().ShowProgress();
    ASSERT_TRUE(Progress().IsShowing());
    m_log.bPressCancel = true;
    // Update pumps the shown window and takes over the press, so the next IsCancel reports it even
    // with no position.
    Progress().Update();
    EXPECT_TRUE(Progress().IsCancel(-1));
}

TEST_F(ProgressTest, OuterStartReplacesALeftoverWindowAndStartsFromAnEmptyBar)
{
    Progress().Start(true, true, false);
    Progress().SetSteps(100);
    Progress().IsCancel(60);
    Progress().Stop();
    Progress().Start(true, true, false);
    Progress().ShowProgress();
    ASSERT_EQ(m_log.nMade, 2);
    // Two windows were made in all, but only one is open, and the new one starts at 0.0 and not at
    // the earlier 60.
    EXPECT_EQ(m_log.percents.back(), 0.0);
    Progress().ShowProgress(); // already shown: no second window
    EXPECT_EQ(m_log.nMade, 2);
    EXPECT_EQ(m_log.nOpen, 1);
}

TEST_F(ProgressTest, WithoutAJobIsCancelOnlyAnswersTheFlag)
{
    // No Start has been called, so setting steps and polling a position show no window, and both
    // cancel queries return false.
    Progress().SetSteps(100);
    EXPECT_FALSE(Progress().IsCancel(10));
    EXPECT_FALSE(Progress().IsShowing());
    EXPECT_FALSE(Progress().IsCancelOperations(5));
}

} // namespace
