// Show-control commands carried out on a console's view-model: the same operations as the
// operator's buttons, arguments checked, refusals explained.
#include "app/room/message_json.h"
#include "app/timer/reminder_rule.h"
#include "app/timer/show_control.h"
#include "app/timer/speaker_message.h"
#include "base/clock.h"
#include "support/presets_fixture.h"

#include <QDateTime>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

// Each case starts with a store holding one preset, durations {300, 60}, and a view-model built
// after it. The refusal text "the console has 1" and the "preset" result of 300 seconds with
// reminder 60 rest on this.
class ShowControlTest : public test::PresetsFixture
{
protected:
    std::shared_ptr<EventTimerViewMdl> vm;

    // The base fixture is set up first, and the store is cleared and filled before the view-model
    // is made, so the view-model reads only this one preset.
    void SetUp() override
    {
        PresetsFixture::SetUp();
        clearStore();
        storePresets({{300, 60}});
        // A slow clock: nothing ticks while a case runs.
        vm = makeViewModel(std::chrono::hours(1));
    }
    // The view-model is disposed before it is released and before the base fixture tears down.
    void TearDown() override
    {
        vm->dispose();
        vm.reset();
        PresetsFixture::TearDown();
    }

    // Wraps the command in a ShowCommand with a fixed id and waits for its task, so each call
    // returns only once the command has finished. Commands given no arguments get an empty object,
    // as ShowCommand::fromJson gives them.
    ShowCommandResult run(const std::string &command, Json args = Json::object())
    {
        return waitForTask(
            ShowControl::carryOut(vm, ShowCommand{"id-1", command, std::move(args)}));
    }
};

TEST_F(ShowControlTest, CommandsChangeTheClockAsTheButtonsWould)
{
    // One row per command: the state made by before, the command and its arguments, then the time
    // in seconds, the reminder and the running state expected after it.
    struct Case
    {
        const char *what;
        std::function<void(EventTimerViewMdl &)> before;
        std::string command;
        Json args;
        int currentTime;
        std::optional<int> reminderTime; // none: not what this case is about
        bool running;
    };
    // Builds a before step that taps a duration of t seconds through handleButtonClick and, when
    // asked, starts the clock, as the operator would.
    const auto at = [](int t, bool running = false) {
        return [t, running](EventTimerViewMdl &vm) {
            vm.handleButtonClick(t, false);
            if (running)
                vm.start(false);
        };
    };
    // Puts the clock 5 seconds into overrun by setting it and pushing the time to the view-model,
    // so "set" is tried from a negative time.
    const auto overrun = [](EventTimerViewMdl &vm) {
        vm.clock.set(-5, 0);
        vm.updateTime(-5);
    };
    // Expected reminders come from ReminderRule itself. An "add" keeps the reminder of the
    // duration set before it: from 100 seconds, adding 60 gives 160 while the reminder stays that
    // of 100.
    const int rule90 = ReminderRule(90).getReminderTime();
    const int rule100 = ReminderRule(100).getReminderTime();
    // Traces: 100 minus 200 gives -100, an overrun; 100 plus 5999 stops at 5999, the most 99:59
    // can show; preset 0 gives its 300 seconds and reminder 60; start, pause and toggle leave 30
    // seconds and change only the running state.
    const Case cases[] = {
        {"set from zero", {}, "set", {{"seconds", 90}}, 90, rule90, false},
        {"set from an overrun", overrun, "set", {{"seconds", 90}}, 90, rule90, false},
        {"set to zero",
         at(45),
         "set",
         {{"seconds", 0}},
         0,
         ReminderRule(0).getReminderTime(),
         false},
        {"add while stopped keeps the reminder",
         at(100),
         "add",
         {{"seconds", 60}},
         160,
         rule100,
         false},
        {"add while running keeps it running",
         at(100, true),
         "add",
         {{"seconds", 60}},
         160,
         rule100,
         true},
        {"take more than is left: overrun",
         at(100),
         "add",
         {{"seconds", -200}},
         -100,
         rule100,
         false},
        {"add beyond the digits stops at 99:59",
         at(100),
         "add",
         {{"seconds", 5999}},
         5999,
         rule100,
         false},
        {"apply the first preset", {}, "preset", {{"index", 0}}, 300, 60, false},
        {"start", at(30), "start", {}, 30, {}, true},
        {"start while running changes nothing", at(30, true), "start", {}, 30, {}, true},
        {"pause", at(30, true), "pause", {}, 30, {}, false},
        {"toggle a stopped clock", at(30), "toggle", {}, 30, {}, true},
        {"toggle a running clock", at(30, true), "toggle", {}, 30, {}, false},
    };
    // Each case runs on a fresh view-model; the old one is disposed first so nothing it started
    // carries over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vm->dispose();
        vm = makeViewModel(std::chrono::hours(1));
        // A row written with {} holds an empty function and starts from zero.
        if (c.before)
            c.before(*vm);
        const auto result = run(c.command, c.args);
        // On failure the refusal text is printed next to the check.
        EXPECT_TRUE(result.ok) << result.error.value_or("");
        EXPECT_EQ(vm->clock.currentTime, c.currentTime);
        if (c.reminderTime) {
            EXPECT_EQ(vm->clock.reminderTime, *c.reminderTime);
        }
        EXPECT_EQ(vm->clock.isRunning(), c.running);
    }
}

