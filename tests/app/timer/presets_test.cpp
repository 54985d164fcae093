/*
 * Tests how the timer view-model steps its digits, enters presets in two steps, stores and deletes
 * them, and applies them to the clock. They also cover the limit notice, received preset lists and
 * time added to a running clock. Most tests run a table of cases, building a fresh view-model per
 * case so no state carries between them. The anonymous helpers replace the notice dialog with a
 * counter. They also drive a whole entry in the screen's order: open, total, next, reminder, save.
 */
#include "app/timer/reminder_rule.h"
#include "base/clock.h"
#include "support/presets_fixture.h"

#include <set>

using namespace cuewise;
using Digits = std::array<int, 4>;

using PresetsTest = test::PresetsFixture;

namespace {
// The stub dialog must hand back an awaitable task; this one only counts the call and finishes at
// once.
QCoro::Task<void> countNotice(int *count)
{
    ++*count;
    co_return;
}

void stubNotice(EventTimerViewMdl &vm, int &count, std::string &text)
{
    // Count and text are captured by reference, so both must outlive every call the view-model
    // makes to noticeDialog; the text is recorded as "shown / button".
    vm.noticeDialog = [&count, &text](std::string shown, std::string button) {
        text = shown + " / " + button;
        return countNotice(&count);
    };
}

// Follows the screen's order: open entry, set the total, confirm it with the current digit value,
// set the reminder, then save and wait for the store write.
void enterPreset(EventTimerViewMdl &vm, int total, int reminder)
{
    QCoro::waitFor(vm.addPresetButton());
    vm.updateTime(total);
    vm.nextButton(vm.pickerValue());
    vm.updateTime(reminder);
    QCoro::waitFor(vm.saveButton(false));
}
} // namespace

TEST_F(PresetsTest, DigitStepsOutsideEntryApplyTheValueToTheClock)
{
    struct Case
    {
        int start, step;
        Digits digits;
        int clock;
        HeaderColor colour;
        // A refused step must leave digits, clock, reminder and presetDuration exactly as
        // resetting left them.
        bool applied; // false: the step is not taken and nothing changes
    };
    // Each case is checked after one step. 754 s reads 12:34, and -60 gives 694 s, shown as
    // 1,1,3,4. From -30 in overrun, +10 gives -20, still red, while +60 lands at 30, green again.
    const Case cases[] = {
        {0, -1, {0, 0, 0, 0}, 0, HeaderColor::green, false}, // stepping down from 0 stays at 0
        // A "-" whose step would pass zero leaves the value: no overrun from digit entry.
        {5, -10, {0, 0, 0, 5}, 5, HeaderColor::green, false},
        {180, -600, {0, 3, 0, 0}, 180, HeaderColor::green, false},
        {59, -60, {0, 0, 5, 9}, 59, HeaderColor::green, false},
        {180, -10, {0, 2, 5, 0}, 170, HeaderColor::green, true}, // a borrow that stays positive
        {60, -60, {0, 0, 0, 0}, 0, HeaderColor::green, true},
        {-30, 60, {0, 0, 3, 0}, 30, HeaderColor::green, true}, // overrun digits count as negative
        {-30, 10, {0, 0, 2, 0}, -20, HeaderColor::red, true},  // toward zero is still allowed
        {-30, -1, {0, 0, 3, 0}, -30, HeaderColor::red, false}, // never deeper into overrun
        {0, 600, {1, 0, 0, 0}, 600, HeaderColor::green, true},
        {5999, 1, {10, 0, 0, 0}, 6000, HeaderColor::green, true}, // 100 minutes: two digits in
                                                                  // front
        {754, -60, {1, 1, 3, 4}, 694, HeaderColor::green, true},
    };
    for (const auto &c : cases) {
        auto vm = makeViewModel();
        vm->resetting(c.start);
        // Captured before the step so a refused step can be shown not to recompute the reminder.
        const int reminderBefore = vm->clock.reminderTime;
        vm->handleButtonClick(c.step, false);
        SCOPED_TRACE(std::to_string(c.start) + " step " + std::to_string(c.step));
        EXPECT_EQ(vm->pickerDigits, c.digits);
        EXPECT_EQ(vm->clock.currentTime, c.clock);
        EXPECT_EQ(vm->headerColor, c.colour);
        if (!c.applied) {
            EXPECT_EQ(vm->clock.reminderTime, reminderBefore);
            EXPECT_FALSE(vm->presetDuration);
            continue;
        }
        // An applied step recomputes the reminder from the new clock value and builds an unsaved
        // preset (no id) holding {clock, reminder}.
        EXPECT_EQ(vm->clock.reminderTime, ReminderRule(c.clock).getReminderTime());
        ASSERT_TRUE(vm->presetDuration);
        EXPECT_EQ(vm->presetDuration->durations,
                  (std::vector<int>{c.clock, ReminderRule(c.clock).getReminderTime()}));
        EXPECT_FALSE(vm->presetDuration->id);
    }
}

