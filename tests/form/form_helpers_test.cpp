/*
 * Checks the form's plain helpers without widgets: minute arithmetic on TimeOfDay, turning a
 * chosen time range into date-times under a fixed clock, zero-padded date and time texts,
 * camel-case labels turned into words, and how the decorator factory reads a JSON list. Each test
 * feeds literal input and compares exact results.
 */
#include "base/clock.h"
#include "form/helpers/date_time_helper.h"
#include "form/helpers/string_helper.h"
#include "form/model/ve_form_decorator.h"
#include "form/model/ve_form_time_range_result.h"
#include "form/time_range/time_of_day.h"

#include <gtest/gtest.h>

using namespace cuewise;

TEST(TimeOfDayExtension, AddSubtractAndCompareByMinuteCount)
{
    using T = TimeOfDay;
    // Adding 60 minutes to 23:30 gives 24:30, not 0:30; the time range result reads such hours as
    // the next day.
    EXPECT_EQ(TimeOfDayExtension::add(T{23, 30}, 60), (T{24, 30})); // the hour does not wrap
    EXPECT_EQ(TimeOfDayExtension::add(T{9, 50}, 25), (T{10, 15}));
    EXPECT_EQ(TimeOfDayExtension::subtract(T{0, 15}, 30), (T{0, 45}));
    EXPECT_EQ(TimeOfDayExtension::subtract(T{0, 15}, 90), (T{-1, 45}));
    EXPECT_EQ(TimeOfDayExtension::subtract(T{12, 0}, 60), (T{11, 0}));
    // compare gives the difference in minutes: 9:05 against 9:00 is 5, and 8:59 against 9:00 is
    // -1.
    EXPECT_EQ(TimeOfDayExtension::compare(T{9, 5}, T{9, 0}), 5);
    EXPECT_EQ(TimeOfDayExtension::compare(T{8, 59}, T{9, 0}), -1);
    EXPECT_EQ(TimeOfDayExtension::compare(T{9, 0}, T{9, 0}), 0);
}

TEST(VeFormTimeRangeResult, ChosenTimesBecomeTodaysDateTimes)
{
    // Fixes the wall clock so that today, the date the chosen times are placed on, is known.
    const clock::ScopedOverride fixed(clock::ScopedOverride::fixedWall(
        QDateTime(QDate(2024, 3, 5), QTime(18, 45, 12)).toMSecsSinceEpoch()));
    VeFormTimeRangeResult result;
    // With neither end chosen there is nothing to list and no date-times.
    EXPECT_TRUE(result.listResult().empty());
    EXPECT_EQ(result.getDateTimeResult(), std::nullopt);

    result.start = TimeOfDay{9, 30};
    EXPECT_EQ(result.getDateTimeResult(),
              std::vector<QDateTime>{QDateTime(QDate(2024, 3, 5), QTime(9, 30, 0))});

    result.end = TimeOfDay{24, 30}; // past midnight rolls into the next day
    const std::vector<QDateTime> both{QDateTime(QDate(2024, 3, 5), QTime(9, 30)),
                                      QDateTime(QDate(2024, 3, 6), QTime(0, 30))};
    EXPECT_EQ(result.getDateTimeResult(), both);

    // Dropping the start leaves only the end in the list, still as 24:30.
    result.start.reset();
    ASSERT_EQ(result.listResult().size(), 1u);
    EXPECT_EQ(result.listResult()[0], (TimeOfDay{24, 30}));
}

TEST(DateTimeHelper, ZeroPaddedDateAndTimeTexts)
{
    const QDateTime t(QDate(2024, 3, 5), QTime(9, 7, 59));
    EXPECT_EQ(DateTimeHelper::toYYYYMMDD(t), "2024-03-05");
    EXPECT_EQ(DateTimeHelper::toHHMM(t), "09:07");
    EXPECT_EQ(DateTimeHelper::toLongDateTimeString(t), "2024-03-05 09:07");
    // A three-digit year is padded to four digits.
    EXPECT_EQ(DateTimeHelper::toLongDateTimeString(QDateTime(QDate(987, 12, 31), QTime(23, 0))),
              "0987-12-31 23:00");
}