// Reset goes back to the duration last set, not to it plus the added time: 90 plus 60 shows 150,
// and reset gives 90 again. The picker digits hold tens of minutes, minutes, tens of seconds and
// seconds, so 90 seconds is 01:30, {0, 1, 3, 0}.
TEST_F(ShowControlTest, ResetReturnsToTheSetDurationAfterTimeWasAdded)
{
    ASSERT_TRUE(run("set", {{"seconds", 90}}).ok);
    ASSERT_TRUE(run("add", {{"seconds", 60}}).ok);
    ASSERT_EQ(vm->clock.currentTime, 150);
    ASSERT_TRUE(run("reset").ok);
    EXPECT_EQ(vm->clock.currentTime, 90);
    EXPECT_EQ(vm->pickerDigits, (std::array<int, 4>{0, 1, 3, 0}));
}

// Applying a preset by command sets the same selection and preset duration that a tap on its row
// would.
TEST_F(ShowControlTest, PresetApplySelectsThePresetAsATapWould)
{
    ASSERT_TRUE(run("preset", {{"index", 0}}).ok);
    EXPECT_EQ(vm->selectedIndex, 0);
    ASSERT_TRUE(vm->presetDuration);
    EXPECT_EQ(vm->presetDuration->durations, (std::vector<int>{300, 60}));
}

TEST_F(ShowControlTest, BlinkAndUnblink)
{
    ASSERT_TRUE(run("blink").ok);
    EXPECT_TRUE(vm->blinkTimer);
    ASSERT_TRUE(run("unblink").ok);
    EXPECT_FALSE(vm->blinkTimer);
}

// Each refusal returns ok false with a reason and changes nothing. Whole numbers are required, so
// "90", 90.5 and true are refused; "set" takes 0 to 5999 and "add" -5999 to 5999; with one preset
// stored, indexes 1 and -1 are out of range; "until" takes only HH:MM before 24:00.
TEST_F(ShowControlTest, RefusalsSayWhyAndChangeNothing)
{
    struct Case
    {
        std::string command;
        Json args;
        std::string error;
    };
    const Case cases[] = {
        {"set", Json::object(), "\"seconds\" must be a whole number from 0 to 5999"},
        {"set", {{"seconds", "90"}}, "\"seconds\" must be a whole number from 0 to 5999"},
        {"set", {{"seconds", 90.5}}, "\"seconds\" must be a whole number from 0 to 5999"},
        {"set", {{"seconds", 6000}}, "\"seconds\" must be a whole number from 0 to 5999"},
        {"set", {{"seconds", -1}}, "\"seconds\" must be a whole number from 0 to 5999"},
        {"add", {{"seconds", 6000}}, "\"seconds\" must be a whole number from -5999 to 5999"},
        {"add", {{"seconds", true}}, "\"seconds\" must be a whole number from -5999 to 5999"},
        {"preset", {{"index", 1}}, "no preset 1 (the console has 1)"},
        {"preset", {{"index", -1}}, "no preset -1 (the console has 1)"},
        {"preset", {{"index", "0"}}, "\"index\" must be a whole number"},
        {"until", Json::object(), "\"time\" must be a time of day as HH:MM"},
        {"until", {{"time", "24:00"}}, "\"time\" must be a time of day as HH:MM"},
        {"until", {{"time", "9:5"}}, "\"time\" must be a time of day as HH:MM"},
        {"until", {{"time", "12:30:00"}}, "\"time\" must be a time of day as HH:MM"},
        {"until", {{"time", 1230}}, "\"time\" must be a time of day as HH:MM"},
        {"launch", Json::object(), "unknown command \"launch\""},
        {"message", Json::object(), "\"text\" must be a text"},
        {"message",
         {{"text", std::string(281, 'x')}},
         "Message not sent: the message has 281 characters; at most 280 are shown."},
        {"message",
         {{"text", "hi"}, {"color", "blue"}},
         "Message not sent: the colour must be white, yellow, red, green or #RRGGBB."},
        {"focus", {{"on", 1}}, "\"on\" must be true or false"},
        {"message/show", Json::object(), "unknown command \"message/show\""},
    };
    // All cases share one view-model at 45 seconds with no preset selected, so a case that changed
    // anything would also fail the checks of every later case.
    vm->handleButtonClick(45, false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command + " " + c.args.dump());
        const auto result = run(c.command, c.args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.value_or(""), c.error);
        EXPECT_EQ(vm->clock.currentTime, 45);
        EXPECT_EQ(vm->selectedIndex, -1);
    }
}

