/*
 * Tests the terminal progress window with a clock the test moves by hand and an in-memory stream,
 * and also covers the window factory hook and the tick counter. The fixture gives each window a
 * lambda that reads m_now, so Advance sets exactly how much time the next Update sees. Output
 * flushes the stream and returns everything written so far, so comparing a later result with an
 * earlier one isolates the new bytes. Each window test follows the same order: construct and
 * configure the window, call Update once to record the time, then Advance and Update again to
 * cause a pass.
 */
#include "platform/ProgressWindow.h"
#include "platform/Ticks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

typedef std::chrono::steady_clock Clock;

// A clock the test moves by hand, and a memory stream standing in for the terminal.
class TerminalWindowTest : public testing::Test {
protected:
    // m_now starts one hour past a default time_point, and only Advance moves it.
    TerminalWindowTest() : m_now(Clock::time_point() + std::chrono::hours(1))
    {
        // The buffer and size that open_memstream reports are only up to date after a flush or
        // close, which is why Output flushes first.
        m_pStream = open_memstream(&m_pBuffer, &m_nSize);
    }
    ~TerminalWindowTest() override
    {
        // fclose finalises m_pBuffer, so it has to come before the free.
        if (m_pStream)
            std::fclose(m_pStream);
        std::free(m_pBuffer);
    }
    CTerminalProgressWindow::ClockFn Clock()
    {
        // The lambda captures this, so it must not outlive the fixture; it reads m_now on each
        // call, so any Advance made after construction is seen.
        return [this] { return m_now; };
    }
    void Advance(int nMilliseconds) { m_now += std::chrono::milliseconds(nMilliseconds); }
    std::string Output()
    {
        std::fflush(m_pStream);
        return std::string(m_pBuffer, m_nSize);
    }

    Clock::time_point m_now;
    FILE* m_pStream = nullptr;
    char* m_pBuffer = nullptr;
    size_t m_nSize = 0;
};

// A pass runs only when strictly more than 150 ms have gone by since the last pass: 150 ms gives
// none, 151 ms gives the first, 100 ms later none, and 160 ms after that pass the second.
TEST_F(TerminalWindowTest, PassesRunOnlyAfterMoreThanFifteenHundredthsOfASecond)
{
    CTerminalProgressWindow window(m_pStream, true, Clock());
    window.Update(); // records the time only
    EXPECT_EQ(window.GetPassCount(), 0);
    Advance(150);
    window.Update(); // exactly 0.15 s is not more than 0.15 s
    EXPECT_EQ(window.GetPassCount(), 0);
    Advance(1);
    window.Update();
    EXPECT_EQ(window.GetPassCount(), 1);
    Advance(100);
    window.Update(); // measured from the last pass
    EXPECT_EQ(window.GetPassCount(), 1);
    Advance(60);
    window.Update();
    EXPECT_EQ(window.GetPassCount(), 2);
}

TEST_F(TerminalWindowTest, PassDrawsTitleBarAndPercentAndCloseWipesTheLine)
{
    CTerminalProgressWindow window(m_pStream, true, Clock());
    window.SetTitle("Editing Audio");
    window.SetStepsPercent(50.0);
    window.Update();
    Advance(200);
    window.Update();
    const std::string strDrawn = Output();
    // At 50 percent, half of the 30 bar cells are filled.
    EXPECT_EQ(strDrawn, "\rEditing Audio [###############...............]  50%");
    window.Close();
    const std::string strAll = Output();
    // Whatever follows the first drawing was written by Close: a carriage return, one space for
    // each drawn character except the leading carriage return, and a closing carriage return.
    const std::string strWipe = strAll.substr(strDrawn.size());
    EXPECT_EQ(strWipe, "\r" + std::string(strDrawn.size() - 1, ' ') + "\r");
    Advance(200);
    window.Update(); // closed: no further drawing
    EXPECT_EQ(Output(), strAll);
}

TEST_F(TerminalWindowTest, PercentOutsideTheBarIsClamped)
{
    CTerminalProgressWindow window(m_pStream, true, Clock());
    window.SetStepsPercent(250.0);
    window.Update();
    Advance(200);
    window.Update();
    // 250 percent fills all 30 cells and shows 100.
    EXPECT_NE(Output().find("##############################] 100%"), std::string::npos);
}

TEST_F(TerminalWindowTest, HiddenWindowKeepsStateButWritesNothing)
{
    {
        // Passing false hides the window, so no pass, cancel or destruction writes anything,
        // although the pass count and cancel state still change.
        CTerminalProgressWindow window(m_pStream, false, Clock());
        window.SetTitle("Analyzing Audio");
        window.Update();
        Advance(500);
        window.Update();
        EXPECT_EQ(window.GetPassCount(), 1);
        window.Cancel();
        EXPECT_TRUE(window.Cancelled());
    }
    EXPECT_EQ(Output(), "");
}

TEST_F(TerminalWindowTest, CancelStateCanBeClearedAndSet)
{
    CTerminalProgressWindow window(m_pStream, false, Clock());
    EXPECT_FALSE(window.Cancelled());
    window.SetCancelled(true);
    EXPECT_TRUE(window.Cancelled());
    window.SetCancelled(false);
    EXPECT_FALSE(window.Cancelled());
}

// Stores the parent pointer so the test can tell which factory built a window.
class CNamedWindow : public CTerminalProgressWindow {
public:
    explicit CNamedWindow(void* pParent)
        : CTerminalProgressWindow(nullptr, false, ClockFn()), m_pParent(pParent)
    {}
    void* m_pParent;
};

TEST(ProgressWindowFactory, InstalledFactoryMakesTheWindowAndEmptyRestoresTheStandIn)
{
    int nParent = 0;
    // The call returns the factory that was installed before, and passing it back restores it.
    ProgressWindowFactory fnPrevious = SetProgressWindowFactory(
        [](void* pParent) { return std::unique_ptr<CProgressWindow>(new CNamedWindow(pParent)); });
    std::unique_ptr<CProgressWindow> pWindow = MakeProgressWindow(&nParent);
    ASSERT_NE(dynamic_cast<CNamedWindow*>(pWindow.get()), nullptr);
    EXPECT_EQ(static_cast<CNamedWindow*>(pWindow.get())->m_pParent, &nParent);

    SetProgressWindowFactory(fnPrevious);
    pWindow = MakeProgressWindow(nullptr);
    EXPECT_EQ(dynamic_cast<CNamedWindow*>(pWindow.get()), nullptr);
    EXPECT_NE(dynamic_cast<CTerminalProgressWindow*>(pWindow.get()), nullptr);
}

TEST(Ticks, NeverDecrease)
{
    // Consecutive readings may be equal but must never go down.
    unsigned long nPrevious = TickCount();
    for (int i = 0; i < 1000; ++i) {
        const unsigned long nNow = TickCount();
        EXPECT_GE(nNow, nPrevious);
        nPrevious = nNow;
    }
}

} // namespace
