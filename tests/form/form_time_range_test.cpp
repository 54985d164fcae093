// The time-range rows alone and inside a form item.
#include "base/clock.h"
#include "form/views/time_range.h"
#include "form/views/ve_form_time_range_picker_state.h"
#include "form_views_support.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <optional>

using namespace cuewise;
using namespace cuewise::test;

namespace {

// Renders each time as zero-padded "HH:MM" in list order, so a row can be compared with a plain
// string list; hour 8, minute 0 gives "08:00".
QStringList texts(const TimeList *list)
{
    QStringList out;
    for (const TimeOfDay &t : list->times())
        out << QString("%1:%2").arg(t.hour, 2, 10, QChar('0')).arg(t.minute, 2, 10, QChar('0'));
    return out;
}

// Scrolls first because the rectangle of an item outside the viewport would put the click off the
// visible area; the click lands 20 pixels in from the item's left edge, at its vertical centre.
void clickTime(TimeList *list, int index)
{
    list->scrollToItem(list->item(index));
    const QRect r = list->visualItemRect(list->item(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.x() + 20, r.center().y()));
}

} // namespace

TEST(TimeRangeRows, StartAndEndRowsFollowStepBlockAndTheChosenStart)
{
    // With a 30-minute step and a 60-minute block between 8:00 and 12:00, starts come every 30
    // minutes while a whole block still fits, so the last is 11:00 and the first end is 09:00.
    TimeRange range({30, 60, {8, 0}, {12, 0}});
    range.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&range));
    EXPECT_EQ(texts(range.startList()),
              (QStringList{"08:00", "08:30", "09:00", "09:30", "10:00", "10:30", "11:00"}));
    EXPECT_EQ(texts(range.endList()).first(), "09:00");

    std::vector<TimeOfDay> starts, ends;
    range.onStartSelected = [&](TimeOfDay t) {
        starts.push_back(t);
    };
    range.onEndSelected = [&](TimeOfDay t) {
        ends.push_back(t);
    };
    clickTime(range.startList(), 5); // 10:30
    // Choosing 10:30 leaves a single end, 11:30, one block after the start.
    EXPECT_EQ(texts(range.endList()), QStringList{"11:30"});
    clickTime(range.endList(), 0);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0], (TimeOfDay{11, 30}));

    // A new start keeps the old end chosen while it is still listed.
    clickTime(range.startList(), 1); // 08:30
    // From 08:30 the ends run hourly, 09:30 to 11:30; 11:30 is still listed, so it stays selected
    // and no new end is reported.
    EXPECT_EQ(texts(range.endList()), (QStringList{"09:30", "10:30", "11:30"}));
    EXPECT_EQ(range.endList()->selectedTime(), (TimeOfDay{11, 30}));
    EXPECT_EQ(starts.back(), (TimeOfDay{8, 30}));

    // By keyboard: arrows move, Enter picks.
    range.startList()->setFocus();
    // Right moves from the chosen 08:30 to the next start, 09:00, and Return selects it and calls
    // onStartSelected.
    QTest::keyClick(range.startList(), Qt::Key_Right);
    QTest::keyClick(range.startList(), Qt::Key_Return);
    EXPECT_EQ(starts.back(), (TimeOfDay{9, 0}));
}

TEST(TimeRangeRows, TheRowScrollsToTheChosenTime)
{
    // The scroll duration is a static setting shared by every list, so it is shortened for a quick
    // wait and set back to 500 at the end.
    TimeList::setScrollDuration(60);
    // A one-minute step and a one-hour block over the whole day give 23 × 60 = 1380 starts, 00:00
    // to 22:59.
    TimeRange range({1, 60, {0, 0}, {23, 59}});
    range.resize(400, 120);
    range.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&range));
    TimeList *start = range.startList();
    EXPECT_EQ(start->times().size(), 23u * 60); // 00:00 to 22:59
    // Item i starts at i times the item's width plus its gap.
    start->_selectHour(600, {10, 0});
    EXPECT_EQ(start->scrollTarget(), 600 * (TimeList::itemWidth + TimeList::itemGap));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return start->horizontalScrollBar()->value() == start->scrollTarget(); }, 3000));
    const QRect shown = start->visualItemRect(start->item(600));
    EXPECT_TRUE(start->viewport()->rect().contains(shown.topLeft()));
    // Near the end the offset stops at the row's greatest.
    start->_selectHour(int(start->times().size()) - 1, {22, 59});
    EXPECT_EQ(start->scrollTarget(), start->horizontalScrollBar()->maximum());
    TimeList::setScrollDuration(500);
}

TEST(TimeRangeItem, DecoratorBoundsAndAStartThatClearsTheEnd)
{
    // The wall clock is fixed only while the form is built; the optional lets reset() end the
    // override before the checks.
    std::optional<clock::ScopedOverride> fixed(
        std::in_place, clock::ScopedOverride::fixedWall(
                           QDateTime(QDate(2026, 3, 5), QTime(7, 0)).toMSecsSinceEpoch()));
    ShownForm f(R"({"nodeType":"Section","name":"f","children":[
        {"nodeType":"InputSingle","inputType":"time","name":"onlyStep",
         "decorators":[{"decoratorType":"TimePickerType","value":{"step":30}}]},
        {"nodeType":"InputSingle","inputType":"time","name":"slot",
         "rules":[{"ruleType":"MinMax","value":[2],"message":{"err":"Pick both"}}]}]})");
    fixed.reset();
    auto *onlyStep = static_cast<VeFormTimeRangePickerState *>(f.node("onlyStep"));
    // A decorator with only a step leaves the block at 60 and the range at the whole day, so with
    // step 30 the last start is 22:30.
    EXPECT_EQ(onlyStep->item()->block, 60);
    EXPECT_EQ(onlyStep->item()->startTime.time(), QTime(0, 0, 0));
    EXPECT_EQ(onlyStep->item()->endTime.time(), QTime(23, 59, 59));
    EXPECT_EQ(texts(onlyStep->timeRange()->startList()).first(), "00:00");
    EXPECT_EQ(texts(onlyStep->timeRange()->startList()).last(), "22:30");

    auto *slot = static_cast<VeFormTimeRangePickerState *>(f.node("slot"));
    TimeRange *range = slot->timeRange();
    // In this one-minute row index 9 × 60 + 30 = 570 is 09:30; with only a start chosen, MinMax
    // [2] fails and "Pick both" shows.
    range->startList()->_selectHour(9 * 60 + 30, {9, 30});
    EXPECT_EQ(slot->errorText(), "Pick both");
    range->endList()->_selectHour(0, {10, 30});
    EXPECT_EQ(slot->errorText(), "");
    // Moving the start back to 09:00 clears the end chosen for 09:30, in the item and in the end
    // row, so the two-value rule fails again.
    range->startList()->_selectHour(9 * 60, {9, 0});
    // The item's end is cleared, and the end row no longer shows one.
    EXPECT_FALSE(slot->item()->selectedTime.end.has_value());
    EXPECT_EQ(range->endList()->selectedTime(), std::nullopt);
    EXPECT_EQ(slot->errorText(), "Pick both");
    // The date is read after the override ended, so the value is the real current day at 09:00,
    // start only, in milliseconds.
    const QDate today = QDate::currentDate();
    EXPECT_EQ(slot->item()->getValue(),
              Json::array({QDateTime(today, QTime(9, 0)).toMSecsSinceEpoch()}));
}