TEST_F(PresetsTest, ReminderStepStaysBelowTheTotalOnlyWhenSteppingUp)
{
    auto vm = makeViewModel();
    QCoro::waitFor(vm->addPresetButton());
    vm->updateTime(300);
    vm->nextButton(vm->pickerValue());
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 1, 0, 0})); // the rule proposes 60 for 300
    EXPECT_FALSE(vm->isTotal);

    struct Case
    {
        Digits before;
        int step;
        Digits after;
    };
    // The total is 300. 4:55 is 295 s, so +10 would make 305 and is refused, while 4:59 plus 1
    // would reach 300 exactly and is refused too. Steps downward only stop at zero.
    const Case cases[] = {
        {{0, 4, 5, 5}, 10, {0, 4, 5, 5}}, // 305 would reach the total: unchanged
        {{0, 4, 5, 5}, -10, {0, 4, 4, 5}}, {{0, 4, 5, 5}, 1, {0, 4, 5, 6}},
        {{0, 4, 5, 9}, 1, {0, 4, 5, 9}},   // 300 equals the total
        {{0, 0, 0, 5}, -10, {0, 0, 0, 5}}, // an entered value never goes below zero
    };
    for (const auto &c : cases) {
        vm->pickerDigits = c.before;
        vm->handleButtonClick(c.step, false);
        EXPECT_EQ(vm->pickerDigits, c.after) << "step " << c.step;
    }
    EXPECT_EQ(vm->clock.currentTime, 0); // entry never touches the clock
}

TEST_F(PresetsTest, NextProposesTheRuleReminderForTheTotal)
{
    // Proposed reminders as digits: 300 gives 01:00, 1800 gives 05:00, while 25 and 0 give 00:00.
    const std::pair<int, Digits> cases[] = {
        {300, {0, 1, 0, 0}}, {25, {0, 0, 0, 0}}, {1800, {0, 5, 0, 0}}, {0, {0, 0, 0, 0}}};
    for (const auto &[total, proposed] : cases) {
        auto vm = makeViewModel();
        QCoro::waitFor(vm->addPresetButton());
        vm->nextButton(total);
        EXPECT_EQ(vm->pickerDigits, proposed) << total;
        // Next stores the total as the first of the new durations and moves entry to the reminder,
        // so isTotal is false and isUpdate stays true.
        EXPECT_EQ(vm->newDurations, std::vector<int>{total});
        EXPECT_EQ(vm->newDurationCount, 1);
        EXPECT_FALSE(vm->isTotal);
        EXPECT_TRUE(vm->isUpdate);
    }
}

