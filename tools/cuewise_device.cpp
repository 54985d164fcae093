// cuewise-device: a headless device of a timer room, for automation, load tests and benchmarks.
//   cuewise-device --room R --role Console|Display [--url U] [--documents DIR] [--name N]
// Joins room R through the venue server and prints one JSON line per state change it applies:
//   {"t_us":…,"currentTime":…,"reminderTime":…,"running":…,"blinking":…,"color":"green",
//    "consoles":…,"displays":…,"room":"R","connected":true,"view":"console","stateOwner":true,
//    "message":"room: R, console: 1, dispaly: 0","status":"NORMAL","presets":[[300,60]]}
// "t_us" is the monotonic clock (CLOCK_MONOTONIC) in microseconds, comparable between processes
// of one machine; "room" is "" until the join is acknowledged; "message" and "status" are what the
// status bar shows (null before anything was pushed to it); "presets" the stored presets'
// durations. Operator commands, one per line on standard input: start, pause, reset, blink,
// unblink, digit N +1|-1 (N = 0 tens of minutes, 1 minutes, 2 tens of seconds, 3 seconds), sync,
// preset add TOTAL REMINDER (seconds), preset apply N (0 = the first), message TEXT (shows TEXT on
// the room's screens; "message" alone hides it), message-color #RRGGBB, focus on|off,
// blackout on|off, message-flash, locate NAME (the display of that name, or of that device
// identifier, flashes), time-of-day on|off, until HH:MM, quit; a display takes only quit. The lines
// also carry "speakerMessage" (the room's message, null when none) and on a console "messageSeen".
// A console's lines add "displaysHealth" (a row per display of the room:
// {"name","lagMs","rttMs","stale"}), a display's "offsetMs" (its estimate of the server's clock
// minus its own), "lagMs" (of the last state applied), "locating" and "timeOfDay". A display
// reports itself as --name (default "headless"). A console also carries out the venue's
// show-control commands and prints a line for each:
//   {"t_us":…,"command":"add","args":{"seconds":60},"ok":true,"error":null}
// The end of the input leaves the device running (a display needs none); quit, SIGINT or
// SIGTERM end it.
#include "device_messages.h"

#include "app/config/app_config_service.h"
#include "app/room/socket_helper.h"
#include "app/startup/device_services.h"
#include "app/startup/room_from_environment.h"
#include "app/timer/event_timer_viewmdl.h"
#include "app/timer/room_health.h"
#include "app/timer/show_control.h"
#include "base/headless_window_manager.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/wait_for.h"
#include "widgets/ve_status_bar_viewmdl.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <variant>

using namespace cuewise;
using Json = nlohmann::ordered_json;

namespace {

std::atomic<bool> stopRequested{false};
FILE *stateOut = stdout;

constexpr const char *usageLine = "usage: cuewise-device --room R --role Console|Display "
                                  "[--url U] [--documents DIR] [--name N]\n";

int usage(const std::string &why)
{
    std::cerr << "cuewise-device: " << why << "\n" << usageLine;
    return 2;
}

// Asked for, the usage goes to standard output and is no error.
int help()
{
    std::cout << usageLine
              << "A headless device of a timer room: joins room R through the venue server and\n"
                 "prints one JSON line per state change.\n"
                 "Commands on standard input (a display takes only quit): start, pause, reset,\n"
                 "blink, unblink, digit N +1|-1, sync, preset add TOTAL REMINDER,\n"
                 "preset apply N, message [TEXT], message-color #RRGGBB, focus on|off,\n"
                 "blackout on|off, message-flash, locate NAME, time-of-day on|off, until HH:MM,\n"
                 "quit.\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
}

const char *colorName(HeaderColor c)
{
    switch (c) {
    case HeaderColor::green:
        return "green";
    case HeaderColor::yellow:
        return "yellow";
    case HeaderColor::red:
        return "red";
    }
    return "green";
}

const char *statusName(VeStatus s)
{
    switch (s) {
    case VeStatus::NORMAL:
        return "NORMAL";
    case VeStatus::ABNOMAL:
        return "ABNOMAL";
    case VeStatus::PENDING:
        return "PENDING";
    }
    return "ABNOMAL";
}

const char *viewName(TimerView v)
{
    switch (v) {
    case TimerView::consoleView:
        return "console";
    case TimerView::dispalyView:
        return "display";
    case TimerView::speakerView:
        return "speaker";
    }
    return "console";
}

std::int64_t monotonicMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Prints the device's state whenever something the room can see changed.
class Printer
{
public:
    explicit Printer(EventTimerViewMdl &vm)
        : vm_(vm)
    {}