TEST(StringHelper, CamelCaseLabelsBecomeWords)
{
    // A space goes before each capital and digit and the first letter is raised, so a capital at
    // the start gains a leading space, "ID" splits into separate letters, and a space before "*"
    // is added even after an existing one; a tab becomes a space, and capitals follow UTF-8
    // characters.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"deviceName", "Device Name"},
        {"deviceName*", "Device Name *"},
        {"eventID", "Event I D"},
        {"item2", "Item 2"},
        {"Role", " Role"},
        {"role *", "Role  *"},
        {"a\tb", "A b"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},  // été -> Été
        {"a\xF0\x9F\x98\x80", "A \xF0\x9F\x98\x80"}, // an emoji stays one character
    };
    for (const auto &[in, out] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(StringHelper::humpToNormalWord(in), out);
    }
    EXPECT_EQ(StringHelper::headCapitalize("role"), "Role");
    EXPECT_EQ(StringHelper::headCapitalize(""), "");
    // splitWord separates the same way but leaves case alone.
    EXPECT_EQ(StringHelper::splitWord("aB1"), "a B 1");
}

TEST(VeFormDecoratorFactory, ReadsKindsWithDefaultsAndSkipsInactiveOrUnknown)
{
    // Of the ten entries, three are dropped: the Border marked inactive, the unknown Sparkle and
    // null; "maybe" is not false, so the Margin stays.
    const auto list = Json::parse(R"([
        {"decoratorType": "Border", "value": {"width": "2"}, "active": false},
        {"decoratorType": "Border", "value": {"width": "2"}},
        {"decoratorType": "Margin", "value": {"top": 4, "left": "1.5", "right": "wide",
                                               "bottom": true}, "active": "maybe"},
        {"decoratorType": "OptionsQuery", "value": {"url": "http://127.0.0.1/rooms"}},
        {"decoratorType": "OptionBlank", "value": {"key": "none", "active": 3}},
        {"decoratorType": "DateTimePickerType", "value": {"type": "time"}},
        {"decoratorType": "TimePickerType", "value": {"step": 30, "block": 0}},
        {"decoratorType": "TimePickerType", "value": {"startTime": 0, "endTime": 3600000}},
        {"decoratorType": "Sparkle"},
        null])");
    const auto decorators = VeFormDecoratorFactory::initVeFormDecoratorArray(list);
    ASSERT_EQ(decorators.size(), 7u);

    auto border = std::dynamic_pointer_cast<VeFormDecoratorBorder>(decorators[0]);
    ASSERT_TRUE(border);
    // The width text "2" is read as a number, and radius falls back to 0.
    EXPECT_EQ(border->width, 2);
    EXPECT_EQ(border->radius, 0);

    auto margin = std::dynamic_pointer_cast<VeFormDecoratorMargin>(decorators[1]);
    ASSERT_TRUE(margin);
    // Text that reads as a number is taken; "wide" and true fall back to 0.
    EXPECT_EQ(margin->top, 4);
    EXPECT_EQ(margin->left, 1.5);
    EXPECT_EQ(margin->right, 0);
    EXPECT_EQ(margin->bottom, 0);

    EXPECT_EQ(std::dynamic_pointer_cast<VeFormDecoratorOptionQuery>(decorators[2])->url,
              "http://127.0.0.1/rooms");
    EXPECT_EQ(std::dynamic_pointer_cast<VeFormDecoratorOptionBlank>(decorators[3])->key, "none");
    EXPECT_EQ(std::dynamic_pointer_cast<VeFormDecoratorDateTimeInit>(decorators[4])->type, "time");

    auto step = std::dynamic_pointer_cast<VeFormDecoratorTimeInit>(decorators[5]);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->step, 30);
    EXPECT_EQ(step->block, std::nullopt); // 0 would make the end row endless: left to the item
    // Missing start and end times stay unset.
    EXPECT_EQ(step->startTime, std::nullopt);
    EXPECT_EQ(step->endTime, std::nullopt);

    auto times = std::dynamic_pointer_cast<VeFormDecoratorTimeInit>(decorators[6]);
    // Millisecond counts become local date-times counted from the epoch.
    EXPECT_EQ(times->startTime, QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime));
    EXPECT_EQ(times->endTime, QDateTime::fromMSecsSinceEpoch(3600000, Qt::LocalTime));
}
