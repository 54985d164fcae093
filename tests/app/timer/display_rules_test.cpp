// The native display against the shared table of display rules, which the browser display's
// tests read too: the same state must look the same on both.
#include "app/timer/update_data.h"
#include "support/timer_fixture.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

Json loadRules()
{
    QFile file(qEnvironmentVariable("CUEWISE_SOURCE_DIR") + "/tests/fixtures/display_rules.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

std::string hexOf(Color c)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", unsigned(c & 0xFFFFFFu));
    return text;
}

// What the timer screen draws: the sign, then the four digit places around the colon.
std::string timeText(const EventTimerViewMdl &vm)
{
    const auto &d = vm.pickerDigits;
    return (vm.clock.currentTime < 0 ? "-" : "") + std::to_string(d[0]) + std::to_string(d[1]) +
           ":" + std::to_string(d[2]) + std::to_string(d[3]);
}

} // namespace

using DisplayRulesTest = test::TimerFixture;

TEST_F(DisplayRulesTest, AReceivedStateShowsWhatTheTableSays)
{
    const Json rules = loadRules();
    ASSERT_TRUE(rules.is_object()) << "tests/fixtures/display_rules.json is missing or not JSON";
    const Json &colors = rules["colors"];
    auto vm = makeViewModel();
    for (const Json &c : rules["cases"]) {
        const int t = c["currentTime"], r = c["reminderTime"];
        UpdateData state;
        state.currentTime = t;
        state.reminderTime = r;
        state.running = false;
        vm->updateVeTimer(state);
        const std::string where = std::to_string(t) + " against " + std::to_string(r);
        EXPECT_EQ(timeText(*vm), c["text"].get<std::string>()) << where;
        const Json &phase = colors[c["phase"].get<std::string>()];
        EXPECT_EQ(hexOf(colorOf(vm->headerColor)), phase) << where;
        ASSERT_TRUE(vm->currentColor) << where;
        EXPECT_EQ(hexOf(*vm->currentColor), phase) << where;
        EXPECT_EQ(hexOf(vm->_resetCurrentTextColor()), colors[c["textColor"].get<std::string>()])
            << where;
    }
}

TEST_F(DisplayRulesTest, TheBlinkFlashesAsTheTableSays)
{
    const Json rules = loadRules();
    ASSERT_TRUE(rules.is_object());
    const Json &blink = rules["blink"];
    auto vm = makeViewModel();
    EXPECT_EQ(vm->blinkPeriod.count(), blink["periodMs"].get<int>());
    EXPECT_EQ(vm->blinkFlash.count(), blink["flashMs"].get<int>());
    // The flash itself, sped up, on every phase: its colour and the text drawn on it.
    vm->blinkPeriod = std::chrono::milliseconds(20);
    vm->blinkFlash = std::chrono::milliseconds(8);
    for (const int t : {100, 5, -5}) {
        vm->resetting(t, 10);
        const Color phase = *vm->currentColor;
        vm->blinkStart(99, false);
        ASSERT_TRUE(waitUntil([&] { return vm->currentColor != phase; })) << t;
        EXPECT_EQ(hexOf(*vm->currentColor),
                  rules["colors"][blink["flashBackground"].get<std::string>()]);
        EXPECT_EQ(hexOf(vm->_resetCurrentTextColor()),
                  rules["colors"][blink["flashText"].get<std::string>()]);
        vm->blinkStop();
    }
}