// The message commands act on the speaker message as the panel does. The text is trimmed, " Wrap
// up " becoming "Wrap up"; hide removes what is shown but keeps the current message; a message
// command without a colour keeps red.
TEST_F(ShowControlTest, MessageCommandsRunAsThePanelsButtons)
{
    // One display is counted for the console before any message is sent.
    vm->displayCount = 1;
    ASSERT_TRUE(run("message", {{"text", " Wrap up "}, {"color", "red"}}).ok);
    ASSERT_NE(SpeakerMessages::shown(*vm), nullptr);
    EXPECT_EQ(SpeakerMessages::shown(*vm)->text, "Wrap up");
    EXPECT_EQ(SpeakerMessages::shown(*vm)->color, "red");
    ASSERT_TRUE(run("focus", {{"on", true}}).ok);
    ASSERT_TRUE(run("blackout", {{"on", true}}).ok);
    EXPECT_TRUE(vm->speakerMessage.current->focus);
    EXPECT_TRUE(vm->speakerMessage.current->blackout);
    ASSERT_TRUE(run("message/hide", Json::object()).ok);
    EXPECT_EQ(SpeakerMessages::shown(*vm), nullptr);
    EXPECT_EQ(vm->speakerMessage.current->text, "Wrap up") << "kept for the next show";
    // The colour stays with the message when a command gives none.
    ASSERT_TRUE(run("message", {{"text", "Mic off"}}).ok);
    EXPECT_EQ(SpeakerMessages::shown(*vm)->color, "red");
}

// With the wall clock at 10:00:20, 10:30 is 29 minutes 40 seconds away, 1780 seconds, and 10:01 is
// 40 seconds away. 09:05 has passed today, so the next one is 23 hours off, beyond 99:59, and is
// refused. "9:05" is read as a time while "9:5" is refused, and the error writes it as 09:05.
TEST_F(ShowControlTest, UntilCountsToATimeOfDayFromTheWallClock)
{
    // 10:00:20 local time; the clock seam holds it.
    const QDateTime at(QDate(2026, 12, 16), QTime(10, 0, 20));
    clock::ScopedOverride fixed(clock::ScopedOverride::fixedWall(at.toMSecsSinceEpoch()));
    for (const auto &[time, left] :
         std::vector<std::pair<std::string, int>>{{"10:30", 1780}, {"9:05", -1}, {"10:01", 40}}) {
        SCOPED_TRACE(time);
        const auto result = run("until", {{"time", time}});
        // -1 marks the time expected to be refused.
        if (left < 0) {
            // Tomorrow's 09:05 is 23 hours away.
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.error.value_or(""), "09:05 is more than 99:59 away");
            continue;
        }
        EXPECT_TRUE(result.ok) << result.error.value_or("");
        EXPECT_EQ(vm->clock.currentTime, left);
        // The reminder follows ReminderRule for the seconds left, as it does for "set".
        EXPECT_EQ(vm->clock.reminderTime, ReminderRule(left).getReminderTime());
    }
}

// While a preset is being entered, "set" and "preset" are refused and the entry keeps its 120
// seconds. The limit of 10 lets addPresetButton begin the entry with one preset already stored.
TEST_F(ShowControlTest, ADurationIsNotSetOverAPresetBeingEntered)
{
    setLimit(10);
    waitForTask(vm->addPresetButton());
    ASSERT_TRUE(vm->isUpdate);
    vm->updateTime(120);
    for (const auto &[command, args] : std::vector<std::pair<std::string, Json>>{
             {"set", {{"seconds", 90}}}, {"preset", {{"index", 0}}}}) {
        const auto result = run(command, args);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.value_or(""), "the console is entering a preset");
    }
    // The half-entered preset is untouched.
    EXPECT_EQ(vm->pickerValue(), 120);
    EXPECT_TRUE(vm->isUpdate);
}

// fromJson refuses a numeric id, a missing command, an array args and a payload that is not an
// object, each with SocketMessageError. Answers write id, ok and error in that order, error null
// on success; ordered_json keeps that insertion order in the dump.
TEST_F(ShowControlTest, CommandsAndAnswersKeepTheirShape)
{
    const auto command =
        ShowCommand::fromJson(Json::parse(R"({"id":"c-1","command":"add","args":{"seconds":60}})"));
    EXPECT_EQ(command.id, "c-1");
    EXPECT_EQ(command.command, "add");
    EXPECT_EQ(command.args, Json({{"seconds", 60}}));
    EXPECT_EQ(ShowCommand::fromJson(Json::parse(R"({"id":"c","command":"start"})")).args,
              Json::object());
    for (const char *bad : {R"({"id":1,"command":"start"})", R"({"id":"c"})",
                            R"({"id":"c","command":"start","args":[1]})", R"([1])"}) {
        EXPECT_THROW(ShowCommand::fromJson(Json::parse(bad)), SocketMessageError) << bad;
    }
    EXPECT_EQ(ShowCommandResult{}.toJson("c").dump(), R"({"id":"c","ok":true,"error":null})");
    EXPECT_EQ((ShowCommandResult{false, "no"}).toJson("c").dump(),
              R"({"id":"c","ok":false,"error":"no"})");
}

} // namespace