    void check()
    {
        Json state;
        state["currentTime"] = vm_.clock.currentTime;
        state["reminderTime"] = vm_.clock.reminderTime;
        state["running"] = vm_.clock.isRunning();
        state["blinking"] = vm_.isBlinking;
        state["color"] = colorName(vm_.headerColor);
        state["consoles"] = vm_.consoleCount;
        state["displays"] = vm_.displayCount;
        state["room"] = vm_.roomSession.joinedRoom;
        state["connected"] = vm_.connected();
        state["view"] = viewName(vm_.timerView);
        state["stateOwner"] = vm_.isStateOwner;
        const auto &bar = vm_.statusBarHelper;
        state["message"] = bar && bar->message ? Json(*bar->message) : Json(nullptr);
        state["status"] = bar && bar->status ? Json(statusName(*bar->status)) : Json(nullptr);
        Json presets = Json::array();
        for (const auto &preset : vm_.presets)
            presets.push_back(preset.durations);
        state["presets"] = std::move(presets);
        addMessageMembers(state, vm_);
        addHealth(state);
        if (state == last_)
            return;
        last_ = state;
        Json line;
        line["t_us"] = monotonicMicros();
        for (auto &[key, value] : state.items())
            line[key] = value;
        std::fputs((line.dump() + "\n").c_str(), stateOut);
        std::fflush(stateOut);
    }

private:
    static Json number(const std::optional<double> &v, double scale = 10)
    {
        return v ? Json(std::round(*v * scale) / scale) : Json(nullptr);
    }

    void addHealth(Json &state) const
    {
        const RoomHealth &health = *vm_.health;
        if (vm_.isConsole()) {
            Json rows = Json::array();
            for (const auto &row : health.rows)
                rows.push_back(Json{{"name", row.name},
                                    {"lagMs", number(row.lagMs)},
                                    {"rttMs", number(row.rttMs)},
                                    {"stale", row.stale}});
            state["displaysHealth"] = std::move(rows);
            return;
        }
        const auto &estimate = health.serverClock->estimate();
        // Microseconds: the estimate is compared with the machine's own clock.
        state["offsetMs"] =
            number(estimate ? std::optional(estimate->offsetMs) : std::nullopt, 1000);
        state["lagMs"] = number(health.lastLagMs);
        state["locating"] = health.locating();
        state["timeOfDay"] = health.options.timeOfDay;
    }