TEST_F(PresetsTest, PresetEnteredInTwoStepsIsStoredAndSurvivesARestart)
{
    auto vm = makeViewModel();
    vm->resetting(42);
    QCoro::waitFor(vm->addPresetButton());
    EXPECT_TRUE(vm->isUpdate && vm->isTotal);
    EXPECT_EQ(vm->clock.currentTime, 42); // entry works on the digits alone
    // Entering a preset sets this colour on the digits while the clock stays at 42.
    EXPECT_EQ(vm->currentColor, 0xFF64E864u);
    EXPECT_FALSE(vm->presetDuration);

    vm->updateTime(300);
    vm->nextButton(vm->pickerValue());
    // The total 300 got 01:00 proposed as its reminder; -10 makes it 00:50, so the stored preset
    // is {300, 50}.
    vm->handleButtonClick(-10, false); // 00:50
    QCoro::waitFor(vm->saveButton(false));

    EXPECT_FALSE(vm->isUpdate || vm->isTotal || vm->isDelete);
    EXPECT_TRUE(vm->newDurations.empty());
    EXPECT_EQ(vm->newDurationCount, 0);
    // Saving ends entry and the digits show the clock's 42 s again as 0,0,4,2.
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 0, 4, 2})); // the clock again
    ASSERT_EQ(vm->presets.size(), 1u);
    EXPECT_EQ(vm->presets[0].durations, (std::vector<int>{300, 50}));
    ASSERT_TRUE(vm->presets[0].id);
    EXPECT_GT(std::stoll(*vm->presets[0].id), 0);

    // A second view-model loads from the same store, standing in for a restart; the preset keeps
    // its id.
    auto again = makeViewModel();
    ASSERT_EQ(again->presets.size(), 1u);
    EXPECT_EQ(again->presets[0].id, vm->presets[0].id);
    EXPECT_EQ(again->presets[0].transToString(), "05:00/00:50");
}

TEST_F(PresetsTest, PresetsMadeWithinOneMillisecondKeepDistinctIds)
{
    // The wall clock stands still, so all three are made within one millisecond.
    const clock::ScopedOverride fixed(clock::ScopedOverride::fixedWall(1'700'000'000'000));
    // Without a limit the table in the next test shows a single stored preset already triggers the
    // notice, so a limit of 5 lets all three entries through.
    setLimit(5);
    auto vm = makeViewModel();
    for (int total : {60, 120, 180})
        enterPreset(*vm, total, 10);
    ASSERT_EQ(vm->presets.size(), 3u);
    std::set<std::string> ids;
    for (const auto &p : vm->presets)
        ids.insert(p.id.value_or(""));
    // With the wall clock fixed, the ids still differ: each later one is the previous plus one.
    EXPECT_EQ(ids, (std::set<std::string>{"1700000000000", "1700000000001", "1700000000002"}));
}

TEST_F(PresetsTest, AddShowsTheLimitNoticeAtTheLimit)
{
    struct Case
    {
        std::optional<int> limit;
        int stored;
        bool notice;
    };
    const Case cases[] = {
        {std::nullopt, 0, false}, {std::nullopt, 1, true}, {3, 2, false}, {3, 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE("limit " + (c.limit ? std::to_string(*c.limit) : "absent") + ", stored " +
                     std::to_string(c.stored));
        setLimit(c.limit);
        clearStore();
        storePresets(std::vector<std::vector<int>>(std::size_t(c.stored), {60, 20}));
        auto vm = makeViewModel();
        int shown = 0;
        std::string text;
        stubNotice(*vm, shown, text);
        QCoro::waitFor(vm->addPresetButton());
        // A notice is shown once and entry is not opened, so isUpdate is the reverse of notice.
        EXPECT_EQ(shown, c.notice ? 1 : 0);
        EXPECT_EQ(vm->isUpdate, !c.notice);
        if (c.notice) {
            EXPECT_EQ(text,
                      "If you want to add more presets, please contact admin for help / noted");
        }
    }
}

TEST_F(PresetsTest, CancelLeavesEntryWithoutStoring)
{
    auto vm = makeViewModel();
    QCoro::waitFor(vm->addPresetButton());
    vm->updateTime(300);
    vm->nextButton(300);
    // Cancelling after Next drops the collected total and shows the clock's 0 again; the store
    // stays empty.
    vm->cancelButton();
    EXPECT_FALSE(vm->isUpdate || vm->isTotal);
    EXPECT_TRUE(vm->newDurations.empty());
    EXPECT_EQ(vm->newDurationCount, 0);
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 0, 0, 0}));
    EXPECT_TRUE(QCoro::waitFor(vm->_findAllPresetDurations()).empty());
}

