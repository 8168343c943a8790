// The axis: which ticks and labels it lays out for a range, and where.
#include "ui/XYAxis.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lays the axis out once and keeps only marks of the asked kind, in layout order; the tests below
// index into that order (labels[3], ticks.back()), so it must not be sorted.
std::vector<CAxisMark> Marks(const XYAxis& axis, CAxisMark::Kind nKind)
{
    std::vector<CAxisMark> all, some;
    axis.Layout(&all);
    for (const CAxisMark& mark : all)
        if (mark.m_nKind == nKind)
            some.push_back(mark);
    return some;
}

TEST(XYAxis, MajorLabelsOfTheTimeAxisFallOnEveryMajorStepIncludingTheEnd)
{
    XYAxis axis;
    axis.SetPosition(50, 30);
    axis.SetRange(true, false, true, 100, 0.0, 10.0, 0.0, 2.0, "%.0f", 20, 3, 0);
    const std::vector<CAxisMark> labels = Marks(axis, CAxisMark::mkLabel);
    std::vector<std::string> texts;
    for (const CAxisMark& label : labels)
        texts.push_back(label.m_strText);
    // The first major is visited by both passes.
    EXPECT_EQ((std::vector<std::string>{"0", "0", "2", "4", "6", "8", "10"}), texts);
    const std::vector<CAxisMark> ticks = Marks(axis, CAxisMark::mkTick);
    // Seven ticks: the major at 0 twice (once per pass), then 2, 4, 6, 8 and 10.
    ASSERT_EQ(7u, ticks.size());
    EXPECT_EQ(50.0, ticks[0].m_dX0);
    // The range end lies at position 50 plus the length 100, so the tick for value 10 sits at x
    // 150.
    EXPECT_EQ(150.0, ticks.back().m_dX0) << "the tick on the range end is drawn";
    EXPECT_EQ(30.0 - 3, ticks.back().m_dY1) << "long ticks point up, towards the labels";
    // Labels are centred on their tick, above it.
    const double dWidth = KRL::CalcTextWidth(nullptr, axis.GetFont(), "4");
    // Label index 3 is "4" because "0" comes twice; value 4 is 4/10 of the 100-pixel length past x
    // 50, so x 90, less half the text width.
    EXPECT_DOUBLE_EQ(50 + 40 - dWidth / 2, labels[3].m_dX0);
    // The label lies at least 6 more above the tick's top end, y 27.
    EXPECT_LT(labels[3].m_dY0, 30.0 - 3 - 6);
}

TEST(XYAxis, NothingIsLaidOutWithoutALengthSpanOrStep)
{
    struct Case {
        int nLength;
        double dSpan, dMajor;
    };
    // Each case zeroes exactly one of the length, the span and the major step.
    for (const Case& c : {Case{0, 10, 2}, Case{100, 0, 2}, Case{100, 10, 0}}) {
        XYAxis axis;
        axis.SetRange(true, true, true, c.nLength, 0.0, c.dSpan, 0.0, c.dMajor, "%.0f", 31, 6, 3);
        std::vector<CAxisMark> marks;
        axis.Layout(&marks);
        EXPECT_TRUE(marks.empty()) << c.nLength << " " << c.dSpan << " " << c.dMajor;
    }
    XYAxis unset;
    std::vector<CAxisMark> marks;
    unset.Layout(&marks);
    EXPECT_TRUE(marks.empty()) << "an axis is not valid before SetRange";
}

TEST(XYAxis, MinorAndHalfTicksFollowTheFlags)
{
    XYAxis axis;
    // Minor ticks every tenth, long ticks at halves and majors.
    axis.SetRange(true, false, false, 100, 0.0, 10.0, 0.0, 10.0, "%.0f", 1 | 2, 6, 3);
    const std::vector<CAxisMark> ticks = Marks(axis, CAxisMark::mkTick);
    int nLong = 0, nShort = 0;
    for (const CAxisMark& tick : ticks)
        (tick.m_dY1 == 6.0 ? nLong : nShort) += 1;
    // The ticks 0 (once per pass), 1..10: each takes the minor action last; 0 and 10 are
    // majors and halves, 5 a half.
    EXPECT_EQ(12, nShort);
    // The 12 short and 7 long ticks make 19 in all.
    EXPECT_EQ(2 + 2 + 1 + 2, nLong);
    EXPECT_TRUE(Marks(axis, CAxisMark::mkLabel).empty());
}

TEST(XYAxis, ANegativeSpanRunsValuesDownToTheRight)
{
    XYAxis axis;
    // The axis starts at 10 with a span of -10, so values fall from 10 to 0 across the 100 pixels,
    // with majors every 5.
    axis.SetRange(true, false, true, 100, 10.0, -10.0, 10.0, 5.0, "%.0f", 16, 3, 0);
    const std::vector<CAxisMark> labels = Marks(axis, CAxisMark::mkLabel);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ("0", labels.back().m_strText);
    EXPECT_GT(labels.back().m_dX0, labels.front().m_dX0);
}

TEST(XYAxis, VerticalLevelAxisLabelsBothEndsAndTheMiddleToTheRight)
{
    XYAxis axis;
    axis.SetPosition(500, 100);
    // A vertical axis of 71 pixels covering -96 to 96, with majors every 96 so only the ends and
    // the middle get labels.
    axis.SetRange(false, false, true, 71, -96.0, 192.0, 0.0, 96.0, "%.0f", 16, 3, 3);
    const std::vector<CAxisMark> labels = Marks(axis, CAxisMark::mkLabel);
    std::vector<std::string> texts;
    for (const CAxisMark& label : labels)
        texts.push_back(label.m_strText);
    EXPECT_EQ((std::vector<std::string>{"0", "-96", "0", "96"}), texts);
    // Labels stand right of the axis: position 500 plus 6.
    EXPECT_EQ(506.0, labels[0].m_dX0);
    const double dHalf = axis.GetFont().GetHeight() / 2;
    // Y grows downwards, so value 0 sits 35 above the base and 96 sits 70 above it; each label is
    // raised by half the font height to centre it there.
    EXPECT_DOUBLE_EQ(100.0 - 35 - dHalf, labels[0].m_dY0);
    EXPECT_DOUBLE_EQ(100.0 - 70 - dHalf, labels[3].m_dY0);
}

} // namespace
