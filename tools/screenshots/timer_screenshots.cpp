// Renders the main states of the timer screen offscreen to PNG files.
//   cuewise_screenshots <output directory>
#include "app/timer/preset_duration.h"
#include "app/timer/room_health.h"
#include "app/timer/speaker_message.h"
#include "base/service_registry.h"
#include "repo/doc_store_client.h"
#include "repo/repo_service.h"
#include "screenshot_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <functional>
#include <qcoro/qcorotask.h>

using namespace cuewise;

namespace {

// The output directory, set in main before the first shot.
QString outDir;

// Only two config values are written here, with no asset read. Saved messages get their own client
// over the same scratch directory.
void registerServices(const QString &dbDir)
{
    auto config = std::make_shared<AppConfigService>();
    config->write("alwaysOnTop", true);
    config->write("limitPresetQty", 5);
    shots::registerServices(dbDir, config);
    locator().registerSingleton<SavedMessageClient>(makeSavedMessageClient(dbDir.toStdString()));
}

// Each shot replaces it, so the sheet loops paste each state right after its shot.
QImage lastShot;

// One state: a fresh screen of the given size, put into the state, drawn, saved.
void shot(const char *name, QSize size, const std::function<void(EventTimerViewMdl &)> &setUp)
{
    // A new Root for each shot: no widget state carries from one shot to the next, and the root is
    // destroyed at the end of the call.
    Root root;
    root.resize(size);
    root.show();
    // A window that never shows is only reported; the grab still runs and a file is still written.
    if (!QTest::qWaitForWindowExposed(&root))
        std::fprintf(stderr, "window not exposed\n");
    auto *timer = static_cast<EventTimer *>(root.findChild<QWidget *>("eventTimer"));
    auto &vm = timer->model();
    // The state is set after the window is exposed; the short waits after it let the changes lay
    // out and paint before the grab.
    setUp(vm);
    QTest::qWait(10);
    root.resize(size); // a layout change of the state may have grown the window
    QTest::qWait(20);
    lastShot = root.grab().toImage();
    shots::savePng(lastShot, outDir, name);
    vm.clock.stop();
}

// Builds a timer update. The time is in seconds and may be negative for an overrun, e.g. 6000 is
// 100 minutes. The reminder is the point at which the colour turns yellow: 58 under a reminder of
// 60 is yellow, while 754 over 120 is green.
UpdateData state(int time, int reminder, bool running)
{
    UpdateData d;
    d.currentTime = time;
    d.reminderTime = reminder;
    d.running = running;
    return d;
}

// Puts a message on the screen as a received one would be.
void showMessage(EventTimerViewMdl &vm, const std::string &text, const std::string &color,
                 bool focus = false, bool blackout = false)
{
    SpeakerMessage m;
    // The id joins text, colour and flags, e.g. "Mic off", "red" and blackout give "Mic offredb",
    // so the same text with other settings gets another id.
    m.id = text + color + (focus ? "f" : "") + (blackout ? "b" : "");
    m.text = text;
    m.color = color;
    m.visible = true;
    m.focus = focus;
    m.blackout = blackout;
    // Set directly as the current message, then notifyListeners redraws the screen.
    vm.speakerMessage.current = m;
    vm.notifyListeners();
}

// The message on every view at every size on every background, one sheet per view, as the
// sheets of the clock alone; then focus, blackout and the console's panel.
void messageShots()
{
    const char *text = "Wrap up please, our guest for the interview is ready";
    struct View
    {
        const char *name;
        TimerView view;
    };
    const View views[] = {{"console", TimerView::consoleView},
                          {"display", TimerView::dispalyView},
                          {"speaker", TimerView::speakerView}};
    // Rows of each sheet, largest first.
    const QSize sizes[] = {{500, 300}, {340, 200}, {200, 100}};
    const char *backgrounds[] = {"green", "yellow", "red", "flash"};
    // The message colour for each background column, at the same index as backgrounds.
    const char *colors[] = {"white", "yellow", "red", "white"};
    for (const auto &[viewName, view] : views) {
        // Four 500-wide columns 510 apart give 2040. The three rows with a 10 px gap after each
        // give 300+200+100+30 = 630. y runs 0, 310, 520.
        QImage sheet(4 * 510, 300 + 200 + 100 + 30, QImage::Format_ARGB32);
        sheet.fill(Qt::darkGray);
        QPainter painter(&sheet);
        int y = 0;
        for (const QSize &size : sizes) {
            for (int c = 0; c < 4; ++c) {
                const QString name = QString("message_%1_%2x%3_%4")
                                         .arg(viewName)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(backgrounds[c]);
                shot(qPrintable(name), size, [&](EventTimerViewMdl &vm) {
                    // Only the console view gets the console role; the other views run as a
                    // display.
                    vm.role = view == TimerView::consoleView ? "Console" : "Display";
                    vm.timerView = view;
                    // Column 0 is green (754 over a reminder of 120), column 1 yellow (58 under
                    // 60), and columns 2 and 3 red (-754). The flash column adds the white phase
                    // on top of red.
                    vm.updateVeTimer(c == 0   ? state(754, 120, true)
                                     : c == 1 ? state(58, 60, true)
                                              : state(-754, 60, true));
                    showMessage(vm, text, colors[c]);
                    if (c == 3) {
                        vm.currentColor = 0xFFFFFFFF; // the white phase of a blink
                        vm.notifyListeners();
                    }
                });
                // Column c starts at x = c * 510, leaving a 10 px gap between shots.
                painter.drawImage(c * 510, y, lastShot);
            }
            y += size.height() + 10;
        }
        painter.end();
        // Saved directly rather than through savePng, so the sheet's path is not printed and a
        // failed save is not reported.
        sheet.save(QDir(outDir).filePath(QString("sheet_message_%1.png").arg(viewName)));
    }
    // A focus and a blackout shot at each of the three sizes, both on the display view.
    for (const QSize size : {QSize(500, 300), QSize(340, 200), QSize(200, 100)}) {
        const QString suffix = QString("%1x%2").arg(size.width()).arg(size.height());
        shot(qPrintable("message_focus_" + suffix), size, [&](EventTimerViewMdl &vm) {
            vm.role = "Display";
            vm.timerView = TimerView::dispalyView;
            vm.updateVeTimer(state(58, 60, true));
            showMessage(vm, "Interview now", "white", true);
        });
        shot(qPrintable("message_blackout_" + suffix), size, [&](EventTimerViewMdl &vm) {
            vm.role = "Display";
            vm.timerView = TimerView::dispalyView;
            vm.updateVeTimer(state(300, 60, true));
            showMessage(vm, "Mic off", "red", false, true);
        });
    }
    // The longest message at the smallest size: smaller, wrapped, no word cut.
    shot("message_speaker_longest", QSize(200, 100), [&](EventTimerViewMdl &vm) {
        vm.role = "Display";
        vm.timerView = TimerView::speakerView;
        vm.updateVeTimer(state(300, 60, true));
        showMessage(vm,
                    "Please wrap up: the interview with the panel starts in five minutes "
                    "on the main stage, microphones are ready",
                    "yellow");
    });
    for (const QSize size : {QSize(500, 300), QSize(340, 200), QSize(200, 100)}) {
        // The 500 x 300 shot keeps the plain name "message_panel"; the others carry their size.
        const QString name =
            size.width() == 500
                ? QString("message_panel")
                : QString("message_panel_%1x%2").arg(size.width()).arg(size.height());
        shot(qPrintable(name), size, [&](EventTimerViewMdl &vm) {
            vm.updateVeTimer(state(300, 60, false));
            // The four saved messages are added only when the list is empty, so none are added
            // twice.
            if (vm.speakerMessage.saved.empty())
                for (const auto &[t, c] : {std::pair{"5 minutes", "yellow"},
                                           {"Wrap up", "red"},
                                           {"Mic off", "white"},
                                           {"Interview now", "green"}})
                    SpeakerMessages::addSaved(vm, t, c);
            // Three displays against two ids in seenBy.
            vm.displayCount = 3;
            showMessage(vm, "Wrap up", "red", false, true);
            vm.speakerMessage.seenBy = {"a", "b"};
            // Opens the panel after the state is set, so it shows the saved list, the blackout
            // message and who has seen it.
            SpeakerMessages::togglePanel(vm);
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    shots::Run run(argc, argv);
    outDir = run.outDir;
    registerServices(run.db.path());
    // The console's window size, used by most single shots below.
    const QSize console(500, 300);

    shot("console_stopped", console, [](EventTimerViewMdl &vm) {
        // A stopped timer showing a 300/60 preset.
        vm.setPresetDuration(PresetDuration({300, 60}));
    });
    shot("console_running_green", console,
         [](EventTimerViewMdl &vm) { vm.updateVeTimer(state(754, 120, true)); });
    shot("console_reminder_yellow", console,
         [](EventTimerViewMdl &vm) { vm.updateVeTimer(state(58, 60, true)); });
    shot("console_overrun_red", console,
         [](EventTimerViewMdl &vm) { vm.updateVeTimer(state(-65, 60, true)); });
    shot("preset_entry_total", console, [](EventTimerViewMdl &vm) {
        // Blocks until the add-preset coroutine finishes, then enters 300 as the total.
        QCoro::waitFor(vm.addPresetButton());
        vm.updateTime(300);
    });
    shot("preset_panel", console, [](EventTimerViewMdl &vm) {
        // Two presets with distinct ids; the second has four values.
        vm.presetRepo->saveOne(PresetDuration({300, 60}, "1700000000000"));
        vm.presetRepo->saveOne(PresetDuration({600, 120, 120, 30}, "1700000000001"));
        // Read back from the repo, so the panel lists what was saved.
        vm.presets = vm.presetRepo->fetchAll();
        vm.changPresetsOpen();
        vm.setPresetDuration(vm.presets[0]);
        vm.setSelected(0);
    });
    shot("display", QSize(340, 200), [](EventTimerViewMdl &vm) {
        vm.role = "Display";
        vm.timerView = TimerView::dispalyView;
        vm.updateVeTimer(state(272, 60, true));
    });
    shot("speaker", QSize(200, 100), [](EventTimerViewMdl &vm) {
        vm.role = "Display";
        vm.timerView = TimerView::speakerView;
        vm.updateVeTimer(state(272, 60, true));
    });
    // The display and speaker views in the three colours at their smallest windows.
    const std::pair<const char *, UpdateData> colours[] = {{"green", state(754, 120, true)},
                                                           {"yellow", state(58, 60, true)},
                                                           {"red", state(-65, 60, true)}};
    for (const auto &[colour, at] : colours) {
        // A named local copy that the lambdas capture by reference; this is valid because each
        // shot runs to its end within this iteration.
        const UpdateData running = at;
        shot(qPrintable(QString("display_%1").arg(colour)), QSize(340, 200),
             [&](EventTimerViewMdl &vm) {
                 vm.role = "Display";
                 vm.timerView = TimerView::dispalyView;
                 vm.updateVeTimer(running);
             });
        shot(qPrintable(QString("speaker_%1").arg(colour)), QSize(200, 100),
             [&](EventTimerViewMdl &vm) {
                 vm.role = "Display";
                 vm.timerView = TimerView::speakerView;
                 vm.updateVeTimer(running);
             });
    }
    // The hard cases: the panel beside running digits, on red and in a flash; 100 minutes; the
    // smallest windows.
    const auto withPanel = [](EventTimerViewMdl &vm) {
        vm.presetRepo->saveOne(PresetDuration({300, 60}, "1700000000000"));
        vm.presets = vm.presetRepo->fetchAll();
        vm.changPresetsOpen();
    };
    shot("panel_running_red", console, [&](EventTimerViewMdl &vm) {
        withPanel(vm);
        vm.updateVeTimer(state(-754, 60, true));
    });
    shot("panel_flash_on_red", console, [&](EventTimerViewMdl &vm) {
        withPanel(vm);
        vm.updateVeTimer(state(-754, 60, true));
        vm.currentColor = 0xFFFFFFFF; // the 200 ms white phase of a blink
        vm.notifyListeners();
    });
    shot("panel_hundred_minutes", console, [&](EventTimerViewMdl &vm) {
        withPanel(vm);
        // 6000 s is 100 minutes, shown stopped to test the widest digits.
        vm.updateVeTimer(state(6000, 60, false));
    });
    shot("display_overrun", QSize(340, 200), [](EventTimerViewMdl &vm) {
        vm.role = "Display";
        vm.timerView = TimerView::dispalyView;
        // -5999 s is an overrun one second short of 100 minutes.
        vm.updateVeTimer(state(-5999, 60, true));
    });
    shot("speaker_hundred_minutes", QSize(200, 100), [](EventTimerViewMdl &vm) {
        vm.role = "Display";
        vm.timerView = TimerView::speakerView;
        vm.updateVeTimer(state(6000, 60, true));
    });
    // The console's displays panel at the console's sizes: in step, one behind, one silent, one
    // gone and one of the old protocol; the summary under the band.
    const auto withDisplays = [](EventTimerViewMdl &vm) {
        // Two clocks: steady time for lastReport, which updateStale compares against now, and wall
        // milliseconds for the lag history and goneSinceMs.
        const auto now = std::chrono::steady_clock::now();
        const double wall = double(QDateTime::currentMSecsSinceEpoch());
        // Each row has a 1.2 ms round trip. With a lag it gets two history points 20 s apart, the
        // worst first and the current lag last, and a report just now. Without a lag its last
        // report is 9 s old. A disconnected row is gone since 600000 ms, ten minutes, ago.
        const auto row = [&](const char *id, const char *name, const char *view,
                             std::optional<double> lag, double worst, bool reported,
                             bool connected) {
            DisplayHealthRow r;
            r.id = id;
            r.name = name;
            r.view = view;
            r.lagMs = lag;
            r.rttMs = 1.2;
            if (lag)
                r.recentLags = {{wall - 20000, worst}, {wall, *lag}};
            if (reported)
                r.lastReport = now - (lag ? std::chrono::seconds(0) : std::chrono::seconds(9));
            r.connected = connected;
            if (!connected)
                r.goneSinceMs = wall - 600000;
            return r;
        };
        auto &rows = vm.health->rows;
        // Rows in order: in step, in step on the speaker view, far behind with a long name,
        // reporting without a lag, disconnected, and never reported with a bare id.
        rows = {row("a", "Stage left", "display", 12.4, 31, true, true),
                row("b", "Lectern", "speaker", 8.2, 14, true, true),
                row("c", "Foyer screen with a very long name", "display", 412, 412, true, true),
                row("d", "Back wall", "display", std::nullopt, 0, true, true),
                row("e", "web", "display", 21, 40, true, false),
                row("f", "3f2c9a1b", "display", std::nullopt, 0, false, true)};
        // Run after the rows are filled, with the same now that set their report times.
        vm.health->updateStale(now);
        vm.health->panelOpen = true;
        vm.setPresetDuration(PresetDuration({1200, 120}));
    };
    shot("displays_panel_500x300", console, withDisplays);
    shot("displays_panel_1000x600", QSize(1000, 600), withDisplays);
    shot("displays_panel_in_step_500x300", console, [&](EventTimerViewMdl &vm) {
        withDisplays(vm);
        // Keeps only the first two rows, "Stage left" and "Lectern".
        vm.health->rows.resize(2);
        vm.health->options.timeOfDay = true;
        vm.updateVeTimer(state(754, 120, true));
    });
    shot("until_bar_500x300", console, [](EventTimerViewMdl &vm) {
        vm.setPresetDuration(PresetDuration({1200, 120}));
        vm.health->untilBarOpen = true;
        vm.notifyListeners();
    });
    // The time-of-day line under the digits, 24 h on a display and 12 h on the speaker view, on
    // green and red.
    for (const auto &[colour, at] :
         {std::pair{"green", state(754, 120, true)}, std::pair{"red", state(-65, 60, true)}}) {
        const UpdateData running = at;
        // Returns a state that keeps view and hour12 by value but reads running by reference,
        // which holds because each shot runs within this iteration.
        const auto withLine = [&](TimerView view, bool hour12) {
            return [&, view, hour12](EventTimerViewMdl &vm) {
                vm.role = "Display";
                vm.timerView = view;
                // Turns the line on, with hour12 choosing the 12 h form.
                vm.health->options = {true, hour12};
                vm.updateVeTimer(running);
            };
        };
        shot(qPrintable(QString("time_of_day_display_340x200_%1").arg(colour)), QSize(340, 200),
             withLine(TimerView::dispalyView, false));
        shot(qPrintable(QString("time_of_day_speaker_200x100_%1").arg(colour)), QSize(200, 100),
             withLine(TimerView::speakerView, true));
    }
    shot("locate_display_340x200", QSize(340, 200), [](EventTimerViewMdl &vm) {
        vm.role = "Display";
        vm.timerView = TimerView::dispalyView;
        vm.health->name = "Stage left";
        // The locate notification below is addressed to vm.deviceUUID(), which is read after this
        // write.
        vm.appConfigService->write("_deviceUUID", "stage-left");
        vm.updateVeTimer(state(754, 120, true));
        RoomHealth::onLocate(
            vm, SocketNotificationPayload({"x"}, {{"target", vm.deviceUUID()}}, "x", {"c"}, ""));
    });
    // Every view at every window size on every background, one sheet per view: rows are the
    // sizes, columns green, yellow, red and a flash.
    struct View
    {
        const char *name;
        TimerView view;
        bool running;
    };
    // The console both ways: running it shows the minute controls, stopped the digits' own.
    const View views[] = {{"console", TimerView::consoleView, true},
                          {"console_stopped", TimerView::consoleView, false},
                          {"display", TimerView::dispalyView, true},
                          {"speaker", TimerView::speakerView, true}};
    const QSize sizes[] = {{500, 300}, {340, 200}, {200, 100}};
    const char *backgrounds[] = {"green", "yellow", "red", "flash"};
    // Same sheet layout as in messageShots: 2040 x 630, with three rows of four columns.
    for (const auto &[viewName, view, running] : views) {
        QImage sheet(4 * 510, 300 + 200 + 100 + 30, QImage::Format_ARGB32);
        sheet.fill(Qt::darkGray);
        QPainter painter(&sheet);
        int y = 0;
        for (const QSize &size : sizes) {
            for (int c = 0; c < 4; ++c) {
                const QString name = QString("all_%1_%2x%3_%4")
                                         .arg(viewName)
                                         .arg(size.width())
                                         .arg(size.height())
                                         .arg(backgrounds[c]);
                shot(qPrintable(name), size, [&](EventTimerViewMdl &vm) {
                    vm.role = view == TimerView::consoleView ? "Console" : "Display";
                    vm.timerView = view;
                    // Same column states as the message sheets, with running taken from the view.
                    vm.updateVeTimer(c == 0   ? state(754, 120, running)
                                     : c == 1 ? state(58, 60, running)
                                              : state(-754, 60, running));
                    if (c == 3) {
                        vm.currentColor = 0xFFFFFFFF; // the white phase of a blink
                        vm.notifyListeners();
                    }
                });
                painter.drawImage(c * 510, y, lastShot);
            }
            y += size.height() + 10;
        }
        painter.end();
        sheet.save(QDir(outDir).filePath(QString("sheet_%1.png").arg(viewName)));
    }
    // The message shots run last and write their own sheets to the same directory.
    messageShots();
    return 0;
}