TEST_F(PresetsTest, DeleteRemovesOnlyTheRememberedPreset)
{
    storePresets({{300, 60}, {600, 120}});
    auto vm = makeViewModel();
    ASSERT_EQ(vm->presets.size(), 2u);

    // A preset that was never stored has no id: nothing may be deleted for it.
    vm->setPresetDuration(PresetDuration({10, 0}));
    // The unsaved preset applied just above moved the clock to 10, which the delete-mode step
    // below must leave alone.
    QCoro::waitFor(vm->deletePreset());
    EXPECT_EQ(vm->presets.size(), 2u);

    // Both flags are set before selecting, so setPresetDuration only remembers which preset to
    // delete instead of applying it.
    vm->setIsUpdate(true);
    vm->isDelete = true;
    vm->setPresetDuration(vm->presets[0]);
    EXPECT_EQ(vm->clock.currentTime, 10); // in delete mode the preset is only remembered
    QCoro::waitFor(vm->deletePreset());
    ASSERT_EQ(vm->presets.size(), 1u);
    EXPECT_EQ(vm->presets[0].durations, (std::vector<int>{600, 120}));
    // A fresh view-model reading the store confirms the deletion was written, not only made in
    // memory.
    EXPECT_EQ(makeViewModel()->presets.size(), 1u);
}

TEST_F(PresetsTest, ReceivedPresetListIsAdoptedAndStored)
{
    storePresets({{300, 60}});
    auto vm = makeViewModel();
    // Neither an absent list nor an empty one changes anything: the stored preset stays.
    QCoro::waitFor(vm->updatePresetList(std::nullopt));
    QCoro::waitFor(vm->updatePresetList(std::vector<PresetDuration>{}));
    ASSERT_EQ(vm->presets.size(), 1u);

    QCoro::waitFor(vm->updatePresetList(
        std::vector<PresetDuration>{PresetDuration({120, 30}, "1800000000000")}));
    ASSERT_EQ(vm->presets.size(), 1u);
    EXPECT_EQ(vm->presets[0].durations, (std::vector<int>{120, 30}));
    // The received list replaces the stored one: what it did not name is gone at the next load.
    EXPECT_EQ(makeViewModel()->presets.size(), 1u);
}

TEST_F(PresetsTest, ApplyingAPresetMovesARunningClockAndKeepsItRunning)
{
    auto vm = makeViewModel(std::chrono::milliseconds(1000));
    vm->resetting(900);
    vm->start(false);
    // On a running clock the first pair of the preset takes effect at once (300, reminder 60), and
    // the whole list stays in remainingDurations.
    vm->setPresetDuration(PresetDuration({300, 60, 120, 30}, "1"));
    EXPECT_TRUE(vm->clock.isRunning());
    EXPECT_EQ(vm->clock.currentTime, 300);
    EXPECT_EQ(vm->clock.reminderTime, 60);
    EXPECT_EQ(vm->remainingDurations, (std::vector<int>{300, 60, 120, 30}));
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 5, 0, 0}));

    vm->stop(false);
    vm->resetting(10);
    vm->resetButton(false); // the applied preset comes back
    EXPECT_EQ(vm->clock.currentTime, 300);
    EXPECT_FALSE(vm->clock.isRunning());
}

TEST_F(PresetsTest, PanelSelectionAndToggles)
{
    auto vm = makeViewModel();
    vm->changPresetsOpen();
    EXPECT_TRUE(vm->isPresetsOpen);
    // Clearing the pickers drops the selection to -1 along with the digits.
    vm->setSelected(2);
    vm->updateTime(75);
    vm->clearAllNumberPicker();
    EXPECT_EQ(vm->selectedIndex, -1);
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 0, 0, 0}));
    vm->changPresetsOpen();
    EXPECT_FALSE(vm->isPresetsOpen);
    EXPECT_EQ(vm->presetDurationCount(), 0);
}