    EventTimerViewMdl &vm_;
    Json last_;
};

void reportError(const std::string &text)
{
    std::fputs((Json{{"error", text}}.dump() + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// "preset add TOTAL REMINDER" enters a preset as the preset panel's "+" would (the configured
// limit applies); "preset apply N" picks the N-th stored preset.
void runPresetCommand(EventTimerViewMdl &vm, std::istringstream &in, bool connected)
{
    std::string what;
    in >> what;
    if (what == "add") {
        int total = -1, reminder = -1;
        in >> total >> reminder;
        if (!in || total < 0 || reminder < 0 || total > 99 * 60 + 59 || reminder > total)
            return reportError("usage: preset add TOTAL REMINDER (seconds, reminder <= total)");
        vm.noticeDialog = [](std::string text, std::string) -> QCoro::Task<void> {
            reportError(text);
            co_return;
        };
        waitForTask(vm.addPresetButton());
        if (!vm.isUpdate)
            return; // refused: the notice went to standard error
        auto setDigits = [&vm](int seconds) {
            vm.pickerDigits = {seconds / 600, seconds / 60 % 10, seconds % 60 / 10, seconds % 10};
        };
        setDigits(total);
        vm.nextButton(vm.pickerValue());
        setDigits(reminder);
        waitForTask(vm.saveButton(connected));
    } else if (what == "apply") {
        int n = -1;
        in >> n;
        if (!in || n < 0 || n >= int(vm.presets.size()))
            return reportError("usage: preset apply N, N from 0 to the number of presets - 1");
        const auto preset = vm.presets[std::size_t(n)];
        vm.setPresetDuration(preset);
        vm.setSelected(n);
    } else {
        reportError("usage: preset add TOTAL REMINDER | preset apply N");
    }
}

void runCommand(EventTimerViewMdl &vm, const std::string &line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    // Every action reads the connection at the moment it is taken, as the screen's buttons do.
    const bool connected = vm.connected();
    if (command.empty())
        return;
    // A display has no operator controls: its screen offers none, and what it sent would drive the
    // room.
    if (command != "quit" && !vm.isConsole())
        return reportError("a display takes no operator commands: " + command);
    std::string rest;
    std::getline(in, rest);
    if (!rest.empty() && rest.front() == ' ')
        rest.erase(0, 1);
    if (const auto refused = runMessageCommand(vm, command, rest)) {
        if (!refused->empty())
            reportError(*refused);
        return;
    }
    in = std::istringstream(rest);
    if (command == "start") {
        vm.start(connected);
    } else if (command == "pause") {
        vm.stop(connected);
    } else if (command == "reset") {
        vm.resetButton(connected);
    } else if (command == "blink") {
        vm.blinkStart(99, true, connected);
    } else if (command == "unblink") {
        vm.blinkStop(connected);
    } else if (command == "digit") {
        static const int weights[] = {600, 60, 10, 1};
        int n = -1;
        std::string sign;
        in >> n >> sign;
        if (n < 0 || n > 3 || (sign != "+1" && sign != "-1"))
            return reportError("usage: digit N +1|-1 with N from 0 to 3");
        vm.handleButtonClick(sign == "+1" ? weights[n] : -weights[n], connected);
    } else if (command == "sync") {
        vm.sync();
    } else if (command == "preset") {
        runPresetCommand(vm, in, connected);
    } else if (command == "locate") {
        std::string name;
        in >> name;
        const auto &rows = vm.health->rows;
        bool any = false;
        for (const auto &row : rows)
            if (row.name == name)
                any = RoomHealth::locate(vm, row.id) || any;
        if (!any && !RoomHealth::locate(vm, name))
            return reportError("no display named " + name);
    } else if (command == "time-of-day") {
        std::string on;
        in >> on;
        if (on != "on" && on != "off")
            return reportError("usage: time-of-day on|off");
        RoomHealth::setTimeOfDay(vm, on == "on");
    } else if (command == "until") {
        std::string time;
        in >> time;
        int hour = -1, minute = -1;
        char colon = 0, rest = 0;
        if (std::sscanf(time.c_str(), "%2d%c%2d%c", &hour, &colon, &minute, &rest) != 3 ||
            colon != ':')
            return reportError("usage: until HH:MM");
        if (const auto why = vm.countUntil(hour, minute, connected))
            return reportError(*why);
    } else if (command == "quit") {
        QCoreApplication::quit();
    } else {
        reportError("unknown command: " + command);
    }
}

// The command line: `room`, `role` and `documents` are required (documents defaults to the user's
// documents directory), `url` replaces the socket URL for this run.
struct Options
{
    std::string room, url, documents;
    std::string role;
    std::string name = "headless";
};

// Reads the options; a text saying what is wrong when they do not make a device.
std::variant<Options, std::string> parseOptions(const QStringList &args)
{
    Options options;
    std::string roleText;
    for (int i = 1; i < args.size(); ++i) {
        const std::string arg = args[i].toStdString();
        if (i + 1 >= args.size())
            return "missing value after " + arg;
        const std::string value = args[++i].toStdString();
        if (arg == "--room")
            options.room = value;
        else if (arg == "--role")
            roleText = value;
        else if (arg == "--url")
            options.url = value;
        else if (arg == "--documents")
            options.documents = value;
        else if (arg == "--name")
            options.name = value;
        else
            return "unknown option " + arg;
    }
    if (options.room.empty())
        return std::string("--room is required");
    const auto role = roomRole(roleText);
    if (!role)
        return std::string("--role must be Console or Display");
    options.role = *role;
    if (options.documents.empty())
        options.documents = documentsDirectory();
    return options;
}

// Standard output carries only the state lines: the application's console lines (written to file
// descriptor 1) go to standard error instead.
bool keepStandardOutputForStates()
{
    const int stateFd = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    stateOut = ::fdopen(stateFd, "w");
    return stateOut != nullptr;
}

// Prints a state line whenever the view-model's state changed: once per event (an operation
// announces several times on its way, digits then colour), and on a poll for the connection and
// join changes that announce nothing. The poll also ends the program on SIGINT or SIGTERM.
class StateWatch
{
public:
    explicit StateWatch(EventTimerViewMdl &vm)
        : printer_(vm)
    {
        vm.addListener([this] {
            if (checkPending_)
                return;
            checkPending_ = true;
            QTimer::singleShot(0, [this] {
                checkPending_ = false;
                printer_.check();
            });
        });
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            printer_.check();
            if (stopRequested)
                QCoreApplication::quit();
        });
        poll_.start(50);
        std::signal(SIGINT, [](int) { stopRequested = true; });
        std::signal(SIGTERM, [](int) { stopRequested = true; });
        printer_.check();
    }

private:
    Printer printer_;
    bool checkPending_ = false;
    QTimer poll_;
};

// A line for each show-control command the console carried out or refused.
void printShowCommand(const ShowCommand &command, const ShowCommandResult &result)
{
    Json line;
    line["t_us"] = monotonicMicros();
    line["command"] = command.command;
    line["args"] = command.args;
    line["ok"] = result.ok;
    line["error"] = result.error ? Json(*result.error) : Json(nullptr);
    std::fputs((line.dump() + "\n").c_str(), stateOut);
    std::fflush(stateOut);
}

// Runs the operator commands read from standard input, one per line. A line without an end is
// bounded: commands are short.
class CommandInput
{
public:
    explicit CommandInput(EventTimerViewMdl &vm)
        : vm_(vm)
        , notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { readAvailable(); });
    }

private:
    void readAvailable()
    {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier_.setEnabled(false);
            return;
        }
        pending_.append(buffer, std::size_t(n));
        std::size_t newline;
        while ((newline = pending_.find('\n')) != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            try {
                runCommand(vm_, line);
            } catch (const std::exception &e) {
                reportError(e.what());
            }
        }
        if (pending_.size() > 4096)
            pending_.clear();
    }

    EventTimerViewMdl &vm_;
    QSocketNotifier notifier_;
    std::string pending_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("cuewise-device");
    for (const QString &arg : QCoreApplication::arguments().mid(1))
        if (arg == "--help" || arg == "-h")
            return help();
    const auto parsed = parseOptions(QCoreApplication::arguments());
    if (const auto *why = std::get_if<std::string>(&parsed))
        return usage(*why);
    const Options &options = std::get<Options>(parsed);
    if (!keepStandardOutputForStates())
        return 1;
    Platform::setWindowManager(std::make_shared<HeadlessWindowManager>());

    RoomDevice device;
    try {
        device = waitForTask(makeRoomDevice(options.documents));
    } catch (const std::exception &e) {
        std::cerr << "cuewise-device: " << e.what() << "\n";
        return 1;
    }
    auto &vm = *device.viewMdl;
    vm.health->name = options.name;
    if (!options.url.empty())
        // This run only, not saved.
        device.config->config.write(std::string(configkey::socketUrl.name), options.url);

    StateWatch watch(vm);
    ShowControl::observer() = printShowCommand;
    CommandInput input(vm);
    QTimer::singleShot(0, [&] {
        try {
            waitForTask(joinChosenRoom(device.viewMdl, {options.room, options.role}));
        } catch (const std::exception &e) {
            std::cerr << "cuewise-device: " << e.what() << "\n";
            QCoreApplication::exit(1);
        }
    });
    const int code = app.exec();
    vm.dispose();
    return code;
}