TEST_F(PresetsTest, EntryIsRefusedWhileTheClockRunsAndNeverMovesTheClock)
{
    auto vm = makeViewModel(std::chrono::milliseconds(1000000));
    vm->resetting(180);
    vm->start(false);
    // While the clock runs, Add is refused and neither the clock nor the digits showing 03:00
    // change.
    EXPECT_FALSE(vm->canAddPreset());
    QCoro::waitFor(vm->addPresetButton());
    EXPECT_FALSE(vm->isUpdate);
    EXPECT_EQ(vm->clock.currentTime, 180);
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 3, 0, 0}));

    vm->stop(false);
    QCoro::waitFor(vm->addPresetButton());
    ASSERT_TRUE(vm->isUpdate);
    EXPECT_EQ(vm->clock.currentTime, 180);
    // A room update that starts the clock meanwhile ticks without touching the entry's digits.
    vm->updateTime(300);
    // A 2 ms period makes the clock tick quickly so the test can wait for it to pass 175 while
    // entry is open.
    vm->clock.period = std::chrono::milliseconds(2);
    vm->clock.run();
    ASSERT_TRUE(waitUntil([&] { return vm->clock.currentTime <= 175; }));
    EXPECT_EQ(vm->pickerDigits, (Digits{0, 5, 0, 0}));
    EXPECT_EQ(vm->currentColor, opaque(colorOf(HeaderColor::green)));
    vm->clock.stop();
    vm->cancelButton();
    // Leaving entry puts the clock's current value back on the digits.
    EXPECT_EQ(vm->pickerValue(), vm->clock.currentTime) << "the digits show the clock again";
}

TEST_F(PresetsTest, ADeleteConfirmationLeavesTheAppliedPresetAndItsSegments)
{
    struct Case
    {
        int deleted;
        bool yes;
        bool forgotten; // Reset no longer has the applied preset
    };
    // Only deleting row 0, the applied preset, with Yes makes Reset forget it. Deleting another
    // row, or answering No, keeps Reset returning to 300.
    const Case cases[] = {{0, true, true}, {1, true, false}, {1, false, false}, {0, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.deleted) + (c.yes ? " yes" : " no"));
        clearStore();
        storePresets({{300, 60, 120, 30}, {600, 120}});
        auto vm = makeViewModel(std::chrono::milliseconds(1000000));
        vm->setPresetDuration(vm->presets[0]);
        // Moved off 300 so that Reset's result shows whether the applied preset was kept.
        vm->clock.currentTime = 250;
        // The row's "×", then "Yes" or "No", as the screen does them.
        vm->setIsUpdate(true);
        vm->isDelete = true;
        vm->setPresetDuration(vm->presets[std::size_t(c.deleted)]);
        // Selecting a row in delete mode leaves the applied preset's segments untouched.
        EXPECT_EQ(vm->remainingDurations, (std::vector<int>{300, 60, 120, 30}));
        if (c.yes)
            QCoro::waitFor(vm->deletePreset());
        vm->isDelete = false;
        vm->setIsUpdate(false);
        EXPECT_EQ(vm->presets.size(), c.yes ? 1u : 2u);
        vm->resetButton(false);
        EXPECT_EQ(vm->clock.currentTime, c.forgotten ? 250 : 300);
        EXPECT_EQ(bool(vm->presetDuration), !c.forgotten);
    }
}

TEST_F(PresetsTest, TimeAddedToARunningClockKeepsItRunningAndNeverPassesZeroDownwards)
{
    struct Case
    {
        int start, seconds, result;
        HeaderColor colour;
    };
    // The reminder is 60. A step that would cross zero downward is not taken: 30 - 60 and -30 - 60
    // stay put. 120 - 60 lands on the reminder and turns yellow, and -30 + 60 leaves overrun at
    // 30, under the reminder, so it is also yellow.
    const Case cases[] = {
        {120, 60, 180, HeaderColor::green}, {120, -60, 60, HeaderColor::yellow},
        {60, -60, 0, HeaderColor::yellow},  {30, -60, 30, HeaderColor::yellow}, // not taken
        {-30, 60, 30, HeaderColor::yellow}, // out of overrun, under the reminder
        {-90, 60, -30, HeaderColor::red},   {-30, -60, -30, HeaderColor::red}, // not taken
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.seconds));
        auto vm = makeViewModel(std::chrono::milliseconds(1000000));
        UpdateData running;
        running.currentTime = c.start;
        running.reminderTime = 60;
        running.running = true;
        vm->updateVeTimer(running);
        vm->addTime(c.seconds, false);
        EXPECT_EQ(vm->clock.currentTime, c.result);
        EXPECT_EQ(vm->clock.reminderTime, 60);
        EXPECT_TRUE(vm->clock.isRunning());
        // The digits show the magnitude, so an overrun of -30 reads 00:30.
        EXPECT_EQ(vm->pickerValue(), std::abs(c.result));
        EXPECT_EQ(vm->headerColor, c.colour);
    }
}
